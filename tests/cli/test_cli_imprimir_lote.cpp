// A day's documents as one print job: numbering with --imprimir, and
// `imprimir paquetes` into a merged file, on the CUPS queue that writes PDFs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "objetos_test.h"
#include "records/Config.h"
#include "records/lote_impresion.h"
#include "run_process.h"
#include "servicios.h"
#include "shell/Funciones.h"
#include "startup/inicializo_objetos.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Tests need the postal simulator and a CUPS server whose Etiquetas queue writes PDFs under
// BULTERA_TEST_CUPS_OUT. The tool's settings live in a directory named by process id, and
// Inicializo_Objetos supplies the in-process objects used to save parcels and drive
// ImpresionDePasada directly.
class CliImprimirLote : public DbTest {
protected:
    void SetUp() override {
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        const char* url = std::getenv("POSTAL_SIM_URL");
        const char* ca = std::getenv("POSTAL_SIM_CA");
        // Missing simulator settings make the test depend on an unavailable service instead of
        // failing outright.
        if (!url || !ca) REQUIRE_SERVICE("the postal simulator is not running");
        const char* out = std::getenv("BULTERA_TEST_CUPS_OUT");
        if (!out || !std::getenv("CUPS_SERVER")) REQUIRE_SERVICE("CUPS is not running");
        // The Etiquetas queue writes its PDFs into this subdirectory.
        salida_ = fs::path(out) / "Etiquetas";
        BULTERA_SETUP_BASE(DbTest);
        config_ = fs::temp_directory_path() / ("bultera-lote-cfg-" + std::to_string(getpid()));
        fs::create_directories(config_);
        objetos_ = Inicializo_Objetos(db());
        // The CA file and host go into the tool's settings under config_, which is why SetUp
        // creates it before calling cli.
        ASSERT_EQ(cli("config ca-file=" + ShellQuote(ca)).status, 0);
        ASSERT_EQ(cli("config host=" + ShellQuote(url)).status, 0);
        // Files left by earlier tests are removed, so impresos counts only this test's jobs.
        if (fs::exists(salida_))
            for (const auto& entry : fs::directory_iterator(salida_)) fs::remove(entry.path());
    }
    void TearDown() override {
        if (!config_.empty()) fs::remove_all(config_);
        DbTest::TearDown();
    }
    // Unlike the import tests, only XDG_CONFIG_HOME is redirected here.
    RunResult cli(const std::string& args) {
        return RunCommand("XDG_CONFIG_HOME=" + ShellQuote(config_.string()) + " " +
                          ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn + " " + args);
    }
    void paquetes(int cuantos) {
        // The tests that name ids (--ids 3-5, 1-5) expect "Destino i" to be the parcel with id i.
        for (int i = 1; i <= cuantos; ++i) GuardoPaquete(*objetos_, "Destino " + std::to_string(i));
    }
    // The numbers of `numerar`'s lines, by id.
    static std::vector<std::string> numeros(const std::string& salida) {
        std::map<int, std::string> por_id;
        // An eight-digit id, a tab, then a tracking number of LX, nine digits and UY.
        const std::regex linea("([0-9]{8})\t(LX[0-9]{9}UY)");
        for (std::sregex_iterator m(salida.begin(), salida.end(), linea), fin; m != fin; ++m)
            por_id[std::stoi((*m)[1])] = (*m)[2];
        std::vector<std::string> en_orden;
        // The map iterates by ascending id, so the result does not depend on the order the lanes
        // printed in.
        for (const auto& [id, numero] : por_id) en_orden.push_back(numero);
        return en_orden;
    }
    // The files the label queue wrote, once its jobs are all done and at
    // least `esperados` are written.
    std::vector<fs::path> impresos(std::size_t esperados = 1) {
        // Empty files are skipped, since the queue may have created one and not yet written it.
        const auto listar = [this] {
            std::vector<fs::path> archivos;
            if (fs::exists(salida_))
                for (const auto& entry : fs::directory_iterator(salida_))
                    if (fs::file_size(entry.path()) > 0) archivos.push_back(entry.path());
            return archivos;
        };
        // Polls for up to 600 × 100 ms = 60 s. It stops once enough files exist and lpstat lists
        // no pending job on Etiquetas.
        for (int i = 0; i < 600; ++i) {
            if (listar().size() >= esperados && RunCommand("lpstat -o Etiquetas").out.empty())
                break;
            usleep(100000);
        }
        usleep(500000);  // the writer may still be closing the last one
        // After the timeout whatever exists is returned, and the caller's count check reports the
        // shortfall.
        return listar();
    }
    static std::string pdfinfo(const fs::path& pdf, const std::string& opciones = {}) {
        return RunCommand("pdfinfo " + opciones + " " + ShellQuote(pdf.string())).out;
    }
    // Each page's size, "W x H", rounded to whole points.
    static std::vector<std::pair<double, double>> tamanos(const fs::path& pdf) {
        const std::string paginas = pdfinfo(pdf);
        const std::size_t donde = paginas.find("Pages:");
        // Without a "Pages:" line there is no page count, and the result is empty.
        if (donde == std::string::npos) return {};
        // Asking for pages 1 to N makes pdfinfo print one size line per page. The number after
        // "Pages:" is read by stoi, which skips the spaces before it.
        const std::string info =
            pdfinfo(pdf, "-f 1 -l " + std::to_string(std::stoi(paginas.substr(donde + 6))));
        const std::regex tam("Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+) pts");
        std::vector<std::pair<double, double>> todos;
        for (std::sregex_iterator m(info.begin(), info.end(), tam), fin; m != fin; ++m)
            todos.emplace_back(std::stod((*m)[1]), std::stod((*m)[2]));
        return todos;
    }

