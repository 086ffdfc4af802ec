// The query object's extras on every engine: named parameters,
// table stamps, record counts, the second key allocator, schema tools,
// in-memory copies and the query on a bare engine connection.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/mem_table.h"
#include "data/odbc.h"
#include "servicio_datos_propio.h"
#include "shell/text_utils.h"
#include "startup/startup_args.h"
#include "test_db.h"

namespace bultera::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture for the extras of TImpQuery. SetUp drops the scratch tables only after the base setup
// has passed. TearDown clears the static trace hook before anything else, so a lambda holding a
// finished test's locals by reference cannot fire during the drops or in the next test.
class QueryExtrasTest : public DbTest {
protected:
    void SetUp() override {
        BULTERA_SETUP_BASE(DbTest);
        // When the base setup failed there may be no connection, so the drops are not attempted.
        if (HasFailure()) return;
        DropScratch();
    }
    void TearDown() override {
        TImpQuery::SetTrace(nullptr);
        // db_ is null when setup never connected; the base TearDown still runs either way.
        if (db_) DropScratch();
        DbTest::TearDown();
    }
    // TABLESUPDATE and the tables of these tests are not the schema's.
    void DropScratch() {
        // Each drop is tried on its own and a DbError for a missing table is swallowed, so a clean
        // database and one left over by a failed run both end with neither table.
        for (const char* t : {"TABLESUPDATE", "bul_extras"}) {
            try {
                Exec(std::string("drop table ") + t);
            } catch (const DbError&) {
            }
        }
    }
    void CreateTablesUpdate() {
        // The unique index allows one stamp row per table name; ExecSqlStampsTheTableItWrites
        // counts those rows.
        Exec("create table TABLESUPDATE (tabla varchar(100), vigencia varchar(20))");
        Exec("create unique index TABLESUPDATEpx on TABLESUPDATE (tabla)");
    }
    // Every statement traced while `body` runs.
    template <typename F>
    std::vector<std::string> Traced(F&& body) {
        // The hook appends to this local; the hook is cleared before the function returns on both
        // paths, so `seen` is never written after it goes out of scope.
        std::vector<std::string> seen;
        TImpQuery::SetTrace([&](const std::string& sql) { seen.push_back(sql); });
        try {
            body();
        } catch (...) {
            // A throwing body still uninstalls the hook before the exception leaves, then rethrows
            // it unchanged.
            TImpQuery::SetTrace(nullptr);
            throw;
        }
        TImpQuery::SetTrace(nullptr);
        return seen;
    }
    // Stamps are milliseconds apart at least.
    static void NextMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }
    // A small table of rows (id, codigo, descripcion) of these tests.
    void CreateRows(const std::vector<std::string>& values) {
        Exec(
            "create table bul_extras (id integer primary key, codigo varchar(20), "
            "descripcion varchar(100))");
        // Each value is spliced into VALUES as it stands, so strings carry their own quotes and a
        // null is passed as the bare word NULL.
        for (const auto& v : values)
            Exec("insert into bul_extras (id, codigo, descripcion) values (" + v + ")");
    }
};
// Each test of the fixture runs once per configured engine, and GetParam() gives that engine's
// settings.
BULTERA_ON_EVERY_ENGINE(QueryExtrasTest);

