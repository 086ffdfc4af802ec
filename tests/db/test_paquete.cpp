// The package record on every engine: keys and dates, merchandise lines,
// texts, lists, loading and failed saves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ImpQuery.h"
#include "objetos_test.h"
#include "platform/list_model.h"
#include "records/Objetos.h"
#include "records/paquete.h"
#include "shell/Funciones.h"
#include "shell/error_report.h"
#include "shell/text_utils.h"
#include "sql_trace.h"

namespace bultera::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Fixture for TPaquete tests. It reuses the object set built by ObjetosTest, and its package
// record is reached through paquete(). Each TEST_P runs once per engine and once through the data
// service, and GetParam().remoto tells that last run apart.
class PaqueteTest : public ObjetosTest {
protected:
    // Clears the error-report handler before the base teardown. Otherwise a capturing lambda
    // installed by a test, like the one in the failed-save test, would outlive the vector it
    // writes into.
    void TearDown() override {
        SetErrorReportHandler(nullptr);
        ObjetosTest::TearDown();
    }

    // Every call returns the same shared record. State left by one step of a test therefore
    // carries into the next unless inicializar() resets it first.
    TPaquete& paquete() { return *o_->_paquete; }
};
BULTERA_ON_EVERY_ENGINE_AND_REMOTE(PaqueteTest);