    fs::path salida_;
    fs::path config_;
    std::unique_ptr<Objetos> objetos_;
};
BULTERA_ON_EVERY_ENGINE(CliImprimirLote);

TEST_P(CliImprimirLote, APassWithFourConnectionsPrintsOneJobInIdOrder) {
    paquetes(12);
    ASSERT_EQ(cli("config impresora-etiquetas=Etiquetas").status, 0);
    // Four connections number parcels concurrently, yet the output must still be one job.
    RunResult r = cli("numerar paquetes --imprimir --conexiones 4");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> en_orden = numeros(r.out);
    ASSERT_EQ(en_orden.size(), 12u) << r.out;
    EXPECT_THAT(r.err, HasSubstr("Enviado a Etiquetas: 1 trabajo, 12 páginas"));

    const std::vector<fs::path> archivos = impresos();
    ASSERT_EQ(archivos.size(), 1u) << "one job for the whole pass";
    EXPECT_THAT(archivos[0].filename().string(), HasSubstr("12_etiquetas"));
    // The run of spaces matches pdfinfo's column alignment.
    EXPECT_THAT(pdfinfo(archivos[0]), HasSubstr("Pages:           12"));
    const std::string texto =
        RunCommand("pdftotext " + ShellQuote(archivos[0].string()) + " -").out;
    // Each number must appear after the previous one, so the pages follow ascending id even though
    // lanes finish in any order.
    std::size_t desde = 0;
    for (const std::string& numero : en_orden) {
        const std::size_t donde = texto.find(numero, desde);
        ASSERT_NE(donde, std::string::npos) << numero << " missing or out of id order";
        desde = donde + numero.size();
    }
}

