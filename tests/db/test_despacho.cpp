// The dispatch record on every engine: keys and dates, the departure as
// stored, the bag list, loading, the lists and the window's entry copy.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "objetos_test.h"
#include "platform/list_model.h"
#include "records/Despacho.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/despacho_checks.h"
#include "shell/Funciones.h"
#include "sql_trace.h"

namespace bultera::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Fixture over the shared objects that also needs the dispatch and bag records.
class DespachoTest : public ObjetosTest {
protected:
    void SetUp() override {
        BULTERA_SETUP_BASE(ObjetosTest);
        // An ASSERT in SetUp stops each test before it dereferences a missing record.
        ASSERT_TRUE(o_->_Despacho && o_->_Saca)
            << "the shared objects must include the dispatch and bag records";
    }

    TDespacho& despacho() { return *o_->_Despacho; }

    // A stored dispatch, as another client could have written it.
    void Despacho(int id, const std::string& fecha, const std::string& hora,
                  const std::string& vuelo, const std::string& tracking) {
        // Writes the row with plain SQL, bypassing the record, so tests can store values it would
        // never write. Airline LATAM, origin MVD, destination GRU and an empty transshipment are
        // fixed.
        Exec(
            "insert into BUL00016 (id, fechaalta, fecha, hora, aerolinea, vuelo, aeroporigen, "
            "aeroptrasb, aeropdestino, TrackingNumber) values (" +
            std::to_string(id) + ", '20220101', '" + fecha + "', '" + hora + "', 'LATAM', '" +
            vuelo + "', 'MVD', '', 'GRU', '" + tracking + "')");
    }

    // The dispatch's bag ids, in the order the record holds them.
    static std::vector<int> Bolsas(const TDespacho& d) {
        std::vector<int> ids;
        for (int i = 0; i < d.Sacas().Count(); ++i) ids.push_back(d.Sacas().get_item(i).id);
        return ids;
    }
};
BULTERA_ON_EVERY_ENGINE_AND_REMOTE(DespachoTest);

TEST_P(DespachoTest, SaveStoresTheDepartureAndLoadsItBackExactly) {
    Despacho(8, "20220101", "10:00:00", "V1", "");
    // With dispatch 8 already stored, the new dispatch is expected to take id 9. This stale bag
    // row under 9 must be replaced, which is why the count below is 3 and not 4.
    Exec("insert into BUL00017 (id, idsaca) values (9, 4)");  // stale bag of the new id

    despacho().Inicializo();
    // 14h + 5min on 2 September 2022 is stored as fecha "20220902" and hora "14:05:00".
    despacho().SetFecha(FechaHora(Dia(2022, 9, 2), 14h + 5min));
    despacho().SetAirline("Pluna");
    despacho().SetFlightNumber("PU 201");
    despacho().SetAirportOrigin("MVD");
    despacho().SetAirportOfOffloading("GRU");
    // Bags are added as 7, 3, 5 and read back as 3, 5, 7, so a load returns them in ascending
    // order.
    for (int id : {7, 3, 5}) despacho().Sacas().add().id = id;
    despacho().salvo();

    EXPECT_EQ(despacho().Id(), 9);
    // The first save stamps fechaalta with today.
    EXPECT_EQ(Scalar("select fechaalta from BUL00016 where id=9"), HoyYYYYMMDD());
    EXPECT_EQ(Scalar("select fecha from BUL00016 where id=9"), "20220902");
    EXPECT_EQ(Scalar("select hora from BUL00016 where id=9"), "14:05:00");
    EXPECT_EQ(Scalar("select count(*) from BUL00017 where id=9"), "3");

    ASSERT_TRUE(despacho().cargo(9, false));
    EXPECT_EQ(despacho().Fecha(), FechaHora(Dia(2022, 9, 2), 14h + 5min));
    EXPECT_EQ(despacho().Airline(), "Pluna");
    EXPECT_EQ(despacho().FlightNumber(), "PU 201");
    EXPECT_EQ(despacho().AirportOrigin(), "MVD");
    EXPECT_EQ(despacho().AirportTransshipment(), "");
    EXPECT_EQ(despacho().AirportOfOffloading(), "GRU");
    EXPECT_THAT(Bolsas(despacho()), ElementsAre(3, 5, 7));

    // Saved again: same key and creation date, number kept, bags rewritten.
    Exec("update BUL00016 set fechaalta='20220830', TrackingNumber='DSP1' where id=9");
    ASSERT_TRUE(despacho().cargo(9, false));
    // Removes bag 3, leaving 5 and 7 to be rewritten.
    despacho().Sacas().Delete(0);
    const auto sql = Statements([&] { despacho().salvo(); });
    EXPECT_EQ(despacho().Id(), 9);
    EXPECT_EQ(Scalar("select count(*) from BUL00016"), "2");
    // The operator's columns, checked as loaded, then read back; the number is never written.
    ASSERT_EQ(sql.size(), 5u);
    // The update writes fechaalta as loaded ('20220830'), not today, and has no TrackingNumber
    // assignment.
    EXPECT_THAT(sql[0], testing::StartsWith("update BUL00016 set\nfechaalta = '20220830',\n"));
    EXPECT_THAT(sql[0], testing::Not(testing::HasSubstr("TrackingNumber =")));
    EXPECT_THAT(sql[1], testing::StartsWith("select count(*) from BUL00016\nwhere id = 9\n"));
    EXPECT_EQ(sql[2], "delete from BUL00017\nwhere id=9\n");
    EXPECT_EQ(sql[3], "insert into BUL00017 (id,idsaca) values (\n9,\n5)\n");
    ASSERT_TRUE(despacho().cargo(9, false));
    EXPECT_THAT(Bolsas(despacho()), ElementsAre(5, 7));
    EXPECT_EQ(despacho().TrackingNumber(), "DSP1");
}