// The characters of a UTF-8 text, one string each.
std::vector<std::string> Caracteres(const std::string& s) {
    // A byte whose top two bits are 10 is a continuation byte and is joined to the character
    // before it. For "ñ" (0xC3 0xB1), n grows to 2. A stray continuation byte at the start becomes
    // its own one-byte character.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
        // The bound i + n < s.size() in the loop above stops a sequence cut short at the end from
        // reading past the string.
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// The first `n` characters (not bytes) of `semilla`; with `completar`, padded
// to exactly `n` with quotes and accents.
std::string Texto(std::size_t n, const std::string& semilla, bool completar) {
    // Built once. Padding cycles through these ten characters, so long texts mix an apostrophe,
    // accented letters and multi-byte characters.
    static const std::vector<std::string> relleno = Caracteres("Açã'oñÉzü9");
    const auto propios = Caracteres(semilla);
    std::string out;
    // Counts characters, not bytes. With "O'Brien" and n = 4 the result is "O'Br". With an empty
    // seed, n = 12 and completar set, it is the ten padding characters followed by "A" and "ç"
    // again (12 % 10 = 2 wraps back). Without completar, a seed shorter than n is returned whole.
    for (std::size_t i = 0; i < n; ++i) {
        if (i < propios.size())
            out += propios[i];
        else if (completar)
            out += relleno[i % relleno.size()];
        else
            break;
    }
    return out;
}

// `a` read back as `b` was saved. With `sin_blancos` the texts are expected
// without the blanks around them, as the data service's answers give them.
void ExpectSameData(const TPaquete& a, const TPaquete& b, bool sin_blancos = false) {
    // Trims only the saved record b. The loaded record a is compared exactly as it came back.
    const auto t = [sin_blancos](const std::string& s) { return sin_blancos ? Trim(s) : s; };
    // Keys, integers and doubles are compared unchanged whatever sin_blancos says.
    // EXPECT_DOUBLE_EQ tolerates only a few units in the last place, so a value like 1.234 must
    // come back from every engine's column essentially intact.
    EXPECT_EQ(a.Id, b.Id);
    EXPECT_EQ(a.Fecha, t(b.Fecha));
    EXPECT_EQ(a.idModo, b.idModo);
    EXPECT_EQ(a.moneda, t(b.moneda));
    EXPECT_DOUBLE_EQ(a.valorDelFlete, b.valorDelFlete);
    EXPECT_DOUBLE_EQ(a.valorSeguro, b.valorSeguro);
    EXPECT_EQ(a.idMetodoDePago, b.idMetodoDePago);
    EXPECT_DOUBLE_EQ(a.altura, b.altura);
    EXPECT_DOUBLE_EQ(a.largo, b.largo);
    EXPECT_DOUBLE_EQ(a.peso, b.peso);
    EXPECT_DOUBLE_EQ(a.ancho, b.ancho);
    EXPECT_EQ(a.receptorNombre, t(b.receptorNombre));
    EXPECT_EQ(a.receptorDocumento, t(b.receptorDocumento));
    EXPECT_EQ(a.receptorIdTipoDocumento, b.receptorIdTipoDocumento);
    EXPECT_EQ(a.receptorIdEstado, b.receptorIdEstado);
    EXPECT_EQ(a.receptorDireccion, t(b.receptorDireccion));
    EXPECT_EQ(a.receptorDireccionNumero, t(b.receptorDireccionNumero));
    EXPECT_EQ(a.receptorCodigoPostal, t(b.receptorCodigoPostal));
    EXPECT_EQ(a.receptorDireccionOtrosDatos, t(b.receptorDireccionOtrosDatos));
    EXPECT_EQ(a.receptorCiudad, t(b.receptorCiudad));
    EXPECT_EQ(a.receptorTelefono, t(b.receptorTelefono));
    EXPECT_EQ(a.receptorEmail, t(b.receptorEmail));
    EXPECT_EQ(a.remitenteNombre, t(b.remitenteNombre));
    EXPECT_EQ(a.remitenteDireccion, t(b.remitenteDireccion));
    EXPECT_EQ(a.remitenteDireccionNumero, t(b.remitenteDireccionNumero));
    EXPECT_EQ(a.remitenteDireccionOtrosDatos, t(b.remitenteDireccionOtrosDatos));
    EXPECT_EQ(a.remitenteCodigoPostal, t(b.remitenteCodigoPostal));
    EXPECT_EQ(a.remitenteIdPais, b.remitenteIdPais);
    EXPECT_EQ(a.remitenteCiudad, t(b.remitenteCiudad));
    EXPECT_EQ(a.remitenteEmail, t(b.remitenteEmail));
    EXPECT_EQ(a.remitenteDireccionWeb, t(b.remitenteDireccionWeb));
    // remitenteEstado is not compared; the texts test checks that a loaded package has it empty.
    EXPECT_EQ(a.trackingnumber, t(b.trackingnumber));
    // ASSERT leaves the helper when the counts differ, so the loop never indexes past the shorter
    // list. Lines are matched by position, not by description.
    ASSERT_EQ(a.mercaderias.Count(), b.mercaderias.Count());
    for (int i = 0; i < a.mercaderias.Count(); ++i) {
        const TMercaderia& x = a.mercaderias.get_item(i);
        const TMercaderia& y = b.mercaderias.get_item(i);
        EXPECT_EQ(x.descripcion, t(y.descripcion)) << "line " << i;
        EXPECT_EQ(x.codigoHs, t(y.codigoHs)) << "line " << i;
        EXPECT_DOUBLE_EQ(x.cantidad, y.cantidad) << "line " << i;
        EXPECT_DOUBLE_EQ(x.valor, y.valor) << "line " << i;
    }
}

TEST_P(PaqueteTest, NewPackageTakesNextIdAndTodayAndResavingOnlyUpdates) {
    TPaquete& p = paquete();
    // inicializar() starts a new package, so salvo() reserves a key: 1 on the empty table. It also
    // stamps the date as today in YYYYMMDD form.
    p.inicializar();
    p.receptorNombre = "Ana";
    ASSERT_TRUE(p.salvo());
    EXPECT_EQ(p.Id, 1);
    EXPECT_EQ(p.Fecha, HoyYYYYMMDD());

    // A gap in the keys does not matter: MAX + 1.
    Exec("insert into BUL00001 (id, fecha, receptorNombre) values (41, '20200101', 'Viejo')");
    p.inicializar();
    p.moneda = "USD";
    p.idModo = 2;
    p.valorDelFlete = 12.5;
    ASSERT_TRUE(p.salvo());
    EXPECT_EQ(p.Id, 42);

    // Statements records every SQL sent while the lambda runs. Only those naming the package table
    // are kept, because the line writes go to another table.
    const auto again = Statements([&] { ASSERT_TRUE(p.salvo()); });
    std::vector<std::string> on_packages;
    for (const auto& sql : again)
        if (sql.find("BUL00001") != std::string::npos) on_packages.push_back(sql);
    // The update checked against what was saved, and its reading back; no key reservation.
    ASSERT_EQ(on_packages.size(), 2u);
    // The update lists the columns in a fixed order and prints doubles with six decimals: 12.5
    // becomes 12.500000 and unset dimensions 0.000000. fecha keeps the value stamped by the first
    // save.
    EXPECT_THAT(on_packages[0], StartsWith("update BUL00001 set\n"
                                           "fecha = '" +
                                           HoyYYYYMMDD() +
                                           "',\n"
                                           "moneda = 'USD',\n"
                                           "idModoDeDistribucion = 2,\n"
                                           "valorDelFlete = 12.500000,\n"
                                           "altura = 0.000000,\n"));
    EXPECT_THAT(on_packages[0], HasSubstr("\npeso = 0.000000,\nancho = 0.000000,\n"));
    EXPECT_THAT(on_packages[0], HasSubstr("\nwhere id = 42\n"));
    EXPECT_THAT(on_packages[1], StartsWith("select count(*) from BUL00001\nwhere id = 42\n"));
    EXPECT_EQ(p.Id, 42);
    // Three rows, 1, 41 and 42: resaving created none.
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "3");

    // A stored package keeps the day of its first save.
    ASSERT_TRUE(p.cargo(41, false));
    p.receptorNombre = "Nuevo";
    ASSERT_TRUE(p.salvo());
    // The save keeps the stored 20200101 rather than restamping today, while the changed name is
    // written.
    EXPECT_EQ(Scalar("select fecha from BUL00001 where id = 41"), "20200101");
    EXPECT_EQ(Scalar("select receptorNombre from BUL00001 where id = 41"), "Nuevo");

    // Today's packages are listed with both bounds on today.
    TListView lista;
    // Empty name and tracking filters drop those conditions. Row 41, dated 2020, falls outside
    // today's bounds, so only 1 and 42 are listed.
    p.cargo_Lista(lista, "", "", Hoy(), Hoy());
    EXPECT_THAT(Ids(lista), ElementsAre(1, 42));
}

