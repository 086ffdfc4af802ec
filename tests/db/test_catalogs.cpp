// The six reference catalogs on every engine: combo fillers and lookups.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/combo_model.h"
#include "records/estadosBrasileros.h"
#include "records/metodoDePago.h"
#include "records/modoDeDistribucion.h"
#include "records/monedas.h"
#include "records/paises.h"
#include "records/tiposDeDocumentos.h"
#include "shell/Funciones.h"
#include "sql_trace.h"
#include "test_db.h"

namespace bultera::test {
namespace {

// One combo entry as text plus its id, comparable with == for whole-list checks.
struct Item {
    std::string text;
    int id;
    bool operator==(const Item&) const = default;
};

std::vector<Item> ItemsOf(const TComboBox& combo) {
    std::vector<Item> out;
    for (int i = 0; i < combo.Count(); ++i)
        out.push_back({combo.Items(i).Text, combo.Items(i).Code});
    return out;
}

// Lets gtest print an Item in failure messages.
void PrintTo(const Item& item, std::ostream* os) {
    *os << '(' << item.text << ", " << item.id << ')';
}

class CatalogTest : public DbTest {};
// These tests also run against the remote data mode.
BULTERA_ON_EVERY_ENGINE_AND_REMOTE(CatalogTest);

// Rows whose id order, code order and name order all differ, in lower case
// ASCII so every engine's collation agrees on the order.
struct Row {
    int id;
    const char* codigo;
    const char* nombre;
};
// Sorted by name: alfa (2), mike (3), zeta (1), giving kIdsByName. Sorted by code: a (3), b (1), c
// (2), giving kIdsByCode.
constexpr Row kRows[] = {{1, "b", "zeta"}, {2, "c", "alfa"}, {3, "a", "mike"}};
const std::vector<int> kIdsByName = {2, 3, 1};
const std::vector<int> kIdsByCode = {3, 1, 2};

// One combo filler. sql is the exact statement text expected, firstItem is the placeholder with id
// 0, showsCode chooses code or name as the item text, and byCode orders the rows by code instead
// of by name.
struct FillerCase {
    const char* name;
    const char* table;
    const char* nameColumn;  // nullptr: the table has only id and codigo
    std::function<void(DBConn&, TComboBox&)> fill;
    std::string sql;
    std::string firstItem;
    bool showsCode;
    bool byCode;
};

const std::vector<FillerCase>& FillerCases() {
    // Built once and reused by every test. The code combos of tables that have a name column still
    // order by that name, so they line up with the name combos.
    static const std::vector<FillerCase> cases = {
        {"modos por descripcion", "BUL00005", "descripcion",
         [](DBConn& db, TComboBox& c) { TModoDeDistribucion(db).cargoComboDescripcion(c); },
         "select id, descripcion from BUL00005\norder by descripcion\n", "- Seleccionar -", false,
         false},
        {"modos por codigo", "BUL00005", "descripcion",
         [](DBConn& db, TComboBox& c) { TModoDeDistribucion(db).cargoComboCodigo(c); },
         "select id, codigo from BUL00005\norder by descripcion\n", "", true, false},
        {"metodos de pago", "BUL00006", nullptr,
         [](DBConn& db, TComboBox& c) { TMetodoDePago(db).cargoCombo(c); },
         "select id, codigo from BUL00006\norder by codigo\n", "", true, true},
        {"tipos de documento", "BUL00007", nullptr,
         [](DBConn& db, TComboBox& c) { TTiposDeDocumentos(db).cargoCombo(c); },
         "select id, codigo from BUL00007\norder by codigo\n", "- Seleccionar -", true, true},
        {"estados por descripcion", "BUL00008", "descripcion",
         [](DBConn& db, TComboBox& c) { TEstadosBrasileros(db).cargoComboDescripcion(c); },
         "select id, descripcion from BUL00008\norder by descripcion\n", "- Seleccionar -", false,
         false},
        {"estados por codigo", "BUL00008", "descripcion",
         [](DBConn& db, TComboBox& c) { TEstadosBrasileros(db).cargoComboCodigo(c); },
         "select id, codigo from BUL00008\norder by descripcion\n", "", true, false},
        {"paises por nombre", "BUL00009", "pais",
         [](DBConn& db, TComboBox& c) { TPaises(db).cargoComboPais(c); },
         "select id, pais from BUL00009\norder by pais\n", "- Seleccionar -", false, false},
        {"paises por codigo", "BUL00009", "pais",
         [](DBConn& db, TComboBox& c) { TPaises(db).cargoComboCodigo(c); },
         "select id, codigo from BUL00009\norder by pais\n", "", true, false},
        {"monedas por descripcion", "BUL00011", "descripcion",
         [](DBConn& db, TComboBox& c) { TMonedas(db).cargoComboDescripcion(c); },
         "select id, descripcion from BUL00011\norder by descripcion\n", "- Seleccionar -", false,
         false},
        {"monedas por codigo", "BUL00011", "descripcion",
         [](DBConn& db, TComboBox& c) { TMonedas(db).cargoComboCodigo(c); },
         "select id, codigo from BUL00011\norder by descripcion\n", "", true, false},
    };
    return cases;
}

TEST_P(CatalogTest, FillersReplaceItemsWithTheFillerThenRowsInOrder) {
    for (const auto& c : FillerCases()) {
        SCOPED_TRACE(c.name);
        const std::string table = c.table;
        // Each case starts from an empty table holding only the three rows; tables without a name
        // column get just id and code.
        Exec("delete from " + table);
        for (const auto& r : kRows) {
            if (c.nameColumn)
                Exec("insert into " + table + " (id, codigo, " + c.nameColumn + ") values (" +
                     std::to_string(r.id) + ", '" + r.codigo + "', '" + r.nombre + "')");
            else
                Exec("insert into " + table + " (id, codigo) values (" + std::to_string(r.id) +
                     ", '" + r.codigo + "')");
        }

        // The placeholder comes first with id 0, followed by the rows in the order the case sorts
        // by.
        std::vector<Item> expected = {{c.firstItem, 0}};
        for (int id : c.byCode ? kIdsByCode : kIdsByName) {
            // kRows holds ids 1 to 3 in order, so id − 1 is the row's index.
            const Row& r = kRows[id - 1];
            expected.push_back({c.showsCode ? r.codigo : r.nombre, id});
        }

        TComboBox combo;
        // An old selected item shows that a filler drops earlier items and leaves nothing
        // selected.
        combo.AddItem("viejo", 99);
        combo.SetItemIndex(0);
        // The trace records the statements run while it exists; each filler must run exactly one.
        SqlTrace trace;
        c.fill(db(), combo);
        EXPECT_EQ(trace.statements, std::vector<std::string>{c.sql});
        EXPECT_EQ(ItemsOf(combo), expected);
        EXPECT_EQ(combo.ItemIndex(), -1) << "a filler selects nothing";

        Exec("delete from " + table);
        // On an empty table only the placeholder remains, and selecting it gives id 0.
        c.fill(db(), combo);
        EXPECT_EQ(ItemsOf(combo), (std::vector<Item>{{c.firstItem, 0}}));
        combo.SetItemIndex(0);
        EXPECT_EQ(ComboCodigo(combo), 0);
    }
}

TEST_P(CatalogTest, CodeAndNameCombosListTheSuppliedRowsAlike) {
    // On the supplied rows, whatever the engine's collation: same ids at the same positions.
    struct Pair {
        const char* name;
        std::function<void(TComboBox&)> byName, byCode;
        // The number of shipped catalog rows; every combo adds one placeholder on top.
        int rows;
    };
    TModoDeDistribucion modos(db());
    TEstadosBrasileros estados(db());
    TPaises paises(db());
    TMonedas monedas(db());
    const std::vector<Pair> pairs = {
        {"modos", [&](TComboBox& c) { modos.cargoComboDescripcion(c); },
         [&](TComboBox& c) { modos.cargoComboCodigo(c); }, 2},
        {"estados", [&](TComboBox& c) { estados.cargoComboDescripcion(c); },
         [&](TComboBox& c) { estados.cargoComboCodigo(c); }, 27},
        {"paises", [&](TComboBox& c) { paises.cargoComboPais(c); },
         [&](TComboBox& c) { paises.cargoComboCodigo(c); }, 249},
        {"monedas", [&](TComboBox& c) { monedas.cargoComboDescripcion(c); },
         [&](TComboBox& c) { monedas.cargoComboCodigo(c); }, 17},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.name);
        TComboBox names, codes;
        p.byName(names);
        p.byCode(codes);
        ASSERT_EQ(names.Count(), p.rows + 1);
        ASSERT_EQ(codes.Count(), names.Count());
        // The code combo and the name combo must hold the same ids at the same positions.
        for (int i = 0; i < names.Count(); ++i) EXPECT_EQ(codes.Items(i).Code, names.Items(i).Code);
    }
    // A sorted box shows its own order; each item keeps its id.
    TComboBox sorted;
    sorted.SetSorted(true);
    // In a sorted box the empty placeholder comes before "ARS", which is why ARS sits at index 1
    // while USD still gives id 1.
    monedas.cargoComboCodigo(sorted);
    SeleccionarItemDelComboPorTexto("USD", sorted);
    EXPECT_EQ(ComboCodigo(sorted), 1);
    EXPECT_EQ(sorted.Items(1).Text, "ARS");
}

TEST_P(CatalogTest, LookupsGiveTheValueOrEmptyOrZero) {
    // Rows with a quote in the code or the name are found by exactly that text.
    Exec("insert into BUL00008 (id, codigo, descripcion) values (40, 'Q''Q', 'Pau d''Água')");
    Exec("insert into BUL00009 (id, codigo, pais) values (300, 'C''I', 'Côte d''Ivoire')");
    TModoDeDistribucion modos(db());
    TMetodoDePago pagos(db());
    TEstadosBrasileros estados(db());
    TPaises paises(db());

    struct Lookup {
        std::function<std::string()> call;
        std::string expected;
        std::string sql;
    };
    // Ids are turned into text so every lookup is compared as a string.
    const auto n = [](int v) { return std::to_string(v); };
    // A miss gives an empty string or 0, and lowercase "uy" misses the stored code because the
    // comparison is byte for byte.
    const std::vector<Lookup> cases = {
        {[&] { return modos.doy_codigo(2); }, "33170", "select codigo from BUL00005\nwhere id=2\n"},
        {[&] { return modos.doy_codigo(0); }, "", "select codigo from BUL00005\nwhere id=0\n"},
        {[&] { return n(modos.doy_id_por_codigo("33162")); }, "1",
         "select id from BUL00005\nwhere codigo='33162'\n"},
        {[&] { return n(modos.doy_id_por_codigo("99999")); }, "0",
         "select id from BUL00005\nwhere codigo='99999'\n"},
        {[&] { return pagos.doy_codigo(2); }, "DDP", "select codigo from BUL00006\nwhere id=2\n"},
        {[&] { return n(pagos.doy_id_por_codigo("DDU")); }, "1",
         "select id from BUL00006\nwhere codigo='DDU'\n"},
        {[&] { return estados.doy_codigo(25); }, "SP",
         "select codigo from BUL00008\nwhere id=25\n"},
        {[&] { return n(estados.doy_id_por_codigo("RJ")); }, "19",
         "select id from BUL00008\nwhere codigo='RJ'\n"},
        {[&] { return n(estados.doy_id_por_codigo("Q'Q")); }, "40",
         "select id from BUL00008\nwhere codigo='Q''Q'\n"},
        {[&] { return estados.doy_codigo_por_Nombre("São Paulo"); }, "SP",
         "select codigo from BUL00008\nwhere descripcion='São Paulo'\n"},
        {[&] { return estados.doy_codigo_por_Nombre("Pau d'Água"); }, "Q'Q",
         "select codigo from BUL00008\nwhere descripcion='Pau d''Água'\n"},
        // The test engines compare text byte for byte: no trimming, no folding.
        {[&] { return estados.doy_codigo_por_Nombre("Sao Paulo"); }, "",
         "select codigo from BUL00008\nwhere descripcion='Sao Paulo'\n"},
        {[&] { return estados.doy_codigo_por_Nombre("São Paulo "); }, "",
         "select codigo from BUL00008\nwhere descripcion='São Paulo '\n"},
        {[&] { return paises.doy_codigo(234); }, "UY",
         "select codigo from BUL00009\nwhere id=234\n"},
        {[&] { return paises.doy_codigo(-1); }, "", "select codigo from BUL00009\nwhere id=-1\n"},
        {[&] { return n(paises.doy_id_por_codigo("C'I")); }, "300",
         "select id from BUL00009\nwhere codigo='C''I'\n"},
        {[&] { return n(paises.doy_id_por_codigo("uy")); }, "0",
         "select id from BUL00009\nwhere codigo='uy'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        SqlTrace trace;
        EXPECT_EQ(c.call(), c.expected);
        // Each lookup runs exactly one statement, with the text shown.
        EXPECT_EQ(trace.statements, std::vector<std::string>{c.sql});
    }
}

}  // namespace
}  // namespace bultera::test
