// The second set of operations of the query object: record
// counts, named parameters, table stamps, the second key allocator, dialect
// literals, schema tools and copies into an in-memory table. The core that
// the records use is in ImpQuery.cpp.

#include "data/DBRequest.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/dialecto_sql.h"
#include "data/odbc.h"
#include "data/statement_backend.h"
#include "shell/saco_campo.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

// `line` with every `pattern` replaced by `value`, letter case ignored; the
// text put in is not searched again.
std::string replace_all_ignoring_case(const std::string& line, const std::string& pattern,
                                      const std::string& value) {
    if (pattern.empty()) return line;
    const std::string upper_line = UpperCase(line);  // ASCII only: same positions
    const std::string upper_pattern = UpperCase(pattern);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = upper_line.find(upper_pattern, from)) != std::string::npos;
         from = at + pattern.size()) {
        out.append(line, from, at - from);
        out += value;
    }
    out.append(line, from, std::string::npos);
    return out;
}

}  // namespace

std::string Saco_espacios_de_mas(std::string s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

// ---- Reading ----------------------------------------------------------------

void TImpQuery::Last() {
    require_open("Last");
    if (tipo_ == TDBAccess::BdWebData || eof_) return;
    // Forward only: read on, keeping each row, until there is no next one.
    for (;;) {
        std::vector<std::optional<std::string>> previous = row_;
        fetch_row();
        if (eof_) {
            row_ = std::move(previous);
            eof_ = false;
            return;
        }
    }
}

std::string TImpQuery::FieldName(const std::string& Name) const {
    return driver_ == "DBF" ? Name.substr(0, 10) : Name;
}

void TImpQuery::GetFieldNames(std::vector<std::string>& List) const { List = columns_; }

// ---- Record count -------------------------------------------------------------

std::string TImpQuery::CountStatement(const std::vector<std::string>& lines) {
    // The statement's text as the original list gave it: every line ended by
    // CR LF. A carriage return becomes a space, a line feed goes.
    std::string s;
    for (const auto& line : lines) {
        for (char c : line) {
            if (c == '\r')
                s += ' ';
            else if (c != '\n')
                s += c;
        }
        s += ' ';
    }
    const std::string aux = UpperCase(s);

    std::string distinct = "*";
    if (const std::size_t p = aux.find("DISTINCT"); p != std::string::npos) {
        const std::size_t q = aux.find(" FROM ");
        distinct = (q == std::string::npos || q < p) ? std::string() : aux.substr(p, q - p);
    }

    std::string count;
    if (aux.find("GROUP ") != std::string::npos) {
        // Cut where the upper-cased text has ORDER, but keep the text as
        // written: upper-casing it would change its string literals, and a
        // case-sensitive engine would count other rows (where x='abc').
        const std::size_t r = aux.find("ORDER");
        const std::string inner = r == std::string::npos ? s : s.substr(0, r);
        // PostgreSQL wants a name for every sub-select in a from clause.
        count = "select count(*) from (" + inner + ") cuenta";
    } else {
        const std::size_t q = aux.find(" FROM ");
        count = "select count(" + distinct + ") " + (q == std::string::npos ? s : s.substr(q));
    }
    if (const std::size_t r = UpperCase(count).find("ORDER"); r != std::string::npos)
        count.resize(r);
    return count;
}

int TImpQuery::GetRecordCount() {
    if (tipo_ == TDBAccess::BdWebData) {
        const TMemTable* loaded = stmt_ ? stmt_->loaded() : nullptr;
        return loaded ? loaded->RecordCount() : 0;
    }
    if (!engine_kind()) return 0;
    const std::string count = CountStatement(sql_.lines());
    odbc::Connection* engine = engine_connection();
    if (!engine) throw DbError("No hay conexión abierta con la base de datos", {}, 0, count);
    // A statement of its own, so that the open result is not disturbed.
    if (!count_stmt_ || !count_stmt_->valid()) count_stmt_ = MakeOdbcBackend(*engine);
    trace_statement(count);
    count_stmt_->close();
    count_stmt_->execute(count);
    const int n = count_stmt_->fetch() ? TField({}, count_stmt_->get_text(0)).AsInteger() : 0;
    count_stmt_->close();
    return n;
}

// ---- Named parameters -----------------------------------------------------------

void TImpQuery::ParamByName(const std::string& Param, const std::string& Value) {
    params_.push_back(Param + "=" + Value);
}

void TImpQuery::apply_params() {
    if (params_.empty()) return;
    std::vector<std::string> lines = sql_.lines();
    for (const auto& entry : params_) {
        const std::string name = entry.substr(0, entry.find('='));
        // The value of the first entry of that name, as a list of
        // name=value texts reads it.
        std::string value;
        for (const auto& other : params_) {
            const std::size_t eq = other.find('=');
            if (SameText(other.substr(0, eq), name)) {
                value = eq == std::string::npos ? std::string() : other.substr(eq + 1);
                break;
            }
        }
        for (auto& line : lines) line = replace_all_ignoring_case(line, ":" + name, value);
    }
    if (lines != sql_.lines()) sql_.SetText(lines);
}

// ---- In-memory copies -------------------------------------------------------------

void TImpQuery::copio_a_memTable(TMemTable& Tabla) {
    require_open("copio_a_memTable");
    Tabla.Clear();
    if (const TMemTable* loaded = stmt_->loaded()) {
        Tabla.columns = loaded->columns;
        Tabla.Open();
        for (const TMemRow& row : loaded->rows) Tabla.Append(row);
        Tabla.First();
        return;
    }
    // An ODBC result is read forward only and cannot go back to its first
    // row: the statement (the lines as they were opened) runs again, on a
    // statement of its own, so that this query's position does not move.
    // Rows that changed since the open are copied as they are now.
    const std::string text = sql_.Text();
    odbc::Connection* engine = engine_connection();
    if (!engine) throw DbError("No hay conexión abierta con la base de datos", {}, 0, text);
    std::unique_ptr<StatementBackend> copy = MakeOdbcBackend(*engine);
    trace_statement(text);
    copy->execute(text);
    Tabla.columns = copy->column_defs();
    Tabla.Open();
    const std::size_t width = Tabla.columns.size();
    while (copy->fetch()) {
        TMemRow row;
        row.reserve(width);
        for (std::size_t i = 0; i < width; ++i) row.push_back(copy->get_text(static_cast<int>(i)));
        Tabla.Append(std::move(row));
    }
    copy->close();
    Tabla.First();
}

void TImpQuery::CopyToMemTable(TMemTable& Destination) {
    if (tipo_ == TDBAccess::BDFireDac) copio_a_memTable(Destination);
}

// ---- Keys -------------------------------------------------------------------------

int TImpQuery::ProximoCodigoNombre(const std::string& Tabla, const std::string& campo,
                                   int ValorID) {
    if (!engine_kind()) return 0;
    const std::string reserve_error = "No se pudo reservar un código en la tabla " + Tabla;
    const auto wrapped = [&](const DbError& e) {
        return DbError(reserve_error + ": " + e.engine_message(), e.sqlstate(), e.native_code(),
                       e.statement());
    };
    if (ValorID != 0) {
        Close();
        sql_.Clear();
        sql_.Add("delete from " + Tabla);
        sql_.Add("where " + campo + " = " + std::to_string(ValorID));
        exec_statement();
        Close();
        sql_.Clear();
        sql_.Add("INSERT INTO " + Tabla + " (" + campo + ") Values (");
        sql_.Add(std::to_string(ValorID) + ")");
        exec_statement();
        Close();
        sql_.Clear();
        return ValorID;
    }

    DbError last("");
    for (int attempt = 0; attempt < ProximoCodigoMaxIntentos; ++attempt) {
        int candidate = 0;
        try {
            Close();
            sql_.Clear();
            sql_.Add("SELECT MAX(" + campo + ") AS MaxCodigo From " + Tabla);
            open_statement();
            candidate = FieldByName("MaxCodigo").AsInteger() + 1;
            Close();
        } catch (const DbError& e) {
            throw wrapped(e);
        }
        Close();
        sql_.Clear();
        sql_.Add("INSERT INTO " + Tabla + " (" + campo + ") Values (");
        sql_.Add(std::to_string(candidate) + ")");
        try {
            exec_statement();
            Close();
            return candidate;
        } catch (const DbError& e) {
            // Another client took the number: read the maximum again. Any
            // other failure would come back on every try: it ends here.
            if (!e.is_duplicate_key()) throw wrapped(e);
            last = e;
        }
    }
    throw DbError(reserve_error + " tras " + std::to_string(ProximoCodigoMaxIntentos) +
                      " intentos: " + last.engine_message(),
                  last.sqlstate(), last.native_code(), last.statement());
}

// ---- Dialect literals ---------------------------------------------------------------

std::string TImpQuery::fecha_sql(TDateTime f) const { return FechaSql(driver_, f); }

std::string TImpQuery::bool_sql(bool valor) const { return BoolSql(driver_, valor); }

std::string TImpQuery::DoubleDef() const { return DoubleDefSql(driver_); }

TDateTime TImpQuery::strYYYYMMDDtodate(const std::string& s) const {
    // The original set the process's short date format to dd/MM/yyyy here,
    // for a conversion through text. This one reads the digits by position,
    // so no process-wide setting is touched.
    return FechaHoraDeYYYYMMDD(s);
}

// ---- Table stamps -------------------------------------------------------------------

std::string TImpQuery::Get_TableName(const std::string& consulta) {
    std::string s = consulta;
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    s = UpperCase(Trim(Saco_espacios_de_mas(s)));
    const std::string first = saco_campo(s, 1, ' ', '\\', true);
    if (first == "UPDATE") return saco_campo(s, 2, ' ', '\\', true);
    if (first == "DELETE" || first == "INSERT") return saco_campo(s, 3, ' ', '\\', true);
    return {};
}

void TImpQuery::Seteo_Vigencia(const std::string& tabla, const std::string& Vigencia) {
    if (!validar_update_ || UpperCase(tabla) == "TABLESUPDATE") return;
    const std::string stamp = Vigencia.empty() ? VigenciaDe(AhoraAlMilisegundo()) : Vigencia;
    // These statements run without a stamp of their own (they would stamp
    // TABLESUPDATE, which is never stamped). The insert fails when the row is
    // there already; both fail while TABLESUPDATE is missing (Datos_Vigentes
    // makes it).
    exec_guarded({"insert into TABLESUPDATE (tabla) values (" + StrQuoted(tabla) + ")"}, false);
    exec_guarded({"update TABLESUPDATE set vigencia=" + StrQuoted(stamp),
                  "where tabla=" + StrQuoted(tabla)},
                 false);
}

bool TImpQuery::Datos_Vigentes(const std::string& tabla) {
    if (!validar_update_) return true;
    if (tabla.empty()) return false;
    Close();
    sql_.Clear();
    sql_.Add("select vigencia from TABLESUPDATE");
    sql_.Add("where tabla=" + StrQuoted(tabla));
    bool opened = false;
    try {
        Open();
        opened = true;
    } catch (const DbError&) {
    }
    std::string stamp;
    if (opened && Eof()) {
        Close();
        stamp = VigenciaDe(AhoraAlMilisegundo());
        Seteo_Vigencia(tabla, stamp);
    } else if (opened) {
        stamp = FieldByName("vigencia").AsString();
        Close();
    } else {
        // No TABLESUPDATE yet: make it (no row is written now).
        exec_guarded({"create table TABLESUPDATE (tabla varchar(100), vigencia varchar(20))"},
                     false);
        exec_guarded({"create unique index TABLESUPDATEpx on TABLESUPDATE (tabla)"}, false);
        stamp = VigenciaDe(AhoraAlMilisegundo());
    }
    if (stamp <= last_update_) return true;
    last_update_ = stamp;
    return false;
}

// ---- Schema tools -------------------------------------------------------------------

bool TImpQuery::set_value_for_all(const std::string& campo, const std::string& tabla,
                                  const std::string& value, TFieldType Tipo_dato) {
    std::string literal;
    switch (Tipo_dato) {
        case TFieldType::ftString:
            literal = StrQuoted(value);
            break;
        case TFieldType::ftInteger:
        case TFieldType::ftFloat:
            literal = value;
            break;
        default:
            return false;
    }
    if (literal.empty()) return false;
    return exec_guarded({"update " + tabla + " set " + campo + " = " + literal}, true);
}

bool TImpQuery::verificar_campo(const std::string& campo, const std::string& tabla,
                                TFieldType Tipo_dato, int largo, const std::string&) {
    std::string type;
    switch (Tipo_dato) {
        case TFieldType::ftString:
            type = "varchar(" + std::to_string(largo) + ")";
            break;
        case TFieldType::ftInteger:
            type = "integer";
            break;
        case TFieldType::ftFloat:
            type = DoubleDef();
            break;
        case TFieldType::ftDateTime:
            type = "date";
            break;
        default:
            return false;
    }
    return exec_guarded({"alter table " + tabla + " add " + campo + " " + type}, true);
}

bool TImpQuery::verificar_campo_existencia(const std::string& campo, const std::string& tabla,
                                           TFieldType Tipo_dato, int largo,
                                           const std::string& Condicion_where) {
    // The probe reads no row and fails exactly when the column (or the
    // table) is missing, whatever the column's type.
    if (exec_guarded({"select " + campo + " from " + tabla, "where 1 = 0"}, false)) return true;
    return verificar_campo(campo, tabla, Tipo_dato, largo, Condicion_where);
}

bool TImpQuery::exec_guarded(const std::vector<std::string>& lines, bool stamped) {
    Close();
    sql_.SetText(lines);
    bool ran = true;
    try {
        if (stamped)
            ExecSQL();
        else
            exec_statement();
    } catch (const DbError&) {
        ran = false;
    }
    Close();
    return ran;
}

}  // namespace bultera
