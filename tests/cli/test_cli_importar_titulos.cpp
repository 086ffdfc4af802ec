// bultera-cli importar on a client's own sheet: columns found by their
// titles, orders of several lines, refused rows back as a sheet, and saved
// profiles shared by every workstation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "planilla_test.h"
#include "run_process.h"
#include "shell/hoja_calculo.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Sender flags passed to every import, with values that hold spaces or commas already
// single-quoted for the shell, since cli hands its argument string to a shell unchanged.
const char* kRemitente =
    "--remitente-nombre 'Tienda Sur' --remitente-direccion 'Av. Italia, 100' "
    "--remitente-ciudad Montevideo --remitente-pais UY --remitente-email v@sur.uy "
    "--remitente-cp 11300";
// What a store's export never has.
const char* kFijos = "--valor 'Flete=12,5;Largo=30;Ancho=20;Alto=10'";

// A store's export: Portuguese titles in the store's order, four columns the
// import does not use.
const Celdas kTitulosLoja = {"Data",        "Cidade",    "Nome do destinatário",
                             "SKU",         "CPF",       "Número",
                             "CEP",         "Endereço",  "Status",
                             "UF",          "Peso (kg)", "Forma de pagamento",
                             "NCM",         "Descrição", "Valor",
                             "Complemento", "Pedido",    "Quantidade"};

// Row k of the export: order 1000 + k, except that rows 5 and 6 share one.
Celdas FilaLoja(int k, const std::string& cpf = "529.982.247-25") {
    // The row number appears in the name, SKU, description and address complement, so each stored
    // parcel can be traced back to its row.
    const std::string n = std::to_string(k);
    // Row 6 takes 1005, the same order as row 5 (1000 + 5), so the two merge into one parcel. With
    // 25 rows that gives 24 parcels and 25 lines, and row 5 weighs 1,25 while row 6 (6 % 3 == 0)
    // weighs 1.5.
    const int pedido = k == 6 ? 1005 : 1000 + k;
    // k % 9 + 1 keeps the day between 1 and 9, so the single zero prefix always gives two digits;
    // for example, k = 9 gives day 1.
    return {"2026-12-0" + std::to_string(k % 9 + 1),
            "Campinas",
            "Cliente " + n,
            "SKU-" + n,
            cpf,
            std::to_string(100 + k),
            "13083-970",
            "Rua das Flores",
            "pago",
            k % 2 ? "sp" : "São Paulo",  // by code or by name
            k % 3 ? "1,25" : "1.5",      // a decimal comma, or a point
            "pix",
            "49019900",
            "Livro " + n,
            "4,50",
            "apto " + n,
            std::to_string(pedido),
            "2"};
}

// Each test gets a directory named by process id, holding two workstation homes, and table
// BUL00027 is emptied before each test. The tool's HOME differs per workstation, so whatever a
// second workstation sees must come from the database.
class CliImportarTitulos : public DbTest {
protected:
    void SetUp() override {
        // cli passes the parameter's dsn as /ALIAS=, so an engine without one cannot run the tool
        // at all.
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        BULTERA_SETUP_BASE(DbTest);
        // The process id keeps test processes that run at the same time from sharing or deleting
        // each other's files.
        dir_ = fs::temp_directory_path() / ("bultera-cli-tit-" + std::to_string(getpid()));
        // Two homes created up front, so a command run as puesto2 finds none of puesto1's local
        // settings.
        fs::create_directories(dir_ / "puesto1");
        fs::create_directories(dir_ / "puesto2");
        Exec("delete from BUL00027");
    }
    void TearDown() override {
        // dir_ is still empty when SetUp skipped before setting it, and then nothing is removed.
        if (!dir_.empty()) fs::remove_all(dir_);
        DbTest::TearDown();
    }
    // The tool as run on a workstation: a HOME and settings of its own.
    RunResult cli(const std::string& args, const std::string& puesto = "puesto1") {
        const std::string home = (dir_ / puesto).string();
        // Both HOME and XDG_CONFIG_HOME point to the workstation's directory. args goes in
        // unquoted, so callers quote file paths and values themselves.
        return RunCommand("HOME=" + ShellQuote(home) + " XDG_CONFIG_HOME=" + ShellQuote(home) +
                          " " + ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn + " " + args);
    }
    std::string ruta(const std::string& nombre) { return (dir_ / nombre).string(); }
    // Returns the empty string when no parcel has that receiver, which the tests use to check that
    // a row did not become its own parcel.
    std::string Id(const std::string& receptor) {
        return Scalar("select id from BUL00001 where receptorNombre='" + receptor + "'");
    }
    fs::path dir_;
};
BULTERA_ON_EVERY_ENGINE(CliImportarTitulos);

