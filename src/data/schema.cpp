/*
 * Creates or completes the application's database schema and can drop it again. CreateSchema first
 * upgrades an existing database with ActualizarBase. It then runs each CREATE statement from
 * kSchema_tables and fills catalog tables from kSchema_catalog, all inside one transaction, and
 * records which tables and catalogs it touched. A brand-new database gets the shipped schema
 * version written, and is upgraded further if the program's version is higher. IdentidadDeLaBase
 * is called last. DropSchema drops whichever of TablasDeLaAplicacion exist.
 */
#include "data/schema.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/identidad.h"
#include "data/schema_sql.h"
#include "data/transaccion.h"
#include "data/version_esquema.h"

namespace bultera {

namespace {

// The cast to unsigned char keeps toupper in its defined range for bytes above 127.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Upper-cased so that lookups ignore the case in which each engine reports names.
std::set<std::string> existing_tables(DBConn& db) {
    std::vector<std::string> names;
    db.GetTableNames(names);
    std::set<std::string> out;
    for (auto& n : names) out.insert(upper(n));
    return out;
}

// Closes any open cursor from the previous use of the query before the statement is replaced.
void exec(TImpQuery& q, const std::string& statement) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(statement);
    q.ExecSQL();
}

// The table a CREATE TABLE or CREATE INDEX statement works on.
std::string table_of(const std::string& statement) {
    std::string u = upper(statement);
    std::size_t at = u.find("BUL000");
    return at == std::string::npos ? std::string{} : u.substr(at, 8);
}

}  // namespace

// A statement ends at a line whose trimmed text ends with ";". Lines "create table t (" and " a
// int);" give one statement, "create table t (\n a int)". A "--" comment is dropped only when it
// fills a whole line.
std::vector<std::string> SplitSqlStatements(const std::string& text) {
    std::vector<std::string> statements;
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t.starts_with("--")) continue;
        current += line;
        current += '\n';
        if (t.back() == ';') {
            std::string s = trim(current);
            s.pop_back();
            statements.push_back(trim(s));
            current.clear();
        }
    }
    // Text left after the last ";" still counts as a statement.
    if (!trim(current).empty()) statements.push_back(trim(current));
    return statements;
}

// BUL00001 to BUL00019 come from "%05d", followed by BUL00025, BUL00026 and BUL00027: 22 names,
// built once on first call.
const std::vector<std::string>& TablasDeLaAplicacion() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int i = 1; i <= 19; ++i) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "BUL%05d", i);
            n.emplace_back(buf);
        }
        for (const char* t : {"BUL00025", "BUL00026"}) n.emplace_back(t);  // rules, annulments
        n.emplace_back("BUL00027");  // the import's sheet profiles
        return n;
    }();
    return names;
}

SchemaReport CreateSchema(DBConn& db) {
    SchemaReport report;
    if (!db.engine()) throw DbError("No hay conexión abierta con la base de datos");

    // An existing database is upgraded first, so that the tables made below
    // (in this version's form) meet tables of this version.
    const std::set<std::string> before = existing_tables(db);
    // A database is new only when it has neither BUL00001 nor BUL00019.
    const bool nueva = before.count("BUL00001") == 0 && before.count("BUL00019") == 0;
    if (!nueva) report.actualizacion = ActualizarBase(db).Aviso();

    TImpQuery q(db, true);
    {
        Transaccion transaccion(db);
        for (const auto& statement : SplitSqlStatements(kSchema_tables)) {
            const std::string table = table_of(statement);
            const bool creates_table = upper(statement).starts_with("CREATE TABLE");
            // Only tables absent before are reported, although every statement is run.
            if (creates_table && !table.empty() && before.count(table) == 0)
                report.tables_created.push_back(table);
            exec(q, statement);
        }

        // Catalog rows go only into catalog tables that hold none yet.
        std::string current_table;
        bool fill = false;
        std::istringstream in(kSchema_catalog);
        std::string line, pending;
        auto flush = [&] {
            if (!fill) return;
            for (const auto& statement : SplitSqlStatements(pending)) exec(q, statement);
        };
        while (std::getline(in, line)) {
            const std::string t = trim(line);
            // "-- TABLE " is 9 characters, hence substr(9).
            if (upper(t).starts_with("-- TABLE ")) {
                flush();
                pending.clear();
                current_table = upper(trim(t.substr(9)));
                q.Close();
                q.SQL().Clear();
                q.SQL().Add("select count(*) as cuantos from " + current_table);
                q.Open();
                fill = q.FieldByName("cuantos").AsInteger() == 0;
                q.Close();
                if (fill) report.catalogs_filled.push_back(current_table);
                continue;
            }
            pending += line;
            pending += '\n';
        }
        // Runs the last section, which no later marker flushes.
        flush();
        // The tables above are those of the last shipped step.
        if (nueva) EscribirVersion(db, VersionDeLasTablas());
        transaccion.Confirmar();
    }
    // Steps beyond the shipped ones (tests) take a new database further.
    if (nueva && VersionDelPrograma() > VersionDeLasTablas()) ActualizarBase(db);
    IdentidadDeLaBase(db);
    return report;
}

// Drops only the tables present, one by one, with no transaction around them.
void DropSchema(DBConn& db) {
    const std::set<std::string> present = existing_tables(db);
    TImpQuery q(db, true);
    for (const auto& table : TablasDeLaAplicacion())
        if (present.count(table)) exec(q, "drop table " + table);
}

}  // namespace bultera
