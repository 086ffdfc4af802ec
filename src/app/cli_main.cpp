// bultera-cli: the work of the windows without a screen.

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "data/db_error.h"

int main(int argc, char** argv) {
    using namespace bultera;
    std::vector<std::string> raw(argv + 1, argv + argc);
    cli::Context ctx;
    ctx.args = ParseStartupArgs(raw);
    if (ctx.args.rest.empty() || ctx.args.rest[0] == "--help" || ctx.args.rest[0] == "ayuda") {
        std::cout << cli::TextoDeAyuda();
        return ctx.args.rest.empty() ? cli::kUsage : cli::kOk;
    }
    const cli::Comando* command = nullptr;
    for (const cli::Comando& c : cli::Comandos())
        if (ctx.args.rest[0] == c.nombre) command = &c;
    if (!command) {
        std::cerr << "Comando desconocido: " << ctx.args.rest[0] << "\n\n" << cli::TextoDeAyuda();
        return cli::kUsage;
    }
    ctx.words.assign(ctx.args.rest.begin() + 1, ctx.args.rest.end());
    try {
        return command->run(ctx);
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
