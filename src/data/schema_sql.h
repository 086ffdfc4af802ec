#pragma once

// The schema files, compiled into the program.
namespace bultera {
extern const char* const kSchema_tables;
extern const char* const kSchema_catalog;
}  // namespace bultera

namespace bultera {
// The numbered upgrade steps (src/data/schema/upgrade_NNN.sql), in order:
// step `version` brings a database from version - 1 to version.
struct PasoSql {
    int version;
    const char* sql;
};
extern const PasoSql kSchemaSteps[];
extern const int kSchemaStepCount;
}  // namespace bultera
