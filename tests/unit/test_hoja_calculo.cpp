// Spreadsheet text, CSV and .xlsx reading, and the import's numbers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "data/db_error.h"
#include "records/importacion.h"
#include "planilla_test.h"
#include "run_process.h"
#include "shell/hoja_calculo.h"

namespace bultera {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<int> Lineas(const TFilasHoja& filas) {
    std::vector<int> out;
    for (const auto& f : filas) out.push_back(f.linea);
    return out;
}

TEST(HojaCalculo, TextIsUtf8OrWindows1252) {
    EXPECT_EQ(TextoUtf8("S\xC3\xA3o Paulo"), "São Paulo");
    EXPECT_EQ(TextoUtf8("\xEF\xBB\xBF" "a;b"), "a;b");  // the byte-order mark goes
    // Not UTF-8: each byte is a Windows-1252 character.
    EXPECT_EQ(TextoUtf8("S\xE3o Paulo \x80 \x93x\x94"), "São Paulo € “x”");
    EXPECT_EQ(TextoUtf8("caf\xC3"), "cafÃ");  // a cut sequence is not UTF-8
    EXPECT_EQ(TextoUtf8("\xC0\xAF"), "À¯");     // nor is an overlong one
}

TEST(HojaCalculo, TabbedLinesAreCutBeforeTheyAreTrimmed) {
    const TFilasHoja filas = LeerTextoTabulado("\tb\t c \r\n\r\n \t \na\t\"x\ty\"\tz\rult");
    EXPECT_EQ(Lineas(filas), (std::vector<int>{1, 2, 3, 4, 5}));
    // An empty first cell keeps the columns in place.
    EXPECT_THAT(filas[0].columnas, ElementsAre("", "b", "c"));
    EXPECT_THAT(filas[1].columnas, IsEmpty());
    EXPECT_THAT(filas[2].columnas, IsEmpty());  // blanks and tabs only
    EXPECT_THAT(filas[3].columnas, ElementsAre("a", "x\ty", "z"));
    EXPECT_THAT(filas[4].columnas, ElementsAre("ult"));
}

TEST(HojaCalculo, CsvSeparatorQuotesAndLineBreaks) {
    {
        // ";" holds more on the first line, though its cells hold commas.
        const TFilasHoja f = LeerCsv("a;\"b,1\";c\r\n\"x\"\"y\";\"dos\r\nlineas\";\"p;q\"\r\n;\n");
        EXPECT_EQ(Lineas(f), (std::vector<int>{1, 2, 4}));
        EXPECT_THAT(f[0].columnas, ElementsAre("a", "b,1", "c"));
        EXPECT_THAT(f[1].columnas, ElementsAre("x\"y", "dos\r\nlineas", "p;q"));
        EXPECT_THAT(f[2].columnas, IsEmpty());
    }
    {
        const TFilasHoja f = LeerCsv(" a , \"b;c\" ,\"\",d\n,e");
        EXPECT_THAT(f[0].columnas, ElementsAre("a", "b;c", "", "d"));
        EXPECT_THAT(f[1].columnas, ElementsAre("", "e"));
        EXPECT_EQ(f[1].linea, 2);
    }
    // A quote inside an unquoted cell is a character; a file in Windows-1252.
    EXPECT_THAT(LeerCsv("5\" disco;Jo\xE3o").at(0).columnas, ElementsAre("5\" disco", "João"));
}

TEST(HojaCalculo, NumbersWithAPointOrALoneComma) {
    struct Caso {
        const char* texto;
        double valor;
    };
    const Caso casos[] = {
        {"", 0},         {"  2.50 ", 2.5}, {"-3", -3},       {"+4.", 4},         {".5", 0.5},
        {"1e3", 1000},   {"2,5", 2.5},     {"1.234,5", 0},   {"1,2,3", 0},       {"12 kg", 0},
        {"abc", 0},      {"e5", 0},        {"1e", 0},        {"1e-999", 0},      {"nan", 0},
        {"inf", 0},
    };
    for (const Caso& c : casos) EXPECT_DOUBLE_EQ(NumeroImportado(c.texto), c.valor) << c.texto;
    EXPECT_TRUE(std::isinf(NumeroImportado("1e999")));
    EXPECT_TRUE(std::isinf(NumeroImportado("-1E999")));
}

// An .xlsx as other generators write it: inline strings, a sheet named by
// the workbook's relationships, a cell out of order, prefixed elements.
TEST(HojaCalculo, XlsxInlineStringsNumbersAndGaps) {
    const fs::path dir = fs::temp_directory_path() / ("bultera-xlsx-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string ruta = (dir / "libro.xlsx").string();
    static const char* kScript = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w')
z.writestr('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
z.writestr('xl/workbook.xml', '<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets><x:sheet name="Ventas" sheetId="7" r:id="rId3"/></x:sheets></x:workbook>')
z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/ventas.xml"/><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/></Relationships>')
z.writestr('xl/strings.xml', '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>compartida</t></si><si><r><t>ri</t></r><r><t xml:space="preserve">ca </t></r><rPh><t>x</t></rPh></si></sst>')
z.writestr('xl/worksheets/ventas.xml', '<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>'
  '<x:row r="2"><x:c r="B2" t="inlineStr"><x:is><x:t> en línea </x:t></x:is></x:c><x:c r="D2" t="s"><x:v>1</x:v></x:c><x:c r="E2"><x:v>13083970</x:v></x:c><x:c r="F2"><x:v>0.10000000000000001</x:v></x:c><x:c r="G2" t="s"><x:v>0</x:v></x:c></x:row>'
  '<x:row r="5"><x:c r="A5" t="str"><x:v>f</x:v></x:c><x:c r="C5" t="b"><x:v>1</x:v></x:c><x:c r="AB5"><x:v>-7</x:v></x:c></x:row>'
  '<x:row r="6"><x:c r="A6" t="inlineStr"><x:is><x:t>  </x:t></x:is></x:c></x:row>'
  '</x:sheetData></x:worksheet>')
z.writestr('xl/worksheets/sheet1.xml', '<worksheet/>')
z.close()
)PY";
    const test::RunResult r = test::RunCommand("/usr/bin/python3 -c " + test::ShellQuote(kScript) +
                                               " " + test::ShellQuote(ruta));
    ASSERT_EQ(r.status, 0) << r.err;
    const TFilasHoja filas = LeerArchivoHoja(ruta);
    EXPECT_EQ(Lineas(filas), (std::vector<int>{2, 5, 6}));
    EXPECT_THAT(filas[0].columnas,
                ElementsAre("", "en línea", "", "rica", "13083970", "0.1", "compartida"));
    ASSERT_EQ(filas[1].columnas.size(), 28u);
    EXPECT_EQ(filas[1].columnas[0], "f");
    EXPECT_EQ(filas[1].columnas[2], "1");
    EXPECT_EQ(filas[1].columnas[27], "-7");
    EXPECT_THAT(filas[2].columnas, IsEmpty());

    // Not a workbook: a ZIP without one, and a cut file.
    test::EscribirArchivo((dir / "roto.xlsx").string(), "PK\x03\x04 no es un zip");
    EXPECT_THROW(LeerArchivoHoja((dir / "roto.xlsx").string()), BulteraError);
    EXPECT_THROW(LeerArchivoHoja((dir / "no-existe.csv").string()), BulteraError);
    fs::remove_all(dir);
}

// An .ods content.xml as the office suite writes it: repeats instead of
// written-out rows and cells, covered cells under a merged one, notes, and a
// sheet's end of a million blank rows.
std::string EscribirOds(const fs::path& dir, const std::string& nombre, const std::string& filas) {
    const std::string ruta = (dir / nombre).string();
    static const char* kScript = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w')
z.writestr('mimetype', 'application/vnd.oasis.opendocument.spreadsheet')
z.writestr('content.xml', '<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet><table:table table:name="Hoja1"><table:table-column table:number-columns-repeated="3"/>' + sys.argv[2] + '</table:table><table:table table:name="Otra"><table:table-row><table:table-cell office:value-type="string"><text:p>otra hoja</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document-content>')
z.close()
)PY";
    const test::RunResult r = test::RunCommand("/usr/bin/python3 -c " + test::ShellQuote(kScript) +
                                               " " + test::ShellQuote(ruta) + " " +
                                               test::ShellQuote(filas));
    EXPECT_EQ(r.status, 0) << r.err;
    return ruta;
}

TEST(HojaCalculo, OdsRepeatsCoveredCellsNumbersAndNotes) {
    const fs::path dir = fs::temp_directory_path() / ("bultera-ods-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string t = "table:table-";
    const std::string texto = "office:value-type=\"string\"";
    const std::string ruta = EscribirOds(
        dir, "libro.ods",
        // Row 1: a repeated cell, a number shown rounded, a merged cell.
        "<" + t + "row><" + t + "cell " + texto + " table:number-columns-repeated=\"2\"><text:p>Ñandú</text:p></" + t + "cell>"
        "<" + t + "cell office:value-type=\"float\" office:value=\"13083970\"><text:p>13.083.970</text:p></" + t + "cell>"
        "<" + t + "cell office:value-type=\"float\" office:value=\"0.1\"><text:p>0,10</text:p></" + t + "cell>"
        "<" + t + "cell " + texto + " table:number-columns-spanned=\"2\"><text:p>unida</text:p></" + t + "cell>"
        "<table:covered-table-cell " + texto + "><text:p>tapada</text:p></table:covered-table-cell>"
        "<" + t + "cell " + texto + "><text:p>fin</text:p></" + t + "cell></" + t + "row>"
        // Two blank rows, then in a header group: spaces, two paragraphs, a note.
        "<" + t + "row  table:number-rows-repeated=\"2\"><" + t + "cell  table:number-columns-repeated=\"1024\"/></" + t + "row>"
        "<" + t + "header-rows><" + t + "row><" + t + "cell/><" + t + "cell " + texto + "><office:annotation><text:p>nota</text:p></office:annotation>"
        "<text:p>a<text:s text:c=\"2\"/>b<text:span>c</text:span></text:p><text:p>d</text:p></" + t + "cell></" + t + "row></" + t + "header-rows>"
        // A row written once for three, then a million blank ones.
        "<" + t + "row  table:number-rows-repeated=\"3\"><" + t + "cell " + texto + "><text:p>x</text:p></" + t + "cell></" + t + "row>"
        "<" + t + "row  table:number-rows-repeated=\"1048570\"><" + t + "cell  table:number-columns-repeated=\"1024\"/></" + t + "row>");
    const TFilasHoja filas = LeerArchivoHoja(ruta);
    EXPECT_EQ(Lineas(filas), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(filas.size(), 7u);
    EXPECT_THAT(filas[0].columnas, ElementsAre("Ñandú", "Ñandú", "13083970", "0.1", "unida", "", "fin"));
    EXPECT_THAT(filas[1].columnas, IsEmpty());
    EXPECT_THAT(filas[2].columnas, IsEmpty());
    EXPECT_THAT(filas[3].columnas, ElementsAre("", "a  bc\nd"));
    for (int k = 4; k < 7; ++k) EXPECT_THAT(filas[k].columnas, ElementsAre("x"));

    // The caps hold over repeats: a row repeated past the rows allowed is
    // refused, a cell repeated past the columns kept is cut and said.
    TLimitesHoja pocas;
    pocas.max_filas = 5;
    EXPECT_THROW(LeerArchivoHoja(ruta, nullptr, pocas), BulteraError);
    TLimitesHoja angosta;
    angosta.max_columnas = 3;
    TAvisosHoja avisos;
    const std::string ancha = EscribirOds(
        dir, "ancha.ods",
        "<" + t + "row><" + t + "cell " + texto + "  table:number-columns-repeated=\"16000000\"><text:p>y</text:p></" + t + "cell></" + t + "row>");
    const TFilasHoja cortadas = LeerArchivoHoja(ancha, &avisos, angosta);
    ASSERT_EQ(cortadas.size(), 1u);
    EXPECT_THAT(cortadas[0].columnas, ElementsAre("y", "y", "y"));
    EXPECT_THAT(avisos, ElementsAre(::testing::HasSubstr("más allá de la columna 3")));
    fs::remove_all(dir);
}

// Workbooks a careless or hostile sender could hand in, written by the
// generator beside the test support. Each is refused with a message that
// names what is wrong, or read within the caps; none may crash the reader.
class HojaHostil : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("bultera-hostil-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string libro(const std::string& clase, const std::string& n = "") {
        const std::string ruta = (dir_ / (clase + n + ".xlsx")).string();
        const test::RunResult r =
            test::RunCommand("/usr/bin/python3 " + test::ShellQuote(BULTERA_LIBROS_HOSTILES) + " " +
                             clase + " " + test::ShellQuote(ruta) + " " + n);
        EXPECT_EQ(r.status, 0) << r.err;
        return ruta;
    }
    std::string refusal(const std::string& ruta, const TLimitesHoja& limites = {}) {
        try {
            LeerArchivoHoja(ruta, nullptr, limites);
        } catch (const BulteraError& e) {
            return e.what();
        }
        return "(leído)";
    }
    fs::path dir_;
};

TEST_F(HojaHostil, DeepNestingIsRefusedWithoutRecursion) {
    EXPECT_THAT(refusal(libro("anidado")),
                ::testing::HasSubstr("xl/worksheets/sheet1.xml del libro anida más de 64 elementos"));
}

TEST_F(HojaHostil, EntitiesAreRefused) {
    EXPECT_THAT(refusal(libro("entidades")),
                ::testing::HasSubstr("declaración de tipo de documento"));
}

TEST_F(HojaHostil, ABombStopsAtTheCapOnInflatedBytes) {
    TLimitesHoja limites;
    limites.max_bytes_parte = 8u * 1024 * 1024;
    EXPECT_EQ(refusal(libro("bomba", "64"), limites),
              "La parte xl/worksheets/sheet1.xml del libro pasa de 8 MB descomprimida: no es una "
              "planilla que se pueda importar.");
    // Under the cap, a cell's text is cut at its own cap and said once.
    limites.max_bytes_parte = 128u * 1024 * 1024;
    TAvisosHoja avisos;
    const TFilasHoja filas = LeerArchivoHoja(libro("bomba", "4"), &avisos, limites);
    ASSERT_EQ(filas.size(), 1u);
    EXPECT_THAT(filas[0].columnas, ElementsAre("", "x"));
    EXPECT_THAT(avisos, ElementsAre("Una celda de la línea 1 tiene más de 32 KB de texto: se leyó "
                                    "solo su comienzo (y así en las demás)."));
}

TEST_F(HojaHostil, AFalseDeclaredSizeIsNotBelieved) {
    // Read as far as the part really goes, or refused: never 4 GB set aside.
    const std::string ruta = libro("tamano_falso");
    try {
        const TFilasHoja filas = LeerArchivoHoja(ruta);
        ASSERT_EQ(filas.size(), 1u);
        EXPECT_THAT(filas[0].columnas, ElementsAre("", "uno"));
    } catch (const BulteraError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("sheet1.xml"));
    }
}

TEST_F(HojaHostil, CellsPastTheLastColumnKeptAreLeftOutAndSaidOnce) {
    TAvisosHoja avisos;
    const TFilasHoja filas = LeerArchivoHoja(libro("columnas", "4000"), &avisos);
    ASSERT_EQ(filas.size(), 4000u);
    EXPECT_THAT(filas[3999].columnas, ElementsAre("", "fila 4000"));
    EXPECT_THAT(avisos, ElementsAre("Hay celdas más allá de la columna 64 (la primera en la línea "
                                    "1): se dejaron de lado."));
    // The same in text: a tab-separated line of 100 cells.
    std::string linea = "a";
    for (int i = 2; i <= 100; ++i) linea += "\t" + std::to_string(i);
    const std::string tsv = (dir_ / "ancha.txt").string();
    test::EscribirArchivo(tsv, "x\ty\n" + linea + "\n");
    avisos.clear();
    const TFilasHoja texto = LeerArchivoHoja(tsv, &avisos);
    EXPECT_EQ(texto[1].columnas.size(), 64u);
    EXPECT_EQ(texto[1].columnas[63], "64");
    EXPECT_THAT(avisos, ElementsAre("Hay celdas más allá de la columna 64 (la primera en la línea "
                                    "2): se dejaron de lado."));
}

TEST_F(HojaHostil, RowsSharedStringsAndKeptDataHaveCaps) {
    struct Caso {
        const char* que;
        TLimitesHoja limites;
        const char* mensaje;
    };
    TLimitesHoja filas, textos, memoria;
    filas.max_filas = 100;
    textos.max_bytes_textos = 16 * 1024;
    memoria.max_bytes_filas = 64 * 1024;
    const Caso casos[] = {
        {"filas", filas, "El archivo tiene más de 100 filas: divídalo en archivos más chicos."},
        {"textos", textos,
         "Los textos compartidos del libro pasan de 0 MB: divídalo en archivos más chicos."},
        {"memoria", memoria,
         "El archivo tiene más datos de los que se importan de una vez (0 MB): divídalo en "
         "archivos más chicos."},
    };
    const std::string ruta = libro("genuino", "1000");
    for (const Caso& c : casos) EXPECT_EQ(refusal(ruta, c.limites), c.mensaje) << c.que;
    // Within the caps, the same workbook reads whole.
    const TFilasHoja todo = LeerArchivoHoja(ruta);
    ASSERT_EQ(todo.size(), 1000u);
    EXPECT_EQ(todo[999].columnas[5], "Destinatario 1000 da Silva");
    EXPECT_EQ(todo[999].columnas[6], "São Paulo");
    EXPECT_EQ(todo[999].columnas[16], "0.5");
}

// Text files are read in chunks: a file read from disk gives the rows the
// same bytes give in memory, whatever falls on a chunk's edge (a CR LF, a
// doubled quote, a UTF-8 or UTF-16 sequence), and whether it is UTF-8 is
// judged on all of it (one Windows-1252 byte near its end).
TEST_F(HojaHostil, TextFilesReadInChunksGiveWhatTheirBytesGive) {
    std::string csv, tsv;
    for (int i = 0; csv.size() < 300 * 1024; ++i) {
        csv += "a" + std::to_string(i) + ";\"q\"\"" + std::string(i % 7, 'x') +
               "\";\"dos\r\nl\xC3\xADneas\";" + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
        tsv += "\t" + std::to_string(i) + "\t\"x\ty\"|z\t\xF0\x9D\x84\x9E" +
               std::string(i % 5, ' ') + "\r\n";
    }
    const auto iguales = [](const TFilasHoja& a, const TFilasHoja& b) {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].linea, b[k].linea) << k;
            EXPECT_EQ(a[k].columnas, b[k].columnas) << k;
        }
    };
    const auto archivo = [&](const std::string& nombre, const std::string& bytes) {
        const std::string ruta = (dir_ / nombre).string();
        test::EscribirArchivo(ruta, bytes);
        return LeerArchivoHoja(ruta);
    };
    const TFilasHoja leidas = archivo("ventas.csv", csv);
    ASSERT_GT(leidas.size(), 1000u);
    EXPECT_THAT(leidas[1].columnas, ElementsAre("a1", "q\"x", "dos\r\nlíneas", "1"));
    EXPECT_EQ(leidas[1].linea, 3);
    iguales(leidas, LeerCsv(csv));
    iguales(archivo("ventas.txt", tsv), LeerTextoTabulado(tsv));
    // UTF-16 with its mark, surrogate pairs across the chunks.
    std::string utf16 = "\xFF\xFE";
    for (int i = 0; utf16.size() < 200 * 1024; ++i)
        for (const char16_t u : std::u16string(u"a\t\U0001D11E\u00F1\r\n")) {
            utf16 += static_cast<char>(u & 0xFF);
            utf16 += static_cast<char>(u >> 8);
        }
    iguales(archivo("unicode.txt", utf16), LeerTextoTabulado(TextoUtf8(utf16)));
    // One byte that is not UTF-8, past the first chunks: all of it is Windows-1252.
    const std::string latin = csv + "Jo\xE3o;fin\n";
    const TFilasHoja latinas = archivo("latin.csv", latin);
    iguales(latinas, LeerCsv(latin));
    EXPECT_THAT(latinas[1].columnas, ElementsAre("a1", "q\"x", "dos\r\nlÃ\u00ADneas", "1"));
    EXPECT_THAT(latinas.back().columnas, ElementsAre("João", "fin"));
}

