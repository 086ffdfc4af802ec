#pragma once

#include <string>

#include "data/schema.h"

namespace bultera {

// The embedded database: a SQLite file with the application's tables and
// catalogs, reached through a user data source of the SQLite ODBC driver.
// `bultera-cli init` and the windows' start-up create it the same way.

// The file the embedded database of `alias` lives in: `archivo` when given,
// else the file its data source names, else the default path. Absolute.
std::string RutaBaseEmbebida(const std::string& alias, const std::string& archivo = {});

struct BaseEmbebidaCreada {
    std::string archivo;
    SchemaReport schema;
};

// Creates the SQLite file `archivo` (absolute; it must not exist, or be
// empty) with the tables, indexes and catalog rows, then registers `alias` as
// a user data source that opens it. The file is made mode 0600, and its
// folder 0700 when it has to be made. Raises BulteraError when the file
// exists or cannot be made; a half-made file is removed, so the next try
// starts clean.
BaseEmbebidaCreada CrearBaseEmbebida(const std::string& alias, const std::string& archivo);

}  // namespace bultera
