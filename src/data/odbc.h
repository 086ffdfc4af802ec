#pragma once

// A thin RAII layer over the unixODBC API: every handle is freed by its
// owner's destructor, and every failure becomes a DbError read from
// SQLGetDiagRec. Nothing above src/data/ sees ODBC types.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/db_error.h"

namespace bultera::odbc {

// Reads the first diagnostic record of a handle into a DbError.
// `archivo`: the database file, when the engine works on one (see DbError).
DbError diagnose(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& what,
                 const std::string& statement = {}, const std::string& archivo = {});

class Environment {
public:
    static Environment& instance();
    SQLHENV handle() const { return env_; }

private:
    Environment();
    ~Environment();
    SQLHENV env_ = SQL_NULL_HENV;
};

class Connection {
public:
    Connection();
    // A connection on a handle that someone else allocated and opened, and
    // that outlives this object: it is used as it stands, never opened,
    // closed or freed from here.
    static std::unique_ptr<Connection> Borrow(SQLHDBC handle);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens with a connection string; raises DbError on failure.
    void open(const std::string& connection_string);
    void close() noexcept;
    bool is_open() const { return open_; }

    void set_autocommit(bool on);
    void commit();
    void rollback();
    // Applies an isolation level the engine may not support; ignored then.
    void try_set_isolation(SQLULEN level) noexcept;

    std::vector<std::string> table_names();
    // Counts opens and closes: statements made under an earlier count were
    // freed by the driver manager when the connection closed.
    std::shared_ptr<const std::uint64_t> generation() const { return generation_; }
    // The engine's own name ("SQLite", "PostgreSQL", ...).
    std::string dbms_name();
    SQLHDBC handle() const { return dbc_; }
    bool owned() const { return owned_; }
    // The database file this connection works on, when it is one: its errors
    // name it. Kept by the statements made after it is set.
    void set_archivo(const std::string& archivo) {
        archivo_ = std::make_shared<const std::string>(archivo);
    }
    std::shared_ptr<const std::string> archivo() const { return archivo_; }

private:
    struct Borrowed {};
    Connection(SQLHDBC handle, Borrowed);

    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool open_ = false;
    bool owned_ = true;
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
    std::shared_ptr<const std::string> archivo_ = std::make_shared<const std::string>();
};

class Statement {
public:
    explicit Statement(Connection& connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Runs a statement. Returns the number of result columns (0 for none).
    int execute(const std::string& sql);
    // Moves to the next row; false at the end.
    bool fetch();
    // Reads column i (from 0) of the current row as text; nullopt for NULL.
    std::optional<std::string> get_text(int i);
    const std::vector<std::string>& column_names() const { return columns_; }
    // The SQL data type (SQL_VARCHAR, SQL_INTEGER, ...) and the column size
    // of each result column, as SQLDescribeCol gave them.
    const std::vector<SQLSMALLINT>& column_types() const { return types_; }
    const std::vector<SQLULEN>& column_sizes() const { return sizes_; }
    void close_cursor() noexcept;
    // False once its connection was closed, reopened or destroyed.
    bool valid() const { return *generation_ == born_; }

private:
    DbError fallo(const char* what, const std::string& sql) const;

    std::shared_ptr<const std::uint64_t> generation_;
    std::uint64_t born_;
    std::shared_ptr<const std::string> archivo_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::vector<std::string> columns_;
    std::vector<SQLSMALLINT> types_;
    std::vector<SQLULEN> sizes_;
    std::string last_sql_;
    bool cursor_open_ = false;
};

}  // namespace bultera::odbc