TEST_P(PaqueteTest, MerchandiseLinesAreRenumberedAndRewrittenWhole) {
    TPaquete& p = paquete();
    p.inicializar();
    for (const char* d : {"Libros", "Camisa", "Reloj"}) {
        // add() appends a line and returns it for filling in. All three lines get the same code,
        // quantity and value.
        TMercaderia& m = p.mercaderias.add();
        m.descripcion = d;
        m.codigoHs = "4901";
        m.cantidad = 2;
        m.valor = 10.25;
    }
    const auto first = Statements([&] { ASSERT_TRUE(p.salvo()); });
    // The first line is written as an update keyed on the package id and orden 0. Numbers are
    // printed with six decimals, and a space follows each comma.
    EXPECT_THAT(first, testing::Contains("update BUL00002 set\n"
                                         "descripcion = 'Libros', \n"
                                         "codigoHS = '4901', \n"
                                         "cantidad = 2.000000, \n"
                                         "valor = 10.250000\n"
                                         "where id = 1\n"
                                         "and orden=0\n"));
    // Lines of another package must survive.
    Exec("insert into BUL00002 (id, orden, descripcion) values (7, 0, 'ajeno')");

    // Deletes the middle line, "Camisa". The save renumbers what remains, so orden stays
    // contiguous: Libros 0 and Reloj 1 rather than 0 and 2.
    p.mercaderias.Delete(1);
    ASSERT_TRUE(p.salvo());
    // Reads the lines straight from the table to see the stored orden values, not what TPaquete
    // keeps in memory.
    TImpQuery q(db(), true);
    q.SQL().Add("select orden, descripcion from BUL00002 where id = 1 order by orden");
    q.Open();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next())
        rows.push_back(q.FieldByName("orden").AsString() + ":" +
                       q.FieldByName("descripcion").AsString());
    EXPECT_THAT(rows, ElementsAre("0:Libros", "1:Reloj"));

    // A second record on the same object set loads package 1 from the database. It must match the
    // in-memory record field by field, lines included.
    TPaquete otro(*o_);
    ASSERT_TRUE(otro.cargo(1, false));
    ExpectSameData(otro, p);

    TListView lista;
    // This stale row checks that listar empties the view first: a count of 2 rather than 3 shows
    // it was dropped.
    lista.Add().Caption = "resto";
    otro.mercaderias.listar(lista);
    ASSERT_EQ(lista.Count(), 2);
    EXPECT_EQ(lista.Item(1).Caption, "Reloj");
    // The sub-items are the code, then quantity and value with three decimals: 2 becomes "2.000"
    // and 10.25 "10.250".
    EXPECT_THAT(lista.Item(1).SubItems, ElementsAre("4901", "2.000", "10.250"));

    // Clearing every line and saving deletes all rows of package 1. The row under id 7 stays, so
    // the rewrite is limited to its own id.
    p.mercaderias.Clear();
    ASSERT_TRUE(p.salvo());
    EXPECT_EQ(Scalar("select count(*) from BUL00002 where id = 1"), "0");
    EXPECT_EQ(Scalar("select count(*) from BUL00002 where id = 7"), "1");
}