TEST_P(QueryExtrasTest, ParametersAreReplacedOnOpenAndForgottenOnClose) {
    Exec("insert into BUL00001 (id, remitenteNombre) values (7, 'Ana')");
    Exec("insert into BUL00001 (id, remitenteNombre) values (8, 'Luis')");
    TImpQuery q(db(), true);
    q.SQL().Add("select id from BUL00001");
    // The placeholders are spelled ":ID" and ":nombre", while ParamByName below uses "id" and
    // "Nombre", so a match must ignore case.
    q.SQL().Add("where id = :ID or remitenteNombre = :nombre");
    q.ParamByName("id", "7");
    q.ParamByName("Nombre", "'Nadie'");  // the value goes in as it is
    // Open writes the values into the SQL lines before running them. id = 7 matches one row and
    // 'Nadie' matches none, so exactly one row comes back.
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 7);
    q.Next();
    EXPECT_TRUE(q.Eof());
    // The lines keep the replaced text.
    EXPECT_THAT(q.SQL().lines(), ElementsAre("select id from BUL00001",
                                             "where id = 7 or remitenteNombre = 'Nadie'"));

    // Deactivating drops the parameter list as well as the result, so a later Open has nothing to
    // substitute.
    q.SetActive(false);
    EXPECT_TRUE(q.Parameters().empty());
    q.SQL().Clear();
    q.SQL().Add("select id from BUL00001 where id = :id");
    // With no parameters, ":id" reaches the engine untouched. Whether the engine accepts it or
    // not, only the text that was sent is checked.
    const auto opened = Traced([&] {
        try {
            q.Open();
        } catch (const DbError&) {
            // ":id" is no SQL the engine takes without a value
        }
    });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_THAT(opened[0], HasSubstr(":id"));

    // ExecSQL replaces nothing.
    q.Close();
    // The parameter is set, but ExecSQL sends the text with ":id" still in it.
    q.ParamByName("id", "8");
    q.SQL().Clear();
    q.SQL().Add("update BUL00001 set receptorNombre = 'x' where id = :id");
    const auto executed = Traced([&] {
        try {
            q.ExecSQL();
        } catch (const DbError&) {
        }
    });
    ASSERT_EQ(executed.size(), 1u);
    EXPECT_THAT(executed[0], HasSubstr(":id"));
    // Whether the engine refused ":id" or matched no row, no row was written with 'x'.
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre = 'x'"), "0");
}

// Plain text replacement: a name that begins another one replaces the
// beginning of the longer one too, and the entry added first goes first.
TEST_P(QueryExtrasTest, ANameThatBeginsAnotherReplacesItsBeginning) {
    Exec("insert into BUL00017 (id, idsaca) values (1, 2)");
    const std::string statement =
        "select count(*) as n from BUL00017 where id = :id and idsaca = :idsaca";
    {
        TImpQuery q(db(), true);
        q.SQL().Add(statement);
        // "id" is entered first, so it is replaced first: ":id" becomes "1" and ":idsaca" becomes
        // "1saca" before the "idsaca" entry can find anything.
        q.ParamByName("id", "1");
        q.ParamByName("idsaca", "2");
        try {
            q.Open();
        } catch (const DbError&) {
            // "1saca" is no number: the engine refuses it
        }
        // The lines keep the substituted text even though the engine refused it.
        EXPECT_EQ(q.SQL()[0], "select count(*) as n from BUL00017 where id = 1 and idsaca = 1saca");
    }
    TImpQuery q(db(), true);
    q.SQL().Add(statement);
    // In the reverse order ":idsaca" becomes "2" first. After that ":id" is found only once, so
    // the statement is "id = 1 and idsaca = 2".
    q.ParamByName("idsaca", "2");
    q.ParamByName("id", "1");
    q.Open();
    EXPECT_EQ(q.SQL()[0], "select count(*) as n from BUL00017 where id = 1 and idsaca = 2");
    // The one row inserted above has id 1 and idsaca 2, so the count is 1.
    EXPECT_EQ(q.FieldByName("n").AsInteger(), 1);
}

