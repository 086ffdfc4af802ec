// bultera-cli numerar and the checks before buying: a record with a warning
// is not sent unless the operator says so, a dispatch without bags never is,
// and a returned number that is not a valid S10 identifier is kept and told.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "objetos_test.h"
#include "records/Despacho.h"
#include "records/verificaciones.h"
#include "run_process.h"
#include "shell/Funciones.h"
#include "simulador_propio.h"
#include "startup/inicializo_objetos.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class NumerarVerificado : public DbTest {
protected:
    void SetUp() override {
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_THAT(sim_.fallo(), IsEmpty());
        char plantilla[] = "/tmp/bultera-verificado-XXXXXX";
        ASSERT_NE(mkdtemp(plantilla), nullptr);
        carpeta_ = plantilla;
        objetos_ = Inicializo_Objetos(db());
        ASSERT_EQ(cli("config ca-file=" + ShellQuote(sim_.ca())).status, 0);
        ASSERT_EQ(cli("config host=" + ShellQuote(sim_.url())).status, 0);
    }
    void TearDown() override {
        objetos_.reset();
        if (!carpeta_.empty()) fs::remove_all(carpeta_);
        DbTest::TearDown();
    }
    RunResult cli(const std::string& args) {
        return RunCommand("XDG_CONFIG_HOME=" + ShellQuote(carpeta_ + "/config") +
                          " XDG_STATE_HOME=" + ShellQuote(carpeta_ + "/state") + " " +
                          ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn + " " + args);
    }
    // Five pending packages; the third's CPF has a wrong check digit.
    std::vector<int> CincoPaquetes() {
        std::vector<int> ids;
        for (int i = 1; i <= 5; ++i) ids.push_back(GuardoPaquete(*objetos_, "D" + std::to_string(i)));
        Exec("update BUL00001 set receptorDocumento='52998224724' where id=" + std::to_string(ids[2]));
        return ids;
    }

    SimuladorPropio sim_;
    std::string carpeta_;
    std::unique_ptr<Objetos> objetos_;
};
BULTERA_ON_EVERY_ENGINE(NumerarVerificado);

TEST_P(NumerarVerificado, APackageWithAWarningIsNotSentUnlessTheOperatorSaysSo) {
    std::vector<int> ids = CincoPaquetes();
    sim_.Marca();
    RunResult r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 1);
    const std::map<int, int> pedidos = sim_.Pedidos();
    EXPECT_EQ(pedidos.size(), 4u) << "four requests reach the simulator";
    EXPECT_EQ(pedidos.count(ids[2]), 0u);
    EXPECT_EQ(r.err, pongo_ceros_id(ids[2], 8) +
                         "\tNo enviado: El CPF del receptor no es válido: son 11 dígitos y los dos "
                         "últimos deben ser sus dígitos verificadores\n");
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where trackingnumber like 'LX%'"), "4");
    EXPECT_EQ(Scalar("select trackingnumber from BUL00001 where id=" + std::to_string(ids[2])), "");
    EXPECT_EQ(Scalar("select count(*) from BUL00018"), "0") << "its claim was given back";

    // The operator sends it all the same.
    sim_.Marca();
    r = cli("numerar paquetes --sin-verificar");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim_.Pedidos().size(), 1u);
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where trackingnumber like 'LX%'"), "5");

    // Five new ones with --sin-verificar from the start: five requests.
    Exec("delete from BUL00001");
    Exec("delete from BUL00002");
    ids = CincoPaquetes();
    sim_.Marca();
    r = cli("numerar paquetes --sin-verificar");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim_.Pedidos().size(), 5u);
}

// An older dispatch row without bags (saved before the window refused them)
// is never sent, whatever the operator says.
TEST_P(NumerarVerificado, ADispatchWithoutBagsIsNeverSent) {
    TDespacho& d = *objetos_->_Despacho;
    d.Inicializo();
    d.SetAirportOrigin("MVD");
    d.SetAirportOfOffloading("GRU");
    d.SetAirline("Aerolinea Demo");
    d.SetFlightNumber("1234");
    d.salvo();
    const int id = d.Id();
    for (const char* opciones : {"", " --sin-verificar"}) {
        SCOPED_TRACE(opciones);
        sim_.Marca();
        RunResult r = cli(std::string("numerar despachos") + opciones);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, pongo_ceros_id(id, 8) + "\tNo enviado: Es necesario al menos una saca\n");
        EXPECT_THAT(sim_.Pedidos("RequestDispatchNumber"), IsEmpty());
        EXPECT_EQ(Scalar("select trackingnumber from BUL00016 where id=" + std::to_string(id)), "");
    }
}

// A number with a wrong check digit was bought: it is stored, with an
// error row that says what is wrong, and the pass ends with status 1.
TEST_P(NumerarVerificado, AWrongCheckDigitIsStoredAndTold) {
    ASSERT_EQ(cli("config host=" + ShellQuote(sim_.url() + "?mode=bad-check-digit")).status, 0);
    const int id = GuardoPaquete(*objetos_, "Ana");
    RunResult r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 1);
    const std::string numero =
        Scalar("select trackingnumber from BUL00001 where id=" + std::to_string(id));
    EXPECT_EQ(r.out, pongo_ceros_id(id, 8) + "\t" + numero + "\n");
    ASSERT_EQ(numero.size(), 13u);
    EXPECT_FALSE(S10Valido(numero));
    EXPECT_EQ(numero[10], static_cast<char>('0' + (DigitoS10(numero.substr(2, 8)) - '0' + 1) % 10));
    EXPECT_THAT(r.err, HasSubstr("El número " + numero +
                                 " que devolvió el servicio no es un identificador S10 válido"));
    RunResult errores = cli("errores paquete " + std::to_string(id));
    EXPECT_THAT(errores.out, HasSubstr("no es un identificador S10 válido"));
}

}  // namespace
}  // namespace bultera::test