TEST_P(PaqueteTest, TextsComeBackUnchangedUpToTheEditorsLimits) {
    struct Caso {
        const char* nombre;
        std::string semilla;
        bool al_maximo;  // every text at its own maximum instead of the seed
    };
    // Three cases: an apostrophe that must survive SQL literals, multi-byte accented text, and
    // every field filled to its limit with padding characters.
    const std::vector<Caso> casos = {
        {"quote", "O'Brien", false},
        {"accents", "Conceição Ñandú Français", false},
        {"longest", "", true},
    };
    // The same fixture record is reused across the cases, so each starts with inicializar().
    // SCOPED_TRACE tags any failure with the case name.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // The package editor's maximum of each text; the sender's name has
        // none, 200 stands for a long one.
        const auto t = [&](std::size_t maximo) {
            // A limit shorter than the seed cuts it: t(6) on "O'Brien" gives "O'Brie". A longer
            // limit takes the whole seed. In the al_maximo case the seed is empty, so, for
            // example, t(8) is eight padding characters.
            return Texto(maximo, caso.semilla, caso.al_maximo);
        };
        TPaquete& p = paquete();
        p.inicializar();
        p.moneda = "BRL";
        p.idModo = 1;
        p.idMetodoDePago = 2;
        p.valorDelFlete = 15.75;
        p.valorSeguro = 0.125;
        p.altura = 10.5;
        p.largo = 30;
        p.ancho = 20.25;
        p.peso = 1.234;
        p.receptorIdTipoDocumento = 3;
        p.receptorIdEstado = 25;
        p.remitenteIdPais = 7;
        p.receptorNombre = t(70);
        p.receptorDocumento = t(14);
        p.receptorDireccion = t(170);
        p.receptorDireccionNumero = t(10);
        p.receptorCodigoPostal = t(8);
        p.receptorDireccionOtrosDatos = t(50);
        p.receptorCiudad = t(100);
        p.receptorTelefono = t(11);
        p.receptorEmail = t(50);
        p.remitenteNombre = t(200);
        p.remitenteDireccion = t(140);
        p.remitenteDireccionNumero = t(6);
        p.remitenteCodigoPostal = t(20);
        p.remitenteDireccionOtrosDatos = t(50);
        p.remitenteCiudad = t(50);
        p.remitenteEmail = t(50);
        p.remitenteDireccionWeb = t(30);
        p.trackingnumber = t(13);
        // Set so the check after loading can show that it is not stored.
        p.remitenteEstado = "SP";
        TMercaderia& m = p.mercaderias.add();
        m.descripcion = t(200);
        m.codigoHs = t(6);
        m.cantidad = 3;
        m.valor = 99.99;
        ASSERT_TRUE(p.salvo());
        // Called after salvo() because it needs the Id that the save assigned.
        GuardoNumero(db(), p.Id, p.trackingnumber);

        TPaquete leido(*o_);
        ASSERT_TRUE(leido.cargo(p.Id, false));
        // Trimmed comparison is turned on only for the run through the data service.
        ExpectSameData(leido, p, GetParam().remoto);
        EXPECT_EQ(Scalar("select receptorDireccionNumero from BUL00001 where id = " +
                         std::to_string(p.Id)),
                  p.receptorDireccionNumero)
            << "stored whole";
        EXPECT_EQ(leido.remitenteEstado, "") << "kept in memory only";
        // An empty seed would give an empty name filter, listing every package saved today by the
        // earlier cases. So only the seeded cases check that filtering by the stored text finds
        // exactly this package.
        if (!caso.al_maximo) {
            TListView lista;
            leido.cargo_Lista(lista, caso.semilla, "", Hoy(), Hoy());
            EXPECT_THAT(Ids(lista), ElementsAre(p.Id)) << "filter with the same text";
        }
    }
}

