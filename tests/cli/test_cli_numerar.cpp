// bultera-cli numerar against the postal simulator over HTTPS.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "objetos_test.h"
#include "records/paquete.h"
#include "run_process.h"
#include "servicios.h"
#include "shell/Funciones.h"
#include "startup/inicializo_objetos.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The fixture needs a data source name and the simulator's URL and CA file from the environment.
// Settings go to a per-process config folder, and the CA file and host are stored before each
// test.
class CliNumerar : public DbTest {
protected:
    void SetUp() override {
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        const char* url = std::getenv("POSTAL_SIM_URL");
        const char* ca = std::getenv("POSTAL_SIM_CA");
        if (!url || !ca) REQUIRE_SERVICE("the postal simulator is not running");
        url_ = url;
        BULTERA_SETUP_BASE(DbTest);
        config_ = fs::temp_directory_path() / ("bultera-cli-cfg-" + std::to_string(getpid()));
        fs::create_directories(config_);
        objetos_ = Inicializo_Objetos(db());
        // The CA file comes first, so the tool can check the simulator's HTTPS certificate against
        // it.
        ASSERT_EQ(cli("config ca-file=" + ShellQuote(ca)).status, 0);
        host(url_);
    }
    void TearDown() override {
        // config_ is still empty when SetUp skipped before setting it, so nothing is removed then.
        if (!config_.empty()) fs::remove_all(config_);
        DbTest::TearDown();
    }
    RunResult cli(const std::string& args) {
        return RunCommand("XDG_CONFIG_HOME=" + ShellQuote(config_.string()) + " " +
                          ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn + " " + args);
    }
    // An ASSERT failure here returns only from this helper, not from the test that called it.
    void host(const std::string& url) {
        ASSERT_EQ(cli("config host=" + ShellQuote(url)).status, 0);
    }
    int guardo(const std::string& destinatario) {
        return GuardoPaquete(*objetos_, destinatario);
    }
    std::string url_;
    fs::path config_;
    std::unique_ptr<Objetos> objetos_;
};
BULTERA_ON_EVERY_ENGINE(CliNumerar);

TEST_P(CliNumerar, NumbersEveryPendingPackageOneLineEach) {
    guardo("Ana");
    guardo("Beto");
    RunResult r = cli("numerar paquetes");
    ASSERT_EQ(r.status, 0) << r.err;
    // Each output line is the 8-digit id, a tab and a tracking number of LX, nine digits and UY.
    EXPECT_THAT(r.out, MatchesRegex("00000001\tLX[0-9]{9}UY\n00000002\tLX[0-9]{9}UY\n"));
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where trackingnumber like 'LX%'"), "2");
    EXPECT_EQ(cli("paquetes --pendientes").out, "");
    // Nothing pending: nothing to do, and that is success.
    RunResult again = cli("numerar paquetes");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "");
}

TEST_P(CliNumerar, ServiceErrorsGoToStderrAndTheRecordStaysPending) {
    const int id = guardo("Ana");
    // With this query string the simulator answers with errors. The test checks that the line goes
    // to stderr and the package stays pending.
    host(url_ + "?mode=errors");
    RunResult r = cli("numerar paquetes --ids " + std::to_string(id));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("00000001\t"));
    // The service's error text is stored, so errores has something to list for the package.
    EXPECT_EQ(cli("errores paquete 1").out.empty(), false);
    EXPECT_THAT(cli("paquetes --pendientes").out, HasSubstr("00000001\t"));
}

TEST_P(CliNumerar, ADeadServiceEndsThePassAndLosesNothing) {
    guardo("Ana");
    guardo("Beto");
    // Nothing listens on loopback port 1, so the connection is refused.
    host("https://127.0.0.1:1/service");
    RunResult r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("00000001\t"));
    // The first failure stops the pass and the rest is counted as not processed. Both packages
    // keep an empty tracking number, and BUL00002 still holds its two rows.
    EXPECT_THAT(r.err, HasSubstr("Numeración interrumpida: 1 sin procesar."));
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where trackingnumber = ''"), "2");
    EXPECT_EQ(Scalar("select count(*) from BUL00002"), "2");
}

