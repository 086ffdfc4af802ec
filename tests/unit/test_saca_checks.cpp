// The bag window's mode positions and weight texts.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "records/saca_checks.h"
#include "servicios.h"

namespace bultera {
namespace {

TEST(SacaChecks, ModesPositionsAndSubclassesMapBothWays) {
    EXPECT_EQ(Posicion_de_Modo(1), 0);
    EXPECT_EQ(Posicion_de_Modo(2), 1);
    for (int otro : {0, 3, -1}) EXPECT_EQ(Posicion_de_Modo(otro), kSinModo) << otro;

    EXPECT_EQ(SubClase_de_Posicion(0), "NX");
    EXPECT_EQ(SubClase_de_Posicion(1), "IX");
    EXPECT_EQ(SubClase_de_Posicion(kSinModo), "");
    EXPECT_EQ(Posicion_de_SubClase("NX"), 0);
    EXPECT_EQ(Posicion_de_SubClase("IX"), 1);
    for (const char* otra : {"", "nx", "XX"}) EXPECT_EQ(Posicion_de_SubClase(otra), kSinModo);
}

TEST(SacaChecks, WeightsHaveTwoDecimalsAPointAndAreRightAligned) {
    // A comma locale must not change the point.
    const std::string anterior = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "es_UY.UTF-8")) REQUIRE_SERVICE("es_UY.UTF-8 not installed");
    EXPECT_EQ(FormatoPeso(0, 6), "  0.00");
    EXPECT_EQ(FormatoPeso(3.75, 6), "  3.75");
    // The label rounds as every other number: halves away from zero on the
    // shortest decimal form (1.005 is stored a little below, and still 1.01).
    EXPECT_EQ(FormatoPeso(1.005, 8), "    1.01");
    EXPECT_EQ(FormatoPeso(0.125, 6), "  0.13");
    EXPECT_EQ(FormatoPeso(12345.678, 6), "12345.68");
    EXPECT_EQ(FormatoPeso(-0.001, 6), "  0.00");
    std::setlocale(LC_ALL, anterior.c_str());
}

}  // namespace
}  // namespace bultera
