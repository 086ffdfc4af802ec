#pragma once

// The schema files, compiled into the program.
namespace bultera {
extern const char* const kSchema_sqlite;
extern const char* const kSchema_postgresql;
extern const char* const kSchema_catalog;
}  // namespace bultera