TEST_P(CliImprimirLote, ADaysLabelsMergedIntoOneFileInEachFormat) {
    paquetes(12);
    ASSERT_EQ(cli("numerar paquetes").status, 0);
    const std::string hoy = DateToYYYYMMDD(Hoy());
    const fs::path rollo = config_ / "rollo.pdf", hojas = config_ / "a4.pdf",
                   tal_cual = config_ / "original.pdf";

    // A 10×15 page measures about 283 × 425 points (100 mm and 150 mm).
    RunResult r = cli("imprimir paquetes --fecha " + hoy + " --formato 10x15 --archivo " +
                      ShellQuote(rollo.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto paginas = tamanos(rollo);
    ASSERT_EQ(paginas.size(), 12u);
    for (const auto& [ancho, alto] : paginas) {
        EXPECT_NEAR(ancho, 283, 1);
        EXPECT_NEAR(alto, 425, 1);
    }

    // --fecha and --hasta on the same day select the same twelve parcels.
    ASSERT_EQ(cli("imprimir paquetes --fecha " + hoy + " --hasta " + hoy +
                  " --formato a4-4 --archivo " + ShellQuote(hojas.string()))
                  .status,
              0);
    const auto a4 = tamanos(hojas);
    // Four labels to an A4 sheet (595 × 842 points) gives 12 / 4 = 3 pages.
    ASSERT_EQ(a4.size(), 3u);
    for (const auto& [ancho, alto] : a4) {
        EXPECT_NEAR(ancho, 595, 1);
        EXPECT_NEAR(alto, 842, 1);
    }
    // Four labels a sheet, their text still text: the first sheet holds 1 to 4.
    const std::string primera =
        RunCommand("pdftotext -f 1 -l 1 " + ShellQuote(hojas.string()) + " -").out;
    for (int i = 1; i <= 4; ++i) EXPECT_THAT(primera, HasSubstr("Destino " + std::to_string(i)));
    EXPECT_THAT(primera, ::testing::Not(HasSubstr("Destino 5")));

    // Ids and ranges, in the order given; a missing label is named, not printed.
    ASSERT_EQ(
        cli("imprimir paquetes --ids 3-5,1,99 --archivo " + ShellQuote(tal_cual.string())).status,
        1);
    EXPECT_EQ(tamanos(tal_cual).size(), 4u);
    const std::string texto = RunCommand("pdftotext " + ShellQuote(tal_cual.string()) + " -").out;
    // Pages follow the order given, so parcel 5 comes before parcel 1. The newline keeps "Destino
    // 1" from matching a longer name.
    EXPECT_LT(texto.find("Destino 5"), texto.find("Destino 1\n"));

    // An unknown format ends with status 2.
    EXPECT_EQ(cli("imprimir paquetes --fecha " + hoy + " --formato 9x9").status, 2);
    // --ids and --fecha cannot be combined, and the run ends with status 2.
    EXPECT_EQ(cli("imprimir paquetes --ids 1 --fecha " + hoy).status, 2);
}

TEST_P(CliImprimirLote, ReprintOfASelectionIsOneJob) {
    paquetes(5);
    ASSERT_EQ(cli("numerar paquetes").status, 0);
    // --impresora names the queue directly, without the configured printer setting.
    RunResult r = cli("imprimir paquetes --ids 1-5 --impresora Etiquetas");
    ASSERT_EQ(r.status, 0) << r.err;
    // The job status suffix is optional and may show any of three states, depending on how far
    // CUPS has got.
    EXPECT_THAT(r.out, ::testing::MatchesRegex(
                           "Enviado a Etiquetas: 1 trabajo, 5 páginas( \\(trabajo [0-9]+: "
                           "(en espera|imprimiendo|terminado)\\))?\n"));
    const std::vector<fs::path> archivos = impresos();
    ASSERT_EQ(archivos.size(), 1u);
    EXPECT_THAT(pdfinfo(archivos[0]), HasSubstr("Pages:           5"));
}

TEST_P(CliImprimirLote, NoPrinterLeavesEveryNumberStoredAndSaysSoOnce) {
    paquetes(6);
    ASSERT_EQ(cli("config impresora-etiquetas=NoInstalada").status, 0);
    int desde = 1;
    // The second pass first adds six new parcels, so it numbers ids 7 to 12, and desde moves on to
    // match.
    for (const char* conexiones : {"1", "4"}) {
        if (std::string(conexiones) == "4") paquetes(6);
        RunResult r = cli(std::string("numerar paquetes --imprimir --conexiones ") + conexiones);
        EXPECT_EQ(r.status, 1) << conexiones;
        // All six numbers are still listed on stdout even though nothing printed.
        EXPECT_EQ(numeros(r.out).size(), 6u) << r.out;
        const std::string rango = std::to_string(desde) + "-" + std::to_string(desde + 5);
        // For example, "Números guardados: 1-6. Sin imprimir: 1-6" on the first pass.
        EXPECT_THAT(r.err, HasSubstr("Números guardados: " + rango + ". Sin imprimir: " + rango));
        // One message for the printer, however many records did not print.
        const std::size_t primera = r.err.find("No hay una impresora");
        ASSERT_NE(primera, std::string::npos) << r.err;
        // A second search, starting after the first hit, must find nothing.
        EXPECT_EQ(r.err.find("No hay una impresora", primera + 1), std::string::npos) << r.err;
        desde += 6;
    }
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where trackingnumber like 'LX%'"), "12");
    // Twelve distinct ids are recorded in BUL00013 with tipo 1.
    EXPECT_EQ(Scalar("select count(distinct id) from BUL00013 where tipo=1 and id>0"), "12");
    EXPECT_EQ(cli("paquetes --pendientes").out, "");
}

TEST_P(CliImprimirLote, ALongPassSendsAJobEveryFewDocumentsAndStopsAtTheFirstFailure) {
    paquetes(5);
    ASSERT_EQ(cli("numerar paquetes").status, 0);
    ASSERT_EQ(cli("config impresora-etiquetas=Etiquetas").status, 0);
    {
        // The last argument is the batch size. Five documents give three sends of 2, 2 and 1
        // pages.
        ImpresionDePasada impresion(db(), *objetos_->_Configuracion, TipoLote::Paquetes,
                                    FormatoLote::Original, 2);
        // As the lanes finish: out of order.
        for (int id : {5, 3, 1, 4, 2}) impresion.Numerado(id);
        // Terminar sends the last, incomplete batch: id 2 alone.
        impresion.Terminar();
        EXPECT_EQ(impresion.Falla(), "");
        EXPECT_TRUE(impresion.NoImpresos().empty());
        const std::vector<std::string> enviados = impresion.Enviados();
        ASSERT_EQ(enviados.size(), 3u);
        EXPECT_THAT(enviados[0], HasSubstr("1 trabajo, 2 páginas"));
        // The last send has one page, and the message uses the singular.
        EXPECT_THAT(enviados[2], HasSubstr("1 trabajo, 1 página"));
    }
    // The braces have already destroyed the object, and three separate files are expected.
    const std::vector<fs::path> archivos = impresos(3);
    ASSERT_EQ(archivos.size(), 3u);
    // Each job in id order: the first held 3 then 5.
    std::vector<fs::path> por_trabajo = archivos;
    // Reads the CUPS job number from the "-job_N" part of the file name, or 0 if there is none.
    const auto trabajo = [](const fs::path& p) {
        std::smatch m;
        const std::string nombre = p.filename().string();
        return std::regex_search(nombre, m, std::regex("-job_([0-9]+)")) ? std::stoi(m[1]) : 0;
    };
    // Ordered by job number, so the first entry is the first batch sent.
    std::sort(por_trabajo.begin(), por_trabajo.end(),
              [&](const fs::path& a, const fs::path& b) { return trabajo(a) < trabajo(b); });
    const std::string primero =
        RunCommand("pdftotext " + ShellQuote(por_trabajo[0].string()) + " -").out;
    EXPECT_LT(primero.find("Destino 3"), primero.find("Destino 5"));

    ASSERT_EQ(cli("config impresora-etiquetas=NoInstalada").status, 0);
    ImpresionDePasada sin_impresora(db(), *objetos_->_Configuracion, TipoLote::Paquetes,
                                    FormatoLote::Original, 2);
    // Without a printer, every id ends up in NoImpresos and nothing is listed as sent.
    for (int id : {1, 2, 3, 4, 5}) sin_impresora.Numerado(id);
    sin_impresora.Terminar();
    EXPECT_THAT(sin_impresora.Falla(), HasSubstr("NoInstalada"));
    EXPECT_EQ(sin_impresora.NoImpresos(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(sin_impresora.Enviados().empty());
    // The ids are sorted, duplicates dropped and runs collapsed: {7,1,2,3,5,9,8,2} becomes
    // 1,2,3,5,7,8,9, written as "1-3,5,7-9".
    EXPECT_EQ(RangosDeIds({7, 1, 2, 3, 5, 9, 8, 2}), "1-3,5,7-9");
}

}  // namespace
}  // namespace bultera::test
