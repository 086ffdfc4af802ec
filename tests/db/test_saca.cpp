// The bag record on every engine: keys and dates, package lines, loading,
// the two lists, the check for a package already bagged, and the scanning
// rules of the bag window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ImpQuery.h"
#include "objetos_test.h"
#include "platform/list_model.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/paquete.h"
#include "records/saca_checks.h"
#include "shell/Funciones.h"
#include "sql_trace.h"

namespace bultera::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests the bag record shared through `o_` on each engine the macro below sets up, by writing rows
// straight into the bag table BUL00014, the bag line table BUL00015 and the package table
// BUL00001, then driving `TSaca` and the scanning helpers against them. Saving and loading are
// checked through the rows they leave and, where `Statements` captures them, through the exact SQL
// text. The two list loaders fill a `TListView` that each test reads back with `Fila` and `Ids`.
// The scanning test feeds `Escaneo_Paquete` a fixed sequence of steps, so each step sees the bag
// as the earlier steps left it.
class SacaTest : public ObjetosTest {
protected:
    void SetUp() override {
        BULTERA_SETUP_BASE(ObjetosTest);
        // Every test dereferences these two pointers through `saca()` or `o_->_paquete`, so a
        // missing record stops the test here instead of crashing later.
        ASSERT_TRUE(o_->_Saca && o_->_paquete)
            << "the shared objects must include the bag and package records";
    }

    // Unchecked dereference; it relies on the assertion in SetUp having passed.
    TSaca& saca() { return *o_->_Saca; }

    // Returns the saved lines of bag `id` as "orden:tracking" strings sorted by orden, for example
    // "0:AA1", or an empty vector when the bag has none.
    std::vector<std::string> Lineas(int id) {
        std::vector<std::string> lineas;
        TImpQuery q(db(), true);
        q.SQL().Add("select orden, trackingnumber from BUL00015 where id=" + std::to_string(id) +
                    " order by orden");
        q.Open();
        for (; !q.Eof(); q.Next())
            lineas.push_back(q.Field(0).AsString() + ":" + q.Field(1).AsString());
        return lineas;
    }

    // Inserts a bag row directly with the fixed date '20220902'; the text arguments go between
    // single quotes as given, so they must hold no quote of their own, while the weight goes
    // through the engine's FloatToStr.
    void Saca(int id, int bagcontent, const std::string& pais, const std::string& precinto,
              const std::string& subclase, const std::string& tracking, double peso) {
        TImpQuery q(db(), true);
        Exec(
            "insert into BUL00014 (id, fecha, bagcontent, CountryOfOrigin, NroPrecinto, "
            "ServiceSubClass, TrackingNumber, weightEmptyBag) values (" +
            std::to_string(id) + ", '20220902', " + std::to_string(bagcontent) + ", '" + pais +
            "', '" + precinto + "', '" + subclase + "', '" + tracking + "', " + q.FloatToStr(peso) +
            ")");
    }

    // The tracking is spliced as given, so a caller wanting a quote stored passes it doubled, as
    // with "O''K9".
    void Linea(int id, int orden, const std::string& tracking) {
        Exec("insert into BUL00015 (id, orden, trackingnumber) values (" + std::to_string(id) +
             ", " + std::to_string(orden) + ", '" + tracking + "')");
    }

    // Unlike the helpers above, the tracking goes through StrQuoted; only id, tracking, mode and
    // weight are set.
    void Paquete(int id, const std::string& tracking, int modo, double peso) {
        TImpQuery q(db(), true);
        Exec("insert into BUL00001 (id, trackingnumber, idModoDeDistribucion, peso) values (" +
             std::to_string(id) + ", " + q.StrQuoted(tracking) + ", " + std::to_string(modo) +
             ", " + q.FloatToStr(peso) + ")");
    }

    // Tracking numbers of the bag's in-memory lines, in list order.
    static std::vector<std::string> Tracking(const TSaca& s) {
        std::vector<std::string> out;
        for (int i = 0; i < s.Paquetes().Count(); ++i)
            out.push_back(s.Paquetes().get_item(i).TRackingNumber);
        return out;
    }
};
BULTERA_ON_EVERY_ENGINE_AND_REMOTE(SacaTest);

