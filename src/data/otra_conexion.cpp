#include "data/otra_conexion.h"

#include "data/DbObj.h"
#include "data/db_error.h"

namespace bultera {

std::unique_ptr<DBConn> OtraConexion(const DBConn& db) {
    auto otra = std::make_unique<DBConn>();
    otra->Host = db.Host;
    TDBParameters p;
    p.Alias = db.Alias;
    p.Username = db.Usuario;
    p.Password = db.Password;
    p.Tipo = db.tipo;
    p.UniDirectional = db.UniDirectional;
    if (!otra->Connect(p, db.Name + "-2"))
        throw DbError("No se pudo abrir otra conexión con la base de datos: " + otra->LastError());
    return otra;
}

}  // namespace bultera
