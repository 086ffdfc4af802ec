// The query object on every engine: reading, writing, keys, transactions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "test_db.h"

namespace bultera::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each TEST_P runs once per engine, without the data-service run used by the package tests.
class QueryTest : public DbTest {};
BULTERA_ON_EVERY_ENGINE(QueryTest);

TEST_P(QueryTest, TextsRoundTripThroughLiterals) {
    TImpQuery q(db(), true);
    // An apostrophe, the empty string, multi-byte characters, a double quote with a semicolon, and
    // LIKE wildcards. StrQuoted must turn each into a literal that reads back byte for byte.
    const std::vector<std::string> texts = {"O'Brien", "", "São Paulo — ñandú", "a;b\"c", "100%_x"};
    int id = 0;
    // The query object is reused, so it is closed and cleared before each statement. Keys start at
    // 100 to keep these rows apart from any others.
    for (const auto& text : texts) {
        q.Close();
        q.SQL().Clear();
        q.SQL().Add("insert into BUL00005 (id, codigo, descripcion) values (");
        q.SQL().Add(std::to_string(100 + id++) + ", 'x', " + q.StrQuoted(text) + ")");
        q.ExecSQL();
    }
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("select descripcion from BUL00005 where id >= 100 order by id");
    q.Open();
    for (const auto& text : texts) {
        ASSERT_FALSE(q.Eof());
        // Field lookup ignores case: "DESCRIPCION" reads the descripcion column.
        EXPECT_EQ(q.FieldByName("DESCRIPCION").AsString(), text);
        q.Next();
    }
    EXPECT_TRUE(q.Eof());
}

TEST_P(QueryTest, NullReadsAsZeroOrEmptyAndNumbersConvert) {
    Exec("insert into BUL00001 (id) values (7)");
    Exec("insert into BUL00001 (id, peso, valorDelFlete) values (8, 2.5, -1234567.891)");
    TImpQuery q(db(), true);
    q.SQL().Add("select * from BUL00001 order by id");
    q.Open();
    // A NULL column reads as 0 or empty through AsInteger, AsFloat and AsString, while IsNull
    // still tells it apart.
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 7);
    EXPECT_EQ(q.FieldByName("peso").AsFloat(), 0.0);
    EXPECT_EQ(q.FieldByName("receptorNombre").AsString(), "");
    EXPECT_EQ(q.FieldByName("idModoDeDistribucion").AsInteger(), 0);
    EXPECT_TRUE(q.FieldByName("trackingnumber").IsNull());
    q.Next();
    // Case is ignored again, and a negative value with fractional digits comes back as written.
    EXPECT_DOUBLE_EQ(q.FieldByName("Peso").AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(q.FieldByName("valordelflete").AsFloat(), -1234567.891);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_P(QueryTest, FieldByNameErrorsAndTheTenCharacterRule) {
    Exec("insert into BUL00001 (id, receptorDireccionOtrosDatos) values (1, 'piso 2')");
    TImpQuery q(db(), true);
    // The column is aliased to exactly its first ten characters.
    q.SQL().Add("select receptorDireccionOtrosDatos as receptorDi from BUL00001");
    q.Open();
    // Under the default driver the full name does not match the alias, and FieldByName throws
    // DbError.
    EXPECT_THROW(q.FieldByName("receptorDireccionOtrosDatos"), DbError);
    // With the "DBF" driver the full name finds the ten-character alias.
    q.SetDriver("DBF");
    EXPECT_EQ(q.FieldByName("receptorDireccionOtrosDatos").AsString(), "piso 2");
}

TEST_P(QueryTest, SameStatementKeepsTheResultOpenAndAnotherClosesIt) {
    Exec("insert into BUL00001 (id) values (1)");
    Exec("insert into BUL00001 (id) values (2)");
    TImpQuery q(db(), true);
    const std::vector<std::string> lines = {"select id from BUL00001", "order by id"};
    // Setting the same lines again keeps the open result and its cursor on the second row.
    // Different lines close it.
    q.SetQuery(lines);
    q.Open();
    q.Next();
    q.SetQuery(lines);
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 2);
    q.SetQuery({"select id from BUL00001"});
    EXPECT_FALSE(q.Active());
}

TEST_P(QueryTest, EngineErrorCarriesStatementAndState) {
    Exec("insert into BUL00001 (id) values (1)");
    TImpQuery q(db(), true);
    q.SQL().Add("insert into BUL00001 (id) values (1)");
    try {
        // A second insert of key 1 must fail as a constraint violation that carries its statement.
        q.ExecSQL();
        FAIL() << "a taken key must be refused";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.is_constraint_violation()) << e.what();
        EXPECT_THAT(e.statement(), HasSubstr("insert into BUL00001"));
    }
}