TEST_P(SacaTest, SaveReservesMaxPlusOneOnceAndRewritesTheLinesWhole) {
    // The highest bag key is 41, so the new bag must get 42.
    Exec("insert into BUL00014 (id, fecha, TrackingNumber) values (41, '20200101', 'OLD')");
    // A stray line already under key 42 must be wiped when the new bag writes its lines, so it may
    // not appear in Lineas(42).
    Exec("insert into BUL00015 (id, orden, trackingnumber) values (42, 7, 'STALE')");

    saca().Inicializo();
    saca().SetCountryOfOrigin("UY");
    // The quote in the seal checks that the saved value is quoted properly.
    saca().SetNroPrecinto("P'12");
    saca().SetServiceSubClass("NX");
    saca().SetBagContent(0);
    saca().SetWeightEmptyBag(0.12);
    for (const char* t : {"AA1", "BB2", "CC3"}) saca().Paquetes().add().TRackingNumber = t;
    // With no id yet, the save reserves a key and stamps today's date.
    saca().salvo();

    EXPECT_EQ(saca().Id(), 42);
    EXPECT_EQ(saca().Fecha(), HoyYYYYMMDD());
    EXPECT_THAT(Lineas(42), ElementsAre("0:AA1", "1:BB2", "2:CC3"));

    // Saved again after the second entry is removed: no new key, same date,
    // lines renumbered without a gap.
    saca().SetFecha("20220101");
    // Removing BB2 leaves AA1 and CC3, which the second save must write as orden 0 and 1.
    saca().Paquetes().Delete(1);
    const auto sql = Statements([&] { saca().salvo(); });
    EXPECT_EQ(saca().Id(), 42);
    // Two rows, 41 and 42, show that the second save reserved no new key.
    EXPECT_EQ(Scalar("select count(*) from BUL00014"), "2");
    EXPECT_THAT(Lineas(42), ElementsAre("0:AA1", "1:CC3"));
    // The operator's columns, checked as loaded, then read back; the number is never written.
    ASSERT_EQ(sql.size(), 5u);
    EXPECT_THAT(sql[0], testing::StartsWith("update BUL00014 set\nCountryOfOrigin = 'UY',\n"));
    // TrackingNumber is left out of the update, so a number written elsewhere is not overwritten
    // by the record's copy.
    EXPECT_THAT(sql[0], testing::Not(testing::HasSubstr("TrackingNumber =")));
    EXPECT_THAT(sql[1], testing::StartsWith("select count(*) from BUL00014\nwhere id = 42\n"));
    EXPECT_EQ(sql[2], "delete from BUL00015\nwhere id=42\n");
    EXPECT_EQ(sql[4], "insert into BUL00015 (id,orden,trackingnumber) values (\n42,\n1,\n'CC3')\n");

    // A number stored by the numbering survives load and save.
    Exec("update BUL00014 set TrackingNumber='BAG9UY' where id=42");
    ASSERT_TRUE(saca().cargo(42, false));
    // A numbered bag keeps the packages the service was sent.
    saca().Paquetes().Clear();
    // A bag that carries a number and has no lines is refused; the row and its lines below must be
    // untouched.
    EXPECT_THROW(saca().salvo(), BulteraError);
    EXPECT_EQ(Scalar("select TrackingNumber from BUL00014 where id=42"), "BAG9UY");
    EXPECT_THAT(Lineas(42), ElementsAre("0:AA1", "1:CC3"));
}

