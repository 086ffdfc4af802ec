// bultera-cli saca nueva, despacho nuevo: what the bag and dispatch windows
// save, with their rules.

#include <iostream>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "records/Objetos.h"
#include "records/despacho_checks.h"
#include "records/saca_checks.h"
#include "shell/text_utils.h"

namespace bultera::cli {

namespace {

int usage(const std::string& error, const char* text) {
    if (!error.empty()) std::cerr << error << "\n";
    std::cerr << "Uso: bultera-cli " << text << "\n";
    return kUsage;
}

// "T1,T2,...": the words between the commas, trimmed; empty ones dropped.
std::vector<std::string> lista(const std::string& texto) {
    std::vector<std::string> partes;
    std::size_t desde = 0;
    while (desde <= texto.size()) {
        const std::size_t coma = std::min(texto.find(',', desde), texto.size());
        std::string parte = Trim(texto.substr(desde, coma - desde));
        if (!parte.empty()) partes.push_back(std::move(parte));
        desde = coma + 1;
    }
    return partes;
}

}  // namespace

int cmd_saca(Context& ctx) {
    const char* uso = "saca nueva --tracking T1,T2,... [--precinto P] [--pais CC] [--peligrosa]";
    Options o;
    if (!o.Parse(ctx.words, {"--tracking", "--precinto", "--pais"}, {"--peligrosa"}))
        return usage(o.error(), uso);
    if (o.positional().size() != 1 || o.positional()[0] != "nueva") return usage("", uso);
    const std::vector<std::string> trackings = lista(o.Get("--tracking"));
    if (trackings.empty()) return usage("Falta --tracking", uso);

    // The window's country box starts on "UY".
    const TSacaNueva r = Saca_Nueva(ctx.objetos(), trackings, o.Get("--precinto"),
                                    UpperCase(Trim(o.Get("--pais", "UY"))), o.Has("--peligrosa"));
    if (!r.Rechazos.empty()) {
        for (const TRechazoSaca& rechazo : r.Rechazos)
            std::cerr << (rechazo.TrackingNumber.empty() ? "" : rechazo.TrackingNumber + "\t")
                      << rechazo.Mensaje << "\n";
        std::cerr << "No se guardó la saca.\n";
        return kFailed;
    }
    std::cout << r.Id << "\n";
    return kOk;
}

int cmd_despacho(Context& ctx) {
    const char* uso =
        "despacho nuevo --fecha AAAAMMDD --hora HH:NN --aerolinea A --vuelo V --origen XXX "
        "--destino XXX [--trasbordo XXX] --sacas ID,ID,...";
    Options o;
    if (!o.Parse(ctx.words,
                 {"--fecha", "--hora", "--aerolinea", "--vuelo", "--origen", "--destino",
                  "--trasbordo", "--sacas"},
                 {}))
        return usage(o.error(), uso);
    if (o.positional().size() != 1 || o.positional()[0] != "nuevo") return usage("", uso);
    for (const char* requerida : {"--fecha", "--hora"})
        if (!o.Has(requerida)) return usage(std::string("Falta ") + requerida, uso);
    // No bags is the dispatch check's refusal, as in the window; a list that
    // does not read is wrong usage.
    std::vector<int> sacas;
    if (!Trim(o.Get("--sacas")).empty() && !ParseIds(o.Get("--sacas"), sacas))
        return usage("Lista de ids no válida: " + o.Get("--sacas"), uso);
    const TDate fecha = *o.Date("--fecha");

    const TDespachoNuevo r = Despacho_Nuevo(
        ctx.objetos(), fecha, o.Get("--hora"), o.Get("--aerolinea"), o.Get("--vuelo"),
        o.Get("--origen"), o.Get("--trasbordo"), o.Get("--destino"), sacas);
    if (r.Id == 0) {
        std::cerr << r.Mensaje << "\n";
        return kFailed;
    }
    std::cout << r.Id << "\n";
    return kOk;
}

}  // namespace bultera::cli
