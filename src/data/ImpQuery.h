#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/DbObj.h"
#include "data/field.h"
#include "data/field_type.h"
#include "data/mem_table.h"
#include "shell/Funciones.h"

namespace bultera {

class StatementBackend;
namespace odbc {
class Connection;
}

// A connection handle of the ODBC API (an SQLHDBC), allocated and connected
// by someone else, for the query object's constructor on a bare engine
// connection. Kept as void* (what SQLHDBC is) so that the users of this
// header see no ODBC types.
using EngineConnectionHandle = void*;

// Every run of spaces in `s` reduced to one space.
std::string Saco_espacios_de_mas(std::string s);

// The statement lines of a query. Any change closes the query's open result,
// as editing a statement does in the engines the application was built on.
class TStrings {
public:
    explicit TStrings(std::function<void()> on_change = {}) : on_change_(std::move(on_change)) {}

    void Clear();
    void Add(const std::string& line);
    void SetText(const std::vector<std::string>& lines);
    std::string Text() const;  // lines joined by line breaks
    const std::vector<std::string>& lines() const { return lines_; }
    std::size_t Count() const { return lines_.size(); }
    const std::string& operator[](std::size_t i) const { return lines_.at(i); }

private:
    void changed();
    std::vector<std::string> lines_;
    std::function<void()> on_change_;
};

// The query object: a statement as text lines, a forward-only result, and the
// literals and key reservation that the records build their SQL with. A
// second set of operations (dialect literals, record counts, named
// parameters, table stamps, schema tools, in-memory copies) completes it as
// a general data-access layer; the application's records do not use them.
class TImpQuery {
public:
    explicit TImpQuery(DBConn& Db, bool UniDirectional = true);
    // On a bare engine connection: `Db` is an ODBC connection handle that
    // someone else opened and keeps open, and closes, only after this object
    // is gone. `Tipo` is BDAdo, BDSqlConn or BDFireDac (any other kind raises
    // BulteraError; a null handle, DbError). Such a query has no Database()
    // and an empty dialect until SetDriver gives it one; the handle is never
    // closed or freed from here.
    TImpQuery(EngineConnectionHandle Db, TDBAccess Tipo, bool UniDirectional = true);
    ~TImpQuery();
    TImpQuery(const TImpQuery&) = delete;
    TImpQuery& operator=(const TImpQuery&) = delete;

    TStrings& SQL() { return sql_; }
    // Replaces the lines; closes the result only when the text differs.
    void SetQuery(const std::vector<std::string>& Value);

    bool Active() const;
    // True: replaces the named parameters (ParamByName), then opens.
    // False: forgets the named parameters, then closes.
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close();
    void Disconnect() { Close(); }

    bool Eof() const;
    void Next();
    // Moves to the last row (engine kinds; the remote kind does nothing). The
    // result is read forward only: the rows between are read and passed.
    // The last row stays current, Eof false; the next Next reaches the end.
    void Last();
    // The field of that name in the current row; names match without regard
    // to case. With dialect "DBF" only the first 10 characters count.
    // A missing field raises DbError.
    TField FieldByName(const std::string& FieldName) const;
    int FieldCount() const;
    TField Field(int index) const;
    // The name as the dialect stores it: the first 10 characters for "DBF".
    std::string FieldName(const std::string& Name) const;
    // Fills List (emptied first) with the open result's column names.
    void GetFieldNames(std::vector<std::string>& List) const;

    // Rows in the result: for the engine kinds a count statement on a
    // statement of its own (CountStatement), without fetching the rows; for
    // the remote kind the rows of the loaded answer (0 when none is open).
    // Other kinds: 0.
    int RecordCount() { return GetRecordCount(); }
    int GetRecordCount();
    // The count statement for the statement `lines`. The sub-select of a
    // grouped statement is written as the caller wrote it (not upper-cased,
    // so its texts keep their case) and takes the alias "cuenta", which
    // PostgreSQL requires.
    static std::string CountStatement(const std::vector<std::string>& lines);

    // Named parameters: each SetActive(true) first replaces, in every line,
    // every ":" + name (letter case ignored) by the value as it is, the
    // entries taken in the order added; the lines keep the replaced text.
    // SetActive(false) forgets them; ExecSQL does not replace.
    void ParamByName(const std::string& Param, const std::string& Value);
    const std::vector<std::string>& Parameters() const { return params_; }

    // Copies the columns and every row of the open result, from its first
    // row, into Tabla (whose earlier columns and rows go) and leaves Tabla
    // open on its first row. The query's own position does not move. Raises
    // DbError when the query is not open.
    void copio_a_memTable(TMemTable& Tabla);
    // The same, for kind BDFireDac only; other kinds do nothing.
    void CopyToMemTable(TMemTable& Destination);

    // Executes the statement; returns the remote answer for the remote kind,
    // otherwise an empty text. With ValidarUpdate on, then stamps the table
    // the statement writes (the lines become those of the stamp).
    std::string ExecSQL();

