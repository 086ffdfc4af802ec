// The query object and the records through the remote data mode, against a
// real tools/wsdata-server over the test database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <regex>
#include <thread>
#include <vector>

#include "data/DBRequest.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "records/paquete.h"
#include "run_process.h"
#include "servicio_datos_propio.h"
#include "startup/inicializo_objetos.h"
#include "startup/startup_args.h"
#include "test_db.h"

namespace bultera::test {
namespace {

using ::testing::HasSubstr;

// The service is started for each test over the engine's data source, and its CA file is exported
// for the whole test. TearDown unsets the variable and stops the service before the base teardown
// runs.
class Remoto : public DbTest {
protected:
    void SetUp() override {
        // The skip comes before the base setup, so an engine without a DSN never connects.
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the service opens data sources by name";
        BULTERA_SETUP_BASE(DbTest);
        servicio_ = std::make_unique<ServicioDatosPropio>(GetParam().dsn);
        ASSERT_EQ(servicio_->fallo(), "");
        setenv("BULTERA_CA_FILE", servicio_->ca().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("BULTERA_CA_FILE");
        servicio_.reset();
        DbTest::TearDown();
    }
    // Connects through the service; false with the reason when it refuses.
    bool conecto(DBConn& remoto, const std::string& alias = ServicioDatosPropio::kAlias,
                 const std::string& clave = ServicioDatosPropio::kClave,
                 const std::string& usuario = ServicioDatosPropio::kUsuario) {
        TDBParameters p;
        p.Tipo = TDBAccess::BdWebData;
        p.Alias = alias;
        p.Username = usuario;
        p.Password = clave;
        remoto.Host = WebDataHost(servicio_->host_port());
        // A refused login returns false with the reason in LastError. An unreachable service
        // raises instead, as AnUnreachableServiceRaisesOutOfConnect shows.
        return remoto.Connect(p, "");
    }
    std::unique_ptr<ServicioDatosPropio> servicio_;
};
BULTERA_ON_EVERY_ENGINE(Remoto);

TEST_P(Remoto, TheQueryObjectReadsTheAnswerAsAnEngineResult) {
    // A non-ASCII name and an escaped apostrophe check that text survives the round trip. A NULL
    // checks that nulls are kept.
    Exec("insert into BUL00001 (id, remitenteNombre, receptorNombre) values (1, 'Peña', NULL)");
    Exec("insert into BUL00001 (id, remitenteNombre, receptorNombre) values (2, 'O''Brien', 'Ana')");
    DBConn remoto;
    ASSERT_TRUE(conecto(remoto)) << remoto.LastError();
    EXPECT_TRUE(remoto.IsConnected());

    TImpQuery q(remoto);
    q.SQL().Add("select id, remitenteNombre, receptorNombre from BUL00001");
    q.SQL().Add("where remitenteNombre in ('Peña', 'O''Brien') order by id");
    q.Open();
    ASSERT_TRUE(q.Active());
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("remitenteNombre").AsString(), "Peña");
    EXPECT_TRUE(q.FieldByName("receptorNombre").IsNull());
    q.Next();
    EXPECT_EQ(q.FieldByName("remitenteNombre").AsString(), "O'Brien");
    EXPECT_EQ(q.FieldByName("receptorNombre").AsString(), "Ana");
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_THROW(q.FieldByName("no_hay"), DbError);
    q.Close();
    EXPECT_FALSE(q.Active());

