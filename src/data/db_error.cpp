#include "data/db_error.h"

#include <cctype>

namespace bultera {

namespace {
std::string compose(const std::string& message, const std::string& sqlstate) {
    return sqlstate.empty() ? message : "[" + sqlstate + "] " + message;
}
}  // namespace

DbError::DbError(std::string message, std::string sqlstate, long native_code, std::string statement)
    : BulteraError(compose(message, sqlstate)),
      engine_message_(std::move(message)),
      sqlstate_(std::move(sqlstate)),
      native_code_(native_code),
      statement_(OcultarClaves(statement)) {}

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

bool DbError::is_connection_error() const { return sqlstate_.starts_with("08"); }

}  // namespace bultera
