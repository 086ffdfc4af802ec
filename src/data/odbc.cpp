#include "data/odbc.h"

#include <cstring>

namespace bultera::odbc {

namespace {

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

}  // namespace

DbError diagnose(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& what,
                 const std::string& statement, const std::string& archivo) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    std::vector<SQLCHAR> text(2048);
    SQLSMALLINT length = 0;
    std::string message;
    std::string sqlstate;
    if (handle != SQL_NULL_HANDLE &&
        ok(SQLGetDiagRec(handle_type, handle, 1, state, &native, text.data(),
                         static_cast<SQLSMALLINT>(text.size()), &length))) {
        sqlstate.assign(reinterpret_cast<char*>(state));
        message.assign(reinterpret_cast<char*>(text.data()),
                       std::min<std::size_t>(static_cast<std::size_t>(length), text.size() - 1));
    }
    if (message.empty()) message = what + ": el motor no informó el motivo";
    return DbError(message, sqlstate, native, statement, archivo);
}

Environment& Environment::instance() {
    static Environment env;
    return env;
}

Environment::Environment() {
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
        throw DbError("No se pudo iniciar el administrador ODBC");
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
}

Environment::~Environment() {
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

Connection::Connection() {
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, Environment::instance().handle(), &dbc_)))
        throw diagnose(SQL_HANDLE_ENV, Environment::instance().handle(), "SQLAllocHandle");
}

Connection::Connection(SQLHDBC handle, Borrowed) : dbc_(handle), open_(true), owned_(false) {}

std::unique_ptr<Connection> Connection::Borrow(SQLHDBC handle) {
    if (handle == SQL_NULL_HDBC) throw DbError("No se indicó la conexión ODBC");
    return std::unique_ptr<Connection>(new Connection(handle, Borrowed{}));
}

Connection::~Connection() {
    close();
    ++*generation_;
    if (owned_ && dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

void Connection::open(const std::string& connection_string) {
    if (!owned_) throw DbError("Una conexión prestada no se abre desde aquí");
    close();
    SQLCHAR out[1024];
    SQLSMALLINT out_len = 0;
    SQLRETURN rc = SQLDriverConnect(
        dbc_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection_string.c_str())),
        SQL_NTS, out, sizeof out, &out_len, SQL_DRIVER_NOPROMPT);
    if (!ok(rc)) throw diagnose(SQL_HANDLE_DBC, dbc_, "SQLDriverConnect");
    open_ = true;
    ++*generation_;
}

void Connection::close() noexcept {
    if (open_) {
        // A borrowed handle stays connected: its owner closes it.
        if (owned_) SQLDisconnect(dbc_);
        open_ = false;
        ++*generation_;
    }
}

void Connection::set_autocommit(bool on) {
    SQLRETURN rc = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(
                                         on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                                     SQL_IS_UINTEGER);
    if (!ok(rc)) throw diagnose(SQL_HANDLE_DBC, dbc_, "SQL_ATTR_AUTOCOMMIT", {}, *archivo_);
}

void Connection::commit() {
    if (!ok(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)))
        throw diagnose(SQL_HANDLE_DBC, dbc_, "COMMIT", {}, *archivo_);
}

void Connection::rollback() {
    if (!ok(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK)))
        throw diagnose(SQL_HANDLE_DBC, dbc_, "ROLLBACK", {}, *archivo_);
}

void Connection::try_set_isolation(SQLULEN level) noexcept {
    SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(level),
                      SQL_IS_UINTEGER);
}

std::vector<std::string> Connection::table_names() {
    std::vector<std::string> names;
    SQLHSTMT h = SQL_NULL_HSTMT;
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h)))
        throw diagnose(SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    SQLRETURN rc = SQLTables(h, nullptr, 0, nullptr, 0, nullptr, 0,
                             reinterpret_cast<SQLCHAR*>(const_cast<char*>("TABLE")), SQL_NTS);
    if (!ok(rc)) {
        DbError e = diagnose(SQL_HANDLE_STMT, h, "SQLTables");
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        throw e;
    }
    char name[512];
    SQLLEN ind = 0;
    while (ok(SQLFetch(h))) {
        if (ok(SQLGetData(h, 3, SQL_C_CHAR, name, sizeof name, &ind)) && ind != SQL_NULL_DATA)
            names.emplace_back(name);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return names;
}

std::string Connection::dbms_name() {
    char name[256] = {0};
    SQLSMALLINT length = 0;
    if (!ok(SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &length)))
        throw diagnose(SQL_HANDLE_DBC, dbc_, "SQLGetInfo");
    return name;
}

Statement::Statement(Connection& connection)
    : generation_(connection.generation()), born_(*generation_), archivo_(connection.archivo()) {
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt_)))
        throw diagnose(SQL_HANDLE_DBC, connection.handle(), "SQLAllocHandle");
}

Statement::~Statement() {
    if (!valid()) return;  // already freed with its connection
    close_cursor();
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

int Statement::execute(const std::string& sql) {
    if (!valid()) throw DbError("La conexión con la base de datos se cerró", "08003", 0, sql);
    close_cursor();
    columns_.clear();
    types_.clear();
    sizes_.clear();
    last_sql_ = sql;
    SQLRETURN rc = SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                 static_cast<SQLINTEGER>(sql.size()));
    // SQL_NO_DATA: an update or delete that touched no row.
    if (rc == SQL_NO_DATA) return 0;
    if (!ok(rc)) throw fallo("SQLExecDirect", sql);
    SQLSMALLINT count = 0;
    if (!ok(SQLNumResultCols(stmt_, &count))) throw fallo("SQLNumResultCols", sql);
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR name[256];
        SQLSMALLINT name_len = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!ok(SQLDescribeCol(stmt_, i, name, sizeof name, &name_len, &type, &size, &digits,
                               &nullable)))
            throw fallo("SQLDescribeCol", sql);
        columns_.emplace_back(reinterpret_cast<char*>(name));
        types_.push_back(type);
        sizes_.push_back(size);
    }
    cursor_open_ = count > 0;
    if (!cursor_open_) SQLFreeStmt(stmt_, SQL_CLOSE);
    return count;
}

bool Statement::fetch() {
    if (!cursor_open_ || !valid()) return false;
    SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) return false;
    if (!ok(rc)) throw fallo("SQLFetch", last_sql_);
    return true;
}

std::optional<std::string> Statement::get_text(int i) {
    std::string value;
    char buffer[4096];
    SQLLEN ind = 0;
    for (;;) {
        SQLRETURN rc = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, buffer,
                                  sizeof buffer, &ind);
        if (rc == SQL_NO_DATA) break;
        if (!ok(rc)) throw fallo("SQLGetData", last_sql_);
        if (ind == SQL_NULL_DATA) return std::nullopt;
        // A truncated piece fills the buffer but for its terminating zero.
        if (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buffer)) {
            value.append(buffer, sizeof buffer - 1);
            if (rc == SQL_SUCCESS) break;
            continue;
        }
        value.append(buffer, static_cast<std::size_t>(ind));
        break;
    }
    return value;
}

DbError Statement::fallo(const char* what, const std::string& sql) const {
    return diagnose(SQL_HANDLE_STMT, stmt_, what, sql, *archivo_);
}

void Statement::close_cursor() noexcept {
    if (cursor_open_ && valid()) {
        SQLFreeStmt(stmt_, SQL_CLOSE);
        cursor_open_ = false;
    }
}

}  // namespace bultera::odbc
