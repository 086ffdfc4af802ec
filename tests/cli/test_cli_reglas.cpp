// Brazil's rules before buying, through bultera-cli against a simulator of the
// postal service: what breaks a rule is not bought unless the operator says
// so, a prohibited good never is, the office changes a rule for every program
// on the database, and an annulled parcel goes into no bag.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "objetos_test.h"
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
using ::testing::Not;

// Fixture for running the real CLI against a test database and the postal simulator. Each test
// gets its own temporary folder for the tool's config and state, and the simulator's CA file and
// URL are stored there before any test body runs.
class CliReglas : public DbTest {
protected:
    void SetUp() override {
        // The CLI is reached only through /ALIAS=<dsn>, so an engine without a data source name
        // cannot run these tests.
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        DbTest::SetUp();
        // If the base setup failed, stop before creating a folder or objects that depend on db().
        if (HasFatalFailure()) return;
        ASSERT_THAT(sim_.fallo(), IsEmpty());
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable char array, not
        // a string literal.
        char plantilla[] = "/tmp/bultera-reglas-XXXXXX";
        ASSERT_NE(mkdtemp(plantilla), nullptr);
        carpeta_ = plantilla;
        objetos_ = Inicializo_Objetos(db());
        ASSERT_EQ(cli("config ca-file=" + ShellQuote(sim_.ca())).status, 0);
        ASSERT_EQ(cli("config host=" + ShellQuote(sim_.url())).status, 0);
    }
    void TearDown() override {
        // The objects built on db() are released before DbTest::TearDown runs.
        objetos_.reset();
        // carpeta_ stays empty when SetUp skipped or stopped before mkdtemp, and then there is
        // nothing to remove.
        if (!carpeta_.empty()) fs::remove_all(carpeta_);
        DbTest::TearDown();
    }
    RunResult cli(const std::string& args) {
        // Both XDG variables point inside carpeta_, so settings written by `config` or `reglas`
        // persist across calls within one test but never leak into another.
        return RunCommand("XDG_CONFIG_HOME=" + ShellQuote(carpeta_ + "/config") +
                          " XDG_STATE_HOME=" + ShellQuote(carpeta_ + "/state") + " " +
                          ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn + " " + args);
    }
    // A good pending package (one line of books, US$ 10, 1 kg), then changed by `cambio`.
    int Paquete(const std::string& destinatario, const std::string& cambio = "") {
        // `cambio` is an UPDATE without a WHERE clause. The new id is appended, so "update
        // BUL00002 set valor=3001" becomes "update BUL00002 set valor=3001 where id=<id>".
        const int id = GuardoPaquete(*objetos_, destinatario);
        if (!cambio.empty()) Exec(cambio + " where id=" + std::to_string(id));
        return id;
    }
    std::string Linea(int id, const std::string& texto) {
        // Builds one expected stderr line: the id padded to 8 by pongo_ceros_id, a tab, "No
        // enviado: ", the reason and a newline.
        return pongo_ceros_id(id, 8) + "\tNo enviado: " + texto + "\n";
    }

    SimuladorPropio sim_;
    std::string carpeta_;
    std::unique_ptr<Objetos> objetos_;
};
BULTERA_ON_EVERY_ENGINE(CliReglas);