TEST_P(QueryExtrasTest, ExecSqlStampsTheTableItWrites) {
    CreateTablesUpdate();
    Exec("insert into BUL00014 (id) values (1)");
    Exec("insert into BUL00012 (tipo, id, orden, texto) values (1, 1, 0, 'x')");
    TImpQuery q(db(), true);
    // Stamping is off by default, as DatosVigentes shows, and must be turned on here.
    q.SetValidarUpdate(true);
    const struct {
        const char* statement;
        const char* stamped;
    } cases[] = {
        {"update BUL00014 set NroPrecinto = 'P'", "BUL00014"},
        {"delete from BUL00012 where id = 1", "BUL00012"},
        {"insert into bul00013 (tipo, subtipo, id, orden) values (1, 1, 1, 0)", "BUL00013"},
    };
    // Each pass closes and clears the query because ExecSQL leaves the stamp's update in the SQL
    // lines.
    for (const auto& c : cases) {
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(c.statement);
        const auto run = Traced([&] { q.ExecSQL(); });
        // The statement, then the two stamp statements, and nothing more.
        ASSERT_EQ(run.size(), 3u) << c.statement;
        // The first stamp statement inserts the table's row. The lines below show that the second
        // is an update of vigencia for the same table.
        EXPECT_THAT(run[1], HasSubstr("insert into TABLESUPDATE"));
        const std::string stamp = Scalar(
            std::string("select vigencia from TABLESUPDATE where tabla = '") + c.stamped + "'");
        // Every stamp has the same width of 17 characters on every engine, so stamps compare in
        // order as text.
        EXPECT_EQ(stamp.size(), 17u) << c.statement;
        // The lines are those of the stamp now.
        ASSERT_EQ(q.SQL().Count(), 2u);
        EXPECT_EQ(q.SQL()[0], "update TABLESUPDATE set vigencia='" + stamp + "'");
        EXPECT_EQ(q.SQL()[1], std::string("where tabla='") + c.stamped + "'");
    }
    // Three different tables, one row each, and no row for TABLESUPDATE itself.
    EXPECT_EQ(Scalar("select count(*) from TABLESUPDATE"), "3");

    // A statement on TABLESUPDATE stamps nothing.
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("update TABLESUPDATE set vigencia = vigencia");
    // Only the statement itself is traced, and the lines keep it, since no stamp replaced them.
    EXPECT_EQ(Traced([&] { q.ExecSQL(); }).size(), 1u);
    EXPECT_EQ(Scalar("select count(*) from TABLESUPDATE"), "3");
    EXPECT_EQ(q.SQL()[0], "update TABLESUPDATE set vigencia = vigencia");

    // With the stamps off, nothing is stamped either.
    q.SetValidarUpdate(false);
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("update BUL00001 set moneda = 'USD'");
    // With stamping off a single statement runs and no row appears for BUL00001.
    EXPECT_EQ(Traced([&] { q.ExecSQL(); }).size(), 1u);
    EXPECT_EQ(Scalar("select count(*) from TABLESUPDATE where tabla = 'BUL00001'"), "0");

    // ProximoCodigo goes through ExecSQL and stamps; ProximoCodigoNombre does not.
    q.SetValidarUpdate(true);
    // The empty table gives 1, and this path writes no stamp row.
    EXPECT_EQ(q.ProximoCodigoNombre("BUL00016", "id", 0), 1);
    EXPECT_EQ(Scalar("select count(*) from TABLESUPDATE where tabla = 'BUL00016'"), "0");
    // Row 1 already exists from the call above, so this gives 2, and its ExecSQL stamps BUL00016.
    EXPECT_EQ(q.ProximoCodigo("BUL00016", 0, "id"), 2);
    EXPECT_EQ(Scalar("select count(*) from TABLESUPDATE where tabla = 'BUL00016'"), "1");
}

