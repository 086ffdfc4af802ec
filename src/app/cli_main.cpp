// bultera-cli: the work of the windows without a screen.

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "data/db_error.h"

namespace {

const char* kUsageText =
    "Uso: bultera-cli [/ALIAS=nombre] [/USER=...] [/PASSWORD=...] [/HOST=URL] COMANDO ...\n"
    "\n"
    "Comandos:\n"
    "  init [--file RUTA]   crea la base de datos embebida y su origen de datos;\n"
    "                       en un origen de datos existente, crea las tablas y catálogos que "
    "falten\n"
    "  version              muestra la versión\n"
    "  config [CLAVE[=VALOR]]\n"
    "                       muestra la configuración, una clave, o cambia una: usuario, password,\n"
    "                       account, subaccount, host, impresora-etiquetas, impresora-sacas,\n"
    "                       apaisada, ca-file, tls-min, aceptar-cualquier-certificado\n"
    "  paquetes [--desde AAAAMMDD] [--hasta AAAAMMDD] [--destinatario T] [--tracking T]\n"
    "           [--pendientes] [--sin-saca]\n"
    "                       lista de paquetes (por omisión, de los últimos cinco días)\n"
    "  sacas [--precinto T] [--tracking T] [--pendientes]\n"
    "                       lista de sacas\n"
    "  despachos [--desde AAAAMMDD] [--hasta AAAAMMDD] [--tracking T] [--vuelo T] [--pendientes]\n"
    "                       lista de despachos (por omisión, los de hoy)\n"
    "  saca nueva --tracking T1,T2,... [--precinto P] [--pais CC] [--peligrosa]\n"
    "                       nueva saca con esos paquetes, como si se escanearan en la ventana\n"
    "  despacho nuevo --fecha AAAAMMDD --hora HH:NN --aerolinea A --vuelo V --origen XXX\n"
    "                 --destino XXX [--trasbordo XXX] --sacas ID,ID,...\n"
    "                       nuevo despacho con esas sacas\n"
    "  errores paquete|saca|despacho ID\n"
    "                       errores que el servicio devolvió en la última numeración\n"
    "  numerar paquetes|sacas|despachos [--ids ID,ID,...] [--imprimir] [--debug] [--impresora N]\n"
    "                       numera con el servicio postal (sin --ids, todos los pendientes)\n"
    "  imprimir paquete ID [--devolucion] | saca ID [--manifiesto] | despacho ID [--impresora N]\n"
    "                       imprime un documento guardado\n"
    "  importar ARCHIVO [--remitente-nombre T] [--remitente-direccion T] [--remitente-ciudad T]\n"
    "                   [--remitente-pais CC] [--remitente-email T] [--remitente-cp T]\n"
    "                   [--remitente-web T] [--remitente-estado T]\n"
    "                       crea un paquete por fila de una planilla (.xlsx, .csv o texto\n"
    "                       separado por tabulaciones); el remitente que falte se toma de\n"
    "                       la primera fila que traiga uno\n"
    "  respaldo ARCHIVO     copia coherente de la base de datos embebida, aun mientras otros\n"
    "                       programas trabajan en ella (en PostgreSQL, indica la orden pg_dump)\n"
    "  restaurar ARCHIVO    verifica la copia y la pone en lugar de la base de datos embebida\n"
    "                       cuando ningún otro programa la tiene abierta; la actual queda al lado\n"
    "\n"
    "El usuario y la contraseña de la base de datos se toman de /USER= y /PASSWORD=,\n"
    "de BULTERA_DB_USER y BULTERA_DB_PASSWORD, o de ~/.config/Quenlor/Bultera.ini.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace bultera;
    std::vector<std::string> raw(argv + 1, argv + argc);
    cli::Context ctx;
    ctx.args = ParseStartupArgs(raw);
    if (ctx.args.rest.empty() || ctx.args.rest[0] == "--help" || ctx.args.rest[0] == "ayuda") {
        std::cout << kUsageText;
        return ctx.args.rest.empty() ? cli::kUsage : cli::kOk;
    }
    const std::map<std::string, int (*)(cli::Context&)> commands{
        {"init", cli::cmd_init},         {"version", cli::cmd_version},
        {"config", cli::cmd_config},     {"paquetes", cli::cmd_paquetes},
        {"sacas", cli::cmd_sacas},       {"despachos", cli::cmd_despachos},
        {"errores", cli::cmd_errores},   {"numerar", cli::cmd_numerar},
        {"imprimir", cli::cmd_imprimir}, {"saca", cli::cmd_saca},
        {"despacho", cli::cmd_despacho}, {"importar", cli::cmd_importar},
        {"respaldo", cli::cmd_respaldo}, {"restaurar", cli::cmd_restaurar},
    };
    auto command = commands.find(ctx.args.rest[0]);
    if (command == commands.end()) {
        std::cerr << "Comando desconocido: " << ctx.args.rest[0] << "\n\n" << kUsageText;
        return cli::kUsage;
    }
    ctx.words.assign(ctx.args.rest.begin() + 1, ctx.args.rest.end());
    try {
        return command->second(ctx);
    } catch (const cli::ErrorDeUso& e) {
        std::cerr << e.what() << "\n";
        return cli::kUsage;
    } catch (const DbError& e) {
        std::cerr << "Error de base de datos: " << e.what() << "\n";
        if (!e.statement().empty()) std::cerr << "Sentencia:\n" << e.statement() << "\n";
        return cli::kFailed;
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return cli::kFailed;
    }
}