TEST_P(SacaTest, LoadCopiesTheRowLinesErrorsAndDocuments) {
    // Lines are inserted with orden 1 before orden 0 so that the load has to sort them.
    Saca(5, 1, "UY", "A120", "IX", "BAG5", 0.12);
    Linea(5, 1, "SEC2");
    Linea(5, 0, "FIRST1");
    // Errors and documents of other levels share the tables and stay out.
    Exec("insert into BUL00012 values (2, 5, 2, 'segundo')");
    Exec("insert into BUL00012 values (2, 5, 1, 'primero')");
    Exec("insert into BUL00012 values (1, 5, 1, 'del paquete')");
    // The columns are tipo, subtipo, id, orden and texto1 to texto5; subtipo 1 rows join in orden
    // as "ABCDE" plus "FG" giving "ABCDEFG", subtipo 2 gives "M" plus "AN" giving "MAN", and tipo
    // 3 is ignored.
    Exec("insert into BUL00013 values (2, 1, 5, 2, 'F', 'G', '', '', '')");
    Exec("insert into BUL00013 values (2, 1, 5, 1, 'A', 'B', 'C', 'D', 'E')");
    Exec("insert into BUL00013 values (2, 2, 5, 1, 'M', 'AN', '', '', '')");
    Exec("insert into BUL00013 values (3, 1, 5, 1, 'X', '', '', '', '')");

    ASSERT_TRUE(saca().cargo(5, true));
    EXPECT_EQ(saca().Id(), 5);
    EXPECT_EQ(saca().Fecha(), "20220902");
    EXPECT_EQ(saca().BagContent(), 1);
    EXPECT_EQ(saca().CountryOfOrigin(), "UY");
    EXPECT_EQ(saca().NroPrecinto(), "A120");
    EXPECT_EQ(saca().ServiceSubClass(), "IX");
    EXPECT_EQ(saca().TrackingNumber(), "BAG5");
    EXPECT_DOUBLE_EQ(saca().WeightEmptyBag(), 0.12);
    EXPECT_THAT(Tracking(saca()), ElementsAre("FIRST1", "SEC2"));
    EXPECT_EQ(saca().Paquetes().Peso(), 0.0);  // weights are not stored
    EXPECT_THAT(saca().ListaErrores, ElementsAre("primero", "segundo"));
    EXPECT_EQ(saca().Etiquetas(), "ABCDEFG");
    EXPECT_EQ(saca().Manifiesto(), "MAN");

    // A missing id leaves the record reset, whatever it held.
    EXPECT_FALSE(saca().cargo(99, false));
    // Every field checked was filled by the load of bag 5 above, so this shows an actual reset.
    EXPECT_EQ(saca().Id(), 0);
    EXPECT_EQ(saca().Paquetes().Count(), 0);
    EXPECT_EQ(saca().CountryOfOrigin(), "");
    EXPECT_EQ(saca().NroPrecinto(), "");
    EXPECT_EQ(saca().ServiceSubClass(), "");
    EXPECT_EQ(saca().TrackingNumber(), "");
    EXPECT_EQ(saca().WeightEmptyBag(), 0.0);
}

TEST_P(SacaTest, PackageInBagLooksAtEverySavedLine) {
    // Bags 1 and 2 have no row in BUL00014; the lookup goes by the lines alone.
    Linea(1, 0, "ab1");
    Linea(2, 0, "O''K9");
    EXPECT_TRUE(saca().Paquete_en_Saca("ab1"));
    // The doubled quote was stored as O'K9, so the lookup must quote its argument to find it.
    EXPECT_TRUE(saca().Paquete_en_Saca("O'K9"));
    // The match is whole, not a prefix.
    EXPECT_FALSE(saca().Paquete_en_Saca("ab"));
    EXPECT_FALSE(saca().Paquete_en_Saca(""));

    saca().Paquetes().add().TRackingNumber = "ab1";
    // The in-memory check is exact and case-sensitive.
    EXPECT_TRUE(saca().Paquetes().esta_paquete("ab1"));
    EXPECT_FALSE(saca().Paquetes().esta_paquete("AB1"));
    EXPECT_FALSE(saca().Paquetes().esta_paquete("ab"));
}

