// Brazil's import rules: values read by date, malformed values refused, each
// check against its limit, and the estimated tax against figures worked out
// by hand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/impuesto_estimado.h"
#include "records/reglas_brasil.h"
#include "records/verificaciones_brasil.h"
#include "shell/Funciones.h"

namespace bultera {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The first values, as the schema stores them, and the office's rates.
std::vector<TRegla> Iniciales() {
    return {
        {"valor-maximo-usd", "20240801", "3000"},
        {"peso-maximo-kg", "20240801", "30"},
        {"ncm-prohibidos", "20240801", "24, 854340, 9301, 9302, 9303, 9304, 9305, 9306"},
        {"descripciones-vagas", "20240801",
         "regalo, presente, gift, ropa, roupa, roupas, varios, diversos, mercadoria, mercadería, "
         "merchandise, muestras, amostra, samples, otros, outros"},
        {"impuesto-tramos", "20240801", "50:20;3000:60-20"},
        {"icms-porcentaje", "20240801", "17"},
        {"remessa-conforme", "20240801", "1"},
        {"tasa-usd-BRL", "20240801", "5"},
        {"tasa-usd-EUR", "20240801", "0.92"},
    };
}

TReglasBrasil Vigentes() { return ReglasEn(Iniciales(), "20261214"); }

// A parcel of one good line, as the checks see it.
TDatosDeReglas Paquete(const std::string& moneda, double valor, double peso = 1,
                       const std::string& descripcion = "Reloj de pulsera",
                       const std::string& hs = "910211") {
    TDatosDeReglas d;
    d.moneda = moneda;
    d.peso = peso;
    d.lineas.push_back({descripcion, hs, 1, valor});
    return d;
}

std::string Mensajes(const std::vector<TFalloDeEntrada>& avisos) {
    std::string t;
    for (const auto& a : avisos) t += (t.empty() ? "" : " | ") + a.mensaje;
    return t;
}

TEST(ReglasBrasil, TheFirstValuesRead) {
    const TReglasBrasil r = Vigentes();
    EXPECT_EQ(r.valorMaximoUsd, 3000);
    EXPECT_EQ(r.pesoMaximoKg, 30);
    EXPECT_EQ(r.ncmProhibidos, (std::vector<std::string>{"24", "854340", "9301", "9302", "9303",
                                                         "9304", "9305", "9306"}));
    EXPECT_EQ(r.descripcionesVagas.size(), 16u);
    ASSERT_EQ(r.tramos.size(), 2u);
    EXPECT_EQ(r.tramos[1].hasta, 3000);
    EXPECT_EQ(r.tramos[1].porcentaje, 60);
    EXPECT_EQ(r.tramos[1].deduccion, 20);
    EXPECT_EQ(r.icmsPorcentaje, 17);
    EXPECT_TRUE(r.remessaConforme);
    EXPECT_EQ(r.tasasUsd.at("BRL"), 5);
}

// The value whose "válida desde" is the latest on or before the parcel's
// date applies; a key with none then checks nothing.
TEST(ReglasBrasil, TheRuleInForceOnTheParcelsDate) {
    std::vector<TRegla> reglas = Iniciales();
    reglas.push_back({"valor-maximo-usd", "20270101", "4000"});
    reglas.push_back({"peso-maximo-kg", "20230101", "20"});
    const struct {
        const char* fecha;
        double valor;
        std::optional<double> peso;
    } casos[] = {
        {"20230101", 0, 20},                             // before the limit's first value: none
        {"20240731", 0, 20},                             // the day before it
        {"20240801", 3000, 30},                          // its first day
        {"20261231", 3000, 30}, {"20270101", 4000, 30},  // the new value from its day on
        {"20300101", 4000, 30},
    };
    for (const auto& c : casos) {
        const TReglasBrasil r = ReglasEn(reglas, c.fecha);
        EXPECT_EQ(r.valorMaximoUsd.value_or(0), c.valor) << c.fecha;
        EXPECT_EQ(r.pesoMaximoKg, c.peso) << c.fecha;
    }
    EXPECT_FALSE(ReglasEn(reglas, "20230101").valorMaximoUsd.has_value());
    EXPECT_THAT(AvisosDeReglas(ReglasEn(reglas, "20230101"), Paquete("USD", 3500)), IsEmpty());
}

TEST(ReglasBrasil, AMalformedValueIsRefusedWithItsReason) {
    const struct {
        const char* clave;
        const char* valor;
        const char* motivo;  // empty: accepted
    } casos[] = {
        {"valor-maximo-usd", "4000", ""},
        {"valor-maximo-usd", "3000.50", ""},
        {"valor-maximo-usd", "3.000,50", "se espera un número mayor que 0"},
        {"valor-maximo-usd", "-1", "se espera un número mayor que 0"},
        {"valor-maximo-usd", "", "se espera un número mayor que 0"},
        {"peso-maximo-kg", "treinta", "se espera un número mayor que 0"},
        {"peso-maximo-kg", "0", "se espera un número mayor que 0"},
        {"ncm-prohibidos", "24, 8543.40", ""},
        {"ncm-prohibidos", "24,,9301", "comienzos de código NCM de 2 a 8 dígitos"},
        {"ncm-prohibidos", "2, 9301", "comienzos de código NCM de 2 a 8 dígitos"},
        {"ncm-prohibidos", "tabaco", "comienzos de código NCM de 2 a 8 dígitos"},
        {"descripciones-vagas", "regalo, gift", ""},
        {"descripciones-vagas", "regalo, , gift", "sin huecos"},
        {"impuesto-tramos", "50:20;3000:60-20", ""},
        {"impuesto-tramos", "3000:60", ""},
        {"impuesto-tramos", "50:20;3000", "cada tramo es hasta:porcentaje"},
        {"impuesto-tramos", "3000:60-20;50:20", "crecientes"},
        {"impuesto-tramos", "50:120", "entre 0 y 100"},
        {"impuesto-tramos", "50:20-x", "no es hasta:porcentaje"},
        {"icms-porcentaje", "17", ""},
        {"icms-porcentaje", "100", "de 0 a menos de 100"},
        {"remessa-conforme", "0", ""},
        {"remessa-conforme", "si", "se espera 1"},
        {"tasa-usd-BRL", "5.45", ""},
        {"tasa-usd-BRL", "0", "cuántas unidades de la moneda vale un dólar"},
        {"tasa-usd-brl", "5", "código de tres letras mayúsculas"},
        {"tasa-usd-", "5", "código de tres letras mayúsculas"},
        {"valor-maximo", "3000", "no hay ninguna regla \"valor-maximo\""},
    };
    for (const auto& c : casos) {
        const std::string motivo = ReglaMalFormada(c.clave, c.valor);
        if (*c.motivo == '\0')
            EXPECT_EQ(motivo, "") << c.clave << "=" << c.valor;
        else
            EXPECT_THAT(motivo, HasSubstr(c.motivo)) << c.clave << "=" << c.valor;
    }
}

TEST(ReglasBrasil, DeclaredValueAgainstTheLimitInUsDollars) {
    const struct {
        const char* moneda;
        double valor;
        const char* aviso;  // empty: no warning
    } casos[] = {
        {"USD", 2999, ""},
        {"USD", 3000, ""},
        {"USD", 3001,
         "El valor declarado, US$ 3001.00, supera el máximo de US$ 3000.00 (regla "
         "valor-maximo-usd)"},
        {"", 3001, "US$ 3001.00, supera el máximo"},  // no currency is US$
        {"BRL", 14995, ""},                           // US$ 2,999 at 5 reais
        {"BRL", 15005,
         "El valor declarado, 15005.00 BRL (US$ 3001.00), supera el máximo de US$ 3000.00 "
         "(regla valor-maximo-usd)"},
        {"EUR", 2750, ""},  // US$ 2,989.13
        {"eur", 2770, "2770.00 EUR (US$ 3010.87), supera el máximo"},
        {"UYU", 10,
         "No hay tasa de cambio para UYU: el valor declarado no se puede comparar con el máximo "
         "de US$ 3000.00 (regla tasa-usd-UYU)"},
    };
    for (const auto& c : casos) {
        const std::string avisos = Mensajes(AvisosDeReglas(Vigentes(), Paquete(c.moneda, c.valor)));
        if (*c.aviso == '\0')
            EXPECT_EQ(avisos, "") << c.moneda << " " << c.valor;
        else
            EXPECT_THAT(avisos, HasSubstr(c.aviso)) << c.moneda << " " << c.valor;
    }
    // Quantity times unit value, over every line.
    TDatosDeReglas d = Paquete("USD", 1000);
    d.lineas.push_back({"Reloj de bolsillo", "910211", 2, 1000.5});
    EXPECT_THAT(Mensajes(AvisosDeReglas(Vigentes(), d)), HasSubstr("US$ 3001.00, supera"));
    EXPECT_EQ(AvisosDeReglas(Vigentes(), Paquete("UYU", 10)).front().control, "cmbMonedaCod");
}

TEST(ReglasBrasil, WeightAgainstTheLimit) {
    const struct {
        double peso;
        const char* aviso;
    } casos[] = {
        {29.9, ""},
        {30, ""},
        {30.1,
         "El peso del paquete, 30.10 kg, supera el máximo de 30.00 kg (regla peso-maximo-kg)"},
    };
    for (const auto& c : casos) {
        const auto avisos = AvisosDeReglas(Vigentes(), Paquete("USD", 10, c.peso));
        EXPECT_EQ(Mensajes(avisos), c.aviso) << c.peso;
        if (!avisos.empty()) {
            EXPECT_EQ(avisos.front().control, "txtPeso");
        }
    }
}

TEST(ReglasBrasil, VagueDescriptions) {
    const struct {
        const char* descripcion;
        const char* aviso;
    } casos[] = {
        {"Presente",
         "La descripción de la mercadería 1, «Presente», es vaga: diga qué contiene (regla "
         "descripciones-vagas)"},
        {"Presente de cumpleaños — reloj", ""},
        {"  REGALO. ", "«REGALO.», es vaga"},
        {"MERCADERÍA", "es vaga"},   // case and accents do not matter
        {"Ropa varios", "es vaga"},  // only vague words
        {"Ropa de bebé", ""},
        {"TV",
         "La descripción de la mercadería 1, «TV», tiene menos de 3 letras (regla "
         "descripciones-vagas)"},
        {"A1 2", "tiene menos de 3 letras"},
        {"Té", "tiene menos de 3 letras"},
        {"Ñoquis", ""},
        {"", "La mercadería 1 no tiene descripción"},
        {"   ", "La mercadería 1 no tiene descripción"},
    };
    for (const auto& c : casos) {
        const std::string avisos =
            Mensajes(AvisosDeReglas(Vigentes(), Paquete("USD", 10, 1, c.descripcion)));
        if (*c.aviso == '\0')
            EXPECT_EQ(avisos, "") << c.descripcion;
        else
            EXPECT_THAT(avisos, HasSubstr(c.aviso)) << c.descripcion;
    }
}

// Prohibited prefixes: a warning in the editor, and what no operator may send.
TEST(ReglasBrasil, ProhibitedHsCodes) {
    const struct {
        const char* hs;
        bool prohibida;
    } casos[] = {
        {"240220", true},                       // cigarettes
        {"240399", true},                       // other tobacco
        {"854340", true},                       // electronic cigarettes
        {"8543.40", true},                      // as typed, with its dot
        {"85434000", true}, {"640399", false},  // footwear
        {"854370", false},                      // other electric machines: not the prefix
        {"930190", true},                       // arms
        {"930700", false},                      // swords are not on the list
    };
    for (const auto& c : casos) {
        const TDatosDeReglas d = Paquete("USD", 10, 1, "Artículo de prueba", c.hs);
        const std::string nunca = MercaderiaProhibida(Vigentes(), d);
        if (c.prohibida) {
            std::string ncm;
            for (char ch : std::string(c.hs))
                if (ch != '.') ncm += ch;
            EXPECT_EQ(nunca,
                      "Mercadería prohibida para Brasil: NCM " + ncm + " (regla ncm-prohibidos)")
                << c.hs;
            EXPECT_THAT(Mensajes(AvisosDeReglas(Vigentes(), d)), HasSubstr(nunca)) << c.hs;
        } else {
            EXPECT_EQ(nunca, "") << c.hs;
            EXPECT_EQ(Mensajes(AvisosDeReglas(Vigentes(), d)), "") << c.hs;
        }
    }
}

// Worked out by hand: import tax of the bracket, then ICMS 17 % "por dentro"
// on value + import tax.
TEST(ImpuestoEstimado, AgainstAHandWrittenTable) {
    const struct {
        double valor;
        const char* importacion;
        const char* icms;
        const char* total;
    } casos[] = {
        {40, "8.00", "9.83", "17.83"},           // 20 %: 8; 48 / 0.83 - 48
        {50, "10.00", "12.29", "22.29"},         // last value of the first bracket
        {50.01, "10.01", "12.29", "22.30"},      // 60 % - 20 = 10.006; 60.016 / 0.83 - 60.016
        {100, "40.00", "28.67", "68.67"},        // 60 - 20; 140 / 0.83 - 140
        {3000, "1780.00", "979.04", "2759.04"},  // 1800 - 20; 4780 / 0.83 - 4780
    };
    const TReglasBrasil r = Vigentes();
    for (const auto& c : casos) {
        const TImpuestoEstimado i = ImpuestoEstimado(c.valor, r.tramos, *r.icmsPorcentaje);
        EXPECT_EQ(FormatoFijo(i.importacion, 2), c.importacion) << c.valor;
        EXPECT_EQ(FormatoFijo(i.icms, 2), c.icms) << c.valor;
        EXPECT_EQ(FormatoFijo(i.total(), 2), c.total) << c.valor;
    }
    // In another currency, on its value in US$; none without a rate.
    EXPECT_EQ(TextoDeImpuesto(r, "BRL", 500), "US$ 68.67");
    EXPECT_EQ(TextoDeImpuesto(r, "UYU", 500), "sin tasa UYU");
    EXPECT_THAT(TextoDeValorEImpuesto(r, "USD", 50),
                HasSubstr("Impuesto estimado en Brasil: US$ 22.29 (importación 10.00 + ICMS 12.29; "
                          "es una estimación)"));
    // Never a negative tax: 60 % of a small value less 20 in a single bracket.
    EXPECT_EQ(ImpuestoEstimado(10, LeoTramos("3000:60-20"), 0).importacion, 0);
}

}  // namespace
}  // namespace bultera