TEST_P(CliImportarTitulos, AStoreExportIsReadByItsTitles) {
    std::vector<Celdas> filas{kTitulosLoja};
    for (int k = 1; k <= 25; ++k) filas.push_back(FilaLoja(k));
    const std::string f = ruta("loja.xlsx");
    EscribirXlsx(f, filas);

    // kFijos supplies freight and size, which the export lacks.
    RunResult r = cli("importar " + ShellQuote(f) + " " + kRemitente + " " + kFijos);
    EXPECT_EQ(r.status, 0) << r.err;
    // 25 data rows but 24 parcels, because rows 5 and 6 share order 1005.
    EXPECT_EQ(r.out, "Paquetes guardados: 24\n");
    // The four titles that map to no field are reported on stderr in the sheet's order, and the
    // import still succeeds.
    EXPECT_THAT(r.err,
                HasSubstr("Columnas que no se usan: Data, SKU, Status, Forma de pagamento\n"));
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "24");
    EXPECT_EQ(Scalar("select count(*) from BUL00002"), "25");

    // Every field in its place, whatever the column's order and writing.
    const std::string sp = Scalar("select id from BUL00008 where codigo='SP'");
    // Rows 1 and 3 cover both spellings of the state, row 3 has the decimal point, and row 24
    // checks a row far from the start.
    for (int k : {1, 2, 3, 24}) {
        SCOPED_TRACE(k);
        const std::string n = std::to_string(k);
        const std::string id = Id("Cliente " + n);
        // Stops this iteration if the row is missing, so the queries below never run with an empty
        // id.
        ASSERT_NE(id, "");
        const auto campo = [&](const std::string& c) {
            return Scalar("select " + c + " from BUL00001 where id=" + id);
        };
        // The CPF is stored without its dots and hyphen.
        EXPECT_EQ(campo("receptorDocumento"), "52998224725");
        EXPECT_EQ(campo("receptorCodigoPostal"), "13083970");
        // Both "sp" (odd k) and "São Paulo" (even k) must resolve to the one state whose code is
        // SP.
        EXPECT_EQ(campo("receptorIdEstado"), sp);
        EXPECT_EQ(campo("receptorCiudad"), "Campinas");
        EXPECT_EQ(campo("receptorDireccion"), "Rua das Flores");
        EXPECT_EQ(campo("receptorDireccionNumero"), std::to_string(100 + k));
        EXPECT_EQ(campo("receptorDireccionOtrosDatos"), "apto " + n);
        // "1,25" and "1.5" both parse, whatever the decimal sign.
        EXPECT_EQ(std::stod(campo("peso")), k % 3 ? 1.25 : 1.5);
        // The freight comes from the --valor text "Flete=12,5", not from the sheet.
        EXPECT_EQ(std::stod(campo("valorDelFlete")), 12.5);
        // 33170 is the mode used when no --modo is given.
        EXPECT_EQ(campo("idModoDeDistribucion"),
                  Scalar("select id from BUL00005 where codigo='33170'"));
        // Lines in BUL00002 carry the id of their parcel in BUL00001.
        EXPECT_EQ(Scalar("select codigoHs from BUL00002 where id=" + id), "49019900");
        // 9.0 is the sheet's 4,50 times the quantity 2.
        EXPECT_EQ(std::stod(Scalar("select valor from BUL00002 where id=" + id)), 9.0);
        EXPECT_EQ(std::stod(Scalar("select cantidad from BUL00002 where id=" + id)), 2.0);
    }
    // Rows 5 and 6 share order 1005: one parcel, two lines, both weights.
    EXPECT_EQ(Id("Cliente 6"), "");
    const std::string junto = Id("Cliente 5");
    // The merged order keeps both source rows as lines.
    EXPECT_EQ(Scalar("select count(*) from BUL00002 where id=" + junto), "2");
    // The line from the later row, row 6, has orden 1.
    EXPECT_EQ(Scalar("select descripcion from BUL00002 where id=" + junto + " and orden=1"),
              "Livro 6");
    // The parcel's weight is the sum of its rows: 1,25 from row 5 plus 1.5 from row 6.
    EXPECT_EQ(std::stod(Scalar("select peso from BUL00001 where id=" + junto)), 1.25 + 1.5);
}