TEST_P(CliNumerar, DebugMakesItsFolderAndHidesThePassword) {
    const fs::path trabajo = config_ / "trabajo";
    fs::create_directories(trabajo);
    guardo("Ana");
    ASSERT_EQ(cli("config password=s3creto").status, 0);
    // The command runs from trabajo because the debug folder is made in the current directory.
    RunResult r = RunCommand("cd " + ShellQuote(trabajo.string()) + " && XDG_CONFIG_HOME=" +
                             ShellQuote(config_.string()) + " " + ShellQuote(BULTERA_CLI) +
                             " /ALIAS=" + GetParam().dsn + " numerar paquetes --debug");
    ASSERT_EQ(r.status, 0) << r.err;
    // The request written to the debug folder shows the password as asterisks.
    const std::string pedido = ReadFile((trabajo / "debug" / "envioPaquete.xml").string());
    EXPECT_THAT(pedido, HasSubstr("<password>****</password>"));
    EXPECT_THAT(pedido, ::testing::Not(HasSubstr("s3creto")));
}

// The debug files hold recipients' names and addresses: private whatever the
// umask, and whatever an older version left in the folder.
TEST_P(CliNumerar, DebugFilesArePrivateInAPrivateFolder) {
    const fs::path trabajo = config_ / "trabajo";
    const fs::path debug = trabajo / "debug";
    fs::create_directories(debug);
    // The folder and an old file are opened to everyone, and the tool runs under umask 000, so
    // only the tool itself can make them private.
    fs::permissions(debug, fs::perms::all);
    const fs::path viejo = debug / "envioPaquete.xml";
    { std::ofstream(viejo) << "de una versión anterior"; }
    fs::permissions(viejo, fs::perms::all);
    guardo("Ana");
    RunResult r = RunCommand("cd " + ShellQuote(trabajo.string()) +
                             " && umask 000 && XDG_CONFIG_HOME=" + ShellQuote(config_.string()) +
                             " " + ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn +
                             " numerar paquetes --debug");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::status(debug).permissions() & fs::perms::all, fs::perms::owner_all);
    int archivos = 0;
    for (const auto& e : fs::directory_iterator(debug)) {
        SCOPED_TRACE(e.path().string());
        ++archivos;
        EXPECT_EQ(e.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    // At least two files are expected, and the old file must now hold a rewritten request.
    EXPECT_GE(archivos, 2) << "the request and its reply";
    EXPECT_THAT(ReadFile(viejo.string()), HasSubstr("<soap")) << "written again, as private";
}

TEST_P(CliNumerar, ControlCharactersInANameNeitherStopThePassNorSplitItsLines) {
    // A strict service (the simulator is one) refuses a request holding
    // U+0001 or U+000B; they are left out of the request and kept in the record.
    const int id = guardo("Ana\x01 Silva\x0b");
    RunResult r = cli("numerar paquetes");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Scalar("select receptorNombre from BUL00001 where id = " + std::to_string(id)),
              "Ana\x01 Silva\x0b");
    EXPECT_THAT(Scalar("select trackingnumber from BUL00001 where id = " + std::to_string(id)),
                MatchesRegex("LX[0-9]{9}UY"));

    // One row stays one line, and no escape sequence reaches the terminal.
    guardo("Beto\tTab\nNueva l\xC3\xADnea \x1b[31mrojo\xC2\x9b");
    RunResult lista = cli("paquetes --pendientes");
    ASSERT_EQ(lista.status, 0) << lista.err;
    EXPECT_EQ(lista.out,
              "00000002\tTienda Sur\tBeto\\tTab\\nNueva l\xC3\xADnea \\x1b[31mrojo\\u009b\tLibros\t\t\n");
}

