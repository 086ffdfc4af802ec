/*
 * Sets up the database behind the alias given to the tool. If the alias has a driver other than
 * the SQLite ODBC one, it completes the schema on the existing connection. Otherwise it resolves a
 * SQLite file: a non-empty one is opened and brought up to date with its rows kept, and the alias
 * is registered if it had no driver. A missing or empty file leads to a new embedded database and
 * data source. Each path reports what it did on stdout.
 */
#include <filesystem>
#include <iostream>

#include "app/cli/cli_context.h"
#include "shell/bultera_error.h"
#include "data/DbObj.h"
#include "data/base_embebida.h"
#include "data/driver_lookup.h"
#include "data/schema.h"
#include "platform/data_sources.h"

namespace bultera::cli {

namespace fs = std::filesystem;

namespace {

void print_report(const SchemaReport& report) {
    std::cout << "Tablas creadas: " << report.tables_created.size() << "\n";
    for (const auto& t : report.catalogs_filled) std::cout << "Catálogo cargado: " << t << "\n";
}

}  // namespace

int cmd_init(Context& ctx) {
    std::string file;
    // Only "--file VALUE" is accepted. Any other word, or a trailing --file with no value, is a
    // usage error, and a repeated --file keeps the last value.
    for (std::size_t i = 0; i < ctx.words.size(); ++i) {
        if (ctx.words[i] == "--file" && i + 1 < ctx.words.size()) {
            file = ctx.words[++i];
        } else {
            return ErrorDeUsoDe("init");
        }
    }

    const std::string alias = ctx.args.alias;
    const std::string driver = DriverDescription(alias);
    // An alias with no registered driver counts as SQLite, so init can create its database.
    const bool sqlite_source = driver.empty() || driver == kSqliteOdbcDriver;

    if (!sqlite_source) {
        // A data source of another engine: complete what is missing there.
        DBConn& db = ctx.database();
        std::cout << "Origen de datos \"" << alias << "\" (" << driver << ")\n";
        print_report(CreateSchema(db));
        return kOk;
    }

    file = RutaBaseEmbebida(alias, file);
    // One error_code serves all three checks. If exists fails with an error it returns false,
    // which leads to creating the database.
    std::error_code ec;
    // An empty file holds no database (a driver leaves one when asked to open
    // a missing file): it is made anew.
    if (fs::exists(file, ec) && !(fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0)) {
        // An existing database keeps its rows: it is brought to this version.
        DBConn db;
        TDBParameters p;
        p.Path = file;
        if (!db.Connect(p, ""))
            throw BulteraError("No se pudo abrir la base de datos " + file + ": " + db.LastError());
        const SchemaReport report = CreateSchema(db);
        std::cout << "La base de datos " << file << " ya existe: "
                  << (report.actualizacion.empty() ? "está al día." : report.actualizacion)
                  << "\n";
        // Registration happens only when the alias still has no driver, so an alias that already
        // has the SQLite driver is left as it is.
        if (DriverDescription(alias).empty()) {
            RegisterSqliteDataSource(alias, file);
            std::cout << "Origen de datos \"" << alias << "\" registrado con el controlador "
                      << kSqliteOdbcDriver << "\n";
        }
        return kOk;
    }
    const BaseEmbebidaCreada creada = CrearBaseEmbebida(alias, file);
    print_report(creada.schema);
    std::cout << "Base de datos creada en " << creada.archivo << "\n"
              << "Origen de datos \"" << alias << "\" registrado con el controlador "
              << kSqliteOdbcDriver << "\n";
    return kOk;
}

}  // namespace bultera::cli