// The distribution mode: 33170 unless --modo names another the catalog has.
TEST_P(CliImportarTitulos, TheModeIsTheOperatorsChoice) {
    // Any catalog code except the default, taken in id order so each run picks the same one.
    const std::string otro =
        Scalar("select codigo from BUL00005 where codigo<>'33170' order by id");
    ASSERT_NE(otro, "");
    const std::string f = ruta("modo.xlsx");
    // One row only, so the query below needs no where clause.
    EscribirXlsx(f, {kTitulosLoja, FilaLoja(1)});
    RunResult r =
        cli("importar " + ShellQuote(f) + " " + kRemitente + " " + kFijos + " --modo " + otro);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Scalar("select idModoDeDistribucion from BUL00001"),
              Scalar("select id from BUL00005 where codigo='" + otro + "'"));
    // An unknown mode makes the run end with status 2, not the status 1 that refused rows give.
    EXPECT_EQ(cli("importar " + ShellQuote(f) + " " + kRemitente + " --modo 99999").status, 2);
}

// Rows refused come back as a sheet with their reasons; fixed, that sheet
// imports as it stands.
TEST_P(CliImportarTitulos, RefusedRowsComeBackAsASheetThatImportsOnceFixed) {
    std::vector<Celdas> filas{kTitulosLoja};
    for (int k = 1; k <= 8; ++k)
        filas.push_back(FilaLoja(k, k == 2 || k == 4 || k == 7 ? "" : "529.982.247-25"));
    const std::string f = ruta("loja.xlsx");
    EscribirXlsx(f, filas);
    const std::string e = ruta("e.xlsx");

    RunResult r = cli("importar " + ShellQuote(f) + " " + kRemitente + " " + kFijos +
                      " --errores " + ShellQuote(e));
    // Status 1 marks a run in which some rows were refused.
    EXPECT_EQ(r.status, 1);
    // Eight rows less three refused leaves five, and rows 5 and 6 make one parcel, so four are
    // saved.
    EXPECT_EQ(r.out, "Paquetes guardados: 4\nFilas con error: 3\n");  // 5 and 6 are one parcel
    const TFilasHoja errores = LeerArchivoHoja(e);
    // A title row plus the three refused rows.
    ASSERT_EQ(errores.size(), 4u);
    Celdas titulos{"Error"};
    titulos.insert(titulos.end(), kTitulosLoja.begin(), kTitulosLoja.end());
    // The error sheet puts an Error column before the client's own titles, left in their original
    // order.
    EXPECT_EQ(errores[0].columnas, titulos);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_THAT(errores[i].columnas[0], HasSubstr("Falta ingresar el documento del receptor"));
        // Index 5 is CPF: index 4 in kTitulosLoja, moved one place by the Error column.
        EXPECT_EQ(errores[i].columnas[5], "") << "the CPF column, empty";
    }
    // Index 3 is the receiver's name. Refused rows keep the order they had in the original sheet.
    EXPECT_EQ(errores[1].columnas[3], "Cliente 2");
    EXPECT_EQ(errores[3].columnas[3], "Cliente 7");

    // The operator writes the CPFs in e.xlsx and imports it as it is.
    const RunResult arreglo = RunCommand(
        "/usr/bin/python3 -c " +
        ShellQuote(
            "import sys\nfrom openpyxl import load_workbook\nwb = load_workbook(sys.argv[1])\n"
            "ws = wb.active\ncol = [c.value for c in ws[1]].index('CPF') + 1\n"
            "for fila in range(2, ws.max_row + 1):\n"
            "    ws.cell(row=fila, column=col, value='529.982.247-25')\nwb.save(sys.argv[1])\n") +
        " " + ShellQuote(e));
    // The step needs python3 with openpyxl. The script finds the CPF column by its title and fills
    // it on every data row.
    ASSERT_EQ(arreglo.status, 0) << arreglo.err;
    // e.xlsx is imported with its Error column still first.
    r = cli("importar " + ShellQuote(e) + " " + kRemitente + " " + kFijos);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Paquetes guardados: 3\n");
    // Four parcels from the first run plus three now.
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "7");
    EXPECT_EQ(Scalar("select receptorDocumento from BUL00001 where receptorNombre='Cliente 7'"),
              "52998224725");
    // The Error column is known to the import and is not listed among the unused columns.
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Error"))) << "the Error column is not unused data";
}

