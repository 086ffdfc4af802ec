#include <filesystem>
#include <iostream>

#include "app/cli/cli_context.h"
#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/driver_lookup.h"
#include "data/schema.h"
#include "platform/data_sources.h"
#include "platform/paths.h"

namespace bultera::cli {

namespace fs = std::filesystem;

namespace {

void print_report(const SchemaReport& report) {
    std::cout << "Tablas creadas: " << report.tables_created.size() << "\n";
    for (const auto& t : report.catalogs_filled) std::cout << "Catálogo cargado: " << t << "\n";
}

// Creates a new SQLite file with the schema; the file must not exist.
void create_sqlite_file(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    DBConn db;
    TDBParameters p;
    p.Path = path;
    if (!db.Connect(p, "init"))
        throw BulteraError("No se pudo crear la base de datos " + path + ": " + db.LastError());
    try {
        // Write-ahead logging: one disk sync a commit instead of several, with
        // the same durability; the mode stays with the file.
        TImpQuery wal(db, true);
        wal.SQL().Add("PRAGMA journal_mode=WAL");
        wal.Open();
        wal.Close();
        print_report(CreateSchema(db));
    } catch (...) {
        db.DeConnect();
        std::error_code ec;
        fs::remove(path, ec);  // a half-made file would be refused by the next init
        throw;
    }
}

}  // namespace

int cmd_init(Context& ctx) {
    std::string file;
    for (std::size_t i = 0; i < ctx.words.size(); ++i) {
        if (ctx.words[i] == "--file" && i + 1 < ctx.words.size()) {
            file = ctx.words[++i];
        } else {
            std::cerr << "Uso: bultera-cli init [--file RUTA]\n";
            return kUsage;
        }
    }

    const std::string alias = ctx.args.alias;
    const std::string driver = DriverDescription(alias);
    const bool sqlite_source = driver.empty() || driver == kSqliteOdbcDriver;

    if (!sqlite_source) {
        // A data source of another engine: complete what is missing there.
        DBConn& db = ctx.database();
        std::cout << "Origen de datos \"" << alias << "\" (" << driver << ")\n";
        print_report(CreateSchema(db));
        return kOk;
    }

    if (file.empty()) file = driver.empty() ? std::string{} : DataSourceDatabase(alias);
    if (file.empty()) file = DefaultDatabasePath();
    file = fs::absolute(file).string();

    if (fs::exists(file)) {
        std::cerr << "La base de datos " << file
                  << " ya existe; no se modifica. Para crear otra, indique --file o borre "
                     "la existente.\n";
        return kFailed;
    }
    create_sqlite_file(file);
    RegisterSqliteDataSource(alias, file);
    std::cout << "Base de datos creada en " << file << "\n"
              << "Origen de datos \"" << alias << "\" registrado con el controlador "
              << kSqliteOdbcDriver << "\n";
    return kOk;
}

}  // namespace bultera::cli
