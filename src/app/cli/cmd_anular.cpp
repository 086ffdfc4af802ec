// bultera-cli anular / restituir: a numbered parcel that will not travel, and back.

#include <iostream>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "records/anulacion.h"

namespace bultera::cli {

namespace {

// "paquete ID": the id, or 0 when the words are not that.
int id_de_paquete(const Options& o) {
    if (o.positional().size() != 2 || o.positional()[0] != "paquete") return 0;
    std::vector<int> ids;
    if (!ParseIds(o.positional()[1], ids) || ids.size() != 1) return 0;
    return ids[0];
}

int resultado(const std::string& error) {
    if (error.empty()) return kOk;
    std::cerr << error << "\n";
    return kFailed;
}

}  // namespace

int cmd_anular(Context& ctx) {
    Options o;
    if (!o.Parse(ctx.words, {"--motivo"}, {})) return ErrorDeUsoDe("anular", o.error());
    const int id = id_de_paquete(o);
    if (id == 0) return ErrorDeUsoDe("anular");
    if (!o.Has("--motivo")) return ErrorDeUsoDe("anular", "Falta --motivo");
    return resultado(AnuloPaquete(ctx.objetos(), id, o.Get("--motivo")));
}

int cmd_restituir(Context& ctx) {
    Options o;
    if (!o.Parse(ctx.words, {}, {})) return ErrorDeUsoDe("restituir", o.error());
    const int id = id_de_paquete(o);
    if (id == 0) return ErrorDeUsoDe("restituir");
    return resultado(RestituyoPaquete(ctx.objetos(), id));
}

}  // namespace bultera::cli
