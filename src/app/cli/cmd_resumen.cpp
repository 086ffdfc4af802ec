// resumen: the figures of one day's packages.

#include <iostream>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "data/ImpQuery.h"
#include "numbering/exportacion.h"
#include "shell/Funciones.h"

namespace bultera::cli {

int cmd_resumen(Context& ctx) {
    Options o;
    if (!o.Parse(ctx.words, {"--fecha"}, {}) || !o.positional().empty())
        return ErrorDeUsoDe("resumen", o.error());
    const TDate dia = o.Date("--fecha").value_or(Hoy());
    TImpQuery q(ctx.objetos().dbBultera, true);
    const ResumenDelDia r = ResumenDe(q, dia);
    std::cout << "Fecha\t" << DateToYYYYMMDD(dia) << "\n";
    std::cout << "Paquetes\t" << r.total << "\n";
    for (const auto& [estado, cuantos] : r.por_estado)
        std::cout << estado << "\t" << cuantos << "\n";
    std::cout << "Peso total\t" << FormatoFijo(r.peso, 3) << "\n";
    std::cout << "Valor declarado\t" << FormatoFijo(r.valor, 2) << "\n";
    return kOk;
}

}  // namespace bultera::cli
