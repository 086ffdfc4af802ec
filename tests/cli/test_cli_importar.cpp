// bultera-cli importar: files, the sender options, failed rows, and several
// imports at once on one database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "planilla_test.h"
#include "records/importacion_columnas.h"
#include "run_process.h"
#include "shell/hoja_calculo.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// All six sender options. The country is given in lowercase, and the address holds a comma, so it
// is quoted for the shell.
const char* kRemitente =
    "--remitente-nombre 'Tienda Sur' --remitente-direccion 'Av. Italia, 100' "
    "--remitente-ciudad Montevideo --remitente-pais uy --remitente-email v@sur.uy "
    "--remitente-cp 11300";

class CliImportar : public DbTest {
protected:
    void SetUp() override {
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        BULTERA_SETUP_BASE(DbTest);
        // The folder name carries the process id and also serves as the tool's config folder.
        dir_ = fs::temp_directory_path() / ("bultera-cli-imp-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
        DbTest::TearDown();
    }
    // Returned as text so the concurrent test can put four invocations into one shell line.
    std::string cli_line(const std::string& args) {
        return "XDG_CONFIG_HOME=" + ShellQuote(dir_.string()) + " " + ShellQuote(BULTERA_CLI) +
               " /ALIAS=" + GetParam().dsn + " " + args;
    }
    RunResult cli(const std::string& args) { return RunCommand(cli_line(args)); }
    // Writes the content into the test folder and returns the full path.
    std::string archivo(const std::string& nombre, const std::string& contenido) {
        const std::string ruta = (dir_ / nombre).string();
        EscribirArchivo(ruta, contenido);
        return ruta;
    }
    fs::path dir_;
};
BULTERA_ON_EVERY_ENGINE(CliImportar);

TEST_P(CliImportar, SavesTheRowsAndReportsTheFailedOnesByLine) {
    const std::string f = archivo(
        "ventas.csv", ComoCsv({FilaPlanilla({{2, ""}, {6, "Nombre"}}),  // heading
                               FilaPlanilla({{6, "Ana"}}), FilaPlanilla({{6, "Bruno"}, {17, "1e999"}}),
                               FilaPlanilla({{6, "Carla"}})},
                              ';'));
    RunResult r = cli(std::string("importar ") + ShellQuote(f) + " " + kRemitente);
    // A single failed row makes the status 1, while the other rows are still saved.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Paquetes guardados: 2\nFilas con error: 1\n");
    EXPECT_THAT(r.err, HasSubstr("Línea 3: "));
    // The sender comes from the options, with its country found by code in BUL00009.
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where remitenteNombre='Tienda Sur' and "
                     "remitenteIdPais=(select id from BUL00009 where codigo='UY')"),
              "2");
    EXPECT_EQ(Scalar("select count(*) from BUL00002"), "2");
}

TEST_P(CliImportar, TheFirstRowWithASenderFillsWhatTheOptionsLeaveEmpty) {
    const std::string f = archivo(
        "ventas.txt", ComoTsv({FilaPlanilla({{6, "Ana"}}),
                               FilaPlanilla({{6, "Bruno"}, {31, "Loja"}, {32, "Rua Um, 5"},
                                             {33, "Porto Alegre"}, {34, "BR"},
                                             {35, "l@loja.br"}, {36, "90000"}})}));
    // Only the name given: the rest comes from Bruno's row.
    RunResult r = cli("importar " + ShellQuote(f) + " --remitente-nombre 'Tienda Sur'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Scalar("select remitenteNombre from BUL00001 where receptorNombre='Ana'"),
              "Tienda Sur");
    EXPECT_EQ(Scalar("select remitenteCiudad from BUL00001 where receptorNombre='Ana'"),
              "Porto Alegre");
    EXPECT_EQ(Scalar("select remitenteNombre from BUL00001 where receptorNombre='Bruno'"), "Loja");

    // No row with a sender: the options must hold the six, checked in order.
    const std::string sin = archivo("sin.txt", ComoTsv({FilaPlanilla()}));
    struct Caso {
        std::string opciones;
        std::string mensaje;
    };
    // The cases follow the order of the checks. With no options the name is reported first; a
    // blank postal code counts as missing. stderr must be exactly the message and a newline.
    const Caso casos[] = {
        {"", "Falta ingresar el nombre del emisor (--remitente-nombre)"},
        {"--remitente-nombre N --remitente-direccion D --remitente-ciudad C --remitente-email E "
         "--remitente-cp 1",
         "Falta seleccionar el pais del emisor (--remitente-pais)"},
        {"--remitente-nombre N --remitente-direccion D --remitente-ciudad C --remitente-pais BR "
         "--remitente-email E --remitente-cp ' '",
         "Falta ingresar el codigo postal del emisor (--remitente-cp)"},
    };
    for (const Caso& c : casos) {
        RunResult fallo = cli("importar " + ShellQuote(sin) + " " + c.opciones);
        EXPECT_EQ(fallo.status, 1) << c.opciones;
        EXPECT_EQ(fallo.err, c.mensaje + "\n");
    }
    // The failed runs saved nothing; the two rows are still those of the first import.
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "2");

    // A missing file argument, an unknown country code and an unknown option exit with 2. A file
    // that does not exist exits with 1.
    EXPECT_EQ(cli("importar").status, 2);
    EXPECT_EQ(cli("importar " + ShellQuote(sin) + " --remitente-pais XX").status, 2);
    EXPECT_EQ(cli("importar " + ShellQuote(sin) + " --otra cosa").status, 2);
    EXPECT_EQ(cli("importar /no/existe.csv").status, 1);
}

