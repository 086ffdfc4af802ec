#pragma once

#include <string>
#include <vector>

namespace bultera {

class DBConn;

// Splits a schema file into statements: ";" closes a statement at the end of
// a line, lines starting with "--" are comments.
std::vector<std::string> SplitSqlStatements(const std::string& text);

struct SchemaReport {
    std::vector<std::string> tables_created;
    std::vector<std::string> catalogs_filled;
    // The upgrade of an older database, told once; empty when none was made.
    std::string actualizacion;
};

// Creates the tables and indexes that are missing and fills the catalog
// tables that are empty. Safe to run again on a complete database. An older
// database is upgraded first (ActualizarBase); a new one records the version
// its tables are; a newer one is refused (BaseMasNueva).
SchemaReport CreateSchema(DBConn& db);

// Removes every table of the application (tests only).
void DropSchema(DBConn& db);

// The table names, in number order: the seventeen that other programs share
// and the application's own: the numbering claims and the database's facts
// about itself.
const std::vector<std::string>& TablasDeLaAplicacion();

}  // namespace bultera
