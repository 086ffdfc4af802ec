// bultera-cli saca nueva and despacho nuevo: the bag and dispatch windows'
// rules without a screen; and the whole road from packages to a printed
// CN 38 invoice against the postal simulator and the CUPS test queues.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "objetos_test.h"
#include "records/paquete.h"
#include "run_process.h"
#include "shell/Funciones.h"
#include "startup/inicializo_objetos.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Each test gets its own config folder, and objetos_ lets it write packages through the program's
// own code before it runs the tool.
class CliAltas : public DbTest {
protected:
    void SetUp() override {
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        BULTERA_SETUP_BASE(DbTest);
        // The process id makes the folder name unique, so test processes running at the same time
        // do not share settings.
        config_ = fs::temp_directory_path() / ("bultera-cli-altas-" + std::to_string(getpid()));
        fs::create_directories(config_);
        // The program's objects are built over the test connection, so packages that paquete()
        // writes are the rows the tool then reads.
        objetos_ = Inicializo_Objetos(db());
    }
    void TearDown() override {
        if (!config_.empty()) fs::remove_all(config_);
        DbTest::TearDown();
    }
    // Only XDG_CONFIG_HOME is redirected; the tool is quoted and the DSN follows /ALIAS=.
    RunResult cli(const std::string& args) {
        return RunCommand("XDG_CONFIG_HOME=" + ShellQuote(config_.string()) + " " +
                          ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn + " " + args);
    }
    // A package; with a tracking number it is numbered already.
    int paquete(const std::string& tracking, int modo, double peso = 1.5,
                const std::string& destinatario = "Ana") {
        // Returns whatever GuardoPaquete returns. An empty tracking leaves the package unnumbered.
        return GuardoPaquete(*objetos_, destinatario, modo, peso, tracking);
    }
    std::string cuenta(const char* tabla) {
        // The count comes back as text, so callers compare it with strings such as "1".
        return Scalar(std::string("select count(*) from ") + tabla);
    }
    fs::path config_;
    std::unique_ptr<Objetos> objetos_;
};
BULTERA_ON_EVERY_ENGINE(CliAltas);

// The order in BUL00015 follows the order the numbers are given, not the ids: LX000000002UY is at
// orden 0. The output is the new bag's id followed by a newline.
TEST_P(CliAltas, SacaNuevaSavesTheScannedPackagesInOrder) {
    paquete("LX000000001UY", 1);
    paquete("LX000000002UY", 1);
    RunResult r = cli("saca nueva --tracking LX000000002UY,LX000000001UY --precinto A-7");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(Scalar("select CountryOfOrigin from BUL00014 where id=1"), "UY");
    EXPECT_EQ(Scalar("select NroPrecinto from BUL00014 where id=1"), "A-7");
    EXPECT_EQ(Scalar("select ServiceSubClass from BUL00014 where id=1"), "NX");
    EXPECT_EQ(Scalar("select bagcontent from BUL00014 where id=1"), "1");
    // The weight is compared as a double, so the text form an engine returns does not matter.
    EXPECT_DOUBLE_EQ(std::stod(Scalar("select weightEmptyBag from BUL00014 where id=1")), 0.12);
    EXPECT_EQ(Scalar("select trackingnumber from BUL00015 where id=1 and orden=0"),
              "LX000000002UY");
    EXPECT_EQ(Scalar("select trackingnumber from BUL00015 where id=1 and orden=1"),
              "LX000000001UY");

    paquete("LX000000003UY", 2);
    // The second bag, from a mode-2 package, stores subclass IX instead of NX. The country given
    // as "ar" is stored as AR, and bagcontent is 0 here where the first bag had 1.
    RunResult express = cli("saca nueva --tracking LX000000003UY --pais ar --peligrosa");
    ASSERT_EQ(express.status, 0) << express.err;
    EXPECT_EQ(Scalar("select ServiceSubClass from BUL00014 where id=2"), "IX");
    EXPECT_EQ(Scalar("select CountryOfOrigin from BUL00014 where id=2"), "AR");
    EXPECT_EQ(Scalar("select bagcontent from BUL00014 where id=2"), "0");
}

