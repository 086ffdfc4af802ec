#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/DbObj.h"
#include "records/Objetos.h"
#include "startup/startup_args.h"

namespace bultera::cli {

// Exit statuses of the tool.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// What every command receives: the switches given before the command and
// the command's own words.
struct Context {
    StartupArgs args;
    std::vector<std::string> words;  // the command's arguments, after its name

    // Opens the database of the alias with the configured login; raises
    // BulteraError with the engine's message when it cannot.
    DBConn& database();
    // The shared business objects over that database, with the settings loaded.
    Objetos& objetos();

private:
    // The opened database, upgraded when older.
    DBConn& preparada();
    DBConn db_;
    std::unique_ptr<Objetos> objetos_;
    bool connected_ = false;
};

// A command of the tool: its name, what runs it, its usage (the words it
// takes) and what it does. The usage is printed on a wrong use and by --help.
struct Comando {
    const char* nombre;
    int (*run)(Context&);
    std::string uso;
    std::string que_hace;
};
const std::vector<Comando>& Comandos();
const std::string& UsoDe(const std::string& nombre);
// Prints the error, if any, and the command's usage on stderr; kUsage.
int ErrorDeUsoDe(const std::string& nombre, const std::string& error = {});
// The tool's help: every command's usage and what it does.
std::string TextoDeAyuda();
// The keys `config` takes, in its order, separated by commas.
std::string ClavesDeConfig();

int cmd_init(Context& ctx);
int cmd_version(Context& ctx);
int cmd_config(Context& ctx);
int cmd_paquetes(Context& ctx);
int cmd_sacas(Context& ctx);
int cmd_despachos(Context& ctx);
int cmd_errores(Context& ctx);
int cmd_numerar(Context& ctx);
int cmd_imprimir(Context& ctx);
// imprimir paquetes|sacas|despachos: a selection as one job or one file.
int cmd_imprimir_lote(Context& ctx);
int cmd_importar(Context& ctx);
int cmd_perfil(Context& ctx);
int cmd_perfiles(Context& ctx);
int cmd_saca(Context& ctx);
int cmd_despacho(Context& ctx);
int cmd_respaldo(Context& ctx);
int cmd_restaurar(Context& ctx);
int cmd_exportar(Context& ctx);
int cmd_resumen(Context& ctx);
int cmd_reglas(Context& ctx);
int cmd_anular(Context& ctx);
int cmd_restituir(Context& ctx);

}  // namespace bultera::cli