TEST_P(SacaTest, BagListFiltersBySealAndTrackingAnywhere) {
    // Rows are inserted out of id order; the list comes back ordered by id.
    Saca(3, 1, "UY", "A120", "NX", "TR001UY", 0.12);
    Saca(1, 0, "AR", "12", "IX", "", 0.5);
    Saca(2, 1, "UY", "B7", "NX", "TR002UY", 0.12);
    Saca(12, 1, "UY", "X9", "NX", "TR120UY", 0.12);

    TListView lista;
    // A leftover item must be cleared; the count of 4 proves it.
    lista.Add().Caption = "anterior";
    saca().cargo_listview(lista, "", "");
    ASSERT_EQ(lista.Count(), 4);
    // The columns are the id padded to eight digits, country, seal, tracking, weight with six
    // decimals, and subclass.
    EXPECT_THAT(Fila(lista.Item(0)), ElementsAre("00000001", "AR", "12", "", "0.500000", "IX"));
    EXPECT_THAT(Fila(lista.Item(2)),
                ElementsAre("00000003", "UY", "A120", "TR001UY", "0.120000", "NX"));
    EXPECT_EQ(lista.Item(3).Caption, "00000012");
    // Each item's Data holds the numeric id shown in its caption.
    for (int r = 0; r < lista.Count(); ++r)
        EXPECT_EQ(lista.Item(r).Data, std::stoi(lista.Item(r).Caption));

    // Both filters are substring matches, joined with "and" when both are given.
    struct Caso {
        std::string precinto, traking;
        std::vector<int> ids;
    };
    const std::vector<Caso> casos = {
        {"12", "", {1, 3}},     // 12 also finds the seal A120
        {"", "12", {12}},       // tracking TR120UY
        {"", "0", {2, 3, 12}},  // anywhere in the number
        {"12", "001", {3}},     // both filters at once
        {"Z", "", {}},
    };
    for (const auto& c : casos) {
        saca().cargo_listview(lista, c.precinto, c.traking);
        EXPECT_EQ(Ids(lista), c.ids) << "precinto " << c.precinto << ", tracking " << c.traking;
    }

    // The whole filtered load is one statement.
    const auto sql = Statements([&] { saca().cargo_listview(lista, "12", "001"); });
    ASSERT_EQ(sql.size(), 1u);
    EXPECT_EQ(sql[0],
              "select * from BUL00014\n"
              "where 1 = 1\n"
              "and TrackingNumber like '%001%'\n"
              "and NroPrecinto like '%12%'\n"
              "order by id\n");
}

TEST_P(SacaTest, NumberingListHoldsTheBagsSavedWithoutANumber) {
    // The seals are "S", "SBAG1UY" and "S"; the saves get ids 1, 2 and 3, and only id 2 is given a
    // number afterwards.
    for (const char* t : {"", "BAG1UY", ""}) {
        saca().Inicializo();
        saca().SetNroPrecinto(std::string("S") + t);
        saca().SetServiceSubClass("IX");
        saca().salvo();
        if (*t)
            Exec("update BUL00014 set TrackingNumber='" + std::string(t) +
                 "' where id=" + std::to_string(saca().Id()));
    }

    TListView lista;
    saca().cargo_listview_Numerar(lista);
    // Only bags 1 and 3, still without a number, are listed, and each comes checked.
    ASSERT_EQ(lista.Count(), 2);
    EXPECT_THAT(Fila(lista.Item(0)), ElementsAre("00000001", "IX", "S", "", ""));
    EXPECT_EQ(lista.Item(1).Caption, "00000003");
    EXPECT_EQ(lista.Item(1).Data, 3);
    EXPECT_TRUE(lista.Item(0).Checked);
    EXPECT_TRUE(lista.Item(1).Checked);
}

