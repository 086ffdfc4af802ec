// Databases made by earlier programs, opened by the real tool: upgraded once
// (even by two tools at once), every row kept, and the numbering goes on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base_de_fixture.h"
#include "data/ImpQuery.h"
#include "data/schema.h"
#include "data/version_esquema.h"
#include "run_process.h"
#include "simulador_propio.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Each test runs the real tool on a database left as an older or a newer program made it, with the
// tool's config and state kept in a temporary folder of its own. Afterwards the schema is rebuilt
// for the next test.
class CliActualizacion : public DbTest {
protected:
    // The test is skipped before the base SetUp when the engine has no data source name. On a
    // fatal failure in the base SetUp it returns before any folder is made, so carpeta_ stays
    // empty.
    void SetUp() override {
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        // mkdtemp replaces the trailing six X's in place, so the template must be a writable array
        // and not a string literal.
        char plantilla[] = "/tmp/bultera-actualizacion-XXXXXX";
        ASSERT_NE(mkdtemp(plantilla), nullptr);
        carpeta_ = plantilla;
    }
    void TearDown() override {
        // carpeta_ is empty when SetUp skipped or failed early, and then nothing is removed.
        if (!carpeta_.empty()) fs::remove_all(carpeta_);
        // Whatever runs next on the test database finds it of this version.
        if (db_) {
            // This runs only when db_ is set, so a test whose connection never opened leaves the
            // schema alone.
            DropSchema(db());
            CreateSchema(db());
        }
        DbTest::TearDown();
    }
    // This builds one shell line, returned as text so a test can run it twice in the background.
    // XDG_CONFIG_HOME and XDG_STATE_HOME point into the folder, so the tool never reads or writes
    // the user's own settings. The paths and the tool are quoted; the DSN follows /ALIAS=
    // unquoted.
    std::string Comando(const std::string& args) const {
        return "XDG_CONFIG_HOME=" + ShellQuote(carpeta_ + "/config") +
               " XDG_STATE_HOME=" + ShellQuote(carpeta_ + "/state") + " " +
               ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn + " " + args;
    }
    // Runs the line built by Comando and waits for it to finish.
    RunResult cli(const std::string& args) { return RunCommand(Comando(args)); }

    // The rows of the shared tables, without the search forms of the names
    // that version 2 adds and fills (the schema tests check those).
    std::map<std::string, std::vector<std::string>> Filas() {
        // The result maps each table to its rows, so one EXPECT_EQ compares every table before and
        // after, and at() picks out a single one.
        std::map<std::string, std::vector<std::string>> filas;
        // Only the first 17 names of TablasDeLaAplicacion() are read.
        for (int i = 0; i < 17; ++i) {
            const std::string tabla = TablasDeLaAplicacion()[i];
            std::vector<std::string> columnas = ColumnasDe(db(), tabla);
            // The two columns are dropped from the list before the rows are read, so values the
            // upgrade fills in do not make the comparison fail.
            std::erase_if(columnas, [](const std::string& c) {
                return c == "receptorbusqueda" || c == "remitentebusqueda";
            });
            filas[tabla] = FilasDe(db(), tabla, columnas);
        }
        return filas;
    }
    std::string carpeta_;
};
BULTERA_ON_EVERY_ENGINE(CliActualizacion);

// Counts occurrences of parte. The search resumes one character after each match, so overlapping
// matches count: "aa" in "aaa" gives 2.
std::size_t Veces(const std::string& texto, const std::string& parte) {
    std::size_t n = 0;
    for (auto at = texto.find(parte); at != std::string::npos; at = texto.find(parte, at + 1)) ++n;
    return n;
}