// The caps hold while a text file is read: a file past the rows allowed is
// refused once, naming the cap, whatever follows; a line of endless
// separators keeps no cell past the last column; a cell's text is cut at
// its cap and said with its line; the kept data has its cap.
TEST_F(HojaHostil, TextFilesHaveTheirCapsWhileRead) {
    const auto escribo = [&](const std::string& nombre, const std::string& bytes) {
        const std::string ruta = (dir_ / nombre).string();
        test::EscribirArchivo(ruta, bytes);
        return ruta;
    };
    TLimitesHoja pocas;
    pocas.max_filas = 100;
    const std::string mensaje =
        "El archivo tiene más de 100 filas: divídalo en archivos más chicos.";
    EXPECT_EQ(refusal(escribo("saltos.csv", std::string(100000, '\n')), pocas), mensaje);
    EXPECT_EQ(refusal(escribo("saltos.txt", std::string(100000, '\r')), pocas), mensaje);
    EXPECT_EQ(refusal(escribo("filas.csv", std::string(100, '\n') + "a;b\n"), pocas), mensaje);
    EXPECT_EQ(refusal(escribo("filas.csv", std::string(99, '\n') + "a;b"), pocas), "(leído)");

    // A line of separators only is one blank row; with text after them, the
    // cells past the last column kept are left out and said once.
    TAvisosHoja avisos;
    TFilasHoja filas =
        LeerArchivoHoja(escribo("separadores.csv", std::string(1 << 20, ';')), &avisos);
    ASSERT_EQ(filas.size(), 1u);
    EXPECT_THAT(filas[0].columnas, IsEmpty());
    EXPECT_THAT(avisos, IsEmpty());
    filas = LeerArchivoHoja(
        escribo("separadores.txt", "a\n\n" + std::string(1 << 20, '\t') + "x\ty\n"), &avisos);
    ASSERT_EQ(filas.size(), 3u);
    EXPECT_THAT(avisos, ElementsAre("Hay celdas más allá de la columna 64 (la primera en la línea "
                                    "3): se dejaron de lado."));

    // A cell of 1 MB within quotes and line breaks: cut, said by the line it starts on.
    avisos.clear();
    filas = LeerArchivoHoja(
        escribo("larga.csv", "a;b\n\"y\n\n" + std::string(1 << 20, 'x') + "\";c\nd;e\n"), &avisos);
    ASSERT_EQ(filas.size(), 3u);
    EXPECT_EQ(filas[1].linea, 2);
    EXPECT_EQ(filas[1].columnas[0].size(), 32u * 1024);
    EXPECT_EQ(filas[1].columnas[1], "c");
    EXPECT_EQ(filas[2].linea, 5);
    EXPECT_THAT(avisos, ElementsAre("Una celda de la línea 2 tiene más de 32 KB de texto: se leyó "
                                    "solo su comienzo (y así en las demás)."));

    TLimitesHoja memoria;
    memoria.max_bytes_filas = 64 * 1024;
    std::string datos;
    for (int i = 0; i < 2000; ++i)
        datos += "una celda de texto largo;y otra celda de texto largo\n";
    EXPECT_EQ(refusal(escribo("datos.csv", datos), memoria),
              "El archivo tiene más datos de los que se importan de una vez (0 MB): divídalo en "
              "archivos más chicos.");
}

// A cell's notice names the row it is in, in the .ods reader too, which
// opens a row once its cells are read.
TEST(HojaCalculo, OdsNoticesNameTheirLine) {
    const fs::path dir = fs::temp_directory_path() / ("bultera-odsl-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string fila =
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>";
    const std::string fin = "</text:p></table:table-cell></table:table-row>";
    const std::string ruta =
        EscribirOds(dir, "larga.ods",
                    fila + "uno" + fin +
                        "<table:table-row "
                        "table:number-rows-repeated=\"2\"><table:table-cell/></table:table-row>" +
                        fila + std::string(40 * 1024, 'x') + fin);
    TAvisosHoja avisos;
    const TFilasHoja filas = LeerArchivoHoja(ruta, &avisos);
    ASSERT_EQ(filas.size(), 4u);
    EXPECT_EQ(filas[3].columnas[0].size(), 32u * 1024);
    EXPECT_THAT(avisos, ElementsAre("Una celda de la línea 4 tiene más de 32 KB de texto: se leyó "
                                    "solo su comienzo (y así en las demás)."));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace bultera
