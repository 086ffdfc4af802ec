// bultera-cli exportar and resumen over a day of packages in every state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "objetos_test.h"
#include "run_process.h"
#include "shell/Funciones.h"
#include "startup/inicializo_objetos.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Today: packages 1 and 2 in bag 1, which is in dispatch 1; 3 in bag 2, not
// dispatched; 4 to 6 numbered; 7 refused by the service; 8 asked for by a
// pass that died; 9 and 10 pending. Package 11 is from another day.
class CliExportar : public DbTest {
protected:
    // Eleven packages are saved: package 1 weighs 2.5 and the rest 1, and packages 1 to 6 get
    // "LX00000000" plus their one-digit id plus "UY". Package 11 is then moved to another date.
    // The bags, bag lines, dispatch, errors and the BUL00018 row are inserted with plain SQL to
    // build the day the class comment describes.
    void SetUp() override {
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        BULTERA_SETUP_BASE(DbTest);
        objetos_ = Inicializo_Objetos(db());
        // The folder holds the exported files and is removed in TearDown.
        carpeta_ = MakeTempFolder("bultera-exportar");
        for (int i = 1; i <= 11; ++i)
            GuardoPaquete(*objetos_, "Destinatario " + std::to_string(i), 1, i == 1 ? 2.5 : 1,
                          i <= 6 ? "LX00000000" + std::to_string(i) + "UY" : "");
        Exec("update BUL00001 set fecha='20240105' where id=11");
        Exec("insert into BUL00014 (id, fecha, trackingnumber) values (1, '" + HoyYYYYMMDD() +
             "', 'UYLXA1')");
        Exec("insert into BUL00014 (id, fecha, trackingnumber) values (2, '" + HoyYYYYMMDD() +
             "', 'UYLXA2')");
        Exec("insert into BUL00015 (id, orden, trackingnumber) values (1, 1, 'LX000000001UY')");
        Exec("insert into BUL00015 (id, orden, trackingnumber) values (1, 2, 'LX000000002UY')");
        Exec("insert into BUL00015 (id, orden, trackingnumber) values (2, 1, 'LX000000003UY')");
        Exec("insert into BUL00016 (id, fecha, trackingnumber) values (1, '" + HoyYYYYMMDD() +
             "', 'UYD0001')");
        Exec("insert into BUL00017 (id, idsaca) values (1, 1)");
        Exec("insert into BUL00012 (tipo, id, orden, texto) values (1, 7, 1, 'CEP inválido')");
        // This second error text holds quotes and a comma, so it exercises CSV quoting.
        Exec(
            "insert into BUL00012 (tipo, id, orden, texto) values (1, 7, 2, 'Falta el \"CPF\", o "
            "es otro')");
        Exec("insert into BUL00018 (tipo, id, desde, puesto, proceso) values (1, 8, 1, 'otro', 1)");
    }
    void TearDown() override {
        if (!carpeta_.empty()) fs::remove_all(carpeta_);
        DbTest::TearDown();
    }
    // No config folder is set, since exportar and resumen are not given any.
    RunResult cli(const std::string& args) {
        return RunCommand(ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn + " " + args);
    }
    std::string ruta(const std::string& nombre) const {
        return (fs::path(carpeta_) / nombre).string();
    }
    std::unique_ptr<Objetos> objetos_;
    std::string carpeta_;
};
BULTERA_ON_EVERY_ENGINE(CliExportar);

// openpyxl reads the workbook back: titles, then per row the id, the date,
// the tracking, the state, bag, dispatch, UF, weight, value, HS codes, error,
// with each cell's Python type where it matters.
TEST_P(CliExportar, XlsxHasOneTypedRowPerPackageWithItsState) {
    const std::string hoy = HoyYYYYMMDD();
    const std::string xlsx = ruta("x.xlsx");
    RunResult r = cli("exportar paquetes --desde " + hoy + " " + ShellQuote(xlsx));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "10 paquetes exportados a " + xlsx + "\n");

    // The header is printed joined by "|". For each row the script picks cells by index; the id
    // and date carry their Python type names, and the date is formatted as YYYYMMDD. Empty cells
    // print as empty text.
    static const char* kScript = R"PY(
import sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1]).active
filas = list(ws.iter_rows(values_only=True))
print('|'.join(filas[0]))
for f in filas[1:]:
    print('|'.join([type(f[0]).__name__ + ':' + str(f[0]), type(f[1]).__name__ + ':' + f[1].strftime('%Y%m%d'),
                    f[2] or '', f[3], f[4] or '', f[5] or '', f[9] or '', str(f[11]), str(f[12]),
                    f[14] or '', f[15] or '', str(f[16])]))
)PY";
    RunResult py =
        RunCommand("/usr/bin/python3 -c " + ShellQuote(kScript) + " " + ShellQuote(xlsx));
    ASSERT_EQ(py.status, 0) << py.err;
    // The date cell must be a real datetime, not text.
    const std::string d = "datetime:" + hoy;
    // Package 11 is from another day and --desde today leaves it out, giving 10 rows. Package 7's
    // two error texts share one cell, joined by " | ", and package 8 is "Desconocido".
    EXPECT_EQ(py.out,
              "Id|Fecha|Tracking|Estado|Tracking de la saca|Tracking del despacho|Destinatario|"
              "Documento|CEP|UF|Ciudad|Peso|Valor declarado|Moneda|Códigos HS|Último error|"
              "Impuesto estimado (US$)\n"
              "int:1|" +
                  d +
                  "|LX000000001UY|Despachado|UYLXA1|UYD0001|SP|2.5|10|490199||4.46\n"
                  "int:2|" +
                  d +
                  "|LX000000002UY|Despachado|UYLXA1|UYD0001|SP|1|10|490199||4.46\n"
                  "int:3|" +
                  d +
                  "|LX000000003UY|En saca|UYLXA2||SP|1|10|490199||4.46\n"
                  "int:4|" +
                  d +
                  "|LX000000004UY|Numerado|||SP|1|10|490199||4.46\n"
                  "int:5|" +
                  d +
                  "|LX000000005UY|Numerado|||SP|1|10|490199||4.46\n"
                  "int:6|" +
                  d +
                  "|LX000000006UY|Numerado|||SP|1|10|490199||4.46\n"
                  "int:7|" +
                  d +
                  "||Pendiente|||SP|1|10|490199|CEP inválido | Falta el \"CPF\", o es otro|4.46\n"
                  "int:8|" +
                  d +
                  "||Desconocido|||SP|1|10|490199||4.46\n"
                  "int:9|" +
                  d +
                  "||Pendiente|||SP|1|10|490199||4.46\n"
                  "int:10|" +
                  d + "||Pendiente|||SP|1|10|490199||4.46\n");
}

