// Brazil's rules on a database: the first values a new database holds, a
// malformed value that leaves the old one in force, the rules joining the
// editor's and the import's warnings, and the scan of an annulled parcel.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objetos_test.h"
#include "planilla_test.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/anulacion.h"
#include "records/importacion.h"
#include "records/paquete.h"
#include "records/reglas_brasil.h"
#include "records/saca_checks.h"
#include "records/verificaciones.h"
#include "shell/Funciones.h"
#include "shell/bultera_error.h"

namespace bultera::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ObjetosTest provides o_ and the connection; each test runs on every engine.
class ReglasDb : public ObjetosTest {};
BULTERA_ON_EVERY_ENGINE(ReglasDb);

TEST_P(ReglasDb, ANewDatabaseHoldsTheFirstValues) {
    std::vector<std::string> claves;
    for (const TRegla& r : LeoReglas(db()))
        claves.push_back(r.clave + "=" + r.valor + " " + r.desde);
    EXPECT_THAT(
        claves,
        ElementsAre("descripciones-vagas=regalo, presente, gift, ropa, roupa, roupas, "
                    "varios, diversos, mercadoria, mercadería, merchandise, muestras, "
                    "amostra, samples, otros, outros 20240801",
                    "icms-porcentaje=17 20240801", "impuesto-tramos=50:20;3000:60-20 20240801",
                    "ncm-prohibidos=24, 854340, 9301, 9302, 9303, 9304, 9305, 9306 20240801",
                    "peso-maximo-kg=30 20240801", "remessa-conforme=1 20240801",
                    "valor-maximo-usd=3000 20240801"));
}

TEST_P(ReglasDb, AMalformedValueLeavesTheOldOneInForce) {
    const std::string hoy = HoyYYYYMMDD();
    try {
        // "30,5" uses a comma; the message asks for a decimal point.
        GuardoRegla(db(), "peso-maximo-kg", "30,5", hoy);
        FAIL() << "a malformed value was stored";
    } catch (const BulteraError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Valor no válido para la regla peso-maximo-kg: se espera un número mayor que 0, "
                  "con punto decimal (por ejemplo 3000). Sigue en vigor el anterior.");
    }
    // The refused value left nothing behind, and today's rule is still 30.
    EXPECT_EQ(ReglasEn(db(), hoy).pesoMaximoKg, 30);
    // The same day twice: the second value replaces the first.
    GuardoRegla(db(), "peso-maximo-kg", "25", hoy);
    GuardoRegla(db(), "peso-maximo-kg", "20", hoy);
    EXPECT_EQ(ReglasEn(db(), hoy).pesoMaximoKg, 20);
    // A date before today's rows still finds the older value, so the lookup goes by date.
    EXPECT_EQ(ReglasEn(db(), "20250101").pesoMaximoKg, 30);
    // One row holds the first value and one holds today's; the second write of the day replaced
    // the first rather than adding a row.
    EXPECT_EQ(Scalar("select count(*) from BUL00025 where clave='peso-maximo-kg'"), "2");
}

// The editor's entry and a stored package go through the same rules.
TEST_P(ReglasDb, TheRulesJoinTheEditorsWarnings) {
    const int id = GuardoPaquete(*o_, "Ana");
    TPaquete& p = *o_->_paquete;
    ASSERT_TRUE(p.cargo(id, false));
    // The stored package as saved gives no warning.
    EXPECT_TRUE(AvisosAntesDeComprar(*o_, p).empty());
    p.mercaderias.get_item(0).descripcion = "Presente";
    // The editor's overload takes the entry built from the package along with the goods list, and
    // names the control to point at.
    const auto avisos = AvisosAntesDeComprar(*o_, EntradaDe(p, 1), p.mercaderias);
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].control, "listaMercaderia");
    EXPECT_EQ(avisos[0].mensaje,
              "La descripción de la mercadería 1, «Presente», es vaga: diga qué contiene (regla "
              "descripciones-vagas)");
    p.mercaderias.get_item(0).descripcion = "Presente de cumpleaños — reloj";
    // A description that says what the parcel holds passes the rule.
    EXPECT_TRUE(AvisosAntesDeComprar(*o_, EntradaDe(p, 1), p.mercaderias).empty());
}

TEST_P(ReglasDb, TheImportWarnsOfAVagueDescription) {
    const std::vector<Celdas> filas{FilaPlanilla({{6, "Buena"}}),
                                    FilaPlanilla({{6, "Vaga"}, {19, "Regalo"}})};
    TImportacion imp(*o_);
    TEmisor emisor{"Tienda Comun",    "Av. Italia 100, of. 2",
                   "Montevideo",      "UY",
                   "ventas@comun.uy", "11300",
                   "comun.uy",        "MO"};
    ASSERT_EQ(imp.Pegar(ComoTsv(filas), emisor), 2);
    const TResultadoImportacion r = imp.Guardar(emisor);
    EXPECT_EQ(r.guardados, 2);
    ASSERT_EQ(r.avisos.size(), 1u);
    EXPECT_EQ(r.avisos[0].linea, 2);
    EXPECT_THAT(r.avisos[0].motivo, HasSubstr("«Regalo», es vaga"));
}

TEST_P(ReglasDb, TheScanOfAnAnnulledParcelAnswersInRed) {
    const int id = GuardoPaquete(*o_, "Ana", 1, 1, "LX000000019UY");
    ASSERT_EQ(AnuloPaquete(*o_, id, "Contenido rechazado en mostrador"), "");
    o_->_Saca->Inicializo();
    // The scan code is matched without regard to case.
    const TEscaneo e = Escaneo_Paquete(*o_, "lx000000019uy", kSinModo);
    EXPECT_EQ(e.Resultado, TResultadoEscaneo::Anulado);
    EXPECT_EQ(e.Mensaje, "Paquete anulado: Contenido rechazado en mostrador");
    EXPECT_TRUE(e.Error);
    // The annulled parcel is not added to the saca.
    EXPECT_EQ(o_->_Saca->Paquetes().Count(), 0);
    ASSERT_EQ(RestituyoPaquete(*o_, id), "");
    // Once restored, the same code is taken in.
    EXPECT_EQ(Escaneo_Paquete(*o_, "LX000000019UY", kSinModo).Resultado,
              TResultadoEscaneo::Ingresado);
}

}  // namespace
}  // namespace bultera::test