    // An execute hands back the service's answer text.
    q.SQL().Clear();
    q.SQL().Add("update BUL00001 set receptorNombre = 'Luis' where id = 1");
    // ExecSQL returns the service's answer text rather than a row count.
    EXPECT_THAT(q.ExecSQL(), HasSubstr("<Error>0</Error>"));
    EXPECT_EQ(Scalar("select receptorNombre from BUL00001 where id = 1"), "Luis");
}

TEST_P(Remoto, RefusalsGiveClearErrorsAndTheServiceGoesOn) {
    DBConn remoto;
    EXPECT_FALSE(conecto(remoto, ServicioDatosPropio::kAlias, "otra"));
    // A wrong password and an unknown alias get the same message, so the reply does not tell which
    // one is wrong.
    EXPECT_EQ(remoto.LastError(), "Alias, usuario o contraseña incorrectos");
    EXPECT_FALSE(remoto.IsConnected());
    EXPECT_FALSE(conecto(remoto, "NO_EXISTE"));
    EXPECT_EQ(remoto.LastError(), "Alias, usuario o contraseña incorrectos");

    ASSERT_TRUE(conecto(remoto)) << remoto.LastError();
    TImpQuery q(remoto);
    q.SQL().Add("select * from no_existe_tabla");
    try {
        q.Open();
        FAIL() << "the engine accepted it";
    } catch (const DbError& e) {
        // The engine's refusal becomes a DbError that carries the statement.
        EXPECT_THAT(e.what(), HasSubstr("El motor rechazó la sentencia"));
        EXPECT_THAT(e.statement(), HasSubstr("no_existe_tabla"));
    }
    q.SQL().Clear();
    q.SQL().Add("insert into no_existe_tabla values (1)");
    EXPECT_THROW(q.ExecSQL(), DbError);

    q.SQL().Clear();
    q.SQL().Add("select count(*) as n from BUL00001");
    q.Open();
    EXPECT_EQ(q.FieldByName("n").AsInteger(), 0);
    // After the refusals the service still answers. Its log records the actions but never the
    // password.
    EXPECT_TRUE(servicio_->Vivo());
    const std::string log = servicio_->Log();
    EXPECT_THAT(log, HasSubstr("action=ACTIVE"));
    EXPECT_THAT(log, ::testing::Not(HasSubstr(ServicioDatosPropio::kClave)));
}

TEST_P(Remoto, ServesSeveralClientsAtOnce) {
    constexpr int kClientes = 4, kPedidos = 15;
    std::atomic<int> bien{0};
    std::vector<std::thread> hilos;
    for (int c = 0; c < kClientes; ++c) {
        // Each thread has its own connection and query. Each asks for a number unique to its
        // client and request, so an answer meant for another thread would not match.
        hilos.emplace_back([&, c] {
            DBConn remoto;
            // A failed connect returns without counting, so it shows up as a shortfall in the
            // total.
            if (!conecto(remoto)) return;
            TImpQuery q(remoto);
            for (int i = 0; i < kPedidos; ++i) {
                q.SQL().Clear();
                q.SQL().Add("select " + std::to_string(c * 100 + i) + " as n");
                q.Open();
                if (q.FieldByName("n").AsInteger() == c * 100 + i) ++bien;
            }
        });
    }
    for (auto& h : hilos) h.join();
    EXPECT_EQ(bien.load(), kClientes * kPedidos);
}

TEST_P(Remoto, AnUnreachableServiceRaisesOutOfConnect) {
    DBConn remoto;
    TDBParameters p;
    p.Tipo = TDBAccess::BdWebData;
    p.Alias = ServicioDatosPropio::kAlias;
    // Nothing listens on port 1, so Connect raises rather than returning false.
    remoto.Host = "https://127.0.0.1:1/ws/wsdata.exe";
    try {
        remoto.Connect(p, "");
        FAIL() << "connected to nothing";
    } catch (const BulteraError& e) {
        EXPECT_THAT(e.what(), HasSubstr("El servicio de datos no respondió"));
    }
    EXPECT_FALSE(remoto.IsConnected());
}

// An unknown alias or user is checked against a hash as costly as a known
// user's, so that the time of the answer does not tell which exist. The
// service logs the work each refused login cost; a count, not a clock.
TEST_P(Remoto, AnUnknownAliasOrUserCostsTheHashOfAKnownOne) {
    const std::string ini = ReadFile(servicio_->carpeta() + "/wsdata.ini");
    std::smatch guardado;
    ASSERT_TRUE(std::regex_search(ini, guardado,
                                  std::regex("Usuario\\.oficina=pbkdf2-sha256\\$([0-9]+)\\$")))
        << ini;
    // The iteration count of the stored hash is the work that every refused login is expected to
    // cost.
    const std::string costo = guardado[1];
    ASSERT_NE(std::stol(costo), 0);

    struct Caso {
        const char* que;
        std::string alias, usuario;
    } casos[] = {
        {"a known user, a wrong password", ServicioDatosPropio::kAlias,
         ServicioDatosPropio::kUsuario},
        {"an unknown user", ServicioDatosPropio::kAlias, "nadie"},
        {"an unknown alias", "NOEXISTE", ServicioDatosPropio::kUsuario},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        DBConn remoto;
        EXPECT_FALSE(conecto(remoto, c.alias, "otra", c.usuario));
        EXPECT_THAT(remoto.LastError(), HasSubstr("Alias, usuario o contraseña incorrectos"));
    }
    const std::string log = servicio_->Log();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        std::smatch linea;
        ASSERT_TRUE(
            std::regex_search(log, linea,
                              std::regex("alias=" + c.alias + " user=" + c.usuario +
                                         " action=CONNECT .*detail=login-refused,pbkdf2=([0-9]+)")))
            << log;
        // Each refused case logs the same iteration count as the known user's stored hash.
        EXPECT_EQ(linea[1], costo) << "the work of checking a known user's stored hash";
    }
}

TEST_P(Remoto, ATakenKeyMovesTheReservationOnAndAClaimIsRefused) {
    DBConn remoto;
    ASSERT_TRUE(conecto(remoto)) << remoto.LastError();
    Exec("insert into BUL00001 (id) values (41)");
    bool taken = false;
    // Another client takes 42 between the reading of the maximum and the insert.
    TImpQuery::SetTrace([&](const std::string& sql) {
        // The hook fires once, on the remote reservation's insert, and takes 42 directly on the
        // engine first.
        if (!taken && sql.starts_with("INSERT INTO BUL00001")) {
            taken = true;
            Exec("insert into BUL00001 (id) values (42)");
        }
    });
    TImpQuery q(remoto);
    // Worked through: 41 is read as the maximum, 42 is found taken, and 43 is reserved.
    EXPECT_EQ(q.ProximoCodigo("BUL00001", 0, "id"), 43);
    TImpQuery::SetTrace(nullptr);
    EXPECT_TRUE(taken);

    // The engine's refusal comes through whole: a claim already taken is a
    // taken key, as the numbering tells it from other refusals.
    const std::string reclamo =
        "insert into BUL00018 (tipo, id, desde, puesto, proceso) values (1, 7, 0, 'otro', 1)";
    // The claim is stored directly first, so the same row sent through the service is a duplicate.
    Exec(reclamo);
    q.SQL().Clear();
    q.SQL().Add(reclamo);
    try {
        q.ExecSQL();
        FAIL() << "the second claim was stored";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.is_duplicate_key()) << e.what();
        EXPECT_TRUE(e.is_constraint_violation()) << e.what();
    }
}