// The scanning rules of the bag window, in the order it applies them.
TEST_P(SacaTest, ScanningChecksInOrderAndAppendsWithTheWeight) {
    // Modes 1 and 2, with BAGGED and EXPBAGGED already on saved lines of bag 77.
    Paquete(1, "STD1", 1, 1.5);
    Paquete(2, "STD2", 1, 2.25);
    Paquete(3, "EXP1", 2, 4.0);
    Paquete(4, "BAGGED", 1, 1.0);
    Paquete(5, "EXPBAGGED", 2, 1.0);
    Linea(77, 0, "BAGGED");
    Linea(77, 1, "EXPBAGGED");

    saca().Inicializo();
    struct Paso {
        std::string tracking;
        int posicion;
        TResultadoEscaneo resultado;
        std::string mensaje;
        bool error;
    };
    using R = TResultadoEscaneo;
    // Position 0 stands for mode 1 and kSinModo for no mode shown; the steps show the checks run
    // as empty tracking, already in this bag, unknown number, other mode and other bag.
    const std::vector<Paso> pasos = {
        {"", kSinModo, R::SinTracking, "", false},
        {"STD1", kSinModo, R::Ingresado, "Paquete Ingresado", false},
        // Already in this bag wins over another mode.
        {"STD1", 1, R::YaEnSaca, "Paquete ya existe en saca", true},
        {"NOPE", 0, R::NoExiste, "No hay ningún paquete con ese tracking number", true},
        {"nope", 0, R::NoExiste, "No hay ningún paquete con ese tracking number", true},
        {"EXP1", 0, R::DistintoModo, "Paquete con distinto modo de distribucion", true},
        // Another mode wins over another bag.
        {"EXPBAGGED", 0, R::DistintoModo, "Paquete con distinto modo de distribucion", true},
        {"BAGGED", 0, R::EnOtraSaca, "Paquete ya esta en una saca", true},
        // Typed in lower case: checked and kept as the number it is.
        {" std2 ", 0, R::Ingresado, "Paquete Ingresado", false},
        {"Std2", 0, R::YaEnSaca, "Paquete ya existe en saca", true},
    };
    for (const auto& p : pasos) {
        const TEscaneo e = Escaneo_Paquete(*o_, p.tracking, p.posicion);
        EXPECT_EQ(e.Resultado, p.resultado) << p.tracking;
        EXPECT_EQ(e.Mensaje, p.mensaje) << p.tracking;
        EXPECT_EQ(e.Error, p.error) << p.tracking;
    }
    // " std2 " was trimmed and upper-cased, and it is kept as STD2; the weight is 1.5 + 2.25 =
    // 3.75.
    EXPECT_THAT(Tracking(saca()), ElementsAre("STD1", "STD2"));
    EXPECT_DOUBLE_EQ(saca().Paquetes().Peso(), 3.75);
    // The package looked up last stays in the shared package record.
    EXPECT_EQ(o_->_paquete->Id, 2);
    EXPECT_EQ(Posicion_de_Modo(o_->_paquete->idModo), 0);

    // With no mode shown, packages of both modes are accepted.
    EXPECT_EQ(Escaneo_Paquete(*o_, "EXP1", kSinModo).Resultado, R::Ingresado);

    // Saved, then removed in memory: the saved line still refuses it.
    Asigno_Datos_Saca(saca(), "P1", "UY", true, 0);
    saca().salvo();
    saca().Paquetes().Delete(0);
    // STD1 is no longer in memory, but its saved line makes it count as in another bag.
    EXPECT_EQ(Escaneo_Paquete(*o_, "STD1", 0).Resultado, R::EnOtraSaca);

    ASSERT_TRUE(saca().cargo(saca().Id(), false));
    EXPECT_EQ(saca().NroPrecinto(), "P1");
    EXPECT_EQ(saca().CountryOfOrigin(), "UY");
    EXPECT_EQ(saca().BagContent(), 0);
    EXPECT_EQ(saca().ServiceSubClass(), "NX");
    EXPECT_DOUBLE_EQ(saca().WeightEmptyBag(), 0.12);
}

TEST_P(SacaTest, SavingNeedsOneLineAndKeepsTheSubclassWithoutAMode) {
    saca().Inicializo();
    // Verifico_Saca returns a message when the bag cannot be saved and nullopt when it can.
    EXPECT_EQ(Verifico_Saca(saca()), "Es necesario al menos una linea");
    saca().Paquetes().add().TRackingNumber = "T1";
    EXPECT_EQ(Verifico_Saca(saca()), std::nullopt);

    saca().SetServiceSubClass("IX");
    // With no mode shown, the subclass set before is kept, and the false flag gives bag content 1.
    Asigno_Datos_Saca(saca(), "", "", false, kSinModo);
    EXPECT_EQ(saca().ServiceSubClass(), "IX");
    EXPECT_EQ(saca().BagContent(), 1);
    // Position 0 sets subclass NX.
    Asigno_Datos_Saca(saca(), "", "", false, 0);
    EXPECT_EQ(saca().ServiceSubClass(), "NX");
}

}  // namespace
}  // namespace bultera::test
