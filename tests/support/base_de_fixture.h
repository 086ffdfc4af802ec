#pragma once

#include <string>
#include <vector>

namespace bultera {
class DBConn;
}

namespace bultera::test {

// The database fixtures of tests/fixtures/esquema: the tables of a database
// made by an earlier program, and the rows an office has in it.
inline constexpr const char* kEsquemaEspecificado = "esquema_especificado.sql";
inline constexpr const char* kEsquemaVersion1 = "esquema_version_1.sql";

// Replaces every table of the database with those of `tablas` (a file of
// tests/fixtures/esquema), then loads esquema_datos.sql into them.
void CargarFixture(DBConn& db, const std::string& tablas);

// Every row of a table, each as its values in column order ("\x1f" between
// them, NULL as "<null>"), sorted: what an upgrade must leave as it found it.
// With `columnas`, those columns alone (a later version's columns left out).
std::vector<std::string> FilasDe(DBConn& db, const std::string& tabla,
                                 const std::vector<std::string>& columnas = {});

// The names of a table's columns, in order, in lower case.
std::vector<std::string> ColumnasDe(DBConn& db, const std::string& tabla);

}  // namespace bultera::test
