// bultera-cli in the remote data mode (/HOST=): the same lists and saves
// through a real tools/wsdata-server over the test database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "planilla_test.h"
#include "records/paquete.h"
#include "run_process.h"
#include "servicio_datos_propio.h"
#include "shell/Funciones.h"
#include "shell/Objetos.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class CliRemoto : public DbTest {
protected:
    void SetUp() override {
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the service opens data sources by name";
        DbTest::SetUp();
        servicio_ = std::make_unique<ServicioDatosPropio>(GetParam().dsn);
        ASSERT_EQ(servicio_->fallo(), "");
        dir_ = fs::temp_directory_path() / ("bultera-cli-remoto-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        servicio_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
        DbTest::TearDown();
    }
    // The tool through the service; `login` replaces the right one.
    RunResult cli(const std::string& args, const std::string& login = "") {
        const std::string entrada =
            login.empty() ? std::string(" /ALIAS=") + ServicioDatosPropio::kAlias +
                                " /USER=" + ServicioDatosPropio::kUsuario + " /PASSWORD=" +
                                ShellQuote(ServicioDatosPropio::kClave)
                          : " " + login;
        return RunCommand("XDG_CONFIG_HOME=" + ShellQuote(dir_.string()) +
                          " BULTERA_CA_FILE=" + ShellQuote(servicio_->ca()) + " " +
                          ShellQuote(BULTERA_CLI) + " /HOST=" + servicio_->host_port() + entrada +
                          " " + args);
    }
    std::unique_ptr<ServicioDatosPropio> servicio_;
    fs::path dir_;
};
BULTERA_ON_EVERY_ENGINE(CliRemoto);

TEST_P(CliRemoto, ListsWhatTheDatabaseHolds) {
    auto objetos = Inicializo_Objetos(db());
    TPaquete& p = *objetos->_paquete;
    p.inicializar();
    p.remitenteNombre = "Tienda Sur";
    p.receptorNombre = "João Pérez";
    p.mercaderias.add().descripcion = "Libros";
    ASSERT_TRUE(p.salvo());

    RunResult r = cli("paquetes --desde 20240101 --hasta " + HoyYYYYMMDD());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "00000001\tTienda Sur\tJoão Pérez\tLibros\t\n");
    EXPECT_THAT(servicio_->Log(), HasSubstr("action=CONNECT"));
}

TEST_P(CliRemoto, ImportsPackagesThroughTheService) {
    const std::string f = (dir_ / "ventas.csv").string();
    EscribirArchivo(f, ComoCsv({FilaPlanilla({{2, ""}, {6, "Nombre"}}), FilaPlanilla({{6, "Ana"}}),
                                FilaPlanilla({{6, "Bruno"}})},
                               ';'));
    RunResult r = cli("importar " + ShellQuote(f) +
                      " --remitente-nombre 'Tienda Sur' --remitente-direccion 'Av. Italia 100' "
                      "--remitente-ciudad Montevideo --remitente-pais uy --remitente-email v@sur.uy "
                      "--remitente-cp 11300");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "2");
    EXPECT_EQ(Scalar("select receptorNombre from BUL00001 where id = 2"), "Bruno");

    r = cli("paquetes --pendientes");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("00000002\tTienda Sur\tBruno"));
}

TEST_P(CliRemoto, AWrongLoginOrAliasIsRefusedInSpanish) {
    const std::string logins[] = {
        std::string("/ALIAS=") + ServicioDatosPropio::kAlias + " /USER=" +
            ServicioDatosPropio::kUsuario + " /PASSWORD=equivocada",
        std::string("/ALIAS=OTRO /USER=") + ServicioDatosPropio::kUsuario + " /PASSWORD=" +
            ShellQuote(ServicioDatosPropio::kClave),
    };
    for (const auto& login : logins) {
        RunResult r = cli("paquetes", login);
        EXPECT_EQ(r.status, 1) << login;
        EXPECT_THAT(r.err, HasSubstr("Alias, usuario o contraseña incorrectos")) << login;
    }
    EXPECT_TRUE(servicio_->Vivo());
    EXPECT_EQ(cli("paquetes").status, 0);
}

}  // namespace
}  // namespace bultera::test
