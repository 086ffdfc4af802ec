#pragma once

#include <string>

namespace bultera {

class DBConn;

// The database's own identity: 32 hexadecimal digits drawn at random once,
// kept in BUL00019 (clave "identidad") and never changed. Read it; for a
// database that has none, make it. Two clients that open a new database at
// once get the same one: the second insert finds the key taken and reads the
// first's. It tells one database from another whatever alias, host name or
// file path reaches it.
std::string IdentidadDeLaBase(DBConn& db);

}  // namespace bultera
