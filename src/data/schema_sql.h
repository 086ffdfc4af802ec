#pragma once

// The schema files, compiled into the program.
namespace bultera {
extern const char* const kSchema_tables;
extern const char* const kSchema_catalog;
}  // namespace bultera