TEST_P(PaqueteTest, ListFiltersBoundsAndRows) {
    // Five packages on distinct days. Their names and tracking numbers are chosen so each filter
    // case below selects a different subset.
    Exec(
        "insert into BUL00001 (id, fecha, remitenteNombre, receptorNombre, trackingnumber) values "
        "(1, '20240109', 'Tienda', 'Ana Silva Souza', '')");
    Exec(
        "insert into BUL00001 (id, fecha, remitenteNombre, receptorNombre, trackingnumber) values "
        "(2, '20240110', 'Tienda', 'Silva', 'AB123456789BR')");
    Exec(
        "insert into BUL00001 (id, fecha, remitenteNombre, receptorNombre, trackingnumber) values "
        "(3, '20240115', 'Casa Sur', 'João Pereira', 'AB555123000BR')");
    Exec(
        "insert into BUL00001 (id, fecha, remitenteNombre, receptorNombre, trackingnumber) values "
        "(4, '20240120', 'Tienda', 'Maria Silva', '')");
    Exec(
        "insert into BUL00001 (id, fecha, remitenteNombre, receptorNombre, trackingnumber) values "
        "(5, '20240121', 'Tienda', 'Pedro', 'AB999999999BR')");
    // Lines stored out of order: the summary is the first by position.
    Exec("insert into BUL00002 (id, orden, descripcion) values (3, 1, 'segunda')");
    Exec("insert into BUL00002 (id, orden, descripcion) values (3, 0, 'primera')");
    // Package 4's first line by orden has an empty description. The summary must show it empty
    // rather than fall through to the second line.
    Exec("insert into BUL00002 (id, orden, descripcion) values (4, 0, '')");
    Exec("insert into BUL00002 (id, orden, descripcion) values (4, 1, 'no es la primera')");

    struct Caso {
        std::string destinatario, tracking;
        TDate desde, hasta;
        std::vector<int> ids;
    };
    // Both bounds are inclusive. Inverted bounds give no rows rather than being swapped. "Silva"
    // matches anywhere in the receiver name (1, 2, 4), "123" anywhere in the tracking number (2,
    // 3), and the two together only 2. Expected ids are in key order.
    const std::vector<Caso> casos = {
        {"", "", Dia(2024, 1, 10), Dia(2024, 1, 20), {2, 3, 4}},  // both bounds included
        {"", "", Dia(2024, 1, 15), Dia(2024, 1, 15), {3}},
        {"", "", Dia(2024, 1, 21), Dia(2024, 1, 9), {}},  // desde after hasta
        {"Silva", "", Dia(2024, 1, 1), Dia(2024, 12, 31), {1, 2, 4}},
        {"", "123", Dia(2024, 1, 1), Dia(2024, 12, 31), {2, 3}},
        {"Silva", "123", Dia(2024, 1, 1), Dia(2024, 12, 31), {2}},
    };
    TPaquete& p = paquete();
    for (const auto& caso : casos) {
        SCOPED_TRACE(DateToYYYYMMDD(caso.desde) + ".." + DateToYYYYMMDD(caso.hasta) + " [" +
                     caso.destinatario + "] [" + caso.tracking + "]");
        TListView lista;
        // A row left from before must not survive the call.
        lista.Add().Caption = "de antes";
        p.cargo_Lista(lista, caso.destinatario, caso.tracking, caso.desde, caso.hasta);
        EXPECT_THAT(Ids(lista), ElementsAreArray(caso.ids));
    }

    TListView lista;
    // Expected text: the bounds become inclusive YYYYMMDD string comparisons. The name goes
    // lowercased against the search column, falling back to the raw name where that column is
    // null. Tracking becomes a LIKE with wildcards on both sides. The summary takes
    // min(descripcion) at the lowest orden.
    const auto sql = Statements(
        [&] { p.cargo_Lista(lista, "Silva", "123", Dia(2024, 1, 10), Dia(2024, 1, 20)); });
    ASSERT_FALSE(sql.empty());
    EXPECT_EQ(sql.front(),
              "select p.id, p.remitentenombre, p.receptornombre, p.trackingnumber,\n"
              "  p.moneda, p.fecha, (select sum(v.cantidad*v.valor) from BUL00002 v where "
              "v.id=p.id) as valortotal, (select a.motivo from BUL00026 a where a.id=p.id) as "
              "anulado,\n"
              "  (select count(*) from BUL00002 c where c.id=p.id) as lineas,\n"
              "  (select min(m.descripcion) from BUL00002 m where m.id=p.id\n"
              "     and m.orden=(select min(o.orden) from BUL00002 o where o.id=p.id)) as mercaderia\n"
              "from BUL00001 p\n"
              "where fecha>='20240110'\n"
              "and   fecha<='20240120'\n"
              "and (receptorbusqueda like '%silva%' or (receptorbusqueda is null and "
              "receptornombre like '%Silva%'))\n"
              "and trackingnumber like '%123%'\n"
              "order by id\n");

    // All five are dated 2024, so the year's bounds list them in key order, and index 2 is package
    // 3.
    p.cargo_Lista(lista, "", "", Dia(2024, 1, 1), Dia(2024, 12, 31));
    ASSERT_EQ(lista.Count(), 5);
    const TListItem& tres = lista.Item(2);
    // The caption is the key zero-padded to eight digits.
    EXPECT_EQ(tres.Caption, "00000003");
    // Then the estimated tax and the annulment, empty here.
    EXPECT_THAT(tres.SubItems,
                ElementsAre("Casa Sur", "João Pereira", "primera", "AB555123000BR", "", ""));
    // Data keeps the key as a number alongside the padded caption.
    EXPECT_EQ(tres.Data, 3);
    // A package without lines shows the placeholder "-- Sin Mercaderias --" in the merchandise
    // column.
    EXPECT_THAT(lista.Item(0).SubItems,
                ElementsAre("Tienda", "Ana Silva Souza", "-- Sin Mercaderias --", "", "", ""));
    EXPECT_EQ(lista.Item(3).SubItems.at(2), "") << "an empty first description stays empty";

    // Doy_Mercaderias gives the same summary for a single package: the first line by orden, empty
    // when that description is empty, and the placeholder when there are no lines.
    EXPECT_EQ(p.Doy_Mercaderias(3), "primera");
    EXPECT_EQ(p.Doy_Mercaderias(4), "");
    EXPECT_EQ(p.Doy_Mercaderias(1), "-- Sin Mercaderias --");
}

