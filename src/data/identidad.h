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

// Where the database lives, as the database itself says: a SQLite file's
// full path; a server's address, port and database name; the remote data
// service's address and alias. A copy of the database (same identity) opened
// from elsewhere has another place; the same database reached under another
// alias has the same.
std::string LugarDeLaBase(DBConn& db);

// The identity and a short digest of the place, as names of files and keys
// carry them: "<identity>.<12 hexadecimal digits>".
std::string IdentidadYLugar(DBConn& db);

// An SQL expression for the seconds since 1970 by the database's own clock,
// which every workstation shares; the remote kind, whose engine is not known
// here, gets this workstation's clock as a literal.
std::string SegundosDeLaBaseSql(const DBConn& db);

}  // namespace bultera
