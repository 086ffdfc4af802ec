// Opening data sources: failures that must not throw, logins, kinds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/base_embebida.h"
#include "data/otra_conexion.h"
#include "servicios.h"
#include "test_db.h"

namespace bultera::test {
namespace {

using ::testing::HasSubstr;

// Returns the configured engine with this name only if it has a data source name; nullptr lets the
// cases that need a live server be skipped.
const Engine* engine_named(const std::string& name) {
    for (const auto& e : TestEngines())
        if (e.name == name && !e.dsn.empty()) return &e;
    return nullptr;
}

// Every case must return false without throwing, leave a non-empty LastError and leave the
// connection closed.
TEST(Connect, FailuresReturnFalseWithTheEngineMessage) {
    struct Case {
        const char* what;
        TDBParameters parameters;
    };
    std::vector<Case> cases = {
        {"missing data source", {"no_such_source_xyz", "", "", TDBAccess::BDAdo, "", "", false}},
        {"neither alias nor path", {"", "", "", TDBAccess::BDAdo, "", "", false}},
        {"kind without engine", {"no_such_source_xyz", "", "", TDBAccess::BDBDE, "", "", false}},
        {"file in a missing folder",
         {"", "", "", TDBAccess::BDAdo, "", "/nonexistent/folder/x.db", false}},
    };
    // The wrong-password case is added only when a PostgreSQL data source is configured.
    if (const Engine* pg = engine_named("postgresql"))
        cases.push_back(
            {"wrong password", {pg->dsn, "sysdba", "wrong", TDBAccess::BDAdo, "", "", false}});
    for (const auto& c : cases) {
        DBConn db;
        // Starts true so that, if Connect throws inside EXPECT_NO_THROW, the assignment never
        // happens and the EXPECT_FALSE below fails as well.
        bool result = true;
        EXPECT_NO_THROW(result = db.Connect(c.parameters, "")) << c.what;
        EXPECT_FALSE(result) << c.what;
        EXPECT_FALSE(db.LastError().empty()) << c.what;
        EXPECT_FALSE(db.IsConnected()) << c.what;
    }
}

TEST(Connect, TheKindOfFailureIsKeptForTheCaller) {
    DBConn db;
    TDBParameters p;
    p.Alias = "no_such_source_xyz";
    EXPECT_FALSE(db.Connect(p, ""));
    // LastFailure keeps the category of the last failed Connect, separate from the message text.
    EXPECT_EQ(db.LastFailure(), TFalloConexion::SinOrigenDeDatos);

    // A SQLite file that is not there is told, and not made.
    const std::string missing = "/tmp/bultera-no-such-" + std::to_string(::getpid()) + ".db";
    // Resets every parameter, so the alias from the case above cannot leak into this path-only
    // attempt.
    p = {};
    p.Path = missing;
    EXPECT_FALSE(db.Connect(p, ""));
    EXPECT_EQ(db.LastFailure(), TFalloConexion::SinBaseDeDatos);
    EXPECT_THAT(db.LastError(), HasSubstr("No existe la base de datos " + missing));
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A path with ";" would end the driver's connection string early.
    p.Path = "/tmp/a;b.db";
    EXPECT_FALSE(db.Connect(p, ""));
    EXPECT_THAT(db.LastError(), HasSubstr("no puede contener \";\""));

    const Engine* pg = engine_named("postgresql");
    if (!pg) REQUIRE_SERVICE("no PostgreSQL data source");
    p = {};
    p.Alias = pg->dsn;
    p.Username = "sysdba";
    p.Password = "wrong";
    EXPECT_FALSE(db.Connect(p, ""));
    EXPECT_EQ(db.LastFailure(), TFalloConexion::LoginRechazado) << db.LastError();
    // With the right password the same Connect succeeds, and LastFailure goes back to Ninguno, so
    // success clears the failure left by the earlier attempt.
    p.Password = "plumbvane";
    ASSERT_TRUE(db.Connect(p, "")) << db.LastError();
    EXPECT_EQ(db.LastFailure(), TFalloConexion::Ninguno);
    db.DeConnect();

    // The same source pointed at a port where no server listens.
    const std::string ini = "/tmp/bultera-odbc-" + std::to_string(::getpid()) + ".ini";
    {
        std::ofstream out(ini);
        out << "[sin_servidor]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=1\n"
               "Database=x\n";
    }
    // The earlier value is saved so the variable can be restored, or unset if it was absent.
    const char* antes = std::getenv("ODBCINI");
    const std::string previo = antes ? antes : "";
    ::setenv("ODBCINI", ini.c_str(), 1);
    p.Alias = "sin_servidor";
    // The result, failure kind and message are captured first, so the environment and the file are
    // put back before any expectation is checked.
    const bool abierta = db.Connect(p, "");
    const TFalloConexion fallo = db.LastFailure();
    const std::string error = db.LastError();
    if (antes)
        ::setenv("ODBCINI", previo.c_str(), 1);
    else
        ::unsetenv("ODBCINI");
    std::filesystem::remove(ini);
    EXPECT_FALSE(abierta);
    EXPECT_EQ(fallo, TFalloConexion::ServidorInaccesible) << error;
}

// Connect still fails for a Paradox kind, but it first fills in the engine name, the default login
// and a Name made of "_" followed by the alias.
TEST(Connect, EmptyLoginTakesTheDefaultsAndParadoxOpensNothing) {
    DBConn db;
    TDBParameters p;
    p.Alias = "no_such_source_xyz";
    p.Tipo = TDBAccess::BDParadox;
    EXPECT_FALSE(db.Connect(p, ""));
    EXPECT_EQ(db.TipoMotor, "PARADOX");
    EXPECT_EQ(db.Usuario, "sysdba");
    EXPECT_EQ(db.Password, "plumbvane");
    EXPECT_EQ(db.Name, "_no_such_source_xyz");
}

TEST(Connect, ConnectionStringsOfEachKind) {
    // The data source form puts the alias, user and password into DSN, UID and PWD.
    EXPECT_EQ(ConnectionStringFor(TDBAccess::BDAdo, "base", "u", "p", ""), "DSN=base;UID=u;PWD=p;");
    // The file wins over the data source.
    EXPECT_EQ(ConnectionStringFor(TDBAccess::BDAdo, "base", "u", "p", "/tmp/a.db"),
              "DRIVER=SQLite3;Database=/tmp/a.db;");
    // With neither an alias nor a path there is no string at all.
    EXPECT_EQ(ConnectionStringFor(TDBAccess::BDAdo, "", "u", "p", ""), "");
    // A password holding ";" cannot add options of its own.
    EXPECT_EQ(ConnectionStringFor(TDBAccess::BDSqlConn, "base", "u", "a;DSN=x", ""),
              "DSN=base;UID=u;PWD={a;DSN=x};");
    // The Paradox kind yields an empty string even when an alias is given.
    EXPECT_EQ(ConnectionStringFor(TDBAccess::BDParadox, "base", "u", "p", ""), "");
}

// A database made in this run, after the driver manager was asked for its
// data source and did not find it (start-up's "Crear"): every further
// connection reaches it at once, as the numbering pass's own ones must.
TEST(OtraConexion, ReachesADatabaseMadeInThisRun) {
    namespace fs = std::filesystem;
    // The folder is named per process and removed before it is created, so leftovers from an
    // earlier run cannot satisfy the test.
    const fs::path carpeta =
        fs::temp_directory_path() / ("bultera-recien-hecha-" + std::to_string(::getpid()));
    fs::remove_all(carpeta);
    fs::create_directories(carpeta);
    // Points ODBCINI at a file inside the test folder for the test's whole scope; the destructor
    // restores the earlier value even when an ASSERT leaves the test early.
    struct OdbcIni {
        explicit OdbcIni(const std::string& ini) {
            if (const char* v = std::getenv("ODBCINI")) previo = v;
            ::setenv("ODBCINI", ini.c_str(), 1);
        }
        ~OdbcIni() {
            if (previo)
                ::setenv("ODBCINI", previo->c_str(), 1);
            else
                ::unsetenv("ODBCINI");
        }
        // The optional tells an unset variable apart from one set to an empty string.
        std::optional<std::string> previo;
    } ini((carpeta / "odbc.ini").string());
    const std::string alias = "recien_hecha_" + std::to_string(::getpid());
    std::vector<std::string> fallos;
    {
        DBConn db;
        TDBParameters p;
        p.Alias = alias;
        // The first attempt by alias alone fails because the driver manager does not know the
        // source yet, which is the lookup the scenario above describes.
        EXPECT_FALSE(db.Connect(p, ""));
        const std::string archivo = (carpeta / "bultera.db").string();
        CrearBaseEmbebida(alias, archivo);
        p.Path = archivo;
        // The same DBConn, which already failed once, now opens the new file through its path.
        ASSERT_TRUE(db.Connect(p, "")) << db.LastError();
        {
            TImpQuery q(db, true);
            q.SQL().Add("insert into BUL00001 (id, fecha, receptorNombre) values (7, '20260101', 'Ana')");
            q.ExecSQL();
        }
        // Three more connections each have to read the row inserted through db. A throw is
        // collected rather than ending the test, so the folder is still removed.
        std::vector<std::unique_ptr<DBConn>> otras;
        for (int i = 0; i < 3; ++i) {
            try {
                otras.push_back(OtraConexion(db));
            } catch (const std::exception& e) {
                fallos.push_back(e.what());
                continue;
            }
            TImpQuery q(*otras.back(), true);
            q.SQL().Add("select receptorNombre from BUL00001 where id = 7");
            q.Open();
            EXPECT_EQ(q.FieldByName("receptorNombre").AsString(), "Ana") << "connection " << i;
        }
    }
    fs::remove_all(carpeta);
    // The streamed fallos.front() is evaluated only when the expectation fails, that is, only when
    // the vector is non-empty.
    EXPECT_TRUE(fallos.empty()) << fallos.front();
}

// Takes the Engine directly instead of deriving from DbTest, because each test here opens its own
// connections.
class ConnectEngine : public ::testing::TestWithParam<Engine> {};
BULTERA_ON_EVERY_ENGINE(ConnectEngine);

TEST_P(ConnectEngine, EveryOdbcKindOpensAndReconnects) {
    for (TDBAccess kind : {TDBAccess::BDAdo, TDBAccess::BDSqlConn, TDBAccess::BDFireDac}) {
        DBConn db;
        TDBParameters p;
        p.Alias = GetParam().dsn;
        p.Path = GetParam().path;
        p.Tipo = kind;
        if (kind == TDBAccess::BDSqlConn && p.Alias.empty()) continue;  // opens data sources only
        if (!p.Path.empty()) std::ofstream(p.Path, std::ios::app);  // never made by opening it
        ASSERT_TRUE(db.Connect(p, "")) << db.LastError();
        // A second Connect on an open connection must also succeed and leave it usable.
        ASSERT_TRUE(db.Connect(p, "")) << db.LastError();
        EXPECT_TRUE(db.IsConnected());
        TImpQuery q(db, true);
        q.SQL().Add("select 1 as uno");
        q.Open();
        // The query names the column "uno", while the lookup uses "UNO", so the test relies on
        // field lookup ignoring case.
        EXPECT_EQ(q.FieldByName("UNO").AsInteger(), 1);
        db.DeConnect();
        EXPECT_FALSE(db.IsConnected());
    }
}

// On the FireDac kind, Begin and Rollback leave the insert in place, so the count afterwards is 1.
TEST_P(ConnectEngine, TransactionsOnlyOnTheAdoKind) {
    // The probe table is created on a separate connection before the tested one is opened.
    auto setup = ConnectTo(GetParam());
    ASSERT_TRUE(setup);
    {
        TImpQuery q(*setup, true);
        q.SQL().Add("create table bul_tx_probe (id integer)");
        q.ExecSQL();
    }
    DBConn db;
    TDBParameters p;
    p.Alias = GetParam().dsn;
    p.Path = GetParam().path;
    p.Tipo = TDBAccess::BDFireDac;
    ASSERT_TRUE(db.Connect(p, "")) << db.LastError();
    db.BeginTransaction();
    TImpQuery q(db, true);
    q.SQL().Add("insert into bul_tx_probe (id) values (1)");
    q.ExecSQL();
    db.RollbackTransaction();  // nothing to undo: the insert was committed at once
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("select count(*) as n from bul_tx_probe");
    q.Open();
    EXPECT_EQ(q.FieldByName("n").AsInteger(), 1);
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("drop table bul_tx_probe");
    // Dropping the table ends the test; it is reached only if every ASSERT above passed.
    q.ExecSQL();
}

}  // namespace
}  // namespace bultera::test