// A sheet whose titles say nothing: a profile names them, field by field;
// another workstation on the same database has it.
TEST_P(CliImportarTitulos, AProfileReadsASheetWithUnknownTitles) {
    const Celdas titulos = {"Col A", "Quem",  "Doc",   "Caixa", "Onde",  "Cid",
                            "Reg",   "Kilos", "Coisa", "Cod",   "Quanto"};
    std::vector<Celdas> filas{titulos};
    // Address, number and extra details share one cell. Weight is in grams (1250) and the HS code
    // has six digits.
    for (int k = 1; k <= 3; ++k)
        filas.push_back({"x", "Pessoa " + std::to_string(k), "52998224725", "13083970",
                         "Rua Um, 5, casa", "Campinas", "SP", "1250", "Livro", "490199", "3"});
    const std::string f = ruta("raro.xlsx");
    EscribirXlsx(f, filas);

    // Without a profile the titles are not read: no row is a parcel.
    RunResult r = cli("importar " + ShellQuote(f) + " " + kRemitente + " " + kFijos);
    // The exit status is not checked; what matters is that no row was stored.
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre like 'Pessoa%'"), "0");

    // A profile starts from the sheet's titles and reports the ones it could not place.
    r = cli("perfil nuevo 'Loja Rara' --desde " + ShellQuote(f));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Columnas que no se usan: Col A, Quem"));
    // Each setting is field=title. "reg" matches "Reg" regardless of case, and a column can also
    // be named by its letter: H is the eighth column, Kilos.
    for (const char* ajuste :
         {"Destinatario=Quem", "Documento=Doc", "Código postal=Caixa",
          "Dirección (calle, número, otros datos)=Onde", "Ciudad=Cid", "Estado=reg", "Peso (kg)=H",
          "Mercadería=Coisa", "Código arancelario=Cod", "Cantidad=Quanto"}) {
        r = cli(std::string("perfil columna 'Loja Rara' ") + ShellQuote(ajuste));
        ASSERT_EQ(r.status, 0) << ajuste << r.err;
    }
    // Fixed values fill the fields the sheet lacks. "g" makes the weight column read as grams.
    for (const char* ajuste :
         {"Unidad de peso=g", "Flete=5", "Largo=30", "Ancho=20", "Alto=10", "Valor unitario=4.5"})
        ASSERT_EQ(cli(std::string("perfil valor 'Loja Rara' ") + ShellQuote(ajuste)).status, 0)
            << ajuste;
    // A field name the profile does not know is refused with status 1.
    EXPECT_EQ(cli("perfil columna 'Loja Rara' 'Nada=Quem'").status, 1);

    // The profile is named in lower case, and the lookup still finds it.
    r = cli("importar " + ShellQuote(f) + " --perfil 'loja rara' " + kRemitente);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Paquetes guardados: 3\n");
    // All three rows store the number 5 split out of "Rua Um, 5, casa".
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre like 'Pessoa%' and "
                     "receptorDireccionNumero='5' and receptorCiudad='Campinas'"),
              "3");
    // 1250 grams becomes 1.25.
    EXPECT_EQ(std::stod(Scalar("select peso from BUL00001 where receptorNombre='Pessoa 1'")), 1.25);
    // 13.5 is the fixed unit value 4.5 times the quantity 3.
    EXPECT_EQ(std::stod(Scalar("select valor from BUL00002 where id=(select id from BUL00001 "
                               "where receptorNombre='Pessoa 1')")),
              13.5);

    // Another workstation: another HOME, the same database.
    r = cli("perfiles", "puesto2");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Loja Rara\n");
    r = cli("perfil ver 'Loja Rara'", "puesto2");
    // ver prints columns as "Field = title" and fixed values as "Field: value".
    EXPECT_THAT(r.out, HasSubstr("Destinatario = Quem\n"));
    EXPECT_THAT(r.out, HasSubstr("Flete: 5\n"));
    EXPECT_THAT(r.out, HasSubstr("Unidad de peso: g\n"));

    // A sheet that lacks some of the profile's titles: named, nothing imported.
    std::vector<Celdas> corta = filas;
    // Keeps the first nine columns, Col A through Coisa, and drops Cod and Quanto.
    for (Celdas& c : corta) c.resize(9);
    const std::string g = ruta("corta.xlsx");
    EscribirXlsx(g, corta);
    r = cli("importar " + ShellQuote(g) + " --perfil 'Loja Rara' " + kRemitente, "puesto2");
    EXPECT_EQ(r.status, 1);
    // In the order of the fields: the quantity, then the HS code.
    EXPECT_THAT(r.err, HasSubstr("La planilla no tiene las columnas del perfil Loja Rara: "
                                 "\"Quanto\", \"Cod\". No se importó nada."));
    // Still the three parcels from before: a missing column stops the whole import.
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre like 'Pessoa%'"), "3");

    EXPECT_EQ(cli("perfil borrar 'Loja Rara'", "puesto2").status, 0);
    // A deletion made on puesto2 is seen on puesto1.
    EXPECT_EQ(cli("perfiles").out, "");
    // Naming a profile that no longer exists ends with status 2.
    EXPECT_EQ(cli("importar " + ShellQuote(f) + " --perfil 'Loja Rara' " + kRemitente).status, 2);
}

}  // namespace
}  // namespace bultera::test
