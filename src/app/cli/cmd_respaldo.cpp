#include <iostream>

#include "app/cli/cli_context.h"
#include "data/base_embebida.h"
#include "data/driver_lookup.h"
#include "data/respaldo.h"
#include "platform/data_sources.h"
#include "shell/bultera_error.h"

namespace bultera::cli {

int cmd_respaldo(Context& ctx) {
    if (ctx.words.size() != 1) return ErrorDeUsoDe("respaldo");
    RespaldarBase(ctx.database(), ctx.words[0]);
    std::cout << "Respaldo escrito en " << ctx.words[0] << "\n";
    return kOk;
}

int cmd_restaurar(Context& ctx) {
    if (ctx.words.size() != 1) return ErrorDeUsoDe("restaurar");
    if (ctx.args.host)
        throw BulteraError(
            "La base de datos está en el servidor del servicio de datos: se restaura allí.");
    const std::string driver = DriverDescription(ctx.args.alias);
    if (!driver.empty() && driver != kSqliteOdbcDriver)
        throw BulteraError("El origen de datos \"" + ctx.args.alias + "\" es de " + driver +
                           ": restaure su copia con la herramienta de ese motor (pg_restore "
                           "para una copia de pg_dump).");
    // The database is not opened here: a restore needs it closed everywhere.
    const std::string archivo = RutaBaseEmbebida(ctx.args.alias);
    const std::string anterior = RestaurarBase(archivo, ctx.words[0]);
    std::cout << "Base de datos " << archivo << " restaurada desde " << ctx.words[0]
              << "; la anterior quedó en " << anterior << "\n";
    // Labels bought after the copy was taken are the office's: stored again
    // from the database put aside, so that no pass buys them twice. Replies
    // kept and not yet stored are stored by the next pass, in this place.
    for (const std::string& linea : RecuperarNumerados(archivo, anterior))
        std::cout << linea << "\n";
    return kOk;
}

}  // namespace bultera::cli