// A file as a new user brings it, as tab-separated text and as a workbook:
// the title line is passed over, the eight good rows saved, the three bad
// ones reported by line with the editor's messages, the warning by line.
TEST_P(CliImportar, TitleLineBadRowsAndWarningsAreReportedByLine) {
    const std::vector<Celdas> filas = PlanillaConTitulos();
    const std::string tsv = archivo("nuevo.tsv", ComoTsv(filas));
    const std::string xlsx = (dir_ / "nuevo.xlsx").string();
    EscribirXlsx(xlsx, filas);
    // Both tables are emptied on each pass, so the counts belong to one format alone. stderr holds
    // the title notice, then the errors by line, and the warning after them.
    for (const std::string& f : {tsv, xlsx}) {
        SCOPED_TRACE(f);
        Exec("delete from BUL00001");
        Exec("delete from BUL00002");
        RunResult r = cli("importar " + ShellQuote(f) + " " + kRemitente);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Paquetes guardados: 8\nFilas con error: 3\n");
        EXPECT_EQ(r.err, std::string(kTitulosLinea1) + "\n" + kMensajeLinea4 + "\n" +
                             kMensajeLinea8 + "\n" + kMensajeLinea11 + "\n" + kAvisoLinea6 + "\n");
        EXPECT_EQ(Scalar("select count(*) from BUL00001"), "8");
        EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre like 'Buena %'"), "8");
        EXPECT_EQ(Scalar("select count(*) from BUL00002"), "8");
        EXPECT_EQ(Scalar("select receptorCodigoPostal from BUL00001 where receptorNombre='Buena 4'"),
                  "20040020") << "a warned row is saved";
    }
}

// A row the checks pass and the database refuses: its group is written again
// row by row, the others are kept, the refused one is reported by its line.
TEST_P(CliImportar, ARowTheDatabaseRefusesIsReportedAndTheOthersAreSaved) {
    // PostgreSQL needs a trigger function that raises. Every other engine gets one trigger for
    // insert and one for update, each aborting with the same message.
    if (GetParam().name == "postgresql") {
        Exec("create or replace function bultera_rechazo() returns trigger as $$ begin raise "
             "exception 'rechazado por la base'; end $$ language plpgsql");
        Exec("create trigger rechazo before insert or update on BUL00002 for each row when "
             "(new.descripcion like 'Rechazada%') execute function bultera_rechazo()");
    } else {
        // A row saved on its own writes its lines' texts with an update.
        for (const char* que : {"insert", "update"})
            Exec(std::string("create trigger rechazo_") + que + " before " + que +
                 " on BUL00002 when new.descripcion like 'Rechazada%' begin select "
                 "raise(abort, 'rechazado por la base'); end");
    }
    const std::string f = archivo(
        "ventas.tsv", ComoTsv({FilaPlanilla({{6, "Ana"}}), FilaPlanilla({{6, "Bruno"}, {19, "Rechazada"}}),
                               FilaPlanilla({{6, "Carla"}})}));
    // Ana and Carla are saved, and Bruno leaves no row in either table.
    RunResult r = cli("importar " + ShellQuote(f) + " " + kRemitente);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Paquetes guardados: 2\nFilas con error: 1\n");
    EXPECT_THAT(r.err, HasSubstr("Línea 2: "));
    EXPECT_THAT(r.err, HasSubstr("rechazado por la base"));
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "2");
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre='Bruno'"), "0");
    EXPECT_EQ(Scalar("select count(*) from BUL00002"), "2");
}

