#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "data/db_error.h"
#include "platform/combo_model.h"
#include "shell/Funciones.h"
#include "shell/busqueda.h"
#include "shell/text_utils.h"
#include "servicios.h"

namespace bultera {
namespace {

using std::chrono::year;
using std::chrono::year_month_day;

TEST(FloatStr, ThreeDecimalsWithPoint) {
    const struct {
        double x;
        const char* expected;
    } cases[] = {
        {0.0, "0.000"},
        {2.0, "2.000"},
        {15.5, "15.500"},
        {-0.25, "-0.250"},
        {1234567.125, "1234567.125"},
        {1e20, "100000000000000000000.000"},
        // Halves round away from zero on the decimal form of the value.
        {0.0625, "0.063"},
        {-0.0625, "-0.063"},
        {2.0005, "2.001"},
        {9.9995, "10.000"},
        {999.9996, "1000.000"},
        {1.0004999, "1.000"},
        // A value that rounds to nothing carries no sign.
        {-0.0004, "0.000"},
        {-0.0, "0.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatStr(c.x), c.expected) << c.x;
}

TEST(FormatoFijo, AnyNumberOfDecimals) {
    const struct {
        double x;
        int decimales;
        const char* expected;
    } cases[] = {
        // No decimals: no point either, and the carry may add a digit.
        {2.0, 0, "2"},
        {9.5, 0, "10"},
        {-2.5, 0, "-3"},
        {-0.4, 0, "0"},
        {1250.0, 0, "1250"},
        // 12.35 lies a hair below in binary; its decimal form rounds up.
        {12.35, 1, "12.4"},
        {99.96, 1, "100.0"},
        {-0.04, 1, "0.0"},
        {15.5, 2, "15.50"},
        {0.125, 2, "0.13"},
        {1e-7, 6, "0.000000"},
        // Halves on the shortest form, whatever the binary value holds.
        {5e-7, 6, "0.000001"},
        {-5e-7, 6, "-0.000001"},
        {2.5, 0, "3"},
        // Every finite value is written in full, the largest too.
        {1e57, 1, "1000000000000000048346692115553659057528394845890514255872.0"},
        {-1e22, 0, "-10000000000000000000000"},
        {std::numeric_limits<double>::denorm_min(), 3, "0.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatoFijo(c.x, c.decimales), c.expected) << c.x << " to " << c.decimales;
    const std::string largest = FormatoFijo(std::numeric_limits<double>::max(), 2);
    EXPECT_EQ(largest.size(), 309u + 3u);
    EXPECT_TRUE(largest.starts_with("17976931348623157")) << largest;
    EXPECT_TRUE(largest.ends_with(".00")) << largest;
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(FormatoFijo(bad, 2), BulteraError) << bad;
        EXPECT_THROW(FloatStr(bad), BulteraError) << bad;
    }
}

TEST(FloatStr, WritesPointUnderCommaLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "es_UY.UTF-8") == nullptr)
        REQUIRE_SERVICE("es_UY.UTF-8 not installed");
    const std::string negative = FloatStr(-1234.5);
    const std::string positive = FloatStr(0.0625);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(negative, "-1234.500");
    EXPECT_EQ(positive, "0.063");
}

TEST(PongoCeros, BlanksBecomeZeros) {
    EXPECT_EQ(pongo_ceros("      42"), "00000042");
    EXPECT_EQ(pongo_ceros("a b "), "a0b0");
    EXPECT_EQ(pongo_ceros_id(42, 8), "00000042");
    EXPECT_EQ(pongo_ceros_id(7, 4), "0007");
    EXPECT_EQ(pongo_ceros_id(12345, 4), "12345");
    EXPECT_EQ(pongo_ceros_id(0, 6), "000000");
}

TEST(Fechas, TextToTextTable) {
    const struct {
        const char* s;
        const char* format;
        const char* expected;
    } cases[] = {
        {"20240305", "dd/MM/yyyy", "05/03/2024"},
        {"20240305", "yyyy-MM-dd", "2024-03-05"},
        {"20240305 10:30", "dd/MM/yyyy", "05/03/2024"},  // only characters 1-8 count
        {"", "dd/MM/yyyy", ""},
        {"2024030", "dd/MM/yyyy", ""},   // too short
        {"20241341", "dd/MM/yyyy", ""},  // month 13
        {"20240431", "dd/MM/yyyy", ""},  // 31 April
        {"2024-3-5", "dd/MM/yyyy", ""},
        {"20240229", "dd/MM/yyyy", "29/02/2024"},  // leap year
        {"20230229", "dd/MM/yyyy", ""},
        {"19000229", "dd/MM/yyyy", ""},            // century, not leap
        {"20000229", "dd/MM/yyyy", "29/02/2000"},  // every 400 years, leap
        {"00000101", "dd/MM/yyyy", ""},
        // The zero date and anything before it stand for "no date".
        {"18991230", "dd/MM/yyyy", ""},
        {"18000101", "dd/MM/yyyy", ""},
        {"18991231", "dd/MM/yyyy", "31/12/1899"},
    };
    for (const auto& c : cases) EXPECT_EQ(strYYYYMMDDtostr(c.s, c.format), c.expected) << c.s;
}

TEST(Fechas, TextToDate) {
    EXPECT_EQ(strYYYYMMDDtodate("20240229"), year(2024) / 2 / 29);
    EXPECT_EQ(strYYYYMMDDtodate("20230229"), ZeroDate);
    EXPECT_EQ(strYYYYMMDDtodate("2024"), ZeroDate);
    EXPECT_EQ(strYYYYMMDDtodate("20241341"), ZeroDate);
    // A valid day before the zero date is still that day.
    EXPECT_EQ(strYYYYMMDDtodate("18000101"), year(1800) / 1 / 1);
    EXPECT_EQ(ZeroDate, year(1899) / 12 / 30);

    EXPECT_EQ(DateToYYYYMMDD(year(2024) / 3 / 5), "20240305");
    EXPECT_EQ(DateToYYYYMMDD(year(987) / 12 / 1), "09871201");
}

TEST(Fechas, TodayIsAValidDateText) {
    const std::string hoy = HoyYYYYMMDD();
    ASSERT_EQ(hoy.size(), 8u);
    EXPECT_GT(strYYYYMMDDtodate(hoy), year(2020) / 1 / 1);
}

class CodedCombo : public ::testing::Test {
protected:
    void SetUp() override {
        combo.AddItem("- Seleccionar -", 0);
        combo.AddItem("Uruguay", 7);
        combo.AddItem("UY", 9);
        combo.AddItem("Uruguay (otro)", 7);
    }
    TComboBox combo;
};

TEST_F(CodedCombo, CodeOfSelection) {
    EXPECT_EQ(ComboCodigo(combo), 0);
    combo.SetItemIndex(2);
    EXPECT_EQ(ComboCodigo(combo), 9);
}

TEST_F(CodedCombo, SelectByCodeTakesFirstAndKeepsSelectionWhenMissing) {
    SeleccionarItemDelCombo(7, combo);
    EXPECT_EQ(combo.ItemIndex(), 1);
    SeleccionarItemDelCombo(42, combo);
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_EQ(combo.Text(), "Uruguay");
}

TEST_F(CodedCombo, SelectByTextIgnoresCaseAndClearsWhenMissing) {
    SeleccionarItemDelComboPorTexto("uy", combo);
    EXPECT_EQ(combo.ItemIndex(), 2);
    SeleccionarItemDelComboPorTexto("AR", combo);
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(ComboCodigo(combo), 0);
}

TEST_F(CodedCombo, SelectByTextFoldsAccentedLetters) {
    combo.AddItem("Estándar", 11);
    combo.AddItem("Ñandú Ωmega", 12);
    SeleccionarItemDelComboPorTexto("ESTÁNDAR", combo);
    EXPECT_EQ(ComboCodigo(combo), 11);
    SeleccionarItemDelComboPorTexto("ñANDÚ ωMEGA", combo);
    EXPECT_EQ(ComboCodigo(combo), 12);
    SeleccionarItemDelComboPorTexto("ESTANDAR", combo);  // an accent is not a case
    EXPECT_EQ(ComboCodigo(combo), 0);
}

TEST(NormalizoParaBusqueda, LowerCaseWithoutMarks) {
    const struct {
        const char* texto;
        const char* busqueda;
    } casos[] = {
        {"Ñandú Peña", "nandu pena"},
        {"ÑANDÚ", "nandu"},
        {"João Gonçalves", "joao goncalves"},
        {"ÉLODIE Müller", "elodie muller"},
        {"ÀÁÂÃÄÅ àáâãäå", "aaaaaa aaaaaa"},
        {"Ç ç Ć č", "c c c c"},
        {"Straße Æsir Œuvre", "strasse aesir oeuvre"},
        {"Łódź Ørsted Þór", "lodz orsted thor"},
        {"Ÿ ÿ Ž ž ſ", "y y z z s"},
        {"n\u0303o decomposed", "no decomposed"},  // a combining tilde
        {"a×b÷c", "a×b÷c"},                          // signs, not letters
        {"ΣΟΦΊΑ Москва", "σοφία москва"},             // other scripts: lowered only
        {"AB-12 #x", "ab-12 #x"},
        {"bad \xff byte", "bad \xff byte"},
        {"", ""},
    };
    for (const auto& c : casos) EXPECT_EQ(NormalizoParaBusqueda(c.texto), c.busqueda) << c.texto;
}

TEST(SameTextUnicode, InvalidBytesOnlyEqualThemselves) {
    EXPECT_TRUE(SameTextUnicode("a\xff", "A\xff"));
    EXPECT_FALSE(SameTextUnicode("\xc3", "\xc3\xa1"));
    EXPECT_FALSE(SameTextUnicode("\xe1", "\xc3\xa1"));  // Latin-1 byte of "á" is not "á"
}

TEST(ValorDeTexto, PointOnlyWholeTextOrZero) {
    const std::vector<std::pair<std::string, double>> casos = {
        {"12.5", 12.5},   {"  12.5", 12.5}, {"12,5", 0},  {"12.5 ", 0}, {"", 0},
        {"-1", -1},       {"+3", 3},        {"1e3", 1000}, {"2E-1", 0.2}, {"abc", 0},
        {"      0.00", 0}, {".5", 0.5},     {"inf", 0},   {"nan", 0},   {"1e999", 0},
    };
    for (const auto& [texto, valor] : casos) EXPECT_DOUBLE_EQ(ValorDeTexto(texto), valor) << texto;
}

}  // namespace
}  // namespace bultera