TEST_P(QueryExtrasTest, DatosVigentesTellsWhetherAnotherClientChangedTheTable) {
    TImpQuery q(db(), true);
    // Stamps off: always current.
    EXPECT_TRUE(q.Datos_Vigentes("BUL00001"));
    EXPECT_TRUE(q.Datos_Vigentes(""));

    q.SetValidarUpdate(true);
    // With stamping on, an empty name is never current.
    EXPECT_FALSE(q.Datos_Vigentes(""));
    // No TABLESUPDATE: it is made, no row is written, and the data are not current.
    EXPECT_FALSE(q.Datos_Vigentes("BUL00014"));
    // The call created the table but wrote no row into it.
    EXPECT_EQ(Scalar("select count(*) from TABLESUPDATE"), "0");

    NextMillisecond();
    // First look at a table: not current, and its stamp is kept.
    EXPECT_FALSE(q.Datos_Vigentes("BUL00001"));
    // LastUpdate returns the stamp the query remembered, which matches the stored row's vigencia;
    // it is compared again at the end.
    const std::string seen = q.LastUpdate();
    EXPECT_EQ(Scalar("select vigencia from TABLESUPDATE where tabla = 'BUL00001'"), seen);
    // Until someone writes a new stamp, repeated calls keep answering current.
    EXPECT_TRUE(q.Datos_Vigentes("BUL00001"));
    EXPECT_TRUE(q.Datos_Vigentes("BUL00001"));

    // Another client changes the table later.
    auto other = ConnectTo(GetParam());
    ASSERT_TRUE(other);
    // The pause makes the other client's stamp strictly later as text, which the EXPECT_GT below
    // relies on.
    NextMillisecond();
    TImpQuery o(*other, true);
    o.SetValidarUpdate(true);
    o.SQL().Add("update BUL00001 set moneda = 'EUR'");
    o.ExecSQL();
    // The stored stamp now differs from the remembered one, so the answer is false. The query then
    // takes up the new stamp, and the next call answers true.
    EXPECT_FALSE(q.Datos_Vigentes("BUL00001"));
    EXPECT_GT(q.LastUpdate(), seen);
    EXPECT_TRUE(q.Datos_Vigentes("BUL00001"));
}

TEST_P(QueryExtrasTest, RecordCountRunsACountStatement) {
    for (const char* row : {"1, '', 'Ana', 'USD'", "2, '', 'Ana', 'EUR'", "3, 'X1', 'Luis', 'USD'",
                            "4, 'X2', 'ANA', 'ARS'"})
        Exec(std::string("insert into BUL00001 (id, trackingnumber, remitenteNombre, moneda) ") +
             "values (" + row + ")");
    // In each case the count statement is derived from the statement. A plain select keeps its
    // FROM and WHERE behind "select count(*) " and loses the ORDER BY. A DISTINCT column is
    // counted as count(DISTINCT COLUMN) in upper case. A GROUP BY is wrapped whole, without the
    // ORDER BY, in a subquery aliased cuenta. For example, USD, EUR and ARS give 3.
    const struct {
        const char* statement;
        const char* count_statement;
        int count;
    } cases[] = {
        {"select * from BUL00001 where trackingnumber='' order by id",
         "select count(*)  from BUL00001 where trackingnumber='' ", 2},
        {"select distinct remitenteNombre from BUL00001",
         "select count(DISTINCT REMITENTENOMBRE)  from BUL00001 ", 3},
        {"select moneda, count(*) from BUL00001 group by moneda order by moneda",
         "select count(*) from (select moneda, count(*) from BUL00001 group by moneda ) cuenta", 3},
        // Upper-cased, 'Ana' would count the one row of 'ANA'.
        {"select moneda from BUL00001 where remitenteNombre='Ana' group by moneda",
         "select count(*) from (select moneda from BUL00001 where remitenteNombre='Ana' group by "
         "moneda ) cuenta",
         2},
    };
    for (const auto& c : cases) {
        TImpQuery q(db(), true);
        q.SQL().Add(c.statement);
        q.Open();
        ASSERT_FALSE(q.Eof());
        // The first field is remembered to show that counting does not disturb the open cursor.
        const std::string first = q.Field(0).AsString();
        const auto run = Traced([&] { EXPECT_EQ(q.RecordCount(), c.count) << c.statement; });
        // RecordCount sends exactly one statement, the derived count, and does not walk the open
        // result.
        EXPECT_THAT(run, ElementsAre(c.count_statement));
        // The open result is where it was.
        ASSERT_TRUE(q.Active());
        EXPECT_EQ(q.Field(0).AsString(), first);
    }
}