TEST_P(CliExportar, FiltersChooseThePackages) {
    struct Caso {
        std::string opciones;
        std::vector<std::string> ids;
    };
    // With no date option every day counts: --pendientes brings in 11, and 8 counts as pending. A
    // dispatch that does not exist gives a file with only the header and status 0.
    const std::vector<Caso> casos = {
        {"--despacho 1", {"1", "2"}},
        {"--saca 2", {"3"}},
        {"--pendientes", {"7", "8", "9", "10", "11"}},
        {"--hasta 20240105", {"11"}},
        {"--despacho 9", {}},
    };
    // Every case overwrites the same x.csv.
    for (const Caso& c : casos) {
        const std::string csv = ruta("x.csv");
        RunResult r = cli("exportar paquetes " + c.opciones + " " + ShellQuote(csv));
        ASSERT_EQ(r.status, 0) << c.opciones << ": " << r.err;
        std::vector<std::string> ids;
        const std::string texto = ReadFile(csv);
        // An id is read as the text after each CRLF up to the next comma, so the header line
        // itself is never taken. The loop stops at a CRLF that ends the file.
        for (std::size_t i = texto.find("\r\n"); i != std::string::npos && i + 2 < texto.size();
             i = texto.find("\r\n", i + 2))
            ids.push_back(texto.substr(i + 2, texto.find(',', i + 2) - i - 2));
        EXPECT_EQ(ids, c.ids) << c.opciones;
    }
    EXPECT_THAT(ReadFile(ruta("x.csv")), HasSubstr("Id,Fecha,Tracking,Estado,"));
    // A field with a comma or quotes goes between quotes.
    ASSERT_EQ(
        cli("exportar paquetes --desde " + HoyYYYYMMDD() + " " + ShellQuote(ruta("x.csv"))).status,
        0);
    // The field is quoted and each quote inside it is doubled.
    EXPECT_THAT(ReadFile(ruta("x.csv")),
                HasSubstr(",490199,\"CEP inválido | Falta el \"\"CPF\"\", o es otro\",4.46\r\n"));
}

TEST_P(CliExportar, OdsCarriesNumbersAndDates) {
    const std::string ods = ruta("x.ods");
    // Bag 1 holds package 1, whose weight is 2.5.
    ASSERT_EQ(cli("exportar paquetes --saca 1 " + ShellQuote(ods)).status, 0);
    // An .ods file is a zip archive, and its cells are in content.xml.
    RunResult py = RunCommand("/usr/bin/python3 -c " +
                              ShellQuote("import sys, zipfile\n"
                                         "print(zipfile.ZipFile(sys.argv[1]).read('content.xml')"
                                         ".decode())") +
                              " " + ShellQuote(ods));
    ASSERT_EQ(py.status, 0) << py.err;
    const std::string h = HoyYYYYMMDD();
    EXPECT_THAT(py.out, HasSubstr("office:value-type=\"float\" office:value=\"2.5\""));
    // The date-value is today's YYYYMMDD split into YYYY-MM-DD.
    EXPECT_THAT(py.out, HasSubstr("office:date-value=\"" + h.substr(0, 4) + "-" + h.substr(4, 2) +
                                  "-" + h.substr(6, 2) + "\""));
}

TEST_P(CliExportar, WrongUsesEndWithTheUsageStatus) {
    // Each case exits with 2 and says why on stderr: an unsupported ending, exporting sacas, a bag
    // number that is not a number, a short date, and extra words after resumen.
    for (const std::string& args :
         {std::string("exportar paquetes x.pdf"), std::string("exportar sacas x.xlsx"),
          std::string("exportar paquetes --saca cero x.xlsx"),
          std::string("exportar paquetes --desde 2024 x.xlsx"), std::string("resumen de hoy")}) {
        RunResult r = cli(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_FALSE(r.err.empty()) << args;
    }
}

TEST_P(CliExportar, ResumenCountsTheDayByState) {
    RunResult r = cli("resumen");
    ASSERT_EQ(r.status, 0) << r.err;
    // Today's ten packages are 7, 9 and 10 pending, 8 unknown, 4 to 6 numbered, 3 in a bag, 1 and
    // 2 dispatched. The weight is 2.5 + 9 × 1 = 11.5, printed with three decimals, and the value
    // is 10 × 10 = 100.00.
    EXPECT_EQ(r.out, "Fecha\t" + HoyYYYYMMDD() +
                         "\nPaquetes\t10\nPendiente\t3\nDesconocido\t1\nNumerado\t3\nEn saca\t1\n"
                         "Despachado\t2\nPeso total\t11.500\nValor declarado\t100.00\n");
    // Only package 11 is on that date, and it is pending.
    EXPECT_THAT(cli("resumen --fecha 20240105").out, HasSubstr("Paquetes\t1\nPendiente\t1\n"));
}

}  // namespace
}  // namespace bultera::test
