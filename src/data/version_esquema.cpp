/*
 * Reads, checks and raises the version a database records in BUL00019. The upgrade path is the
 * shipped SQL steps, each joined by its version to an optional fill routine, followed by any steps
 * a test added under a mutex. ActualizarBase reads the version and refuses a newer database or one
 * reached through the data service. It then takes an engine-specific lock and reads the version
 * again. Every step above that version runs, the program's version is written, and all of it is
 * committed in one transaction or rolled back on any exception. PrepararBaseAbierta takes the
 * daily copy before the upgrade and joins both messages.
 */
#include "data/version_esquema.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <mutex>
#include <set>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/respaldo.h"
#include "data/schema.h"
#include "data/schema_sql.h"
#include "shell/busqueda.h"

namespace bultera {

namespace {

// Version 2: the search form of every stored package's names.
void RellenarNombresDeBusqueda(DBConn& db) {
    struct Fila {
        int id;
        std::string receptor, remitente;
    };
    // Every row is read first and the reading query is closed with its scope, so that no update
    // runs while that result is still open on the connection.
    std::vector<Fila> filas;
    {
        TImpQuery q(db, true);
        q.SQL().Add("select id, receptorNombre, remitenteNombre from BUL00001");
        q.Open();
        while (!q.Eof()) {
            filas.push_back({q.Field(0).AsInteger(), q.Field(1).AsString(), q.Field(2).AsString()});
            q.Next();
        }
    }
    TImpQuery u(db, true);
    for (const auto& f : filas) {
        // Clear empties the text before each update; otherwise Add would append this statement to
        // the previous one's.
        u.Close();
        u.SQL().Clear();
        u.SQL().Add("update BUL00001 set receptorBusqueda = " +
                    u.StrQuoted(NormalizoParaBusqueda(f.receptor)) + ", remitenteBusqueda = " +
                    u.StrQuoted(NormalizoParaBusqueda(f.remitente)) +
                    " where id = " + std::to_string(f.id));
        u.ExecSQL();
    }
}

// Code a shipped step runs after its statements, inside the same transaction,
// by the step's version: for a step that adds a column whose values must be
// computed from the rows already there.
const std::map<int, void (*)(DBConn&)>& RellenosDeLosPasos() {
    // Built once; keyed by step version, so PasosDeEsquema attaches a routine only to the step
    // with that exact number.
    static const std::map<int, void (*)(DBConn&)> rellenos{{2, &RellenarNombresDeBusqueda}};
    return rellenos;
}

// Guards g_pasos_prueba, which PasosDePrueba replaces and PasosDeEsquema reads.
std::mutex g_mutex;
std::vector<PasoDeEsquema> g_pasos_prueba;

// Held by the upgrade transaction on PostgreSQL, so that a second program
// upgrading the same database waits and then finds it done. Any number of the
// application's own that no other part uses.
constexpr const char* kCandadoPostgres = "1112886356";

// Upper-cased so that lookups such as "BUL00019" match whatever case the engine reports its names
// in.
std::set<std::string> tablas(DBConn& db) {
    std::vector<std::string> names;
    db.GetTableNames(names);
    std::set<std::string> out;
    for (auto n : names) {
        std::transform(n.begin(), n.end(), n.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        out.insert(n);
    }
    return out;
}

void ejecutar(DBConn& db, const std::string& sql) {
    TImpQuery q(db, true);
    q.SQL().Add(sql);
    q.ExecSQL();
}

// The version row; 0 when there is none.
int leer_version(DBConn& db) {
    TImpQuery q(db, true);
    q.SQL().Add("select valor from BUL00019 where clave = 'version'");
    q.Open();
    // No version row means version 0, the same as a database that only holds the shared tables.
    if (q.Eof()) return 0;
    const std::string texto = q.Field(0).AsString();
    int v = 0;
    const char* fin = texto.data() + texto.size();
    auto [ptr, ec] = std::from_chars(texto.data(), fin, v);
    // Only a whole non-negative decimal passes: "3" gives 3, while "3a" fails on ptr != fin, "-1"
    // on v < 0, and an empty value on the parse error.
    if (ec != std::errc{} || ptr != fin || v < 0)
        throw BulteraError("La base de datos guarda una versión que este programa no entiende: \"" +
                           texto + "\"");
    return v;
}

// Leaves a transaction open on success, which the caller must end. On PostgreSQL the advisory lock
// lasts until that transaction ends.
void bloquear_para_actualizar(DBConn& db) {
    if (db.motor() == Motor::SQLite) {
        db.BeginWriteTransaction("BUL00019");
        return;
    }
    db.BeginTransaction();
    if (db.motor() != Motor::PostgreSQL) return;
    try {
        TImpQuery q(db, true);
        q.SQL().Add(std::string("select 1 as hecho from (select pg_advisory_xact_lock(") +
                    kCandadoPostgres + ")) as candado");
        q.Open();
    } catch (...) {
        // The lock query failed after the transaction began, so it is ended here and no open
        // transaction is left behind.
        db.RollbackTransaction();
        throw;
    }
}

}  // namespace

BaseMasNueva::BaseMasNueva(int base_, int programa_)
    : BulteraError("La base de datos es de una versión más nueva de Bultera (versión " +
                   std::to_string(base_) + " de la base; este programa llega a la " +
                   std::to_string(programa_) + "): actualice el programa"),
      base(base_),
      programa(programa_) {}

std::vector<PasoDeEsquema> PasosDeEsquema() {
    std::vector<PasoDeEsquema> pasos;
    for (int i = 0; i < kSchemaStepCount; ++i) {
        PasoDeEsquema p;
        p.version = kSchemaSteps[i].version;
        p.sql = kSchemaSteps[i].sql;
        if (auto r = RellenosDeLosPasos().find(p.version); r != RellenosDeLosPasos().end())
            p.relleno = r->second;
        pasos.push_back(std::move(p));
    }
    std::lock_guard lock(g_mutex);
    for (const auto& p : g_pasos_prueba) pasos.push_back(p);
    return pasos;
}

int VersionDelPrograma() {
    // With test steps added, this version passes VersionDeLasTablas, which counts only the shipped
    // steps.
    const auto pasos = PasosDeEsquema();
    return pasos.empty() ? 0 : pasos.back().version;
}

int VersionDeLasTablas() { return kSchemaStepCount == 0 ? 0 : kSchemaSteps[kSchemaStepCount - 1].version; }

void PasosDePrueba(std::vector<PasoDeEsquema> pasos) {
    std::lock_guard lock(g_mutex);
    g_pasos_prueba = std::move(pasos);
}

int VersionDeLaBase(DBConn& db) {
    if (db.tipo == TDBAccess::BdWebData) {
        // The service lists no tables: a database without the table of its
        // own facts answers this with an error, and is version 0.
        try {
            return leer_version(db);
        } catch (const DbError&) {
            return 0;
        }
    }
    const std::set<std::string> t = tablas(db);
    // -1 only when neither BUL00019 nor BUL00001 exists; BUL00001 alone means an old database at
    // version 0.
    if (t.count("BUL00019") == 0) return t.count("BUL00001") ? 0 : -1;
    return leer_version(db);
}

void EscribirVersion(DBConn& db, int version) {
    // Delete, then insert, so the table ends with exactly one version row whether or not one was
    // there before.
    ejecutar(db, "delete from BUL00019 where clave = 'version'");
    ejecutar(db, "insert into BUL00019 (clave, valor) values ('version', '" +
                     std::to_string(version) + "')");
}

std::string ResultadoActualizacion::Aviso() const {
    if (!hecha()) return {};
    return "La base de datos se actualizó de la versión " + std::to_string(desde) + " a la " +
           std::to_string(hasta) + ".";
}

ResultadoActualizacion ActualizarBase(DBConn& db) {
    if (!db.IsConnected()) throw DbError("No hay conexión abierta con la base de datos");
    const int programa = VersionDelPrograma();
    ResultadoActualizacion r;
    r.desde = r.hasta = VersionDeLaBase(db);
    // Nothing to do for an empty database (-1) or one already at the program's version. In both
    // cases desde equals hasta, so Aviso stays empty.
    if (r.desde < 0 || r.desde == programa) return r;
    if (r.desde > programa) throw BaseMasNueva(r.desde, programa);
    if (db.tipo == TDBAccess::BdWebData)
        throw BulteraError("La base de datos es de una versión anterior de Bultera (versión " +
                           std::to_string(r.desde) + " de la base; este programa usa la " +
                           std::to_string(programa) +
                           "): actualícela con \"bultera-cli init\" en un puesto que la abra "
                           "directamente, no a través del servicio de datos");

    bloquear_para_actualizar(db);
    try {
        // Another program may have upgraded it while this one waited.
        r.desde = r.hasta = VersionDeLaBase(db);
        // Checked again because a newer program may have changed the database while this one
        // waited for the lock.
        if (r.desde > programa) throw BaseMasNueva(r.desde, programa);
        if (r.desde < programa) {
            for (const auto& paso : PasosDeEsquema()) {
                // Example: a database at 1 with a program at 3 runs steps 2 and 3 and skips step
                // 1. Each step's fill routine runs right after its own statements.
                if (paso.version <= r.desde) continue;
                for (const auto& sentencia : SplitSqlStatements(paso.sql)) ejecutar(db, sentencia);
                if (paso.relleno) paso.relleno(db);
            }
            EscribirVersion(db, programa);
            r.hasta = programa;
        }
        // Committed only after the version row is written, so a failure at any step leaves the
        // database at its old version.
        db.EndTransaction();
    } catch (...) {
        db.RollbackTransaction();
        throw;
    }
    return r;
}

std::string PrepararBaseAbierta(DBConn& db) {
    // The day's copy goes first: it is the database as it was before any upgrade.
    const std::string respaldo = RespaldoDiarioAlArrancar(db);
    const std::string aviso = ActualizarBase(db).Aviso();
    // Both texts present are joined with a newline, the copy's first; either one alone is returned
    // as it is.
    return respaldo.empty() ? aviso : aviso.empty() ? respaldo : respaldo + "\n" + aviso;
}

}  // namespace bultera