TEST_P(DespachoTest, LoadOfAMissingIdResetsAndStoredErrorsAndInvoiceComeBack) {
    Despacho(4, "20220902", "23:30:00", "V1", "DSP4");
    Exec("insert into BUL00017 (id, idsaca) values (4, 2)");
    // Rows whose first column is 4, such as ('de la saca'), stay out of ListaErrores. The kept
    // ones come back ordered by the third column, so 'primero' precedes 'segundo'.
    Exec("insert into BUL00012 values (3, 4, 2, 'segundo')");
    Exec("insert into BUL00012 values (3, 4, 1, 'primero')");
    Exec("insert into BUL00012 values (2, 4, 1, 'de la saca')");
    // The invoice joins the text columns of the matching rows in order of the fourth column: row 1
    // gives "ABCDE" and row 2 gives "F", so facturaCN38 is "ABCDEF". Again the row whose first
    // column is 2 is ignored.
    Exec("insert into BUL00013 values (3, 1, 4, 2, 'F', '', '', '', '')");
    Exec("insert into BUL00013 values (3, 1, 4, 1, 'A', 'B', 'C', 'D', 'E')");
    Exec("insert into BUL00013 values (2, 1, 4, 1, 'X', '', '', '', '')");

    ASSERT_TRUE(despacho().cargo(4, true));
    EXPECT_THAT(despacho().ListaErrores, ElementsAre("primero", "segundo"));
    EXPECT_EQ(despacho().facturaCN38(), "ABCDEF");

    // Taken before the failed load, so the reset date, which is set to now, must not be earlier.
    const auto antes = Ahora();
    // A missing id returns false and resets every field instead of keeping dispatch 4.
    EXPECT_FALSE(despacho().cargo(40, false));
    EXPECT_EQ(despacho().Id(), 0);
    EXPECT_THAT(Bolsas(despacho()), IsEmpty());
    EXPECT_EQ(despacho().Airline(), "");
    EXPECT_EQ(despacho().FlightNumber(), "");
    EXPECT_EQ(despacho().AirportOrigin(), "");
    EXPECT_EQ(despacho().AirportOfOffloading(), "");
    EXPECT_EQ(despacho().TrackingNumber(), "");
    EXPECT_GE(despacho().Fecha(), antes);  // a reset dispatch departs now

    // A departure written by other means that is not a time stops the load.
    Despacho(5, "20220902", "25:00:00", "V1", "");
    // An hour of 25 throws EConvertError rather than loading; an empty date and time throw as
    // well.
    EXPECT_THROW(despacho().cargo(5, false), EConvertError);
    Despacho(6, "", "", "V1", "");
    EXPECT_THROW(despacho().cargo(6, false), EConvertError);
}

TEST_P(DespachoTest, ListAppliesOneFilterAndBothDateBoundsInclusive) {
    Despacho(1, "20220731", "10:00:00", "PU201", "");
    Despacho(2, "20220801", "00:00:00", "PU202", "DSP0002");
    Despacho(3, "20220815", "12:00:00", "LA300", "");
    Despacho(4, "20220831", "23:59:00", "PU203", "DSP0004");
    Despacho(5, "20220901", "08:15:00", "PU204", "");

    TListView lista;
    // Both bounds are inclusive: 1 August at 00:00 and 31 August at 23:59 are listed, while 31
    // July and 1 September are not.
    despacho().cargo_listview(lista, Dia(2022, 8, 1), Dia(2022, 8, 31), "", "");
    EXPECT_THAT(Ids(lista), ElementsAre(2, 3, 4));
    // A row shows the id padded to eight digits, origin, destination, airline, flight, the
    // departure as dd/mm/yyyy hh:mm:ss, and the tracking number.
    EXPECT_THAT(Fila(lista.Item(2)), ElementsAre("00000004", "MVD", "GRU", "LATAM", "PU203",
                                                 "31/08/2022 23:59:00", "DSP0004"));

    struct Caso {
        std::string tracking, vuelo;
        std::vector<int> ids;
    };
    // Only one filter applies. A tracking text wins over the flight, and either one drops the date
    // bounds used in the loop (10 to 20 August).
    const std::vector<Caso> casos = {
        {"0004", "PU", {4}},       // tracking only: the flight is ignored
        {"", "PU", {1, 2, 4, 5}},  // flight only: the dates are ignored
        {"", "300", {3}},
        {"DSP", "", {2, 4}},
    };
    for (const auto& c : casos) {
        despacho().cargo_listview(lista, Dia(2022, 8, 10), Dia(2022, 8, 20), c.tracking, c.vuelo);
        EXPECT_EQ(Ids(lista), c.ids) << c.tracking << " / " << c.vuelo;
    }
    // A start after the end lists nothing.
    despacho().cargo_listview(lista, Dia(2022, 9, 1), Dia(2022, 8, 1), "", "");
    EXPECT_EQ(lista.Count(), 0);

    auto sql = Statements(
        [&] { despacho().cargo_listview(lista, Dia(2022, 8, 1), Dia(2022, 8, 31), "", ""); });
    ASSERT_EQ(sql.size(), 1u);
    EXPECT_EQ(sql[0],
              "select *\nfrom BUL00016\nwhere id>0\n"
              "and fecha >= '20220801'\nand fecha <= '20220831'\norder by id\n");
    sql = Statements(
        [&] { despacho().cargo_listview(lista, Dia(2022, 8, 1), Dia(2022, 8, 31), "04", "PU"); });
    ASSERT_EQ(sql.size(), 1u);
    // With both a tracking text and a flight, the query holds only the tracking like clause, with
    // no flight or date conditions.
    EXPECT_EQ(sql[0],
              "select *\nfrom BUL00016\nwhere id>0\nand trackingnumber like '%04%'\n"
              "order by id\n");
}

