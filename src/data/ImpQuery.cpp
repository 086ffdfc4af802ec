#include "data/ImpQuery.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "data/DBRequest.h"
#include "data/odbc.h"
#include "data/statement_backend.h"
#include "shell/Funciones.h"

namespace bultera {

namespace {

std::function<void(const std::string&)>& trace_hook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

void trace(const std::string& sql) {
    if (auto& hook = trace_hook()) hook(sql);
}

bool same_text(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

// ---- TStrings ---------------------------------------------------------------

void TStrings::changed() {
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
    for (const auto& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

// ---- TField -----------------------------------------------------------------

long long TField::AsLargeInt() const {
    const std::string text = trimmed(AsString());
    if (text.empty()) return 0;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && ptr == text.data() + text.size()) return value;
    // Some engines hand integers back as reals ("12.0").
    double real = AsFloat();
    // Beyond the integers a long long holds the conversion is undefined:
    // such a field reads as 0, like one that is not a number.
    if (!std::isfinite(real) || real < -9.2233720368547758e18 || real >= 9.2233720368547758e18)
        return 0;
    return static_cast<long long>(real);
}

int TField::AsInteger() const { return static_cast<int>(AsLargeInt()); }

double TField::AsFloat() const {
    const std::string text = trimmed(AsString());
    if (text.empty()) return 0.0;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) return 0.0;
    (void)ptr;
    return value;
}

// ---- TImpQuery --------------------------------------------------------------

TImpQuery::TImpQuery(DBConn& Db, bool UniDirectional)
    : db_(Db), unidirectional_(UniDirectional), driver_(Db.TipoMotor), tipo_(Db.tipo), sql_([this] {
          Close();
      }) {}

TImpQuery::~TImpQuery() = default;

void TImpQuery::SetTrace(std::function<void(const std::string&)> hook) {
    trace_hook() = std::move(hook);
}

void TImpQuery::SetQuery(const std::vector<std::string>& Value) {
    std::string text;
    for (const auto& line : Value) text += line + '\n';
    if (text == sql_.Text()) return;
    sql_.SetText(Value);
}

bool TImpQuery::Active() const { return stmt_ && stmt_->valid() && !columns_.empty(); }

void TImpQuery::Close() {
    if (stmt_) stmt_->close();
    columns_.clear();
    row_.clear();
    eof_ = true;
}

void TImpQuery::SetActive(bool Value) {
    if (!Value) {
        Close();
        return;
    }
    const std::string text = sql_.Text();
    StatementBackend& st = backend(text);
    trace(text);
    Close();
    st.execute(text);
    columns_ = stmt_->column_names();
    if (columns_.empty()) throw DbError("La consulta no devolvió un resultado", {}, 0, text);
    fetch_row();
}

void TImpQuery::fetch_row() {
    row_.clear();
    if (!stmt_->fetch()) {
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

bool TImpQuery::Eof() const { return !Active() || eof_; }

void TImpQuery::Next() {
    require_open("Next");
    if (!eof_) fetch_row();
}

int TImpQuery::FieldCount() const { return static_cast<int>(columns_.size()); }

TField TImpQuery::Field(int index) const {
    require_open("Fields");
    if (index < 0 || index >= FieldCount())
        throw DbError("Campo fuera de rango", {}, 0, sql_.Text());
    return TField(columns_[index], eof_ ? std::nullopt : row_[index]);
}

TField TImpQuery::FieldByName(const std::string& FieldName) const {
    require_open("FieldByName");
    const std::string wanted = driver_ == "DBF" ? FieldName.substr(0, 10) : FieldName;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (same_text(columns_[i], wanted))
            return TField(columns_[i], eof_ ? std::nullopt : row_[i]);
    throw DbError("No se encontró el campo '" + wanted + "' en el resultado", {}, 0, sql_.Text());
}

StatementBackend& TImpQuery::backend(const std::string& text) {
    if (stmt_ && stmt_->valid()) return *stmt_;
    if (tipo_ == TDBAccess::BdWebData) {
        if (db_.tipo != TDBAccess::BdWebData || !db_.IsConnected())
            throw DbError("No hay conexión abierta con el servicio de datos", "08003", 0, text);
        stmt_ = MakeWebDataBackend(db_.Request());
        return *stmt_;
    }
    odbc::Connection* engine = db_.engine();
    if (!engine) throw DbError("No hay conexión abierta con la base de datos", {}, 0, text);
    stmt_ = MakeOdbcBackend(*engine);
    return *stmt_;
}

std::string TImpQuery::ExecSQL() {
    const std::string text = sql_.Text();
    StatementBackend& st = backend(text);
    trace(text);
    Close();
    return st.run(text);
}

std::string TImpQuery::StrQuoted(const std::string& s, bool, bool) const {
    // Access stores an empty text as one space; every statement compares the
    // same way, so the dialect keeps it.
    const std::string& value = (s.empty() && driver_ == "ACCESS") ? std::string(" ") : s;
    std::string out;
    out.reserve(value.size() + 2);
    out += '\'';
    for (char c : value) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

std::string TImpQuery::FloatToStr(double valor) const { return FormatoFijo(valor, 6); }

int TImpQuery::ProximoCodigo(const std::string& Tabla, int ValorID,
                             const std::string& nombre_clave) {
    const std::string reserve_error = "No se pudo reservar un código en la tabla " + Tabla;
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
        candidate = FieldByName("MaxCodigo").AsInteger() + 1;
        Close();
    } catch (const DbError& e) {
        throw DbError(reserve_error + ": " + e.engine_message(), e.sqlstate(), e.native_code(),
                      e.statement());
    }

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
    throw DbError(reserve_error + " tras " + std::to_string(ProximoCodigoMaxIntentos) +
                      " intentos: " + last.engine_message(),
                  last.sqlstate(), last.native_code(), last.statement());
}

}  // namespace bultera