TEST_P(Remoto, ADisconnectStopsTheQueriesMadeBeforeIt) {
    Exec("insert into BUL00001 (id, receptorNombre) values (1, 'Ana')");
    DBConn remoto;
    ASSERT_TRUE(conecto(remoto)) << remoto.LastError();
    TImpQuery q(remoto);
    q.SQL().Add("select id, receptorNombre from BUL00001");
    q.Open();
    ASSERT_TRUE(q.Active());

    remoto.DeConnect();
    EXPECT_FALSE(remoto.IsConnected());
    // Disconnecting deactivates the queries made on the connection, so reads raise.
    EXPECT_FALSE(q.Active());
    EXPECT_TRUE(q.Eof());
    EXPECT_THROW(q.FieldByName("id"), DbError);
    EXPECT_THROW(q.Next(), DbError);
    // Executing raises rather than going on with the login that was ended.
    for (const char* sql :
         {"update BUL00001 set receptorNombre = 'Luis'", "select id from BUL00001"}) {
        q.SQL().Clear();
        q.SQL().Add(sql);
        try {
            // An update is run with ExecSQL and a select with Open; both must raise a connection
            // error.
            sql[0] == 'u' ? (void)q.ExecSQL() : q.Open();
            ADD_FAILURE() << "ran after the disconnect: " << sql;
        } catch (const DbError& e) {
            EXPECT_THAT(e.what(), HasSubstr("No hay conexión abierta con el servicio de datos"));
            EXPECT_TRUE(e.is_connection_error());
        }
    }
    // The update never reached the engine.
    EXPECT_EQ(Scalar("select receptorNombre from BUL00001 where id = 1"), "Ana");

    // A reconnect ends the old login too: an open result does not outlive it,
    // and after a refused login nothing runs on the one before.
    ASSERT_TRUE(conecto(remoto)) << remoto.LastError();
    q.SQL().Clear();
    q.SQL().Add("select id from BUL00001");
    q.Open();
    ASSERT_TRUE(q.Active());
    ASSERT_TRUE(conecto(remoto)) << remoto.LastError();
    // A second successful login also closes the result that was open under the first.
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(q.FieldByName("id"), DbError);
    q.Open();
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 1) << "the new login serves it";
    // A refused login ends the previous one as well, so the update below raises and the row keeps
    // 'Ana'.
    EXPECT_FALSE(conecto(remoto, ServicioDatosPropio::kAlias, "otra"));
    EXPECT_FALSE(q.Active());
    q.SQL().Clear();
    q.SQL().Add("update BUL00001 set receptorNombre = 'Luis'");
    EXPECT_THROW(q.ExecSQL(), DbError);
    EXPECT_EQ(Scalar("select receptorNombre from BUL00001 where id = 1"), "Ana");
}

