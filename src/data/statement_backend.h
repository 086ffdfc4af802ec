#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/mem_table.h"

namespace bultera {

namespace odbc {
class Connection;
}

// What TImpQuery needs from whatever runs its statements: an engine reached
// over ODBC, or the remote data service. The query object keeps its rules
// (tracing, errors, field lookup) above this and never sees which one it is.
class StatementBackend {
public:
    virtual ~StatementBackend() = default;

    // Runs a statement that gives rows; returns the number of result
    // columns (0 for none).
    virtual int execute(const std::string& sql) = 0;
    // Runs a statement for its effect. Returns the remote service's answer
    // text; an engine reached directly has none to give.
    virtual std::string run(const std::string& sql) = 0;
    // Moves to the next row; false at the end.
    virtual bool fetch() = 0;
    // Column i (from 0) of the current row as text; nullopt for NULL.
    virtual std::optional<std::string> get_text(int i) = 0;
    virtual const std::vector<std::string>& column_names() const = 0;
    // The columns of the current result with their types, as far as what
    // runs the statement tells them.
    virtual std::vector<TMemColumn> column_defs() const = 0;
    // The whole current result when it is held in memory (the remote
    // kind's); null for an engine result, which is read forward only.
    virtual const TMemTable* loaded() const { return nullptr; }
    // Ends the current result; never throws.
    virtual void close() noexcept = 0;
    // False once what it runs on is gone (a closed or reopened connection).
    virtual bool valid() const = 0;
};

// A statement on an open ODBC connection.
std::unique_ptr<StatementBackend> MakeOdbcBackend(odbc::Connection& connection);

}  // namespace bultera
