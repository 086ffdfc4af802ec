#pragma once

#include <memory>

namespace bultera {

class DBConn;

// A second connection to the database `db` is open on: the same data source,
// kind, login and remote address, for work that runs beside the first (a
// numbering pass off the windows' thread). Fails with DbError.
std::unique_ptr<DBConn> OtraConexion(const DBConn& db);

}  // namespace bultera