TEST_P(Remoto, AServiceThatStopsAnsweringIsALinkErrorNeverASilentSave) {
    DBConn remoto;
    ASSERT_TRUE(conecto(remoto)) << remoto.LastError();
    TImpQuery q(remoto);
    // Destroying the service stops it while the connection still believes it is open.
    servicio_.reset();
    for (const char* sql : {"insert into BUL00001 (id) values (1)", "select id from BUL00001"}) {
        q.SQL().Clear();
        q.SQL().Add(sql);
        try {
            sql[0] == 'i' ? (void)q.ExecSQL() : q.Open();
            ADD_FAILURE() << "no error without a service: " << sql;
        } catch (const DbError& e) {
            EXPECT_TRUE(e.is_connection_error()) << e.what();
            EXPECT_THAT(e.what(), HasSubstr("El servicio de datos no respondió"));
            // The statement comes back as the SQL lines joined with a trailing newline.
            EXPECT_EQ(e.statement(), std::string(sql) + "\n");
        }
    }
}

TEST_P(Remoto, APackageSavedAndReadBackThroughTheService) {
    DBConn remoto;
    ASSERT_TRUE(conecto(remoto)) << remoto.LastError();
    // The records are built on the remote connection, so saving goes through the service.
    auto objetos = Inicializo_Objetos(remoto);
    TPaquete& p = *objetos->_paquete;
    p.inicializar();
    p.remitenteNombre = "Tienda Ñandú";
    p.receptorNombre = "Ana";
    p.mercaderias.add().descripcion = "Libros";
    ASSERT_TRUE(p.salvo());
    const int id = p.Id;
    EXPECT_EQ(Scalar("select remitenteNombre from BUL00001 where id = " + std::to_string(id)),
              "Tienda Ñandú");

    p.inicializar();
    p.remitenteNombre = "Otro";
    ASSERT_TRUE(p.salvo());
    // The next save takes the next key, one past the first package's id.
    EXPECT_EQ(p.Id, id + 1);
}

}  // namespace
}  // namespace bultera::test