TEST_P(CliReglas, WhatBreaksARuleIsBoughtOnlyWhenTheOperatorSaysSoAndAProhibitedGoodNever) {
    // Each of the first four packages breaks exactly one rule: 3001 is over the 3000 value limit,
    // 30.1 is over the 30 kg limit, «Presente» is a vague description, and NCM 240220 is
    // prohibited.
    const int valor = Paquete("Valor", "update BUL00002 set valor=3001");
    const int peso = Paquete("Peso", "update BUL00001 set peso=30.1");
    const int vaga = Paquete("Vaga", "update BUL00002 set descripcion='Presente'");
    const int tabaco = Paquete("Tabaco", "update BUL00002 set codigoHS='240220'");
    const int buena1 = Paquete("Buena uno");
    const int buena2 = Paquete("Buena dos");

    // Marca starts a fresh count, so Pedidos() reports only the requests from the pass that
    // follows.
    sim_.Marca();
    RunResult r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 1);
    std::map<int, int> pedidos = sim_.Pedidos();
    // Pedidos maps each package id to its number of requests, so only the two good packages
    // appear, once each.
    EXPECT_EQ(pedidos, (std::map<int, int>{{buena1, 1}, {buena2, 1}})) << "two requests";
    const std::string prohibida =
        Linea(tabaco, "Mercadería prohibida para Brasil: NCM 240220 (regla ncm-prohibidos)");
    // The refusals arrive in the order the packages were created, each naming the rule it broke.
    EXPECT_EQ(r.err, Linea(valor,
                           "El valor declarado, US$ 3001.00, supera el máximo de US$ 3000.00 "
                           "(regla valor-maximo-usd)") +
                         Linea(peso,
                               "El peso del paquete, 30.10 kg, supera el máximo de 30.00 kg "
                               "(regla peso-maximo-kg)") +
                         Linea(vaga,
                               "La descripción de la mercadería 1, «Presente», es vaga: diga qué "
                               "contiene (regla descripciones-vagas)") +
                         prohibida);

    sim_.Marca();
    // --sin-verificar lets the three rule-breakers through, but the prohibited good is refused
    // again, so the status is still 1.
    r = cli("numerar paquetes --sin-verificar");
    EXPECT_EQ(r.status, 1);
    pedidos = sim_.Pedidos();
    EXPECT_EQ(pedidos, (std::map<int, int>{{valor, 1}, {peso, 1}, {vaga, 1}})) << "three more";
    EXPECT_EQ(pedidos.count(tabaco), 0u);
    EXPECT_EQ(r.err, prohibida);
    EXPECT_EQ(Scalar("select trackingnumber from BUL00001 where id=" + std::to_string(tabaco)), "");
    EXPECT_EQ(Scalar("select count(*) from BUL00018"), "0") << "its claim was given back";

    // Named one by one, and sent again past a stored number: still never.
    sim_.Marca();
    // Neither naming it with --ids nor adding --renumerar and --sin-verificar gets a prohibited
    // good to the service.
    r = cli("numerar paquetes --ids " + std::to_string(tabaco) + " --sin-verificar --renumerar");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(sim_.Pedidos(), IsEmpty());
}

TEST_P(CliReglas, ARuleChangedIsKeptForTheNextProgram) {
    const int id = Paquete("Valor", "update BUL00002 set valor=3001");
    sim_.Marca();
    EXPECT_EQ(cli("numerar paquetes").status, 1);
    EXPECT_THAT(sim_.Pedidos(), IsEmpty());

    // The new value is dated today, and because it is stored in the database a later run sees it.
    RunResult r = cli("reglas valor-maximo-usd=4000");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string hoy = HoyYYYYMMDD();
    // Another program on the same database sees it; the old value stays in the history.
    r = cli("reglas valor-maximo-usd");
    // The history lists the old value with its start date and marks the new one as "en vigor".
    EXPECT_EQ(r.out,
              "valor-maximo-usd\t3000\t20240801\nvalor-maximo-usd\t4000\t" + hoy + "\ten vigor\n");
    EXPECT_THAT(cli("reglas").out, HasSubstr("valor-maximo-usd\t4000\t" + hoy + "\n"));

    // A malformed value is refused with its reason; the one in force stays.
    r = cli("reglas valor-maximo-usd=4.000,00");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("Valor no válido para la regla valor-maximo-usd: se espera un "
                                 "número mayor que 0"));
    // The value contains ';', which the shell would treat as a command separator if it were not
    // quoted.
    r = cli("reglas " + ShellQuote("impuesto-tramos=50:20;3000"));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("cada tramo es hasta:porcentaje"));
    EXPECT_THAT(cli("reglas").out, HasSubstr("valor-maximo-usd\t4000\t" + hoy + "\n"));
    EXPECT_THAT(cli("reglas").out, HasSubstr("impuesto-tramos\t50:20;3000:60-20\t20240801\n"));
    EXPECT_EQ(cli("reglas no-existe=1").status, 1);
    // A malformed --desde gives status 2, as does the missing --motivo below. A refused value
    // gives 1.
    EXPECT_EQ(cli("reglas valor-maximo-usd=1 --desde 2024").status, 2);

    sim_.Marca();
    r = cli("numerar paquetes");
    // With the limit raised to 4000, the US$ 3001 package passes the check and is requested once.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim_.Pedidos(), (std::map<int, int>{{id, 1}}));

    // A value from a later day applies to the parcels of that day only.
    ASSERT_EQ(cli("reglas peso-maximo-kg=20 --desde 20991231").status, 0);
    EXPECT_THAT(cli("reglas").out, HasSubstr("peso-maximo-kg\t30\t20240801\n"));
}

