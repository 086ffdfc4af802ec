#include "data/base_embebida.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    if (archivo.find(';') != std::string::npos)
        throw BulteraError("La ruta de la base de datos no puede contener \";\": " + archivo);
    // An empty file is what a driver leaves when it was asked to open a
    // database that did not exist: it holds nothing, so it is taken as new.
    std::error_code ec;
    if (fs::exists(archivo, ec) && !(fs::is_regular_file(archivo, ec) && fs::file_size(archivo, ec) == 0))
        throw BulteraError("La base de datos " + archivo + " ya existe; no se modifica.");
    // The settings row holds the service's password: the folder and the file
    // are the user's alone.
    const fs::path carpeta = fs::path(archivo).parent_path();
    if (!fs::exists(carpeta, ec)) {
        fs::create_directories(carpeta);
        fs::permissions(carpeta, fs::perms::owner_all, ec);
    }
    const int fd = ::open(archivo.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        const std::string razon = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        throw BulteraError("No se pudo crear la base de datos " + archivo + ": " + razon);
    }
    ::close(fd);
    BaseEmbebidaCreada creada{archivo, {}};
    {
        DBConn db;
        TDBParameters p;
        p.Path = archivo;
        if (!db.Connect(p, "init")) {
            fs::remove(archivo, ec);
            throw BulteraError("No se pudo crear la base de datos " + archivo + ": " +
                               db.LastError());
        }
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
            fs::remove(archivo, ec);  // a half-made file would be refused by the next try
            throw;
        }
    }
    RegisterSqliteDataSource(alias, archivo);
    return creada;
}

}  // namespace bultera