TEST_P(QueryExtrasTest, ProximoCodigoNombreReadsTheMaximumAgainAfterATakenKey) {
    TImpQuery q(db(), true);
    EXPECT_EQ(q.ProximoCodigoNombre("BUL00001", "id", 0), 1);
    EXPECT_EQ(q.ProximoCodigoNombre("BUL00001", "id", 0), 2);
    // The key is reserved by inserting a row that holds only the key, so its other columns, fecha
    // here, are null.
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where id = 2 and fecha is null"), "1");

    // Another client takes 3 and 10 between our reading and our insert.
    const auto taken = OtroClienteTomaClaves(GetParam(), "BUL00001", {3, 10});
    const int id = q.ProximoCodigoNombre("BUL00001", "id", 0);
    TImpQuery::SetTrace(nullptr);
    EXPECT_TRUE(*taken);
    // Worked through: 2 is read as the maximum, then 3 is found taken, the maximum is read again
    // as 10, and 11 is reserved.
    EXPECT_EQ(id, 11);  // ProximoCodigo would give 4

    // With a key: its row is replaced by one holding only the key.
    Exec("update BUL00001 set moneda = 'USD' where id = 10");
    // Asking for an existing key gives it back and replaces its row with a bare one, so the moneda
    // set above is gone.
    EXPECT_EQ(q.ProximoCodigoNombre("BUL00001", "id", 10), 10);
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where id = 10 and moneda is null"), "1");
}

TEST_P(QueryExtrasTest, ProximoCodigoNombreGivesUpClearly) {
    TImpQuery q(db(), true);
    // A failure other than a taken key is raised at once.
    try {
        // A missing table is not a taken key, so the error is raised on the first try and its
        // message names the table.
        q.ProximoCodigoNombre("BUL99999", "id", 0);
        ADD_FAILURE() << "a missing table must raise";
    } catch (const DbError& e) {
        EXPECT_THAT(e.what(), HasSubstr("BUL99999"));
    }
    // nombre is not null, so a row holding only the key fails on a constraint rather than on a
    // duplicate key.
    Exec("create table bul_extras (id integer, nombre varchar(10) not null)");
    int inserts = 0;
    const auto run =
        Traced([&] { EXPECT_THROW(q.ProximoCodigoNombre("bul_extras", "id", 0), DbError); });
    // The reservation writes "INSERT" in upper case. A single insert shows that a non-duplicate
    // failure is not retried.
    for (const auto& s : run) inserts += s.starts_with("INSERT") ? 1 : 0;
    EXPECT_EQ(inserts, 1);

    // Every key it tries is taken: it stops after the bound.
    auto other = ConnectTo(GetParam());
    ASSERT_TRUE(other);
    int attempts = 0;
    bool inside = false;
    // The hook fires as each reservation insert is traced and inserts the same key through the
    // other connection first, so every attempt meets a taken key. `inside` keeps the nested
    // ExecSQL on `o`, which passes through the same static hook, from re-entering.
    TImpQuery::SetTrace([&](const std::string& sql) {
        const std::string head = "INSERT INTO BUL00001 (id) Values (\n";
        if (inside || !sql.starts_with(head)) return;
        inside = true;
        ++attempts;
        // The key is the text between the head and the first ')'. For example, "INSERT INTO
        // BUL00001 (id) Values (\n5)" gives "5".
        const std::string key = sql.substr(head.size(), sql.find(')', head.size()) - head.size());
        TImpQuery o(*other, true);
        o.SQL().Add("insert into BUL00001 (id) values (" + key + ")");
        o.ExecSQL();
        inside = false;
    });
    try {
        q.ProximoCodigoNombre("BUL00001", "id", 0);
        ADD_FAILURE() << "the reservation must give up";
    } catch (const DbError& e) {
        // The final error says how many tries were made and is still classed as a duplicate key.
        EXPECT_THAT(e.what(), HasSubstr("intentos"));
        EXPECT_TRUE(e.is_duplicate_key());
    }
    TImpQuery::SetTrace(nullptr);
    // The number of tries is exactly the bound, one insert per try.
    EXPECT_EQ(attempts, TImpQuery::ProximoCodigoMaxIntentos);
}