// Every refused number is reported with the window's status, and the bag is
// not saved at all.
TEST_P(CliAltas, SacaNuevaRefusesAndSavesNothing) {
    paquete("LX000000001UY", 1);
    paquete("LX000000002UY", 1);
    paquete("LX000000003UY", 2);
    paquete("LX000000004UY", 1);
    // Package 4 is bagged first, so a later bag that names it is refused, and the table counts
    // start at one bag with one line.
    ASSERT_EQ(cli("saca nueva --tracking LX000000004UY").status, 0);
    // Each case pairs a --tracking argument with text the error output must contain. The last case
    // passes --pais inside that argument.
    const struct {
        const char* tracking;
        const char* mensaje;
    } casos[] = {
        {"LX000000001UY,LX000000001UY", "LX000000001UY\tPaquete ya existe en saca"},
        // The first package sets the mode: the express one is refused...
        {"LX000000001UY,LX000000003UY", "LX000000003UY\tPaquete con distinto modo de distribucion"},
        // ...also when the refusal of another number comes first.
        {"LX000000004UY,LX000000002UY,LX000000003UY",
         "LX000000004UY\tPaquete ya esta en una saca\nLX000000003UY\tPaquete con distinto modo"},
        {"LX000000001UY,NOEXISTE", "NOEXISTE\tNo hay ningún paquete con ese tracking number"},
        {"LX000000001UY --pais ZZ", "No hay ningún país con el código ZZ"},
    };
    // Every case fails with status 1 and prints nothing on stdout, and the counts stay at the
    // first bag and its single line.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tracking);
        RunResult r = cli(std::string("saca nueva --tracking ") + c.tracking);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr(c.mensaje));
        EXPECT_THAT(r.err, HasSubstr("No se guardó la saca."));
        EXPECT_EQ(cuenta("BUL00014"), "1");
        EXPECT_EQ(cuenta("BUL00015"), "1");
    }
    // Usage errors exit with 2: no --tracking, a list holding only a comma, and an unknown
    // subcommand.
    EXPECT_EQ(cli("saca nueva").status, 2);
    EXPECT_EQ(cli("saca nueva --tracking ,").status, 2);
    EXPECT_EQ(cli("saca vieja --tracking LX000000001UY").status, 2);
}

// Each case is wrong in one field and right in every field checked before it, so the expected
// message is the first one the checks reach.
TEST_P(CliAltas, DespachoNuevoChecksInTheWindowsOrderAndSavesOnlyWhenRight) {
    paquete("LX000000001UY", 1);
    paquete("LX000000002UY", 1);
    ASSERT_EQ(cli("saca nueva --tracking LX000000001UY").status, 0);
    ASSERT_EQ(cli("saca nueva --tracking LX000000002UY").status, 0);
    // Bag 1 numbered, bag 2 not: the service knows a bag by its number.
    Exec("update BUL00014 set TrackingNumber = 'UYBAG1' where id = 1");
    // The cases that repeat --sacas put theirs after base's, and the messages expected for saca 9
    // and saca 2 show those lists are the ones checked.
    const std::string base = "despacho nuevo --fecha 20260902 --sacas 1 ";
    const struct {
        std::string args;
        const char* mensaje;
    } casos[] = {
        {"--hora 10:00 --aerolinea ' ' --vuelo 1 --origen MVD --destino MAD",
         "Es necesario la aerolinea"},
        {"--hora 10:00 --aerolinea IB --origen MVD --destino MAD", "Es necesario el vuelo"},
        {"--hora 10:00 --aerolinea IB --vuelo 6012 --destino MAD", "Falta el aeropuerto de origen"},
        {"--hora 10:00 --aerolinea IB --vuelo 6012 --origen MVD", "Falta el aeropuerto de destino"},
        {"--hora 10:00 --aerolinea IB --vuelo 6012 --origen MVDX --destino MAD",
         "El aeropuerto de origen debe tener tres letras (A-Z)"},
        {"--hora 10:00 --aerolinea IB --vuelo 6012 --origen MV --destino MAD",
         "El aeropuerto de origen debe tener tres letras (A-Z)"},
        {"--hora 25:00 --aerolinea IB --vuelo 6012 --origen MVD --destino MAD",
         "La hora \"25:00\" no es válida"},
        {"--hora 10:00 --aerolinea IB --vuelo 6012 --origen MVD --destino MAD --sacas 1,9",
         "No existe la saca 9"},
        {"--hora 10:00 --aerolinea IB --vuelo 6012 --origen MVD --destino MAD --sacas 1,2",
         "La saca 2 no está numerada: numérela antes de incluirla en un despacho"},
    };
    // No case leaves a row in BUL00016 or BUL00017.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.args);
        RunResult r = cli(base + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(c.mensaje));
        EXPECT_EQ(cuenta("BUL00016"), "0");
        EXPECT_EQ(cuenta("BUL00017"), "0");
    }

    // Without bags, whether the list is left out or empty.
    for (const char* sin : {"", "--sacas ''"}) {
        RunResult r = cli(std::string("despacho nuevo --fecha 20260902 --hora 10:00 --aerolinea IB "
                                      "--vuelo 6012 --origen MVD --destino MAD ") + sin);
        EXPECT_EQ(r.status, 1) << sin;
        EXPECT_THAT(r.err, HasSubstr("Es necesario al menos una saca")) << sin;
        EXPECT_EQ(cuenta("BUL00016"), "0");
    }

    // The airports are given in lowercase and stored in uppercase. The transfer airport is stored
    // too, and the hour is matched as a substring of what the engine returns.
    RunResult r = cli(base +
                      "--hora 23:30 --aerolinea Iberia --vuelo 6012 --origen mvd "
                      "--trasbordo gru --destino mad --sacas 1,1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(Scalar("select aeroporigen from BUL00016 where id=1"), "MVD");
    EXPECT_EQ(Scalar("select aeroptrasb from BUL00016 where id=1"), "GRU");
    EXPECT_EQ(Scalar("select aeropdestino from BUL00016 where id=1"), "MAD");
    EXPECT_EQ(Scalar("select fecha from BUL00016 where id=1"), "20260902");
    EXPECT_THAT(Scalar("select hora from BUL00016 where id=1"), HasSubstr("23:30"));
    EXPECT_EQ(cuenta("BUL00017"), "2") << "a bag given twice is listed twice, as in the window";
    // These exit with 2: a command without --fecha and the other required fields, and a
    // non-numeric bag list. The second line would also fail the checks on airline and airports, so
    // status 2 shows the arguments are parsed before those checks run.
    EXPECT_EQ(cli("despacho nuevo --hora 10:00 --sacas 1").status, 2);
    EXPECT_EQ(
        cli(base + "--hora 10:00 --aerolinea A --vuelo 1 --origen A --destino B --sacas x").status,
        2);
}

