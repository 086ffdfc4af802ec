#include "data/base_embebida.h"

#include <filesystem>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/driver_lookup.h"
#include "platform/data_sources.h"
#include "platform/paths.h"

namespace bultera {

namespace fs = std::filesystem;

std::string RutaBaseEmbebida(const std::string& alias, const std::string& archivo) {
    std::string file = archivo;
    if (file.empty() && !DriverDescription(alias).empty()) file = DataSourceDatabase(alias);
    if (file.empty()) file = DefaultDatabasePath();
    return fs::absolute(file).string();
}

BaseEmbebidaCreada CrearBaseEmbebida(const std::string& alias, const std::string& archivo) {
    if (fs::exists(archivo))
        throw BulteraError("La base de datos " + archivo + " ya existe; no se modifica.");
    fs::create_directories(fs::path(archivo).parent_path());
    BaseEmbebidaCreada creada{archivo, {}};
    {
        DBConn db;
        TDBParameters p;
        p.Path = archivo;
        if (!db.Connect(p, "init"))
            throw BulteraError("No se pudo crear la base de datos " + archivo + ": " +
                               db.LastError());
        try {
            // Write-ahead logging: one disk sync a commit instead of several,
            // with the same durability; the mode stays with the file.
            TImpQuery wal(db, true);
            wal.SQL().Add("PRAGMA journal_mode=WAL");
            wal.Open();
            wal.Close();
            creada.schema = CreateSchema(db);
        } catch (...) {
            db.DeConnect();
            std::error_code ec;
            fs::remove(archivo, ec);  // a half-made file would be refused by the next try
            throw;
        }
    }
    RegisterSqliteDataSource(alias, archivo);
    return creada;
}

}  // namespace bultera