TEST_P(QueryTest, ProximoCodigoOnAnEmptyTableReservesOne) {
    TImpQuery q(db(), true);
    // On an empty table it returns 1 and inserts a row holding only the key, so the next call sees
    // that row and returns 2.
    EXPECT_EQ(q.ProximoCodigo("BUL00001", 0, "id"), 1);
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "1");
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where id = 1 and fecha is null"), "1");
    EXPECT_EQ(q.ProximoCodigo("BUL00001", 0, "id"), 2);
}

TEST_P(QueryTest, ProximoCodigoMovesPastAKeyAnotherClientTook) {
    Exec("insert into BUL00001 (id) values (41)");
    // The other client takes 42 between our reading of the maximum and our insert.
    const auto taken = OtroClienteTomaClaves(GetParam(), "BUL00001", {42});
    TImpQuery q(db(), true);
    const int id = q.ProximoCodigo("BUL00001", 0, "id");
    // Cleared right after the call so the trace does not run for statements of later tests.
    TImpQuery::SetTrace(nullptr);
    EXPECT_TRUE(*taken);
    // With 41 as the maximum, the insert of 42 is refused as taken, and the next number, 43, is
    // reserved.
    EXPECT_EQ(id, 43);
}

TEST_P(QueryTest, ProximoCodigoFailsClearlyInsteadOfLooping) {
    TImpQuery q(db(), true);
    try {
        q.ProximoCodigo("BUL99999", 0, "id");
        FAIL() << "a missing table must raise";
    } catch (const DbError& e) {
        EXPECT_THAT(e.what(), HasSubstr("BUL99999"));
    }
    // Inserts refused for another reason than a taken key (a NOT NULL
    // column, a view that takes no rows) would fail the same way on every
    // number: the first refusal is raised, with its statement.
    Exec("create table bul_refusing (id integer, nombre varchar(10) not null)");
    Exec("create view bul_vista as select 1 as id");
    // Both objects refuse any number, so a retry loop would never end.
    for (const char* tabla : {"bul_refusing", "bul_vista"}) {
        int attempts = 0;
        // Counts only statements starting with upper-case INSERT, the form ProximoCodigo's key
        // inserts take.
        TImpQuery::SetTrace([&](const std::string& sql) {
            if (sql.starts_with("INSERT")) ++attempts;
        });
        try {
            q.ProximoCodigo(tabla, 0, "id");
            ADD_FAILURE() << "an always refused insert must raise";
        } catch (const DbError& e) {
            EXPECT_THAT(e.what(), HasSubstr(tabla));
            EXPECT_THAT(e.what(), Not(HasSubstr("intentos")));
            EXPECT_FALSE(e.engine_message().empty());
            EXPECT_THAT(e.statement(), HasSubstr(std::string("INSERT INTO ") + tabla));
        }
        TImpQuery::SetTrace(nullptr);
        // A single attempt: the first refusal is raised rather than retried with the next number.
        EXPECT_EQ(attempts, 1) << tabla;
    }
    Exec("drop view bul_vista");
    Exec("drop table bul_refusing");
}

TEST_P(QueryTest, ProximoCodigoWithAnIdReplacesItsRow) {
    Exec("insert into BUL00014 (id, NroPrecinto) values (5, 'P-1')");
    TImpQuery q(db(), true);
    // Given an id, the row under that key is replaced by one holding only the key, so NroPrecinto
    // comes back null.
    EXPECT_EQ(q.ProximoCodigo("BUL00014", 5, "id"), 5);
    EXPECT_EQ(Scalar("select count(*) from BUL00014 where id = 5 and NroPrecinto is null"), "1");
}

TEST_P(QueryTest, TransactionsCommitAndRollBack) {
    // A second connection, used to see what is visible outside the transaction.
    auto other = ConnectTo(GetParam());
    ASSERT_TRUE(other);
    db().BeginTransaction();
    Exec("insert into BUL00001 (id) values (1)");
    db().RollbackTransaction();
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "0");

    db().BeginTransaction();
    Exec("insert into BUL00001 (id) values (2)");
    db().EndTransaction();
    // Read through the other connection: the commit is visible outside.
    TImpQuery o(*other, true);
    o.SQL().Add("select count(*) as n from BUL00001 where id = 2");
    o.Open();
    EXPECT_EQ(o.FieldByName("n").AsInteger(), 1);
}