// ---- The whole road against the simulator and the CUPS queues ---------------

class CliCamino : public CliAltas {
protected:
    // The test skips before the base SetUp when the simulator or CUPS is missing, so no folder or
    // objects are made. The base may skip as well, which is why IsSkipped is tested next.
    void SetUp() override {
        const char* url = std::getenv("POSTAL_SIM_URL");
        const char* ca = std::getenv("POSTAL_SIM_CA");
        const char* out = std::getenv("BULTERA_TEST_CUPS_OUT");
        if (!url || !ca) GTEST_SKIP() << "the postal simulator is not running";
        if (!out || !std::getenv("CUPS_SERVER")) GTEST_SKIP() << "CUPS is not running";
        salida_ = out;
        CliAltas::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The simulator and the two printer queues are written into this test's config folder.
        ASSERT_EQ(cli("config ca-file=" + ShellQuote(ca)).status, 0);
        ASSERT_EQ(cli("config host=" + ShellQuote(url)).status, 0);
        ASSERT_EQ(cli("config impresora-etiquetas=Etiquetas").status, 0);
        ASSERT_EQ(cli("config impresora-sacas=Sacas").status, 0);
        // Ids start again on every engine: earlier prints of the same names go.
        for (const char* cola : {"Etiquetas", "Sacas"})
            if (fs::exists(salida_ / cola))
                for (const auto& entry : fs::directory_iterator(salida_ / cola))
                    fs::remove(entry.path());
    }

    // The text of the printed PDF whose name holds `nombre`, once it is written.
    std::string impreso(const char* cola, const std::string& nombre) {
        // Looks up to 300 times, 100 ms apart (about 30 s), for a non-empty file whose name
        // contains nombre. It then extracts the text with pdftotext to stdout. If nothing appears,
        // the failure is non-fatal and an empty string is returned, so the HasSubstr checks that
        // follow fail as well.
        for (int i = 0; i < 300; ++i) {
            if (fs::exists(salida_ / cola))
                for (const auto& entry : fs::directory_iterator(salida_ / cola))
                    if (entry.path().filename().string().find(nombre) != std::string::npos &&
                        fs::file_size(entry.path()) > 0) {
                        usleep(200000);  // the writer may still be closing it
                        return RunCommand("pdftotext " + ShellQuote(entry.path().string()) + " -")
                            .out;
                    }
            usleep(100000);
        }
        ADD_FAILURE() << "nothing printed on " << cola << " named like " << nombre;
        return {};
    }
    // The number a `numerar` line gives to its record.
    static std::string numero(const std::string& salida, const std::string& id) {
        // The search is for the id followed by a tab. The rest of that line up to the newline is
        // returned, or the rest of the output when there is no newline, and an empty string when
        // the id is absent.
        const std::string linea = id + "\t";
        const auto desde = salida.find(linea);
        if (desde == std::string::npos) return {};
        const std::string resto = salida.substr(desde + linea.size());
        return resto.substr(0, resto.find('\n'));
    }

