#pragma once

#include <string>

namespace bultera {

// The driver description of an ODBC data source, user data sources first,
// then system ones; empty when the name is not registered. Case-insensitive.
std::string DriverDescription(const std::string& alias);

// The dialect name ("ACCESS", "SQLSERVER", "DBF", ...) that a driver
// description stands for; the last matching substring wins.
std::string DialectFromDescription(const std::string& description);

// The dialect of the database behind a data source name.
std::string Driver_ODBC(const std::string& alias);

}  // namespace bultera