TEST_P(QueryExtrasTest, SchemaTools) {
    Exec("create table bul_extras (id integer)");
    Exec("insert into bul_extras (id) values (1)");
    Exec("insert into bul_extras (id) values (2)");
    TImpQuery q(db(), true);

    // The last argument does not change the outcome. This call adds "nombre", and the next call
    // fails only because the column now exists.
    EXPECT_TRUE(q.verificar_campo("nombre", "bul_extras", TFieldType::ftString, 30, "ignored"));
    EXPECT_FALSE(q.verificar_campo("nombre", "bul_extras", TFieldType::ftString, 30, ""));
    // Integer, float and date-time columns are each added, and each call returns true.
    EXPECT_TRUE(q.verificar_campo("cantidad", "bul_extras", TFieldType::ftInteger, 0, ""));
    EXPECT_TRUE(q.verificar_campo("precio", "bul_extras", TFieldType::ftFloat, 0, ""));
    EXPECT_TRUE(q.verificar_campo("alta", "bul_extras", TFieldType::ftDateTime, 0, ""));
    // A type it has no column for: false, and no statement.
    EXPECT_TRUE(Traced([&] {
                    EXPECT_FALSE(
                        q.verificar_campo("x", "bul_extras", TFieldType::ftCurrency, 0, ""));
                }).empty());

    // Present: true without adding anything; missing: added.
    const auto present = Traced([&] {
        EXPECT_TRUE(
            q.verificar_campo_existencia("nombre", "bul_extras", TFieldType::ftString, 30, ""));
    });
    ASSERT_EQ(present.size(), 1u);
    EXPECT_THAT(present[0], HasSubstr("select nombre from bul_extras"));
    // "codigo" is missing, so it is added and the call returns true. A missing table gives false.
    EXPECT_TRUE(q.verificar_campo_existencia("codigo", "bul_extras", TFieldType::ftInteger, 0, ""));
    EXPECT_FALSE(
        q.verificar_campo_existencia("codigo", "bul_no_hay", TFieldType::ftInteger, 0, ""));

    // String values are quoted with their apostrophes doubled: O'Brien is written as 'O''Brien'.
    EXPECT_TRUE(q.set_value_for_all("nombre", "bul_extras", "O'Brien", TFieldType::ftString));
    EXPECT_TRUE(q.set_value_for_all("cantidad", "bul_extras", "5", TFieldType::ftInteger));
    EXPECT_TRUE(q.set_value_for_all("precio", "bul_extras", "2.5", TFieldType::ftFloat));
    EXPECT_TRUE(q.set_value_for_all("codigo", "bul_extras", "9", TFieldType::ftInteger));
    // All four values reached both rows.
    EXPECT_EQ(Scalar("select count(*) from bul_extras where nombre = 'O''Brien' and cantidad = 5 "
                     "and precio = 2.5 and codigo = 9"),
              "2");
    EXPECT_TRUE(
        Traced([&] {
            // An empty value, or a type it has no literal for (ftDate here), gives false without
            // sending a statement.
            EXPECT_FALSE(q.set_value_for_all("cantidad", "bul_extras", "", TFieldType::ftInteger));
            EXPECT_FALSE(q.set_value_for_all("alta", "bul_extras", "20200101", TFieldType::ftDate));
        }).empty());
    // Updating a column that does not exist fails, so the call returns false.
    EXPECT_FALSE(q.set_value_for_all("no_hay", "bul_extras", "1", TFieldType::ftInteger));
}