// Names are found whatever their case and accents, on every engine and
// through the data service: the search forms are kept by the save.
TEST_P(PaqueteTest, NamesAreFoundWhateverTheirCaseAndAccents) {
    // Accents, upper case and a sharp s, plus "Nando Pena" as an unaccented twin of the first
    // name, so an accent-insensitive search must return both.
    const std::vector<std::string> nombres = {"Ñandú Peña", "João Gonçalves", "ÉLODIE Müller",
                                              "Nando Pena", "Straße 5", "Ana"};
    std::vector<int> ids;
    // Each call saves one package with that receiver and returns its key. The searches below find
    // them within today's bounds.
    for (const auto& n : nombres) ids.push_back(GuardoPaquete(*o_, n));
    // The sender's search form is kept as well.
    TPaquete& p = paquete();
    // Resaving package "Ana" with a new sender name shows the save recomputes the sender's search
    // form. It is lower case with accents removed: "Cañería Ibérica" becomes "caneria iberica".
    ASSERT_TRUE(p.cargo(ids[5], false));
    p.remitenteNombre = "Cañería Ibérica";
    ASSERT_TRUE(p.salvo());
    EXPECT_EQ(Scalar("select remitenteBusqueda from BUL00001 where id = " + std::to_string(ids[5])),
              "caneria iberica");

    const auto id = [&](std::size_t k) { return ids[k]; };
    // "strasse" finds "Straße 5", so ß matches ss. "n" matches every name containing an n once
    // folded: Ñandú Peña, João Gonçalves, Nando Pena and Ana, but not ÉLODIE Müller or Straße 5.
    const struct {
        std::string destinatario;
        std::vector<int> esperados;
    } casos[] = {
        {"nandu", {id(0)}},
        {"ÑANDÚ", {id(0)}},
        {"ñandú", {id(0)}},
        {"Ñandú Peña", {id(0)}},
        {"peña", {id(0), id(3)}},  // accents count neither way: "Nando Pena" too
        {"pena", {id(0), id(3)}},
        {"joao", {id(1)}},
        {"JOÃO", {id(1)}},
        {"goncalves", {id(1)}},
        {"GONÇALVES", {id(1)}},
        {"elodie", {id(2)}},
        {"élodie", {id(2)}},
        {"muller", {id(2)}},
        {"strasse", {id(4)}},
        {"n", {id(0), id(1), id(3), id(5)}},
        {"xyz", {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.destinatario);
        TListView lista;
        // Empty tracking filter and today's bounds, so the expected lists hold only keys saved by
        // this test.
        p.cargo_Lista(lista, c.destinatario, "", Hoy(), Hoy());
        EXPECT_THAT(Ids(lista), ElementsAreArray(c.esperados));
    }
    // What the list shows is the name as it was written.
    TListView lista;
    // Upper-case input without accents still finds the row. Sub-item 1 shows the stored original
    // name, not its folded search form.
    p.cargo_Lista(lista, "NANDU", "", Hoy(), Hoy());
    ASSERT_EQ(lista.Count(), 1);
    EXPECT_EQ(lista.Item(0).SubItems.at(1), "Ñandú Peña");
}

TEST_P(PaqueteTest, ListWithoutBagLeavesOutPendingAndBaggedPackages) {
    // Package 1 has an empty tracking number and 2 holds only its key. Package 4's number appears
    // in BUL00015. Only 3 and 5 are expected in the list.
    Exec(
        "insert into BUL00001 (id, remitenteNombre, receptorNombre, trackingnumber) values "
        "(1, 'Tienda', 'Ana', '')");
    Exec("insert into BUL00001 (id) values (2)");  // a reserved key only
    Exec(
        "insert into BUL00001 (id, remitenteNombre, receptorNombre, trackingnumber) values "
        "(3, 'Tienda', 'Bruno', 'AB000000001BR')");
    Exec(
        "insert into BUL00001 (id, remitenteNombre, receptorNombre, trackingnumber) values "
        "(4, 'Tienda', 'Carla', 'AB000000002BR')");
    Exec(
        "insert into BUL00001 (id, remitenteNombre, receptorNombre, trackingnumber) values "
        "(5, 'Tienda', 'Davi', 'AB000000003BR')");
    Exec("insert into BUL00015 (id, orden, trackingnumber) values (1, 0, 'AB000000002BR')");

    TListView lista;
    // A row left from before must be cleared by the call.
    lista.Add().Caption = "de antes";
    paquete().cargo_Lista_sin_Saca(lista);
    EXPECT_THAT(Ids(lista), ElementsAre(3, 5));
    ASSERT_EQ(lista.Count(), 2);
    // Row 1 is package 5, in the same column layout as cargo_Lista's rows, with the placeholder
    // because it has no lines.
    EXPECT_EQ(lista.Item(1).Caption, "00000005");
    EXPECT_THAT(lista.Item(1).SubItems,
                ElementsAre("Tienda", "Davi", "-- Sin Mercaderias --", "AB000000003BR", "", ""));
}

TEST_P(PaqueteTest, LoadingReadsErrorsAndDocumentsAndMissingKeysReset) {
    TPaquete& p = paquete();
    p.inicializar();
    p.receptorNombre = "Ana";
    p.mercaderias.add().descripcion = "Libros";
    ASSERT_TRUE(p.salvo());
    // Gives the package a tracking number so it can also be loaded by that number.
    GuardoNumero(db(), p.Id, "AB000000001BR");
    const int id = p.Id;
    const std::string sid = std::to_string(id);
    // Only rows with 1 in the first column are expected among the package's errors, ordered by the
    // third column. 'segundo' is inserted first but listed second; the row with 2 in front is left
    // out.
    Exec("insert into BUL00012 values (1, " + sid + ", 2, 'segundo')");
    Exec("insert into BUL00012 values (1, " + sid + ", 1, 'primero')");
    Exec("insert into BUL00012 values (2, " + sid + ", 1, 'de una saca')");
    // The label in two rows stored out of order, and a return label under id 0.
    Exec("insert into BUL00013 values (1, 1, " + sid + ", 2, 'FG', '', '', '', '')");
    Exec("insert into BUL00013 values (1, 1, " + sid + ", 1, 'AB', 'CD', 'E', '', '')");
    // The row with 2 in front belongs to neither label.
    Exec("insert into BUL00013 values (2, 1, " + sid + ", 1, 'saca', '', '', '', '')");
    // Stored under id 0, not under the package's key, yet loading with documents gives
    // EtiquetaCN15 "CN15" from "CN" and "15".
    Exec("insert into BUL00013 values (1, 1, 0, 1, 'CN', '15', '', '', '')");

    struct Caso {
        const char* nombre;
        bool etiquetas;
        std::string etiqueta, cn15;
    };
    for (const Caso& caso : {Caso{"without documents", false, "", ""},
                             Caso{"with documents", true, "ABCDEFG", "CN15"}}) {
        SCOPED_TRACE(caso.nombre);
        p.inicializar();
        // Loading by tracking number finds the same key. Errors are read whether documents are
        // requested or not.
        ASSERT_TRUE(p.cargo("AB000000001BR", caso.etiquetas));
        EXPECT_EQ(p.Id, id);
        EXPECT_EQ(p.receptorNombre, "Ana");
        EXPECT_EQ(p.mercaderias.Count(), 1);
        EXPECT_THAT(p.ListaErrores, ElementsAre("primero", "segundo"));
        EXPECT_EQ(p.Etiqueta, caso.etiqueta);
        EXPECT_EQ(p.EtiquetaCN15, caso.cn15);
    }

    // A reset keeps the errors but nothing of the package, not even its number.
    p.inicializar();
    EXPECT_EQ(p.trackingnumber, "");
    EXPECT_EQ(p.Etiqueta, "");
    EXPECT_THAT(p.ListaErrores, ElementsAre("primero", "segundo"));

    // After a failed load every package field is back to its empty state, Id 0 and date included.
    const auto expect_reset = [&] {
        EXPECT_EQ(p.Id, 0);
        EXPECT_EQ(p.Fecha, "");
        EXPECT_EQ(p.receptorNombre, "");
        EXPECT_EQ(p.trackingnumber, "");
        EXPECT_EQ(p.Etiqueta, "");
        EXPECT_EQ(p.mercaderias.Count(), 0);
    };
    // Loading first leaves state to clear. A missing key and a missing tracking number both give
    // false and reset the record.
    ASSERT_TRUE(p.cargo(id, true));
    EXPECT_FALSE(p.cargo(id + 1000, true));
    expect_reset();
    ASSERT_TRUE(p.cargo(id, true));
    EXPECT_FALSE(p.cargo("NO-EXISTE", true));
    expect_reset();
    // A package with no errors of its own clears those of the previous one.
    Exec("insert into BUL00001 (id) values (" + std::to_string(id + 1) + ")");
    ASSERT_TRUE(p.cargo(id + 1, false));
    EXPECT_THAT(p.ListaErrores, IsEmpty());
}

TEST_P(PaqueteTest, FailedSaveIsReportedWithTheStatementThatFailedAndGivesFalse) {
    std::vector<ErrorReport> reports;
    // Collects each report instead of letting it be shown; TearDown removes this handler.
    SetErrorReportHandler([&](const ErrorReport& r) { reports.push_back(r); });
    TPaquete& p = paquete();

    // The update runs, the merchandise lines cannot be written.
    Exec("drop table BUL00002");
    p.inicializar();
    p.receptorNombre = "Ana";
    p.mercaderias.add().descripcion = "Libros";
    // One failed save yields exactly one report, carrying the form name, a fixed description and
    // the engine's error text.
    EXPECT_FALSE(p.salvo());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].formulario, "Paquete");
    EXPECT_EQ(reports[0].descripcion, "Error al intentar guardar los datos del paquete");
    EXPECT_FALSE(reports[0].error.empty());
    // The statement that failed (the merchandise lines'), not the package's
    // update that ran before it.
    EXPECT_EQ(reports[0].consulta, "delete from BUL00002\nwhere id=1\n");
    // The key reserved by the save stays on the record even though the save failed.
    EXPECT_EQ(p.Id, 1);
    // The update went back with the lines (the data service has no
    // transactions: there it stays): the reserved row holds its key alone.
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where id = 1 and receptorNombre is null"),
              GetParam().remoto ? "0" : "1");

    // The update itself fails: the reserved key stays, holding only the key.
    Exec("alter table BUL00001 drop column ancho");
    p.inicializar();
    p.receptorNombre = "Bruno";
    EXPECT_FALSE(p.salvo());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_THAT(reports[1].consulta, HasSubstr("receptorNombre = 'Bruno',\n"));
    EXPECT_THAT(reports[1].consulta, HasSubstr("ancho = 0.000000,\n"));
    EXPECT_THAT(reports[1].consulta, testing::EndsWith("where id = 2\n"));
    // Key 2, because key 1 is still taken by the row the first failed save left.
    EXPECT_EQ(p.Id, 2);
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where id = 2 and receptorNombre is null"), "1");

    // Saving again updates the same row rather than reserving another key.
    EXPECT_FALSE(p.salvo());
    // Rows 1 and 2 only: the second salvo() on Id 2 reserved no new key.
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "2");
}

}  // namespace
}  // namespace bultera::test
