// The lists of the list windows: paquetes, sacas, despachos; and errores.

#include <chrono>
#include <iostream>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "data/ImpQuery.h"
#include "platform/list_model.h"
#include "records/Despacho.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/paquete.h"
#include "records/paquetes_pendientes.h"
#include "shell/text_utils.h"

namespace bultera::cli {

namespace {

// Prints the error only when there is one, then the usage line, and returns kUsage.
int usage(const std::string& error, const char* text) {
    if (!error.empty()) std::cerr << error << "\n";
    std::cerr << "Uso: bultera-cli " << text << "\n";
    return kUsage;
}

// The subtraction works on a count of days, so going back crosses month and year boundaries
// correctly.
TDate dias_antes(TDate d, int dias) {
    return TDate{std::chrono::sys_days{d} - std::chrono::days{dias}};
}

}  // namespace

int cmd_paquetes(Context& ctx) {
    const char* uso =
        "paquetes [--desde AAAAMMDD] [--hasta AAAAMMDD] [--destinatario T] [--tracking T] "
        "[--pendientes] [--sin-saca]";
    Options o;
    if (!o.Parse(ctx.words, {"--desde", "--hasta", "--destinatario", "--tracking"},
                 {"--pendientes", "--sin-saca"}) ||
        !o.positional().empty())
        return usage(o.error(), uso);
    // The list window opens on the last five days.
    const TDate hasta = o.Date("--hasta").value_or(Hoy());
    // With no options the list covers five days before today up to today; each end can be set on
    // its own.
    const TDate desde = o.Date("--desde").value_or(dias_antes(Hoy(), 5));

    Objetos& objetos = ctx.objetos();
    TListView lista;
    // --pendientes takes precedence over --sin-saca, which takes precedence over the filters. The
    // dates, recipient and tracking are used only when neither flag is given.
    if (o.Has("--pendientes")) {
        TImpQuery cons(objetos.dbBultera, true);
        cargo_pendientes(cons, *objetos._paquete, lista);
    } else if (o.Has("--sin-saca")) {
        objetos._paquete->cargo_Lista_sin_Saca(lista);
    } else {
        // Filter texts are trimmed, so a filter made only of spaces becomes empty.
        objetos._paquete->cargo_Lista(lista, Trim(o.Get("--destinatario")),
                                      Trim(o.Get("--tracking")), desde, hasta);
    }
    PrintList(lista);
    return kOk;
}

int cmd_sacas(Context& ctx) {
    const char* uso = "sacas [--precinto T] [--tracking T] [--pendientes]";
    Options o;
    if (!o.Parse(ctx.words, {"--precinto", "--tracking"}, {"--pendientes"}) ||
        !o.positional().empty())
        return usage(o.error(), uso);
    TListView lista;
    // With --pendientes the --precinto and --tracking filters are ignored.
    if (o.Has("--pendientes"))
        ctx.objetos()._Saca->cargo_listview_Numerar(lista);
    else
        ctx.objetos()._Saca->cargo_listview(lista, Trim(o.Get("--precinto")),
                                            Trim(o.Get("--tracking")));
    PrintList(lista);
    return kOk;
}

int cmd_despachos(Context& ctx) {
    const char* uso =
        "despachos [--desde AAAAMMDD] [--hasta AAAAMMDD] [--tracking T] [--vuelo T] [--pendientes]";
    Options o;
    if (!o.Parse(ctx.words, {"--desde", "--hasta", "--tracking", "--vuelo"}, {"--pendientes"}) ||
        !o.positional().empty())
        return usage(o.error(), uso);
    // The list window opens on today.
    const TDate desde = o.Date("--desde").value_or(Hoy());
    // Both dates default to today, so an unfiltered call lists only today's despachos.
    const TDate hasta = o.Date("--hasta").value_or(Hoy());
    TListView lista;
    // With --pendientes the dates, --tracking and --vuelo are ignored.
    if (o.Has("--pendientes"))
        ctx.objetos()._Despacho->cargo_listview_Para_Numerar(lista);
    else
        ctx.objetos()._Despacho->cargo_listview(lista, desde, hasta, Trim(o.Get("--tracking")),
                                                Trim(o.Get("--vuelo")));
    PrintList(lista);
    return kOk;
}

int cmd_errores(Context& ctx) {
    const char* uso = "errores paquete|saca|despacho ID";
    // The words are read directly rather than through Options, so exactly a level and an id are
    // allowed and no flags.
    if (ctx.words.size() != 2) return usage("", uso);
    const std::string nivel = LowerCase(ctx.words[0]);
    std::vector<int> ids;
    if (!ParseIds(ctx.words[1], ids) || ids.size() != 1)
        return usage("Id no válido: " + ctx.words[1], uso);
    const int id = ids[0];
    Objetos& objetos = ctx.objetos();
    bool found = false;
    // Points at the ListaErrores of the record chosen below, and is read only after cargo has
    // filled it.
    const std::vector<std::string>* errores = nullptr;
    if (nivel == "paquete") {
        found = objetos._paquete->cargo(id, false);
        errores = &objetos._paquete->ListaErrores;
    } else if (nivel == "saca") {
        found = objetos._Saca->cargo(id, false);
        errores = &objetos._Saca->ListaErrores;
    } else if (nivel == "despacho") {
        found = objetos._Despacho->cargo(id, false);
        errores = &objetos._Despacho->ListaErrores;
    } else {
        return usage("Nivel desconocido: " + ctx.words[0], uso);
    }
    if (!found) {
        std::cerr << NoExiste(nivel, id) << "\n";
        return kFailed;
    }
    // Each stored error is passed through TextoDeLinea and printed on its own line on stdout.
    for (const auto& texto : *errores) std::cout << TextoDeLinea(texto) << "\n";
    return kOk;
}

}  // namespace bultera::cli