TEST_P(QueryExtrasTest, CopiesTheWholeResultIntoAnInMemoryTable) {
    CreateRows({"1, 'A', 'uno'", "2, 'B', NULL", "3, 'C', 'tres'"});
    TImpQuery q(db(), true);
    TMemTable t;
    q.SQL().Add("select id, codigo, descripcion from bul_extras order by id");
    // Copying needs an open result, so it raises here.
    EXPECT_THROW(q.copio_a_memTable(t), DbError);  // not open
    q.Open();
    // The query is moved to the second row, to show that the copy still takes every row and leaves
    // the query's position alone.
    q.Next();
    // The table is set up with a column and a row of its own. The copy replaces both its structure
    // and its rows.
    t.AddField("viejo");
    t.Open();
    t.Append({"x"});

    q.copio_a_memTable(t);
    ASSERT_TRUE(t.Active());
    ASSERT_EQ(t.FieldCount(), 3);
    EXPECT_TRUE(SameText(t.columns[0].name, "id"));
    EXPECT_EQ(t.columns[0].type, TFieldType::ftInteger);
    EXPECT_TRUE(SameText(t.columns[2].name, "descripcion"));
    EXPECT_EQ(t.columns[2].type, TFieldType::ftString);
    ASSERT_EQ(t.RecordCount(), 3);
    // The copy leaves the table on its first row, and field lookups ignore case.
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 1);  // on its first row
    EXPECT_EQ(t.FieldByName("descripcion").AsString(), "uno");
    t.Next();
    // A NULL in the result stays null in the copy.
    EXPECT_TRUE(t.FieldByName("descripcion").IsNull());
    t.Next();
    EXPECT_EQ(t.FieldByName("codigo").AsString(), "C");
    // The query did not move.
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 2);

    // CopyToMemTable copies for kind BDFireDac only (this query is BDAdo).
    TMemTable other;
    q.CopyToMemTable(other);
    // For other kinds CopyToMemTable does nothing, so the table stays without fields and closed.
    EXPECT_EQ(other.FieldCount(), 0);
    EXPECT_FALSE(other.Active());
}

TEST_P(QueryExtrasTest, LastAndFieldNames) {
    CreateRows({"1, 'A', NULL", "2, 'B', NULL", "3, 'C', NULL"});
    TImpQuery q(db(), true);
    q.SQL().Add("select id, codigo from bul_extras order by id");
    q.Open();
    std::vector<std::string> names = {"old"};
    // GetFieldNames replaces the vector's contents: "old" is gone and only the two result columns
    // are left.
    q.GetFieldNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(SameText(names[0], "id"));
    EXPECT_TRUE(SameText(names[1], "codigo"));
    q.Last();
    // Last stops on the final row rather than past it, so Eof stays false until Next.
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("codigo").AsString(), "C");
    q.Next();
    EXPECT_TRUE(q.Eof());
    q.Last();  // at the end it stays there
    EXPECT_TRUE(q.Eof());

    q.Close();
    q.SQL().Clear();
    q.SQL().Add("select id from bul_extras where id > 99");
    q.Open();
    q.Last();
    // On an empty result, Last leaves the query at Eof.
    EXPECT_TRUE(q.Eof());
}