// The template: the column titles alone, by the file's ending; read back,
// it is a title line and nothing else.
TEST_P(CliImportar, TemplateHoldsTheColumnTitles) {
    const std::string tsv = (dir_ / "plantilla.tsv").string();
    const std::string xlsx = (dir_ / "plantilla.xlsx").string();
    const std::string ods = (dir_ / "plantilla.ods").string();
    // Templates are written for all three endings; ASSERT stops the test at the first failure.
    for (const std::string& f : {tsv, xlsx, ods})
        ASSERT_EQ(cli("importar --plantilla " + ShellQuote(f)).status, 0) << f;
    std::string titulos;
    // Titles are joined by tabs, with no tab before the first.
    for (const std::string& t : TitulosDeColumnas()) titulos += (titulos.empty() ? "" : "\t") + t;
    // The .tsv file ends its single line with CRLF.
    EXPECT_EQ(ReadFile(tsv), titulos + "\r\n");
    for (const std::string& f : {tsv, xlsx, ods}) {
        SCOPED_TRACE(f);
        const TFilasHoja leidas = LeerArchivoHoja(f);
        ASSERT_EQ(leidas.size(), 1u);
        EXPECT_EQ(leidas[0].columnas, TitulosDeColumnas());
        // Importing a template saves nothing and exits with 0; only the title-line notice appears
        // on stderr.
        RunResult r = cli("importar " + ShellQuote(f) + " " + kRemitente);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Paquetes guardados: 0\n");
        EXPECT_EQ(r.err, std::string(kTitulosLinea1) + "\n");
    }
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "0");
    // An unsupported ending is refused with 1, while passing both a file and --plantilla is a
    // usage error, 2.
    RunResult mal = cli("importar --plantilla " + ShellQuote((dir_ / "plantilla.pdf").string()));
    EXPECT_EQ(mal.status, 1);
    EXPECT_THAT(mal.err, HasSubstr("debe terminar en .tsv, .xlsx u .ods"));
    EXPECT_EQ(cli("importar x.tsv --plantilla y.tsv").status, 2);
}

// Four imports at once: the keys are taken as MAX + 1, so every process must
// wait its turn for the package table and never lose or repeat a row.
TEST_P(CliImportar, FourImportsAtOnceSaveEveryRowOnce) {
    constexpr int kProcesos = 4;
    constexpr int kFilas = 250;
    std::string comando;
    // Each process gets 250 rows named by process and row, so every name is unique across all
    // 1000.
    for (int p = 1; p <= kProcesos; ++p) {
        std::vector<Celdas> filas;
        for (int i = 1; i <= kFilas; ++i) {
            const std::string nombre = "P" + std::to_string(p) + "-" + std::to_string(i);
            filas.push_back(FilaPlanilla({{6, nombre}, {19, "Libros " + nombre}}));
        }
        const std::string f = archivo("p" + std::to_string(p) + ".txt", ComoTsv(filas));
        const std::string salida = (dir_ / ("p" + std::to_string(p))).string();
        // Each import runs in a background subshell that writes its output and exit status to
        // files. The status of the whole line reflects only wait, which returns 0 with no
        // operands.
        comando += "(" + cli_line("importar " + ShellQuote(f) + " " + kRemitente) + " >" +
                   ShellQuote(salida + ".out") + " 2>&1; echo $? >" + ShellQuote(salida + ".rc") +
                   ") & ";
    }
    ASSERT_EQ(RunCommand(comando + "wait").status, 0);
    for (int p = 1; p <= kProcesos; ++p) {
        const std::string salida = (dir_ / ("p" + std::to_string(p))).string();
        EXPECT_EQ(ReadFile(salida + ".rc"), "0\n") << ReadFile(salida + ".out");
        EXPECT_EQ(ReadFile(salida + ".out"), "Paquetes guardados: 250\n");
    }
    const std::string total = std::to_string(kProcesos * kFilas);
    // Four times 250 is 1000. Count, distinct names and max(id) all equal to 1000 show that no row
    // was lost, repeated or given a skipped key.
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), total);
    EXPECT_EQ(Scalar("select count(distinct receptorNombre) from BUL00001"), total);
    EXPECT_EQ(Scalar("select max(id) from BUL00001"), total);  // no key skipped
    EXPECT_EQ(Scalar("select count(*) from BUL00002"), total);
    // Every package has its own merchandise line, written with it.
    EXPECT_EQ(Scalar("select count(*) from BUL00001 p, BUL00002 m where m.id = p.id and "
                     "m.descripcion = 'Libros ' || p.receptorNombre and m.orden = 0"),
              total);
}

}  // namespace
}  // namespace bultera::test