TEST_P(QueryTest, AWriteTransactionUndoesToASavepointAndEndsEitherWay) {
    auto other = ConnectTo(GetParam());
    ASSERT_TRUE(other);
    const auto visible = [&](int id) {
        TImpQuery o(*other, true);
        o.SQL().Add("select count(*) as n from BUL00001 where id = " + std::to_string(id));
        o.Open();
        return o.FieldByName("n").AsInteger() == 1;
    };
    db().BeginWriteTransaction("BUL00001");
    Exec("insert into BUL00001 (id) values (1)");
    db().Savepoint("s");
    Exec("insert into BUL00001 (id) values (2)");
    // Undoes key 2 only. Releasing the savepoint afterwards keeps key 1 pending in the
    // transaction.
    db().RollbackToSavepoint("s");
    db().ReleaseSavepoint("s");
    // Key 1 stays invisible to the other connection until EndTransaction commits it.
    EXPECT_FALSE(visible(1));
    db().EndTransaction();
    EXPECT_TRUE(visible(1));
    EXPECT_FALSE(visible(2));

    db().BeginWriteTransaction("BUL00001");
    Exec("insert into BUL00001 (id) values (3)");
    db().RollbackTransaction();
    EXPECT_FALSE(visible(3));
    // Back in autocommit: the next statement is seen at once.
    Exec("insert into BUL00001 (id) values (4)");
    EXPECT_TRUE(visible(4));
    EXPECT_FALSE(db().InTransaction());
}

// Another client's write transaction holds the table: the key insert waits
// and then fails. That refusal is raised, never taken for a taken key, so
// no key is skipped.
TEST_P(QueryTest, ProximoCodigoRaisesAWriterThatOutlastsTheWait) {
    auto other = ConnectTo(GetParam());
    ASSERT_TRUE(other);
    // SQLite's driver waits out the data source's busy time-out (Timeout,
    // 5 s in the test sources); PostgreSQL would wait for ever without this.
    if (GetParam().name == "postgresql") Exec("set statement_timeout = 300");
    // The other connection's open write transaction on BUL00001 blocks our key insert.
    other->BeginWriteTransaction("BUL00001");
    TImpQuery q(db(), true);
    try {
        q.ProximoCodigo("BUL00001", 0, "id");
        ADD_FAILURE() << "the key was reserved past another writer";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.is_constraint_violation()) << e.what();
        // The refusal must not count as a taken key. The statement shows the insert was for key 1,
        // the first on an empty table, so nothing was skipped.
        EXPECT_THAT(e.statement(), HasSubstr("Values (\n1)"));
    }
    other->RollbackTransaction();
    // Once the other writer rolls back, the same key 1 is reserved.
    EXPECT_EQ(q.ProximoCodigo("BUL00001", 0, "id"), 1);
}

TEST_P(QueryTest, ProximoCodigoInsideATransactionSurvivesATakenKey) {
    if (GetParam().name == "sqlite")
        GTEST_SKIP() << "SQLite lets no other client write while a transaction has read";
    Exec("insert into BUL00001 (id) values (2)");
    auto other = ConnectTo(GetParam());
    ASSERT_TRUE(other);
    bool taken = false;
    // Fires on our first key insert only, and makes the other connection take key 3 at that
    // moment.
    TImpQuery::SetTrace([&](const std::string& sql) {
        if (!taken && sql.starts_with("INSERT INTO BUL00001")) {
            taken = true;
            TImpQuery o(*other, true);
            o.SQL().Add("insert into BUL00001 (id) values (3)");
            o.ExecSQL();
        }
    });
    db().BeginTransaction();
    TImpQuery q(db(), true);
    int id = 0;
    try {
        // With 2 as the maximum, the try at 3 clashes inside our transaction, and ProximoCodigo
        // moves on to 4.
        id = q.ProximoCodigo("BUL00001", 0, "id");
    } catch (...) {
        // The hook captures locals, so it is cleared before the exception propagates.
        TImpQuery::SetTrace(nullptr);
        throw;
    }
    TImpQuery::SetTrace(nullptr);
    // An update in the same transaction after the refused insert shows the transaction is still
    // usable.
    Exec("update BUL00001 set receptorNombre = 'x' where id = " + std::to_string(id));
    db().EndTransaction();
    EXPECT_EQ(id, 4);
    EXPECT_EQ(Scalar("select receptorNombre from BUL00001 where id = 4"), "x");
}

}  // namespace
}  // namespace bultera::test
