// The query object and the records through the remote data mode, against a
// real tools/wsdata-server over the test database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "data/DBRequest.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "records/paquete.h"
#include "servicio_datos_propio.h"
#include "shell/Objetos.h"
#include "shell/startup_args.h"
#include "test_db.h"

namespace bultera::test {
namespace {

using ::testing::HasSubstr;

class Remoto : public DbTest {
protected:
    void SetUp() override {
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the service opens data sources by name";
        DbTest::SetUp();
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
                 const std::string& clave = ServicioDatosPropio::kClave) {
        TDBParameters p;
        p.Tipo = TDBAccess::BdWebData;
        p.Alias = alias;
        p.Username = ServicioDatosPropio::kUsuario;
        p.Password = clave;
        remoto.Host = WebDataHost(servicio_->host_port());
        return remoto.Connect(p, "");
    }
    std::unique_ptr<ServicioDatosPropio> servicio_;
};
BULTERA_ON_EVERY_ENGINE(Remoto);

TEST_P(Remoto, TheQueryObjectReadsTheAnswerAsAnEngineResult) {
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
    EXPECT_THAT(q.ExecSQL(), HasSubstr("<Error>0</Error>"));
    EXPECT_EQ(Scalar("select receptorNombre from BUL00001 where id = 1"), "Luis");
}

TEST_P(Remoto, RefusalsGiveClearErrorsAndTheServiceGoesOn) {
    DBConn remoto;
    EXPECT_FALSE(conecto(remoto, ServicioDatosPropio::kAlias, "otra"));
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
        hilos.emplace_back([&, c] {
            DBConn remoto;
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
    remoto.Host = "https://127.0.0.1:1/ws/wsdata.exe";
    try {
        remoto.Connect(p, "");
        FAIL() << "connected to nothing";
    } catch (const BulteraError& e) {
        EXPECT_THAT(e.what(), HasSubstr("El servicio de datos no respondió"));
    }
    EXPECT_FALSE(remoto.IsConnected());
}

TEST_P(Remoto, APackageSavedAndReadBackThroughTheService) {
    DBConn remoto;
    ASSERT_TRUE(conecto(remoto)) << remoto.LastError();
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
    EXPECT_EQ(p.Id, id + 1);
}

}  // namespace
}  // namespace bultera::test