// Only dispatches with an empty tracking number are listed, with two trailing empty columns, and
// every item starts unticked.
TEST_P(DespachoTest, NumberingListHoldsTheUnnumberedUnticked) {
    Despacho(1, "20220902", "14:05:00", "PU201", "");
    Despacho(2, "20220902", "15:00:00", "PU202", "DSP2");
    Despacho(3, "20220903", "09:00:00", "PU203", "");

    TListView lista;
    despacho().cargo_listview_Para_Numerar(lista);
    EXPECT_THAT(Ids(lista), ElementsAre(1, 3));
    EXPECT_THAT(Fila(lista.Item(0)), ElementsAre("00000001", "MVD", "GRU", "LATAM", "PU201",
                                                 "02/09/2022 14:05:00", "", ""));
    EXPECT_FALSE(lista.Item(0).Checked);
    EXPECT_FALSE(lista.Item(1).Checked);
}

TEST_P(DespachoTest, BagListShowsSixDigitIdsNumbersAndPackageCounts) {
    TSaca& saca = *o_->_Saca;
    saca.Inicializo();
    for (const char* t : {"T1", "T2"}) saca.Paquetes().add().TRackingNumber = t;
    saca.salvo();  // id 1
    // The bag number is set directly, as a numbering pass would leave it.
    Exec("update BUL00014 set TrackingNumber='BAG1UY' where id=1");
    saca.Inicializo();
    saca.salvo();  // id 2, empty

    despacho().Inicializo();
    // Bags are listed in the dispatch's own order (2, 99, 1). The unknown id 99 shows an empty
    // number and zero packages, ids are padded to six digits, and counts are right-aligned in ten
    // characters.
    for (int id : {2, 99, 1}) despacho().Sacas().add().id = id;
    TListView lista;
    despacho().Listo_Sacas(lista);
    ASSERT_EQ(lista.Count(), 3);
    EXPECT_THAT(Fila(lista.Item(0)), ElementsAre("000002", "", "         0"));
    EXPECT_THAT(Fila(lista.Item(1)), ElementsAre("000099", "", "         0"));
    EXPECT_THAT(Fila(lista.Item(2)), ElementsAre("000001", "BAG1UY", "         2"));
    // The shared bag record is left on the last bag listed.
    EXPECT_EQ(saca.Id(), 1);
}

TEST_P(DespachoTest, WindowEntriesCopyOnlyWhenTheTimeConverts) {
    despacho().Inicializo();
    const TFechaHora antes = despacho().Fecha();
    // "25:00" fails to convert and throws before anything is copied, so the airline stays empty
    // and the date unchanged.
    EXPECT_THROW(Asigno_Datos_Despacho(despacho(), Dia(2022, 9, 2), "25:00", "Pluna", "PU 201",
                                       "mvd", "", "gru"),
                 EConvertError);
    EXPECT_EQ(despacho().Airline(), "");
    EXPECT_EQ(despacho().Fecha(), antes);

    // Airline and flight are copied exactly as typed, leading space and lower case included, while
    // the three airport codes are upper-cased.
    Asigno_Datos_Despacho(despacho(), Dia(2022, 9, 2), "23:30", " Pluna", "pu 201", "bue", "sCl",
                          "gru");
    EXPECT_EQ(despacho().Fecha(), FechaHora(Dia(2022, 9, 2), 23h + 30min));
    EXPECT_EQ(despacho().Airline(), " Pluna");
    EXPECT_EQ(despacho().FlightNumber(), "pu 201");
    EXPECT_EQ(despacho().AirportOrigin(), "BUE");
    EXPECT_EQ(despacho().AirportTransshipment(), "SCL");
    EXPECT_EQ(despacho().AirportOfOffloading(), "GRU");
}

}  // namespace
}  // namespace bultera::test
