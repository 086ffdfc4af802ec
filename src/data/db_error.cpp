#include "data/db_error.h"

#include <cctype>
#include <filesystem>

namespace bultera {

namespace {

std::string engine_text(const std::string& message, const std::string& sqlstate) {
    return sqlstate.empty() ? message : "[" + sqlstate + "] " + message;
}

bool read_only(const std::string& message, const std::string& sqlstate) {
    if (sqlstate == "25006") return true;  // PostgreSQL: a read-only transaction or server
    // SQLite, code 8; and code 14 once a database is open: it cannot create a
    // work file (journal, -wal, -shm) in a folder it may not write. Its driver
    // gives both as HY000 and only in words.
    return message.find("attempt to write a readonly database") != std::string::npos ||
           message.find("unable to open database file") != std::string::npos;
}

std::string compose(const std::string& message, const std::string& sqlstate,
                    const std::string& archivo) {
    const std::string engine = engine_text(message, sqlstate);
    if (!read_only(message, sqlstate)) return engine;
    if (sqlstate == "25006")
        return "La base de datos está en modo de solo lectura: no acepta cambios. Pida a quien "
               "administra el servidor que la deje escribir (no debe ser una réplica de solo "
               "lectura ni tener default_transaction_read_only activo). (" +
               engine + ")";
    if (archivo.empty())
        return "No se puede escribir en la base de datos: es de solo lectura para el usuario que "
               "la abre. Revise los permisos del archivo de la base de datos y de su carpeta: ese "
               "usuario debe poder escribir en los dos. (" +
               engine + ")";
    const std::filesystem::path ruta(archivo);
    const std::string nombre = ruta.filename().string();
    const std::string carpeta =
        ruta.has_parent_path() ? ruta.parent_path().string() : std::string(".");
    return "No se puede escribir en la base de datos " + archivo +
           ": es de solo lectura para este usuario. Revise los permisos: quien usa el programa "
           "debe poder escribir en el archivo y en su carpeta " +
           carpeta + " (allí se crean " + nombre + "-wal y " + nombre +
           "-shm mientras se trabaja). (" + engine + ")";
}

}  // namespace

DbError::DbError(std::string message, std::string sqlstate, long native_code, std::string statement,
                 const std::string& archivo)
    : BulteraError(compose(message, sqlstate, archivo)),
      engine_message_(std::move(message)),
      sqlstate_(std::move(sqlstate)),
      native_code_(native_code),
      statement_(OcultarClaves(statement)) {}

bool DbError::is_read_only() const { return read_only(engine_message_, sqlstate_); }

bool DbError::is_constraint_violation() const {
    // SQLite's driver reports a taken key as HY000 with native code 19.
    return sqlstate_.starts_with("23") || (sqlstate_ == "HY000" && native_code_ == 19);
}

bool DbError::is_duplicate_key() const {
    if (sqlstate_ == "23505") return true;  // PostgreSQL's own code
    if (!is_constraint_violation()) return false;
    // SQLite's driver and the generic 23000 say which constraint only in words.
    std::string text = engine_message_;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("unique") != std::string::npos || text.find("duplicate") != std::string::npos ||
           text.find("primary key") != std::string::npos;
}

bool DbError::is_connection_error() const {
    // 57P: the server ended the session (shut down, or the session was
    // terminated by its administrator).
    return sqlstate_.starts_with("08") || sqlstate_.starts_with("57P");
}

}  // namespace bultera
