// bultera-cli imprimir paquetes|sacas|despachos: a selection's stored
// documents as one print job, or as one merged file.

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "app/cli/cli_printer_dialog.h"
#include "data/db_error.h"
#include "records/Config.h"
#include "records/Objetos.h"
#include "records/lote_impresion.h"
#include "shell/text_utils.h"

namespace bultera::cli {

namespace {

// Reports the error and the usage of "imprimir", and returns the usage exit code from
// ErrorDeUsoDe.
int usage(const std::string& error) { return ErrorDeUsoDe("imprimir", error); }

// "1-20,25": ids and ranges of ids, in the order written.
bool ParseIdsYRangos(const std::string& texto, std::vector<int>& ids) {
    // Splits on commas, trims each item and appends to ids, so duplicates and the written order
    // are kept. For example, "1-3,2" gives 1, 2, 3, 2. An empty text yields no items and returns
    // false.
    std::stringstream in(texto);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = Trim(item);
        // The search starts at index 1, so a leading minus is not read as a range separator and
        // the whole item goes to ParseIds.
        const std::size_t guion = item.find('-', 1);
        std::vector<int> extremos;
        if (guion == std::string::npos) {
            if (!ParseIds(item, extremos)) return false;
            ids.push_back(extremos[0]);
            continue;
        }
        // Both ends are parsed into the same vector, so it must end up with exactly two values.
        // Reversed ranges such as "5-3" are refused, and so is any span wider than 1000000 ids.
        if (!ParseIds(item.substr(0, guion), extremos) ||
            !ParseIds(item.substr(guion + 1), extremos) || extremos.size() != 2 ||
            extremos[1] < extremos[0] || extremos[1] - extremos[0] > 1000000)
            return false;
        for (int id = extremos[0]; id <= extremos[1]; ++id) ids.push_back(id);
    }
    return !ids.empty();
}

}  // namespace

// Picks ids by exactly one of --ids, --fecha or --saca. With --archivo it writes the stored
// documents as one merged file; otherwise it sends them to a printer. Ids that have no stored
// document still make the exit code kFailed after the rest is done.
int cmd_imprimir_lote(Context& ctx) {
    Options o;
    if (!o.Parse(ctx.words,
                 {"--ids", "--fecha", "--hasta", "--saca", "--formato", "--archivo", "--impresora"},
                 {}))
        return usage(o.error());
    if (o.positional().size() != 1) return usage("");
    const std::string nivel = LowerCase(o.positional()[0]);
    // Any level word other than "sacas" or "despachos", including an unknown one, is treated as
    // paquetes.
    TipoLote tipo = TipoLote::Paquetes;
    if (nivel == "sacas")
        tipo = TipoLote::Sacas;
    else if (nivel == "despachos")
        tipo = TipoLote::Despachos;
    // Each bool counts as 0 or 1, so the sum checks that exactly one selection option was given.
    const int selecciones = o.Has("--ids") + o.Has("--fecha") + o.Has("--saca");
    if (selecciones != 1) return usage("Indique una selección: --ids, --fecha o --saca");
    if (o.Has("--hasta") && !o.Has("--fecha")) return usage("--hasta va con --fecha");
    if (o.Has("--saca") && tipo != TipoLote::Paquetes)
        return usage("--saca elige los paquetes de una saca");

    // Starts from the format in the stored print options; --formato overrides it only for this
    // run.
    FormatoLote formato = LeerOpcionesDeImpresion().Formato;
    if (o.Has("--formato")) {
        const auto elegido = FormatoDeNombre(o.Get("--formato"));
        if (!elegido) return usage("Formato desconocido: " + o.Get("--formato"));
        formato = *elegido;
    }

    std::vector<int> ids;
    if (o.Has("--ids") && !ParseIdsYRangos(o.Get("--ids"), ids))
        return usage("Lista de ids no válida: " + o.Get("--ids"));
    std::vector<int> saca;
    if (o.Has("--saca") && (!ParseIds(o.Get("--saca"), saca) || saca.size() != 1))
        return usage("Id de saca no válido: " + o.Get("--saca"));
    const std::optional<TDate> desde = o.Date("--fecha");
    // Without --hasta the range is the single day given by --fecha.
    const std::optional<TDate> hasta = o.Has("--hasta") ? o.Date("--hasta") : desde;

    Objetos& objetos = ctx.objetos();
    DBConn& db = objetos.dbBultera;
    // Only one selection passed the check above, so at most one of these lines replaces the ids
    // parsed from --ids.
    if (desde) ids = IdsPorFecha(db, tipo, *desde, *hasta);
    if (!saca.empty()) ids = IdsDePaquetesDeSaca(db, saca[0]);
    if (ids.empty()) {
        std::cerr << "No hay " << nivel << " en esa selección\n";
        return kFailed;
    }

    std::vector<int> sinDocumento;
    int status = kOk;
    if (o.Has("--archivo")) {
        // The settings are reloaded before the documents are merged.
        objetos._Configuracion->Cargo();
        const DocumentoUnido unido =
            ArmarLote(db, *objetos._Configuracion, tipo, ids, formato, sinDocumento);
        // With nothing to merge, the output file is never opened, so an existing file with that
        // name stays as it was.
        if (unido.pdf.empty()) {
            std::cerr << "No se escribió " << o.Get("--archivo")
                      << ": ningún documento guardado para imprimir\n";
            return kFailed;
        }
        // trunc overwrites any existing file, and binary mode keeps the PDF bytes unchanged.
        std::ofstream salida(o.Get("--archivo"), std::ios::binary | std::ios::trunc);
        salida.write(reinterpret_cast<const char*>(unido.pdf.data()),
                     static_cast<std::streamsize>(unido.pdf.size()));
        salida.close();
        // The stream is checked after close, so a failure while flushing is also reported, as an
        // exception rather than an exit code.
        if (!salida) throw BulteraError("No se pudo escribir " + o.Get("--archivo"));
        std::cout << "Escrito " << o.Get("--archivo") << ": " << unido.paginas
                  << (unido.paginas == 1 ? " página" : " páginas") << "\n";
    } else {
        const std::optional<std::string> impresora =
            o.Has("--impresora") ? std::optional(o.Get("--impresora")) : std::nullopt;
        // With no printer named or set, the tool says how to name one.
        DialogoImpresoraCli dialogo(std::nullopt);
        const ResultadoLote r =
            ImprimirLote(db, *objetos._Configuracion, tipo, ids, formato, impresora);
        sinDocumento = r.sinDocumento;
        if (r.trabajos.empty()) {
            std::cerr << "No se imprimió: ningún documento guardado para imprimir\n";
            return kFailed;
        }
        std::cout << r.Mensaje() << "\n";
    }
    // The file or job has already gone out; ids without a document are listed as ranges and only
    // change the exit status.
    if (!sinDocumento.empty()) {
        std::cerr << "Sin documento guardado para imprimir: " << RangosDeIds(sinDocumento) << "\n";
        status = kFailed;
    }
    return status;
}

}  // namespace bultera::cli
