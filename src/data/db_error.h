#pragma once

#include <string>

#include "shell/bultera_error.h"
#include "shell/ocultar_claves.h"

namespace bultera {

// A failure reported by the database engine. Carries what the error report
// window shows: the engine's text, its SQLSTATE and native code, and the
// statement that was running.
class DbError : public BulteraError {
public:
    // `archivo`: the database file the engine works on, when it is one; it
    // names the file in the operator's message of a database that cannot be
    // written.
    DbError(std::string message, std::string sqlstate = {}, long native_code = 0,
            std::string statement = {}, const std::string& archivo = {});

    const std::string& engine_message() const { return engine_message_; }
    const std::string& sqlstate() const { return sqlstate_; }
    long native_code() const { return native_code_; }
    // The statement, with its passwords hidden (OcultarClaves).
    const std::string& statement() const override { return statement_; }

    // SQLSTATE class 23: a unique key or other constraint refused the row.
    bool is_constraint_violation() const;
    // A unique key refused the row: the key is taken (another client may have
    // inserted it). Other constraints (NOT NULL, CHECK, a foreign key) are not.
    bool is_duplicate_key() const;
    // SQLSTATE class 08: the connection is gone or could not be made; 57P:
    // the server ended the session.
    bool is_connection_error() const;
    // The database cannot be written by this user or at all: a file or folder
    // without write permission (SQLite), a server or transaction in read-only
    // mode (PostgreSQL, 25006). what() then says so in words, with what to do.
    bool is_read_only() const;

private:
    std::string engine_message_;
    std::string sqlstate_;
    long native_code_;
    std::string statement_;
};

}  // namespace bultera
