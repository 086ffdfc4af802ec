#pragma once

#include <string>
#include <vector>

namespace bultera {

class DBConn;

// Copies of the database. The embedded database (SQLite) is copied through
// SQL (VACUUM INTO): a read transaction, so the copy is consistent while
// other programs go on working. Other engines have their own dump tools.

// The file of the open SQLite database, or empty for other engines.
std::string ArchivoDeLaBase(DBConn& db);

// Writes a consistent copy of the open SQLite database to `destino` (made
// mode 0600). A file already there is replaced only when `reemplazar` says
// the operator wants it: the copy is written beside it, checked, and only
// then renamed over it, so a copy that fails leaves the old one whole.
// Without it such a file is refused. Raises BulteraError on another engine,
// with the command of that engine's dump tool for this database.
void RespaldarBase(DBConn& db, const std::string& destino, bool reemplazar = false);

// What a restore would put in place: a SQLite database whose integrity check
// passes and whose schema version this program can work with. Raises
// BulteraError saying what is wrong; returns the copy's schema version.
int VerificarRespaldo(const std::string& copia);

// The processes (other than this one) that have `archivo` or its -wal/-shm
// files open, as "pid (program)". The embedded database is the user's alone
// (mode 0600 in a 0700 folder), so only the user's own processes, whose
// open files /proc shows, can hold it.
std::vector<std::string> ProcesosConLaBaseAbierta(const std::string& archivo);

// Puts the checked copy in place of the database file `archivo`, when no
// other program has it open; the current file is kept beside it, named
// archivo + ".antes-AAAAMMDD-HHMMSS" (with its -wal file, if any). Returns
// that name. Raises BulteraError when the copy fails its checks or the
// database is in use.
std::string RestaurarBase(const std::string& archivo, const std::string& copia);

// After a restore: the records numbered after the copy was taken, which the
// database put aside (`anterior`) holds with their numbers and the restored
// one (`archivo`) holds pending. Their numbers and documents are stored
// again from `anterior` (the labels were bought: they are never bought again);
// one whose row the copy lacks, or holds with another number, is only named.
// One line per record, for the operator; none when there were none.
std::vector<std::string> RecuperarNumerados(const std::string& archivo,
                                            const std::string& anterior);

// The daily copy ("Respaldo diario"): once a day, the first time a program
// starts on the embedded database, a copy goes into the "respaldos" folder
// beside it (mode 0700), named bultera-AAAAMMDD.db; only the last `conservar`
// are kept. Nothing on other engines. The copy made, or empty.
std::string RespaldoDiario(DBConn& db, int conservar = 7);

// "Respaldo diario" in the local settings ([Respaldo] Diario= of
// Bultera.ini): on unless set to 0.
bool RespaldoDiarioActivado();
void ActivarRespaldoDiario(bool activado);

// At start-up, when it is on: the daily copy. A copy that cannot be made
// must not keep the operator from working: what went wrong is returned, to
// be shown as a warning; empty when all is well.
std::string RespaldoDiarioAlArrancar(DBConn& db);

}  // namespace bultera
