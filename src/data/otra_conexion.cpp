#include "data/otra_conexion.h"

#include "data/DbObj.h"
#include "data/db_error.h"
#include "data/odbc.h"

namespace bultera {

std::unique_ptr<DBConn> OtraConexion(const DBConn& db) {
    auto otra = std::make_unique<DBConn>();
    otra->Host = db.Host;
    TDBParameters p;
    p.Alias = db.Alias;
    // A SQLite database is opened by its file again. The driver manager keeps
    // answering from the data-source list it read before a source registered
    // since existed (the one start-up has just made), so its name would not
    // be found until the program starts again.
    if (const odbc::Connection* c = db.engine(); c && db.motor() == Motor::SQLite)
        p.Path = *c->archivo();
    p.Username = db.Usuario;
    p.Password = db.Password;
    p.Tipo = db.tipo;
    p.UniDirectional = db.UniDirectional;
    if (!otra->Connect(p, db.Name + "-2"))
        throw DbError("No se pudo abrir otra conexión con la base de datos: " + otra->LastError());
    return otra;
}

}  // namespace bultera