// A query on a connection handle that someone else opened: no Database,
// no dialect, the kind it was given.
TEST_P(QueryExtrasTest, AQueryOnABareEngineConnection) {
    CreateRows({"1, 'A', NULL", "2, 'B', NULL"});
    odbc::Connection* engine = db().engine();
    ASSERT_NE(engine, nullptr);
    for (TDBAccess kind : {TDBAccess::BDAdo, TDBAccess::BDSqlConn, TDBAccess::BDFireDac}) {
        // The query wraps the raw handle with the kind given. It has no Database, so there is no
        // driver text and Database() raises.
        TImpQuery q(engine->handle(), kind, true);
        EXPECT_EQ(q.Tipo(), kind);
        EXPECT_EQ(q.Driver(), "");
        EXPECT_FALSE(q.HasDatabase());
        EXPECT_THROW(q.Database(), BulteraError);
        q.SQL().Add("select id, codigo from bul_extras where codigo <> 'Z' order by id");
        q.Open();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.FieldByName("codigo").AsString(), "A");
        // RecordCount still works without a dialect, through its count statement.
        EXPECT_EQ(q.RecordCount(), 2);
        TMemTable t;
        q.CopyToMemTable(t);
        // The copy fills the table only for BDFireDac.
        EXPECT_EQ(t.RecordCount(), kind == TDBAccess::BDFireDac ? 2 : 0);
        q.Next();
        // The copy did not move the cursor, so Next reaches id 2.
        EXPECT_EQ(q.FieldByName("id").AsInteger(), 2);
        q.Close();
        q.SQL().Clear();
        q.SQL().Add("insert into bul_extras (id, codigo) values (" +
                    std::to_string(10 + static_cast<int>(kind)) + ", 'Z')");
        q.ExecSQL();
        EXPECT_EQ(q.ProximoCodigoNombre("BUL00014", "id", 0), 1 + static_cast<int>(kind));
    }
    // The connection is still its owner's, open and usable.
    EXPECT_EQ(Scalar("select count(*) from bul_extras where codigo = 'Z'"), "3");
    // The queries did not close the handle they were given.
    EXPECT_TRUE(db().IsConnected());
}

// The remote kind counts and copies the answer it holds.
TEST_P(QueryExtrasTest, TheRemoteKindCountsAndCopiesItsLoadedAnswer) {
    if (GetParam().dsn.empty()) GTEST_SKIP() << "the service opens data sources by name";
    CreateRows({"1, 'A', 'uno'", "2, 'B', NULL", "3, 'C', 'tres'"});
    ServicioDatosPropio servicio(GetParam().dsn);
    ASSERT_EQ(servicio.fallo(), "");
    // The CA file variable is set only around Connect and cleared before any assertion can leave
    // early.
    setenv("BULTERA_CA_FILE", servicio.ca().c_str(), 1);
    DBConn remoto;
    TDBParameters p;
    p.Tipo = TDBAccess::BdWebData;
    p.Alias = ServicioDatosPropio::kAlias;
    p.Username = ServicioDatosPropio::kUsuario;
    p.Password = ServicioDatosPropio::kClave;
    remoto.Host = WebDataHost(servicio.host_port());
    const bool connected = remoto.Connect(p, "");
    unsetenv("BULTERA_CA_FILE");
    ASSERT_TRUE(connected) << remoto.LastError();

    TImpQuery q(remoto, true);
    q.SQL().Add("select id, codigo, descripcion from bul_extras where id > :desde order by id");
    q.ParamByName("desde", "1");
    // The remote kind counts the answer it has loaded, so before Open there is nothing to count.
    EXPECT_EQ(q.RecordCount(), 0);  // nothing loaded yet
    q.Open();
    // ":desde" was replaced with 1, so ids 2 and 3 came back.
    EXPECT_EQ(q.RecordCount(), 2);
    q.Next();
    q.Last();  // the remote kind does not move
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 3);
    TMemTable t;
    // The copy takes both loaded rows and starts on the first one, whose codigo is B.
    q.copio_a_memTable(t);
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName("codigo").AsString(), "B");
    // The remote kind gives 0 instead of reserving a key.
    EXPECT_EQ(q.ProximoCodigoNombre("bul_extras", "id", 0), 0);
    q.SetActive(false);
    // Deactivating drops the loaded answer, so the count goes back to 0.
    EXPECT_EQ(q.RecordCount(), 0);
}

}  // namespace
}  // namespace bultera::test