    fs::path salida_;
};
BULTERA_ON_EVERY_ENGINE(CliCamino);

TEST_P(CliCamino, PackagesToBagToDispatchWithEveryDocumentPrinted) {
    paquete("", 1, 1.25, "Ana Camino");
    paquete("", 1, 2.5, "Beto Camino");

    // Both packages start unnumbered; --imprimir also sends their labels to the Etiquetas queue.
    RunResult paquetes = cli("numerar paquetes --imprimir");
    ASSERT_EQ(paquetes.status, 0) << paquetes.err;
    const std::string p1 = numero(paquetes.out, "00000001");
    const std::string p2 = numero(paquetes.out, "00000002");
    ASSERT_THAT(p1, MatchesRegex("LX[0-9]{9}UY"));
    ASSERT_THAT(p2, MatchesRegex("LX[0-9]{9}UY"));
    // The pass's labels in one job.
    const std::string etiquetas = impreso("Etiquetas", "2_etiquetas");
    EXPECT_THAT(etiquetas, HasSubstr(p1));
    EXPECT_THAT(etiquetas, HasSubstr("Beto Camino"));

    // The bag holds both new numbers. Numbering it with --imprimir prints to the Sacas queue a
    // document holding the bag's number and both package numbers.
    RunResult saca = cli("saca nueva --tracking " + p1 + "," + p2 + " --precinto PR-1");
    ASSERT_EQ(saca.status, 0) << saca.err;
    ASSERT_EQ(saca.out, "1\n");
    RunResult sacas = cli("numerar sacas --imprimir");
    ASSERT_EQ(sacas.status, 0) << sacas.err;
    const std::string s1 = numero(sacas.out, "00000001");
    ASSERT_FALSE(s1.empty()) << sacas.out;
    // The bag's labels and manifest in one job.
    const std::string manifiesto = impreso("Sacas", "de_sacas");
    EXPECT_THAT(manifiesto, HasSubstr(s1));
    EXPECT_THAT(manifiesto, HasSubstr(p1));
    EXPECT_THAT(manifiesto, HasSubstr(p2));

    // The dispatch holds bag 1. It is numbered, then printed on its own to Sacas; the printout
    // carries its number, the flight and the departure made from --fecha and --hora in
    // day/month/year form.
    RunResult despacho =
        cli("despacho nuevo --fecha 20260902 --hora 23:30 --aerolinea Iberia --vuelo IB6012 "
            "--origen mvd --destino mad --sacas 1");
    ASSERT_EQ(despacho.status, 0) << despacho.err;
    ASSERT_EQ(despacho.out, "1\n");
    RunResult despachos = cli("numerar despachos");
    ASSERT_EQ(despachos.status, 0) << despachos.err;
    const std::string d1 = numero(despachos.out, "00000001");
    ASSERT_FALSE(d1.empty()) << despachos.out;
    RunResult factura = cli("imprimir despacho 1 --impresora Sacas");
    ASSERT_EQ(factura.status, 0) << factura.err;
    const std::string cn38 = impreso("Sacas", "despacho_00000001");
    EXPECT_THAT(cn38, HasSubstr(d1));
    EXPECT_THAT(cn38, HasSubstr("Vuelo: IB6012"));
    EXPECT_THAT(cn38, HasSubstr("Salida: 02/09/2026 23:30"));

    // Stored too: nothing pending is left, and the numbers are the printed ones.
    EXPECT_EQ(cli("paquetes --pendientes").out, "");
    EXPECT_EQ(cli("sacas --pendientes").out, "");
    EXPECT_EQ(cli("despachos --pendientes").out, "");
    EXPECT_EQ(Scalar("select trackingnumber from BUL00016 where id=1"), d1);
    // Each of these tipo, id and subtipo combinations must have at least one row in BUL00013 once
    // the road is done.
    for (const char* documento :
         {"tipo=1 and id=1", "tipo=1 and id=2", "tipo=2 and id=1 and subtipo=1",
          "tipo=2 and id=1 and subtipo=2", "tipo=3 and id=1"})
        EXPECT_NE(Scalar(std::string("select count(*) from BUL00013 where ") + documento), "0")
            << documento;
}

}  // namespace
}  // namespace bultera::test
