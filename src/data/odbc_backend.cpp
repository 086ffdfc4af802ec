/*
 * Adapts an odbc::Statement to the StatementBackend interface, so the query layer above can run
 * SQL, walk rows and read cells as text without touching ODBC types. Each OdbcBackend owns one
 * statement on the connection it is given, and the connection must outlive it. MakeOdbcBackend is
 * the only way to build one from outside this file. Column definitions are derived from the types
 * and sizes that the statement recorded for its last result.
 */
#include "data/odbc.h"
#include "data/statement_backend.h"

namespace bultera {

namespace {

// The in-memory column type of an SQL data type; what it does not know is text.
TFieldType field_type(SQLSMALLINT sql_type) {
    switch (sql_type) {
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_TINYINT:
        case SQL_BIGINT:
        case SQL_BIT:
            return TFieldType::ftInteger;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            return TFieldType::ftFloat;
        case SQL_TYPE_DATE:
        case SQL_DATE:
            return TFieldType::ftDate;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return TFieldType::ftTime;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            return TFieldType::ftDateTime;
        default:
            // Character types, binary types and any code not listed above are read as text.
            return TFieldType::ftString;
    }
}

class OdbcBackend final : public StatementBackend {
public:
    explicit OdbcBackend(odbc::Connection& connection) : stmt_(connection) {}

    int execute(const std::string& sql) override { return stmt_.execute(sql); }
    // Runs the SQL and closes its cursor straight away, so any rows it produced are discarded. The
    // empty string it returns carries no message.
    std::string run(const std::string& sql) override {
        stmt_.execute(sql);
        stmt_.close_cursor();
        return {};
    }
    bool fetch() override { return stmt_.fetch(); }
    std::optional<std::string> get_text(int i) override { return stmt_.get_text(i); }
    const std::vector<std::string>& column_names() const override { return stmt_.column_names(); }
    // Only text columns get a width, taken from the column size. A VARCHAR(40) gives 40, while an
    // INTEGER gives 0. A size above 0x7FFFFFFF (the int maximum) also gives 0 rather than a
    // truncated int.
    std::vector<TMemColumn> column_defs() const override {
        std::vector<TMemColumn> defs;
        const auto& names = stmt_.column_names();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const TFieldType type = field_type(stmt_.column_types()[i]);
            const SQLULEN size = stmt_.column_sizes()[i];
            const bool text = type == TFieldType::ftString;
            defs.push_back(
                {names[i], type, text && size <= 0x7FFFFFFF ? static_cast<int>(size) : 0});
        }
        return defs;
    }
    void close() noexcept override { stmt_.close_cursor(); }
    bool valid() const override { return stmt_.valid(); }

private:
    odbc::Statement stmt_;
};

}  // namespace

std::unique_ptr<StatementBackend> MakeOdbcBackend(odbc::Connection& connection) {
    return std::make_unique<OdbcBackend>(connection);
}

}  // namespace bultera