    std::string StrQuoted(const std::string& s, bool ReplaceQuote = true, bool btrim = true) const;
    // Six decimals with a point, rounded as FormatoFijo rounds; every finite
    // value is written in full, NaN and the infinities raise BulteraError.
    std::string FloatToStr(double valor) const;

    // Reserves a key in Tabla: inserts a row holding only the key and returns
    // it. With ValorID 0 the key is MAX + 1, moving on past keys that another
    // client takes meanwhile; after ProximoCodigoMaxIntentos taken keys it
    // raises DbError naming the table and the engine's last message. Any
    // other failure of an insert raises at once.
    int ProximoCodigo(const std::string& Tabla, int ValorID, const std::string& nombre_clave);
    static constexpr int ProximoCodigoMaxIntentos = 100;
    // The same reservation on the engine kinds only, run directly (no remote
    // request, no table stamps, no named parameters); other kinds return 0.
    // After a taken key it reads the maximum again. After
    // ProximoCodigoMaxIntentos taken keys it raises DbError; any other
    // failure raises at once.
    int ProximoCodigoNombre(const std::string& Tabla, const std::string& campo, int ValorID);

    // Dialect literals (dialecto_sql.h) in this query's dialect.
    std::string fecha_sql(TDateTime f) const;
    std::string bool_sql(bool valor) const;
    std::string DoubleDef() const;
    // Midnight of the yyyyMMdd date in `s`; ZeroDateTime when it is none.
    TDateTime strYYYYMMDDtodate(const std::string& s) const;

    // Table stamps. With ValidarUpdate on, ExecSQL stamps the table its
    // statement writes (Get_TableName) in TABLESUPDATE, and Datos_Vigentes
    // tells whether a table changed since this object last looked.
    bool ValidarUpdate() const { return validar_update_; }
    void SetValidarUpdate(bool on) { validar_update_ = on; }
    // The latest stamp this object has seen; only grows.
    const std::string& LastUpdate() const { return last_update_; }
    bool Datos_Vigentes(const std::string& tabla);
    // Stamps `tabla` with Vigencia (now when empty); errors are ignored.
    void Seteo_Vigencia(const std::string& tabla, const std::string& Vigencia);
    // The table an update, delete or insert writes, upper-cased; empty for
    // any other statement.
    static std::string Get_TableName(const std::string& consulta);

    // Schema tools; each answers whether its statement ran.
    bool set_value_for_all(const std::string& campo, const std::string& tabla,
                           const std::string& value, TFieldType Tipo_dato);
    bool verificar_campo(const std::string& campo, const std::string& tabla, TFieldType Tipo_dato,
                         int largo, const std::string& Condicion_where);
    bool verificar_campo_existencia(const std::string& campo, const std::string& tabla,
                                    TFieldType Tipo_dato, int largo,
                                    const std::string& Condicion_where);

    const std::string& Driver() const { return driver_; }
    void SetDriver(const std::string& d) { driver_ = d; }
    TDBAccess Tipo() const { return tipo_; }
    // The connection the query was made on. A query made on a bare engine
    // connection has none: raises BulteraError (HasDatabase() tells).
    DBConn& Database() const;
    bool HasDatabase() const { return db_ != nullptr; }

    // One switchable trace of every statement run, for tests and diagnosis.
    static void SetTrace(std::function<void(const std::string&)> trace);

private:
    void fetch_row();
    void require_open(const char* operation) const;
    // Makes the statement of the connection's kind when there is none yet.
    StatementBackend& backend(const std::string& text);
    // The engine connection the query runs on, or null (remote kind, or
    // not connected).
    odbc::Connection* engine_connection() const;
    bool engine_kind() const;
    // Opens the lines as they stand (no named parameters).
    void open_statement();
    // Runs the lines for their effect (no table stamp).
    std::string exec_statement();
    // Closes, replaces the lines and runs them for their effect (through
    // ExecSQL, stamps included, when `stamped`); false when the engine
    // refused them. The query is closed afterwards.
    bool exec_guarded(const std::vector<std::string>& lines, bool stamped);
    // Replaces the named parameters in the lines.
    void apply_params();
    // Hands a statement about to run to the trace of SetTrace.
    static void trace_statement(const std::string& sql);

    DBConn* db_;  // null on a bare engine connection
    // The bare engine connection (borrowed, not owned by it); declared before
    // the statements, which must go first.
    std::unique_ptr<odbc::Connection> bare_;
    bool unidirectional_;
    std::string driver_;
    TDBAccess tipo_;
    TStrings sql_;
    std::unique_ptr<StatementBackend> stmt_;
    std::unique_ptr<StatementBackend> count_stmt_;  // RecordCount's statement
    std::vector<std::string> params_;               // "name=value" entries
    bool validar_update_ = false;
    std::string last_update_;
    std::vector<std::string> columns_;
    std::vector<std::optional<std::string>> row_;
    bool eof_ = true;
};

}  // namespace bultera
