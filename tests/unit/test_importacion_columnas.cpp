// What the import knows of its columns: titles, title lines, control
// characters and words in number columns; text in UTF-16.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/importacion_columnas.h"
#include "shell/hoja_calculo.h"
#include "shell/texto_utf16.h"

namespace bultera {
namespace {

// A row of the import layout: a recipient and numbers where numbers go.
std::vector<std::string> fila(std::vector<std::pair<int, std::string>> celdas = {}) {
    // Each row has 38 cells, as many as the titles. The calls below count columns from 1, so
    // column k lives at c[k-1]: "V-1" goes in column 2 and "Ana" in column 6, the recipient.
    std::vector<std::string> c(38);
    c[1] = "V-1";
    c[5] = "Ana";
    // Columns 16, 17, 23 and 25 to 29 each get "1". With that, fila() alone is neither a title
    // line nor a row with a word in a number column.
    for (int k : {16, 17, 23, 25, 26, 27, 28, 29}) c[static_cast<std::size_t>(k - 1)] = "1";
    // Overrides are written after the defaults, so {17, "uno"} replaces the "1" there; k must run
    // from 1 to 38.
    for (auto& [k, v] : celdas) c[static_cast<std::size_t>(k - 1)] = v;
    return c;
}

// The titles are indexed from 0: t[5] names column 6, where fila puts the recipient, and t[16]
// names column 17. Column 1 is not read, so the read columns run from 2 to 38.
TEST(ImportacionColumnas, TitlesNameTheColumnsTheImportReads) {
    const auto& t = TitulosDeColumnas();
    ASSERT_EQ(t.size(), 38u);
    EXPECT_EQ(t[5], "Destinatario");
    EXPECT_EQ(t[16], "Peso (kg)");
    EXPECT_EQ(t[0], "No se lee");
    EXPECT_EQ(ColumnasLeidas().front(), 2);
    EXPECT_EQ(ColumnasLeidas().back(), 38);
}

// A row is taken as titles when a read column holds a title, in any case and with blanks around
// it, or when no number column holds a number. A single word among numbers is not enough, and
// neither is a title in column 1.
TEST(ImportacionColumnas, TitleLines) {
    EXPECT_TRUE(EsFilaDeTitulos(TitulosDeColumnas()));
    EXPECT_TRUE(EsFilaDeTitulos(fila({{6, " destinatario "}})));  // one title repeated, any case
    // No number in any number column: the titles of another layout.
    std::vector<std::string> otros(38, "Columna");
    EXPECT_TRUE(EsFilaDeTitulos(otros));
    // Two cells reach no number column, so this row counts as titles.
    EXPECT_TRUE(EsFilaDeTitulos({"", "Pedido"}));
    EXPECT_FALSE(EsFilaDeTitulos(fila()));
    EXPECT_FALSE(EsFilaDeTitulos(fila({{17, "uno"}})));   // other number columns hold numbers
    EXPECT_FALSE(EsFilaDeTitulos(fila({{1, "Destinatario"}})));  // a column not read
}

// A tab, CR or LF passes, while NUL, vertical tab and DEL refuse the row. A read column is named
// by its title, any other one by its number.
TEST(ImportacionColumnas, ControlCharactersRefuseTheRow) {
    EXPECT_EQ(ColumnaConControl(fila()), std::nullopt);
    EXPECT_EQ(ColumnaConControl(fila({{6, "A\tB"}})), std::nullopt) << "a quoted tab is taken";
    EXPECT_EQ(ColumnaConControl(fila({{1, std::string("x\0y", 3)}})),
              "carácter de control en la columna 1")
        << "a column not read refuses the row too";
    EXPECT_EQ(ColumnaConControl(fila({{6, std::string("An\0a", 4)}})),
              "carácter de control en Destinatario");
    EXPECT_EQ(ColumnaConControl(fila({{7, std::string("S\0P", 3)}})),
              "carácter de control en Estado");
    EXPECT_EQ(ColumnaConControl(fila({{9, "Rua\nUm\r\n"}})), std::nullopt)
        << "a cell may hold line breaks";
    EXPECT_EQ(ColumnaConControl(fila({{9, "Rua\x0BUm"}})).value_or(""),
              "carácter de control en Dirección (calle, número, otros datos)");
    // "1e999" overflows to infinity and is refused, while "1e-999" underflows to 0 and is kept.
    EXPECT_EQ(ColumnaConControl(fila({{23, "1e999"}})),
              "La columna 23 (Valor unitario) tiene un número que no cabe en la base de datos: "
              "\"1e999\"");
    EXPECT_EQ(ColumnaConControl(fila({{23, "1e-999"}})), std::nullopt) << "rounds to 0";
    EXPECT_TRUE(ColumnaConControl(fila({{30, "a\x7F@b.c"}})).has_value());
}

// Empty cells, a lone decimal comma and an exponent all count as numbers. With two bad cells, only
// column 16 is named, not 17.
TEST(ImportacionColumnas, WordsInNumberColumns) {
    EXPECT_EQ(ColumnaNoNumerica(fila()), std::nullopt);
    EXPECT_EQ(ColumnaNoNumerica(fila({{29, ""}, {23, "2,5"}, {17, "-1e2"}})), std::nullopt);
    EXPECT_EQ(ColumnaNoNumerica(fila({{16, "dos"}, {17, "uno"}})),
              "La columna 16 (Cantidad) no tiene un número: \"dos\"");
    EXPECT_EQ(ColumnaNoNumerica(fila({{28, "1.5 USD"}})),
              "La columna 28 (Flete) no tiene un número: \"1.5 USD\"");
}

// Each code unit is pushed as two bytes in the mark's order. 𝄞 becomes a surrogate pair, which
// comes out as four UTF-8 bytes.
TEST(TextoUtf16, ReadWithItsByteOrderMark) {
    // "Ação\t2\r\n𝄞" little-endian and big-endian.
    const std::u16string texto = u"Ação\t2\r\n\U0001D11E";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (char16_t u : texto) {
        le += static_cast<char>(u & 0xFF);
        le += static_cast<char>(u >> 8);
        be += static_cast<char>(u >> 8);
        be += static_cast<char>(u & 0xFF);
    }
    EXPECT_EQ(TextoUtf16ConBom(le), "Ação\t2\r\n\xF0\x9D\x84\x9E");
    EXPECT_EQ(TextoUtf16ConBom(be), "Ação\t2\r\n\xF0\x9D\x84\x9E");
    EXPECT_EQ(TextoUtf8(le), "Ação\t2\r\n\xF0\x9D\x84\x9E");
    // An unpaired surrogate and an odd last byte.
    EXPECT_EQ(TextoUtf16ConBom(std::string("\xFF\xFE\x00\xD8" "A\x00" "B", 7)), "\xEF\xBF\xBD" "A\xEF\xBF\xBD");
    EXPECT_EQ(TextoUtf16ConBom("Ação"), std::nullopt);
    EXPECT_EQ(TextoUtf16ConBom(""), std::nullopt);

    const TFilasHoja filas = LeerTextoTabulado(TextoUtf8(le));
    ASSERT_EQ(filas.size(), 2u);
    EXPECT_EQ(filas[0].columnas, (std::vector<std::string>{"Ação", "2"}));
}

}  // namespace
}  // namespace bultera
