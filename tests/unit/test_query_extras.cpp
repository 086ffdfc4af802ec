// The pure parts of the query object's extras: dialect literals,
// stamps, the target table of a statement, count statements, named
// parameters as entries, and the in-memory table.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/dialecto_sql.h"
#include "data/mem_table.h"

namespace bultera {
namespace {

using namespace std::chrono;

TDateTime momento(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return TDateTime{local_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{mi} +
           seconds{s} + milliseconds{ms};
}

TEST(DialectoSql, LiteralsOfEveryDialect) {
    const TDateTime sin_hora = momento(2021, 3, 4);
    const TDateTime con_hora = momento(2021, 3, 4, 5, 6, 7);
    const struct {
        const char* dialecto;
        const char* fecha;
        const char* fecha_hora;
        const char* verdadero;
        const char* falso;
        const char* real;
    } cases[] = {
        {"INTERBASE", "'03/04/2021'", "'03/04/2021 05:06:07'", "'T'", "'F'", "DOUBLE PRECISION"},
        {"ACCESS", "44259.0000000000", "44259.2125810185", "-1", "0", "DOUBLE"},
        {"SQLSERVER", "'03/04/2021'", "'03/04/2021 05:06:07'", "'T'", "'F'", "DOUBLE PRECISION"},
        {"SYBASE", "'2021-03-04 00:00:00'", "'2021-03-04 05:06:07'", "", "", "DOUBLE PRECISION"},
        {"ORACLE", "'04/03/21'", "'04/03/21 05:06:07'", "'T'", "'F'", "DOUBLE PRECISION"},
        {"MYSQL", "'2021-03-04 00:00:00'", "'2021-03-04 05:06:07'", "'T'", "'F'",
         "DOUBLE PRECISION"},
        {"DEFAULT", "", "", "TRUE", "FALSE", "DOUBLE PRECISION"},
        {"DBF", "", "", "", "", "DOUBLE PRECISION"},
        {"PARADOX", "", "", "", "", "DOUBLE PRECISION"},
        {"", "", "", "", "", "DOUBLE PRECISION"},
    };
    DBConn db;  // never connected: the literals need no engine
    TImpQuery q(db, true);
    for (const auto& c : cases) {
        q.SetDriver(c.dialecto);
        EXPECT_EQ(q.fecha_sql(sin_hora), c.fecha) << c.dialecto;
        EXPECT_EQ(q.fecha_sql(con_hora), c.fecha_hora) << c.dialecto;
        EXPECT_EQ(q.bool_sql(true), c.verdadero) << c.dialecto;
        EXPECT_EQ(q.bool_sql(false), c.falso) << c.dialecto;
        EXPECT_EQ(q.DoubleDef(), c.real) << c.dialecto;
    }
}

TEST(DialectoSql, AMillisecondIsATimeOfDay) {
    EXPECT_EQ(FechaSql("MYSQL", momento(2021, 3, 4, 0, 0, 0, 1)), "'2021-03-04 00:00:00'");
    EXPECT_EQ(FechaSql("INTERBASE", momento(2021, 3, 4, 0, 0, 0, 1)), "'03/04/2021 00:00:00'");
}

TEST(DialectoSql, AccessSerialNumbers) {
    const struct {
        TDateTime f;
        const char* serie;
    } cases[] = {
        {momento(2020, 1, 1, 12), "43831.5000000000"},
        {ZeroDateTime, "0.0000000000"},
        {momento(1899, 12, 31, 18), "1.7500000000"},
        {momento(1899, 12, 29, 6), "-1.2500000000"},
        {momento(2024, 2, 29, 23, 59, 59), "45351.9999884259"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumeroDeSerie(c.f), c.serie);
}

TEST(DialectoSql, DatesFromYYYYMMDD) {
    DBConn db;
    TImpQuery q(db, true);
    const struct {
        const char* texto;
        TDateTime f;
    } cases[] = {
        {"20200101", momento(2020, 1, 1)},
        {"20240229", momento(2024, 2, 29)},
        {"20201231xyz", momento(2020, 12, 31)},
        {"20230229", ZeroDateTime},
        {"20201301", ZeroDateTime},
        {"2020010", ZeroDateTime},
        {"abcdefgh", ZeroDateTime},
        {"", ZeroDateTime},
    };
    for (const auto& c : cases) EXPECT_EQ(q.strYYYYMMDDtodate(c.texto), c.f) << c.texto;
    EXPECT_EQ(ZeroDateTime, TDateTime{local_days{year{1899} / December / day{30}}});
}

TEST(DialectoSql, StampsCompareInTheOrderOfTime) {
    EXPECT_EQ(VigenciaDe(momento(2021, 3, 4, 5, 6, 7, 89)), "20210304050607089");
    EXPECT_EQ(VigenciaDe(momento(2021, 12, 31, 23, 59, 59, 999)), "20211231235959999");
    EXPECT_LT(VigenciaDe(momento(2021, 3, 4, 9, 0, 0)), VigenciaDe(momento(2021, 3, 4, 10, 0, 0)));
    const std::string now = VigenciaDe(AhoraAlMilisegundo());
    EXPECT_EQ(now.size(), 17u);
}

TEST(QueryExtras, SacoEspaciosDeMas) {
    const std::pair<const char*, const char*> cases[] = {
        {"a  b", "a b"}, {"a     b   c", "a b c"}, {"  a ", " a "}, {"sin dobles", "sin dobles"},
        {"", ""},        {"\t\t", "\t\t"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Saco_espacios_de_mas(in), out) << in;
}

TEST(QueryExtras, TheTableAStatementWrites) {
    const std::pair<const char*, const char*> cases[] = {
        {"update BUL00014 set NroPrecinto = 'x'", "BUL00014"},
        {"delete from BUL00012 where id = 1", "BUL00012"},
        {"INSERT INTO bul00013 (id) Values (\n1)\n", "BUL00013"},
        {"  insert\tinto \r\n  BUL00013   (id) values (1)", "BUL00013"},
        {"delete\nfrom\nBUL00001\n", "BUL00001"},
        {"update TABLESUPDATE set vigencia='1'", "TABLESUPDATE"},
        {"select * from BUL00001", ""},
        {"create table x (id integer)", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TImpQuery::Get_TableName(in), out) << in;
}

TEST(QueryExtras, CountStatements) {
    const struct {
        std::vector<std::string> lines;
        const char* count;
    } cases[] = {
        // The three statement shapes: plain, DISTINCT and GROUP BY.
        {{"select * from BUL00001 where trackingnumber='' order by id"},
         "select count(*)  from BUL00001 where trackingnumber='' "},
        {{"select distinct remitenteNombre from BUL00001"},
         "select count(DISTINCT REMITENTENOMBRE)  from BUL00001 "},
        // Changed here: the sub-select is named and keeps the text as written.
        {{"select moneda, count(*) from BUL00001 group by moneda order by moneda"},
         "select count(*) from (select moneda, count(*) from BUL00001 group by moneda ) cuenta"},
        // Its texts keep their case: 'Ana' is not counted as 'ANA'.
        {{"select moneda from BUL00001 where remitenteNombre='Ana'", "group by moneda"},
         "select count(*) from (select moneda from BUL00001 where remitenteNombre='Ana' group by "
         "moneda ) cuenta"},
        // Every line break is a space.
        {{"select id", "from BUL00001", "where id > 1", "order by id"},
         "select count(*)  from BUL00001 where id > 1 "},
        {{"select id\r\nfrom BUL00001"}, "select count(*)  from BUL00001 "},
    };
    for (const auto& c : cases) EXPECT_EQ(TImpQuery::CountStatement(c.lines), c.count);
}

TEST(QueryExtras, ParametersAreEntriesAndNamesAreKeptAsTheDialectStoresThem) {
    DBConn db;
    TImpQuery q(db, true);
    q.ParamByName("id", "7");
    q.ParamByName("nombre", "'Ana'");
    EXPECT_EQ(q.Parameters(), (std::vector<std::string>{"id=7", "nombre='Ana'"}));
    q.SetActive(false);
    EXPECT_TRUE(q.Parameters().empty());
    EXPECT_EQ(q.FieldName("receptorDireccionOtrosDatos"), "receptorDireccionOtrosDatos");
    q.SetDriver("DBF");
    EXPECT_EQ(q.FieldName("receptorDireccionOtrosDatos"), "receptorDi");
}

TEST(QueryExtras, KindsWithoutAnEngineHaveNothingToDo) {
    DBConn db;
    db.tipo = TDBAccess::BdWebData;
    TImpQuery q(db, true);
    EXPECT_EQ(q.ProximoCodigoNombre("BUL00001", "id", 0), 0);
    EXPECT_EQ(q.RecordCount(), 0);
    TMemTable t;
    t.AddField("x");
    q.CopyToMemTable(t);  // not BDFireDac: nothing
    EXPECT_EQ(t.FieldCount(), 1);
    EXPECT_TRUE(q.HasDatabase());
    EXPECT_EQ(&q.Database(), &db);
    EXPECT_THROW(TImpQuery(static_cast<EngineConnectionHandle>(nullptr), TDBAccess::BDFireDac),
                 DbError);
    EXPECT_THROW(TImpQuery(static_cast<EngineConnectionHandle>(&db), TDBAccess::BdWebData),
                 BulteraError);
}

TEST(MemTable, RowsColumnsAndCursor) {
    TMemTable t;
    t.AddField("id", TFieldType::ftInteger);
    t.AddField("nombre", TFieldType::ftString, 20);
    EXPECT_FALSE(t.Active());
    EXPECT_TRUE(t.Eof());
    EXPECT_THROW(t.Append({"1"}), BulteraError);
    EXPECT_THROW(t.FieldByName("id"), DbError);
    t.Open();
    EXPECT_TRUE(t.Eof());
    t.Append({"1", "Ana"});
    t.Append({"2"});  // shorter: NULL for the rest
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 2);  // the appended row is current
    EXPECT_TRUE(t.FieldByName("nombre").IsNull());
    EXPECT_THROW(t.AddField("otro"), BulteraError);
    t.First();
    EXPECT_EQ(t.FieldByName("Nombre").AsString(), "Ana");
    EXPECT_EQ(t.Field(0).FieldName(), "id");
    EXPECT_THROW(t.FieldByName("no_hay"), DbError);
    t.Next();
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.FieldByName("id").IsNull());
    t.Close();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.FieldCount(), 2);
    t.Clear();
    EXPECT_EQ(t.FieldCount(), 0);
}

}  // namespace
}  // namespace bultera