// The estimate, in the list as in the window.
TEST_P(CliReglas, PaquetesShowsTheEstimatedTax) {
    const int id = Paquete("Cien", "update BUL00002 set valor=100");
    const int reales = Paquete("Reales", "update BUL00001 set moneda='BRL'");
    // With 5 reais to the dollar, the BRL-priced package's 10 reais count as US$ 2.
    ASSERT_EQ(cli("reglas tasa-usd-BRL=5 --desde 20240801").status, 0);
    const RunResult r = cli("paquetes");
    EXPECT_THAT(r.out,
                HasSubstr(pongo_ceros_id(id, 8) + "\tTienda Sur\tCien\tLibros\t\tUS$ 68.67\t\n"));
    // 10 reais are US$ 2: 20 % is 0.40, then (2.40 / 0.83) - 2.40 = 0.49 of ICMS.
    EXPECT_THAT(r.out, HasSubstr(pongo_ceros_id(reales, 8) +
                                 "\tTienda Sur\tReales\tLibros\t\tUS$ 0.89\t\n"));
}

TEST_P(CliReglas, AnAnnulledParcelGoesIntoNoBagUntilRestored) {
    const std::string numero = "LX000000019UY";
    // The package is stored with its tracking number already set, so it can be looked up by number
    // and bagged.
    const int id = GuardoPaquete(*objetos_, "Ana", 1, 1, numero);
    const std::string ids = std::to_string(id);

    RunResult r = cli("anular paquete " + ids + " --motivo " + ShellQuote("El cliente canceló"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Scalar("select trackingnumber from BUL00001 where id=" + ids), numero) << "it stays";

    // The bag is refused as a whole: the line names the number and the reason, and no BUL00014 row
    // is written.
    r = cli("saca nueva --tracking " + numero);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, numero + "\tPaquete anulado: El cliente canceló\nNo se guardó la saca.\n");
    EXPECT_EQ(Scalar("select count(*) from BUL00014"), "0");

    EXPECT_THAT(cli("paquetes").out,
                HasSubstr("\t" + numero + "\tUS$ 4.46\tAnulado: El cliente canceló\n"));
    // --sin-saca lists packages not yet in a bag. An annulled one is left out, so the output is
    // empty.
    EXPECT_EQ(cli("paquetes --sin-saca").out, "");
    // Annulling a second time is refused and reports the first reason.
    r = cli("anular paquete " + ids + " --motivo otra");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "El paquete ya está anulado: El cliente canceló\n");

    // It never reaches the service, not even asked by name.
    sim_.Marca();
    r = cli("numerar paquetes --ids " + ids + " --renumerar --sin-verificar");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, pongo_ceros_id(id, 8) + "\tNo enviado: Paquete anulado: El cliente canceló\n");
    EXPECT_THAT(sim_.Pedidos(), IsEmpty());

    // Restoring clears the annulment, and the same number can then be put into a bag.
    r = cli("restituir paquete " + ids);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(cli("paquetes").out, Not(HasSubstr("Anulado")));
    r = cli("saca nueva --tracking " + numero);
    EXPECT_EQ(r.status, 0) << r.err;

    // In a bag, it must be taken out first.
    r = cli("anular paquete " + ids + " --motivo " + ShellQuote("Rechazado en mostrador"));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("sáquelo de la saca antes de anularlo"));
    EXPECT_EQ(cli("restituir paquete " + ids).err, "El paquete no está anulado\n");
    EXPECT_EQ(cli("anular paquete " + ids).status, 2) << "the reason is required";
    // An unknown id is reported by number on stderr.
    EXPECT_EQ(cli("anular paquete 999 --motivo x").err, "No existe el paquete 999\n");
}

}  // namespace
}  // namespace bultera::test
