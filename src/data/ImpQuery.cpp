/*
 * TImpQuery keeps its SQL in a TStrings whose change hook closes the query, so editing the text
 * ends any open result. Opening picks a statement backend (the remote service through the
 * connection's request, or ODBC on the DBConn's engine or a borrowed handle), runs the text, takes
 * the column names and buffers the current row; Next fetches the rows after it. ExecSQL runs
 * statements that give no result set and may stamp the table's validity. ProximoCodigo reserves
 * keys as MAX + 1, retrying inserts on duplicate keys. A process-wide hook sees each statement
 * text before it runs.
 */
#include "data/ImpQuery.h"

#include <algorithm>
#include <cctype>
#include <type_traits>

#include "data/DBRequest.h"
#include "data/odbc.h"
#include "data/statement_backend.h"
#include "shell/Funciones.h"

namespace bultera {

namespace {

std::function<void(const std::string&)>& trace_hook() {
    // One hook for every query in the process; when it is empty nothing is traced.
    static std::function<void(const std::string&)> hook;
    return hook;
}

void trace(const std::string& sql) {
    if (auto& hook = trace_hook()) hook(sql);
}

bool same_text(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // A case-insensitive byte comparison; texts of different lengths never match.
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

// ---- TStrings ---------------------------------------------------------------

void TStrings::changed() {
    // TImpQuery sets on_change_ to its Close.
    if (on_change_) on_change_();
}

void TStrings::Clear() {
    lines_.clear();
    changed();
}

void TStrings::Add(const std::string& line) {
    lines_.push_back(line);
    changed();
}

void TStrings::SetText(const std::vector<std::string>& lines) {
    lines_ = lines;
    changed();
}

std::string TStrings::Text() const {
    std::string text;
    // Every line ends with '\n', the last one too: ["select 1"] gives "select 1\n", and no lines
    // give "".
    for (const auto& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

// ---- TImpQuery --------------------------------------------------------------

TImpQuery::TImpQuery(DBConn& Db, bool UniDirectional)
    : db_(&Db),
      unidirectional_(UniDirectional),
      driver_(Db.TipoMotor),
      tipo_(Db.tipo),
      sql_([this] { Close(); }) {}

TImpQuery::TImpQuery(EngineConnectionHandle Db, TDBAccess Tipo, bool UniDirectional)
    : db_(nullptr), unidirectional_(UniDirectional), tipo_(Tipo), sql_([this] { Close(); }) {
    static_assert(std::is_same_v<SQLHDBC, EngineConnectionHandle>);
    if (Tipo != TDBAccess::BDAdo && Tipo != TDBAccess::BDSqlConn && Tipo != TDBAccess::BDFireDac)
        throw BulteraError(
            "Una consulta sobre una conexión del motor es de tipo BDAdo, BDSqlConn o BDFireDac");
    bare_ = odbc::Connection::Borrow(static_cast<SQLHDBC>(Db));
}

DBConn& TImpQuery::Database() const {
    if (!db_)
        throw BulteraError(
            "La consulta se creó sobre una conexión del motor y no tiene conexión de la aplicación "
            "(Database)");
    return *db_;
}

bool TImpQuery::engine_kind() const {
    return tipo_ == TDBAccess::BDAdo || tipo_ == TDBAccess::BDSqlConn ||
           tipo_ == TDBAccess::BDFireDac;
}

odbc::Connection* TImpQuery::engine_connection() const {
    // The borrowed handle is used only when there is no DBConn.
    if (!db_) return bare_.get();
    return db_->engine();
}

TImpQuery::~TImpQuery() = default;

void TImpQuery::trace_statement(const std::string& sql) { trace(sql); }

void TImpQuery::SetTrace(std::function<void(const std::string&)> hook) {
    trace_hook() = std::move(hook);
}

void TImpQuery::SetQuery(const std::vector<std::string>& Value) {
    std::string text;
    for (const auto& line : Value) text += line + '\n';
    // Setting the same lines again fires no change hook, so an open result stays open.
    if (text == sql_.Text()) return;
    sql_.SetText(Value);
}

// A statement that produced no columns counts as closed.
bool TImpQuery::Active() const { return stmt_ && stmt_->valid() && !columns_.empty(); }

void TImpQuery::Close() {
    if (stmt_) stmt_->close();
    columns_.clear();
    row_.clear();
    // A closed query reads as at its end.
    eof_ = true;
}

void TImpQuery::SetActive(bool Value) {
    if (!Value) {
        // Closing also forgets the parameters; opening applies them first.
        params_.clear();
        Close();
        return;
    }
    apply_params();
    open_statement();
}

void TImpQuery::open_statement() {
    const std::string text = sql_.Text();
    // The backend is resolved and the text traced before Close, so a valid statement is reused.
    StatementBackend& st = backend(text);
    trace(text);
    Close();
    st.execute(text);
    columns_ = stmt_->column_names();
    // A statement without a result set cannot be opened: use ExecSQL for it.
    if (columns_.empty()) throw DbError("La consulta no devolvió un resultado", {}, 0, text);
    // Fetching at once makes Eof right before the first Next.
    fetch_row();
}

void TImpQuery::fetch_row() {
    row_.clear();
    if (!stmt_->fetch()) {
        // At the end, row_ stays empty and eof_ is set.
        eof_ = true;
        return;
    }
    eof_ = false;
    row_.reserve(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i)
        row_.push_back(stmt_->get_text(static_cast<int>(i)));
}

void TImpQuery::require_open(const char* operation) const {
    if (!Active())
        throw DbError(std::string(operation) + ": la consulta no está abierta", {}, 0, sql_.Text());
}

// A closed query counts as at its end, so read loops stop without throwing.
bool TImpQuery::Eof() const { return !Active() || eof_; }

void TImpQuery::Next() {
    require_open("Next");
    // Next at the end does nothing instead of fetching past it.
    if (!eof_) fetch_row();
}

int TImpQuery::FieldCount() const { return static_cast<int>(columns_.size()); }

TField TImpQuery::Field(int index) const {
    require_open("Fields");
    if (index < 0 || index >= FieldCount())
        throw DbError("Campo fuera de rango", {}, 0, sql_.Text());
    // At the end, a field has its name but no value.
    return TField(columns_[index], eof_ ? std::nullopt : row_[index]);
}

TField TImpQuery::FieldByName(const std::string& FieldName) const {
    require_open("FieldByName");
    // DBF matches only the first 10 characters: "DESCRIPCION_LARGA" looks up "DESCRIPCIO". The
    // first column that matches wins.
    const std::string wanted = driver_ == "DBF" ? FieldName.substr(0, 10) : FieldName;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (same_text(columns_[i], wanted))
            return TField(columns_[i], eof_ ? std::nullopt : row_[i]);
    throw DbError("No se encontró el campo '" + wanted + "' en el resultado", {}, 0, sql_.Text());
}

StatementBackend& TImpQuery::backend(const std::string& text) {
    if (stmt_ && stmt_->valid()) return *stmt_;
    // The remote kind needs a connected DBConn of that kind, otherwise it raises SQLSTATE 08003.
    if (tipo_ == TDBAccess::BdWebData) {
        if (!db_ || db_->tipo != TDBAccess::BdWebData || !db_->IsConnected())
            throw DbError("No hay conexión abierta con el servicio de datos", "08003", 0, text);
        stmt_ = MakeWebDataBackend(db_->Request());
        return *stmt_;
    }
    odbc::Connection* engine = engine_connection();
    if (!engine) throw DbError("No hay conexión abierta con la base de datos", {}, 0, text);
    stmt_ = MakeOdbcBackend(*engine);
    return *stmt_;
}

std::string TImpQuery::ExecSQL() {
    const std::string text = sql_.Text();
    std::string answer = exec_statement();
    // The stamp's own statements run through exec_statement: they stamp
    // nothing, and TABLESUPDATE is never stamped in any case.
    if (validar_update_) Seteo_Vigencia(Get_TableName(text), {});
    return answer;
}

std::string TImpQuery::exec_statement() {
    const std::string text = sql_.Text();
    StatementBackend& st = backend(text);
    trace(text);
    Close();
    // Returns the backend's answer text and reads no columns.
    return st.run(text);
}

std::string TImpQuery::StrQuoted(const std::string& s, bool, bool) const {
    // Access stores an empty text as one space; every statement compares the
    // same way, so the dialect keeps it.
    const std::string& value = (s.empty() && driver_ == "ACCESS") ? std::string(" ") : s;
    // The statement travels as a C string: a null character would end it
    // there and the engine would answer about a cut statement.
    if (const auto nul = value.find('\0'); nul != std::string::npos) {
        // The message shows at most the 40 characters before the null.
        std::string shown = value.substr(0, std::min<std::size_t>(nul, 40));
        throw DbError("El texto \"" + shown + "…\" tiene un carácter nulo (código 0), que la base " +
                          "de datos no guarda: quítelo del dato de origen y vuelva a intentarlo.",
                      "22021");
    }
    std::string out;
    out.reserve(value.size() + 2);
    out += '\'';
    for (char c : value) {
        out += c;
        // Quotes are doubled: O'Brien becomes 'O''Brien'.
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

// Always six decimals in fixed notation.
std::string TImpQuery::FloatToStr(double valor) const { return FormatoFijo(valor, 6); }

int TImpQuery::ProximoCodigo(const std::string& Tabla, int ValorID,
                             const std::string& nombre_clave) {
    const std::string reserve_error = "No se pudo reservar un código en la tabla " + Tabla;
    // A non-zero ValorID deletes and reinserts that exact key and returns it, with no MAX lookup.
    if (ValorID != 0) {
        Close();
        sql_.Clear();
        sql_.Add("delete from " + Tabla);
        sql_.Add("where " + nombre_clave + " = " + std::to_string(ValorID));
        ExecSQL();
        Close();
        sql_.Clear();
        sql_.Add("INSERT INTO " + Tabla + " (" + nombre_clave + ") Values (");
        sql_.Add(std::to_string(ValorID) + ")");
        ExecSQL();
        Close();
        sql_.Clear();
        return ValorID;
    }

    int candidate = 0;
    try {
        Close();
        sql_.Clear();
        sql_.Add("SELECT MAX(" + nombre_clave + ") AS MaxCodigo From " + Tabla);
        Open();
        // MAX + 1: with 41 the first try is 42, then 43 after a duplicate, up to
        // ProximoCodigoMaxIntentos tries.
        candidate = FieldByName("MaxCodigo").AsInteger() + 1;
        Close();
    } catch (const DbError& e) {
        // Rewrapped with the reservation prefix, keeping the SQLSTATE, native code and statement.
        throw DbError(reserve_error + ": " + e.engine_message(), e.sqlstate(), e.native_code(),
                      e.statement());
    }

    // Holds the latest duplicate-key error for the final message.
    DbError last("");
    for (int attempt = 0; attempt < ProximoCodigoMaxIntentos; ++attempt, ++candidate) {
        Close();
        sql_.Clear();
        sql_.Add("INSERT INTO " + Tabla + " (" + nombre_clave + ") Values (");
        sql_.Add(std::to_string(candidate) + ")");
        try {
            ExecSQL();
            Close();
            return candidate;
        } catch (const DbError& e) {
            // Another client may have taken the number: move on to the next.
            // Any other failure (a lost connection, a refused write) would
            // fail the same way on every number: it ends the reservation now.
            if (!e.is_duplicate_key())
                throw DbError(reserve_error + ": " + e.engine_message(), e.sqlstate(),
                              e.native_code(), e.statement());
            last = e;
        }
    }
    // Reached only when every try hit a duplicate key.
    throw DbError(reserve_error + " tras " + std::to_string(ProximoCodigoMaxIntentos) +
                      " intentos: " + last.engine_message(),
                  last.sqlstate(), last.native_code(), last.statement());
}

}  // namespace bultera
