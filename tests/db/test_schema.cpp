// The schema files on every engine: tables, catalog rows, fixed column orders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "data/ImpQuery.h"
#include "data/identidad.h"
#include "data/schema.h"
#include "test_db.h"

namespace bultera::test {
namespace {

// Checks on each engine that CreateSchema builds every table the application lists, fills the
// catalog rows that other records look up, and writes one identity row that later runs keep.
// Running it again on a complete database reports nothing; after a table is dropped or a catalog
// emptied, it rebuilds just those. Error and document rows must accept inserts without a column
// list, and a key reserved by ProximoCodigo leaves every other column null. Each test works
// through the fixture's `db()`, `Exec` and `Scalar`.
class SchemaTest : public DbTest {};
BULTERA_ON_EVERY_ENGINE(SchemaTest);

// The schema is made with the database's identity, which stays.
TEST_P(SchemaTest, TheIdentityIsMadeWithTheSchemaAndNeverChanges) {
    const std::string hecha = Scalar("select valor from BUL00019 where clave='identidad'");
    // The identity is 32 lowercase hex characters.
    EXPECT_TRUE(std::regex_match(hecha, std::regex("[0-9a-f]{32}"))) << hecha;
    EXPECT_EQ(IdentidadDeLaBase(db()), hecha);
    CreateSchema(db());
    EXPECT_EQ(IdentidadDeLaBase(db()), hecha);
    EXPECT_EQ(Scalar("select count(*) from BUL00019 where clave='identidad'"), "1");
}

// A database without one (made by an older version) gets one at its first
// open; clients that open it at once all get the same.
TEST_P(SchemaTest, ClientsThatGiveTheIdentityAtOnceAgree) {
    // Three rounds give the race between clients several chances to show.
    for (int ronda = 0; ronda < 3; ++ronda) {
        Exec("delete from BUL00019 where clave='identidad'");
        std::vector<std::string> vistas(4);
        std::vector<std::thread> clientes;
        for (std::size_t i = 0; i < vistas.size(); ++i)
            clientes.emplace_back([&, i] {
                // Each thread opens its own connection, so the four calls race as separate
                // clients.
                std::unique_ptr<DBConn> propia = ConnectTo(GetParam());
                try {
                    if (propia) vistas[i] = IdentidadDeLaBase(*propia);
                } catch (const std::exception& e) {
                    // An error text is recorded as a view, which cannot match the stored identity
                    // and so fails the comparison below.
                    vistas[i] = e.what();
                }
            });
        for (std::thread& t : clientes) t.join();
        const std::string guardada = Scalar("select valor from BUL00019 where clave='identidad'");
        // All four views and the stored row must collapse to the one value.
        EXPECT_EQ(std::set<std::string>(vistas.begin(), vistas.end()),
                  std::set<std::string>{guardada});
    }
}

TEST_P(SchemaTest, EveryTableExists) {
    std::vector<std::string> names;
    db().GetTableNames(names);
    // Names are upper-cased because an engine may report them in lower case, while the
    // application's list is in upper case.
    for (auto& n : names)
        std::transform(n.begin(), n.end(), n.begin(),
                       [](unsigned char c) { return std::toupper(c); });
    for (const auto& table : TablasDeLaAplicacion())
        EXPECT_NE(std::find(names.begin(), names.end(), table), names.end()) << table;
}

TEST_P(SchemaTest, CatalogRowsOtherRecordsCountOn) {
    struct Case {
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        {"select count(*) from BUL00005 where id in (1, 2)", "2"},
        {"select count(*) from BUL00005 where codigo = '33170'", "1"},
        {"select count(*) from BUL00006 where codigo = 'DDU'", "1"},
        {"select count(*) from BUL00007 where id = 1", "1"},
        {"select count(*) from BUL00008", "27"},
        {"select codigo from BUL00008 where descripcion = 'São Paulo'", "SP"},
        {"select count(*) from BUL00009 where codigo = 'UY'", "1"},
        {"select count(*) from BUL00011 where codigo = 'USD'", "1"},
    };
    // The expected counts and codes are data other records rely on; BUL00008 must hold 27 rows.
    for (const auto& c : cases) EXPECT_EQ(Scalar(c.sql), c.expected) << c.sql;
}

TEST_P(SchemaTest, RunningAgainCompletesOnlyWhatIsMissing) {
    // On a complete schema, a second run creates nothing and fills nothing.
    SchemaReport again = CreateSchema(db());
    EXPECT_TRUE(again.tables_created.empty());
    EXPECT_TRUE(again.catalogs_filled.empty());
    EXPECT_EQ(Scalar("select count(*) from BUL00008"), "27");

    Exec("drop table BUL00015");
    Exec("delete from BUL00011");
    // The report names exactly the dropped table and the emptied catalog.
    SchemaReport repaired = CreateSchema(db());
    EXPECT_EQ(repaired.tables_created, std::vector<std::string>{"BUL00015"});
    EXPECT_EQ(repaired.catalogs_filled, std::vector<std::string>{"BUL00011"});
    EXPECT_EQ(Scalar("select count(*) from BUL00011 where codigo = 'USD'"), "1");
}

TEST_P(SchemaTest, ErrorAndDocumentRowsGoInWithoutAColumnList) {
    // 200-character texts must fit each text column and round-trip whole.
    const std::string piece(200, 'A');
    // Without a column list, the values follow the column order tipo, id, orden, texto; the
    // BUL00013 insert follows tipo, subtipo, id, orden, texto1 to texto5.
    Exec("insert into BUL00012 values (1, 9, 1, '" + piece + "')");
    Exec("insert into BUL00013 values (2, 1, 9, 1, '" + piece + "', '" + piece + "', '" + piece +
         "', '" + piece + "', '" + piece + "')");
    EXPECT_EQ(Scalar("select texto from BUL00012 where tipo = 1 and id = 9 and orden = 1"), piece);
    EXPECT_EQ(Scalar("select texto5 from BUL00013 where tipo = 2 and subtipo = 1 and id = 9"),
              piece);
}

TEST_P(SchemaTest, AReservedRowHoldsOnlyItsKey) {
    TImpQuery q(db(), true);
    for (const char* table : {"BUL00001", "BUL00014", "BUL00016"}) {
        // On an empty table the reserved key is 1.
        const int id = q.ProximoCodigo(table, 0, "id");
        EXPECT_EQ(id, 1) << table;
        // The same query is reused, so it is closed and its SQL cleared before the select.
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(std::string("select * from ") + table);
        q.Open();
        for (int i = 0; i < q.FieldCount(); ++i) {
            if (q.Field(i).FieldName() == "id") continue;
            // Any column other than id that was filled in would show up here with its table and
            // name.
            EXPECT_TRUE(q.Field(i).IsNull()) << table << "." << q.Field(i).FieldName();
        }
    }
}

}  // namespace
}  // namespace bultera::test
