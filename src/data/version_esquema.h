#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/bultera_error.h"

namespace bultera {

class DBConn;

// Schema versions. The database records its version in BUL00019 (clave
// "version"); one that records none but holds the shared tables is version 0.
// Step N (src/data/schema/upgrade_NNN.sql, the same text for every engine)
// brings version N - 1 to N; a step that needs code as well names a fill
// routine in version_esquema.cpp, run after its statements in the same
// transaction.

// A database this program cannot work with because a later one has changed it.
class BaseMasNueva : public BulteraError {
public:
    BaseMasNueva(int base, int programa);
    int base;
    int programa;
};

// One step of the upgrade path.
struct PasoDeEsquema {
    int version = 0;
    std::string sql;                        // statements ending with ";" at a line's end
    std::function<void(DBConn&)> relleno;   // optional: fills what the statements made
};

// Every step, shipped ones first, then those a test added.
std::vector<PasoDeEsquema> PasosDeEsquema();

// The version this program makes and works with: its last step's.
int VersionDelPrograma();

// The version tables.sql makes: the last shipped step's.
int VersionDeLasTablas();

// The version the database records: 0 when it records none, -1 when it holds
// none of the application's tables (an empty database).
int VersionDeLaBase(DBConn& db);

struct ResultadoActualizacion {
    int desde = 0;
    int hasta = 0;
    bool hecha() const { return hasta != desde; }
    // What the operator is told once, or empty when nothing was done.
    std::string Aviso() const;
};

// Brings an older database to this program's version, step after step, in
// one transaction that holds out every other program doing the same (SQLite:
// the write lock; PostgreSQL: an advisory lock); the version is read again
// once the lock is held, so of two programs opening an old database at once
// one upgrades it and the other finds it done. Raises BaseMasNueva for a
// newer database. An empty database is left alone (CreateSchema makes it).
// Through the remote data service, which has no transactions, an older
// database is refused with a message that says where to upgrade it.
ResultadoActualizacion ActualizarBase(DBConn& db);

// For the places that open a database for work: the daily copy when it is
// due (RespaldoDiarioAlArrancar), then ActualizarBase; what to tell the
// operator once (empty when nothing needs saying).
std::string PrepararBaseAbierta(DBConn& db);

// Tests only: steps after the shipped ones, to show the path a later version
// takes. Empty to remove them.
void PasosDePrueba(std::vector<PasoDeEsquema> pasos);

// Writes the version row (inside the caller's transaction).
void EscribirVersion(DBConn& db, int version);

}  // namespace bultera