TEST_P(CliActualizacion, TwoToolsAtOnceUpgradeOnceAndTheNumberingGoesOn) {
    // An empty fallo() means the simulator came up.
    SimuladorPropio sim;
    ASSERT_THAT(sim.fallo(), IsEmpty());
    const std::string aviso =
        "La base de datos se actualizó de la versión 0 a la " +
        std::to_string(VersionDelPrograma()) + ".";
    // The two starting schemas are loaded in turn into the same database. SCOPED_TRACE names the
    // one a failure belongs to.
    for (const char* tablas : {kEsquemaEspecificado, kEsquemaVersion1}) {
        SCOPED_TRACE(tablas);
        ASSERT_NO_FATAL_FAILURE(CargarFixture(db(), tablas));
        // This release's tables, made before the version was recorded.
        if (std::string(tablas) == kEsquemaVersion1)
            Exec("delete from BUL00019 where clave = 'version'");
        // The snapshot is taken after the version row is deleted, so it holds what the upgrade
        // must keep.
        const auto antes = Filas();

        const std::string lista = Comando("paquetes --desde 20260101 --hasta 20261231");
        // Both copies run in the background with stderr merged into stdout, and the shell waits
        // for both. The notice may therefore come from either copy; it is counted across the
        // combined output.
        const RunResult juntos =
            RunCommand("(" + lista + " 2>&1 & " + lista + " 2>&1 & wait)");
        // Exactly one notice: the process that comes second must find the upgrade done and must
        // not repeat it.
        EXPECT_EQ(Veces(juntos.out, aviso), 1u) << juntos.out;
        EXPECT_EQ(Veces(juntos.out, "Ana Souza"), 2u) << "both listed the packages";
        EXPECT_EQ(Filas(), antes);
        // The version row now holds the program's own version.
        EXPECT_EQ(Scalar("select valor from BUL00019 where clave = 'version'"),
                  std::to_string(VersionDelPrograma()));

        // A third run after the upgrade prints no notice and lists packages 3 and 4 by their
        // zero-padded ids, each followed by a tab.
        const RunResult otra = cli("paquetes --pendientes");
        EXPECT_EQ(otra.status, 0) << otra.err;
        EXPECT_THAT(otra.err, Not(HasSubstr("actualizó")));
        EXPECT_THAT(otra.out, HasSubstr("00000003\t"));
        EXPECT_THAT(otra.out, HasSubstr("00000004\t"));

        // Both settings land in the test's own config folder and point the tool at the simulator.
        ASSERT_EQ(cli("config ca-file=" + ShellQuote(sim.ca())).status, 0);
        ASSERT_EQ(cli("config host=" + ShellQuote(sim.url())).status, 0);
        sim.Marca();
        // The fixture's packages predate the checks before buying (a 4-digit
        // tariff code): the operator sends them as they are.
        const RunResult numerar = cli("numerar paquetes --sin-verificar");
        EXPECT_EQ(numerar.status, 0) << numerar.err;
        // The regex must match the whole output: only 3 and 4 are numbered, in that order, one
        // line each.
        EXPECT_THAT(numerar.out, ::testing::MatchesRegex(
                                     "00000003\tLX[0-9]{9}UY\n00000004\tLX[0-9]{9}UY\n"));
        // The map must be exactly one request for 3 and one for 4; packages 1 and 2 keep the
        // numbers they already had.
        EXPECT_EQ(sim.Pedidos(), (std::map<int, int>{{3, 1}, {4, 1}}))
            << "the numbered packages are not sent";
        EXPECT_EQ(Scalar("select trackingnumber from BUL00001 where id = 1"), "LX000000014UY");
        EXPECT_EQ(Scalar("select trackingnumber from BUL00001 where id = 2"), "LX000000028UY");
        EXPECT_EQ(Scalar("select count(*) from BUL00013 where tipo = 1 and id = 1"), "2");
        EXPECT_EQ(FilasDe(db(), "BUL00015"), antes.at("BUL00015"));
        EXPECT_EQ(FilasDe(db(), "BUL00016"), antes.at("BUL00016"));
    }
}

// init on a database left at version 0 upgrades it like any other command and keeps every row. The
// second init finds nothing to do.
TEST_P(CliActualizacion, InitUpgradesAnExistingDatabase) {
    ASSERT_NO_FATAL_FAILURE(CargarFixture(db(), kEsquemaEspecificado));
    const auto antes = Filas();
    const RunResult r = cli("init");
    EXPECT_EQ(r.status, 0) << r.err;
    // Output and error are joined because the notice may go to either stream.
    EXPECT_THAT(r.out + r.err, HasSubstr("se actualizó de la versión 0 a la"));
    EXPECT_EQ(Filas(), antes) << "its catalogs keep their rows too";
    EXPECT_EQ(Scalar("select count(*) from BUL00018"), "0");

    const RunResult otra = cli("init");
    EXPECT_EQ(otra.status, 0) << otra.err;
    EXPECT_THAT(otra.out + otra.err, Not(HasSubstr("actualizó")));
}

// The stored version is one above the program's. Every command exits with status 1, and the text
// around the number in parentheses is checked in two parts.
TEST_P(CliActualizacion, ANewerDatabaseIsRefused) {
    Exec("update BUL00019 set valor = '" + std::to_string(VersionDelPrograma() + 1) +
         "' where clave = 'version'");
    for (const char* comando : {"paquetes", "init", "numerar paquetes"}) {
        const RunResult r = cli(comando);
        EXPECT_EQ(r.status, 1) << comando;
        EXPECT_THAT(r.err, HasSubstr("La base de datos es de una versión más nueva de Bultera ("))
            << comando;
        EXPECT_THAT(r.err, HasSubstr("): actualice el programa")) << comando;
    }
}

}  // namespace
}  // namespace bultera::test
