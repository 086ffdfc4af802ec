#pragma once

#include <string>

namespace bultera {

// Registers (or replaces) a user data source for the SQLite driver that
// opens the given database file.
void RegisterSqliteDataSource(const std::string& name, const std::string& database_path);

// The database file a user or system data source names in its "Database"
// key, or empty.
std::string DataSourceDatabase(const std::string& name);

// The ODBC driver that serves SQLite files.
inline constexpr const char* kSqliteOdbcDriver = "SQLite3";

}  // namespace bultera