TEST_P(CliNumerar, OnlyHttpsServiceAddressesUnlessATestBenchAllowsHttp) {
    guardo("Ana");
    // "config host=" refuses http:// unless a test bench allows it.
    {
        RunResult r = cli("config host=http://127.0.0.1:1/service");
        EXPECT_NE(r.status, 0);
        EXPECT_THAT(r.err, HasSubstr("https://"));
    }
    // An address stored while it was allowed is still refused by the pass
    // once it is not.
    ASSERT_EQ(cli("config permitir-http=1").status, 0);
    host("http://127.0.0.1:1/service");
    ASSERT_EQ(cli("config permitir-http=0").status, 0);
    {
        RunResult r = cli("numerar paquetes");
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr("no es https://"));
    }
    ASSERT_EQ(cli("config permitir-http=1").status, 0);
    // With http allowed the pass still fails, since nothing listens on port 1, but no longer
    // because of the scheme.
    RunResult r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("no es https://")));
}

TEST_P(CliNumerar, MissingIdsAndBadUsage) {
    // An absent id gives status 1. An unknown kind or a non-numeric id gives usage status 2.
    RunResult r = cli("numerar paquetes --ids 999");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("No existe el paquete 999"));
    EXPECT_EQ(cli("numerar cajas").status, 2);
    EXPECT_EQ(cli("numerar paquetes --ids 1,x").status, 2);
    RunResult sin = cli("imprimir paquete 999");
    EXPECT_EQ(sin.status, 1);
}

}  // namespace
}  // namespace bultera::test

namespace bultera::test {
namespace {

// Printed documents arrive as PDF files of the CUPS test queue.
std::string wait_for_printed_text(const fs::path& folder, const std::string& name_part) {
    // This polls up to 300 times at 100 ms, about 30 seconds, for the first non-empty file whose
    // name holds name_part. It returns that file's text from pdftotext, or an empty string if none
    // appears.
    for (int i = 0; i < 300; ++i) {
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().find(name_part) != std::string::npos &&
                    fs::file_size(entry.path()) > 0) {
                    usleep(200000);  // the writer may still be closing it
                    return RunCommand("pdftotext " + ShellQuote(entry.path().string()) + " -").out;
                }
        usleep(100000);
    }
    return {};
}

TEST_P(CliNumerar, NumberedLabelsPrintOnTheLabelQueue) {
    // BULTERA_TEST_CUPS_OUT is the folder where the test queues write their PDFs, one subfolder
    // per queue.
    const char* out = std::getenv("BULTERA_TEST_CUPS_OUT");
    if (!out || !std::getenv("CUPS_SERVER")) REQUIRE_SERVICE("CUPS is not running");
    const int id = guardo("Ana Impresa");
    // Ids start again on every engine: earlier prints of the same name go.
    if (fs::exists(fs::path(out) / "Etiquetas"))
        for (const auto& entry : fs::directory_iterator(fs::path(out) / "Etiquetas"))
            fs::remove(entry.path());
    ASSERT_EQ(cli("config impresora-etiquetas=Etiquetas").status, 0);
    // One job per document, as the workstation's setting asks.
    {
        std::ofstream ini(config_ / "Quenlor" / "Bultera.ini", std::ios::app);
        ini << "\n[Impresion]\nUnTrabajoPorLote=0\n";
    }
    RunResult r = cli("numerar paquetes --imprimir");
    ASSERT_EQ(r.status, 0) << r.err;
    // r.out starts with the 8-digit id and a tab, so offset 9 is where the tracking number begins.
    // 13 is its length: LX, nine digits, UY.
    const std::string numero = r.out.substr(9, 13);
    const std::string texto =
        wait_for_printed_text(fs::path(out) / "Etiquetas", "paquete_" + pongo_ceros_id(id, 8));
    EXPECT_THAT(texto, HasSubstr(numero));
    EXPECT_THAT(texto, HasSubstr("Ana Impresa"));

    // A return label is never stored with the package: nothing to print.
    RunResult sin = cli("imprimir paquete " + std::to_string(id) + " --devolucion");
    EXPECT_EQ(sin.status, 1);
    EXPECT_THAT(sin.err, HasSubstr("no tiene etiqueta de devolución guardada"));
}

}  // namespace
}  // namespace bultera::test
