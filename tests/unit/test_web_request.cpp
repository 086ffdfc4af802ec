// The remote data mode's request body and the reading of its answers.

#include <gtest/gtest.h>

#include <sstream>

#include "data/DBRequest.h"
#include "data/db_error.h"
#include "startup/startup_args.h"

namespace bultera {
namespace {

TEST(WebQuery, SeveralLinesQuotesAndEnyeTravelAsOneEncodedLine) {
    EXPECT_EQ(EncodeWebQuery({"select * from T", "where n = 'Peña'"}),
              "select+*+from+T%0D%0Awhere+n+%3D+'Pe%26%23241%3Ba'%0D%0A");
}

TEST(WebQuery, KeepsTheUnreservedCharactersAndEncodesTheRest) {
    struct Caso {
        std::string linea, codificada;
    };
    const Caso casos[] = {
        {"Az09!$'()*-._@", "Az09!%26%23036%3B'()*-._@%0D%0A"},  // "$" is a reference first
        {"a<b&c>d\"%/:;,?#", "a%3Cb%26c%3Ed%22%25%2F%3A%3B%2C%3F%23%0D%0A"},
        {"\t~", "%09%7E%0D%0A"},
        {"\xE2\x82\xAC", "%E2%82%AC%0D%0A"},  // the euro sign is in the ANSI code page
        {"\xE2\x9C\x93", "%3F%0D%0A"},        // a check mark is not: "?"
        {"", "%0D%0A"},
    };
    for (const auto& c : casos) EXPECT_EQ(EncodeWebQuery({c.linea}), c.codificada) << c.linea;
    EXPECT_EQ(EncodeWebQuery({}), "");
}

TEST(WebRequest, WritesSevenLinesWithTheLoginAsItIs) {
    TDBRequest r;
    r.Alias = "BULTERA";
    r.UserName = "ana";
    r.Password = "a&b<c";
    r.Query = {"select 1"};
    const std::pair<TDBAction, const char*> acciones[] = {
        {TDBAction::DbConnect, "CONNECT"},
        {TDBAction::DbActive, "ACTIVE"},
        {TDBAction::DbExecSql, "EXECSQL"}};
    for (const auto& [accion, nombre] : acciones) {
        std::stringstream ms("leftover that must go");
        r.CreateRequest(accion, ms);
        EXPECT_EQ(ms.str(), std::string("<xml>\r\n<Alias>BULTERA</Alias>\r\n<Username>ana</Username>\r\n"
                                        "<Password>a&b<c</Password>\r\n<Action>") +
                                nombre +
                                "</Action>\r\n<Query>select+1%0D%0A</Query>\r\n</xml>\r\n");
        EXPECT_EQ(ms.tellg(), 0);
    }
}

TEST(WebAnswer, ConnectAnswers) {
    struct Caso {
        const char* respuesta;
        bool acepta, bien_formada;
    };
    const Caso casos[] = {
        {"<r><Error>0</Error></r>", true, true},
        {"<r><Error>1</Error></r>", false, true},
        {"<cualquiera/>", true, true},
        {"", false, false},
        {"<r><Error>0</Error>", false, false},
        {"<html>Bad gateway", false, false},
    };
    for (const auto& c : casos) {
        std::string mensaje;
        bool bien = false;
        EXPECT_EQ(WebAnswerOk(c.respuesta, mensaje, nullptr, &bien), c.acepta) << c.respuesta;
        EXPECT_EQ(bien, c.bien_formada) << c.respuesta;
        if (!c.acepta) {
            EXPECT_FALSE(mensaje.empty());
        }
    }
    std::string mensaje, estado;
    EXPECT_FALSE(WebAnswerOk("<r><Error>1</Error><Message>Clave mala</Message>"
                             "<SqlState>28000</SqlState></r>",
                             mensaje, &estado));
    EXPECT_EQ(mensaje, "Clave mala");
    EXPECT_EQ(estado, "28000");
}

std::string columna(const std::string& nombre, const std::string& tipo) {
    return "<F><FieldName>" + nombre + "</FieldName><FieldType>" + tipo +
           "</FieldType><FieldSize>10</FieldSize></F>";
}
std::string valor(const std::string& nombre, const std::string& texto) {
    return "<V><FieldName>" + nombre + "</FieldName><FieldValue>" + texto + "</FieldValue></V>";
}

TEST(AddData, TwoColumnsThreeRowsWithAGap) {
    const std::string respuesta =
        "<x><Fields>" + columna("id", "ftInteger") + columna("nombre", "ftString") +
        "</Fields><Data>"
        "<R>" + valor("id", "1") + valor("nombre", "  Ana  ") + "</R>"
        "<R>" + valor("id", "2") + "</R>"
        "<R>" + valor("nombre", "Luis") + valor("id", "3") + "</R>"
        "</Data></x>";
    TWebDataSet ds;
    AddData(respuesta, ds);
    ASSERT_EQ(ds.columns.size(), 2u);
    EXPECT_EQ(ds.columns[0].name, "id");
    EXPECT_EQ(ds.columns[0].type, TFieldType::ftInteger);
    EXPECT_EQ(ds.columns[1].size, 10);
    ASSERT_EQ(ds.rows.size(), 3u);
    EXPECT_EQ(ds.position, 0u);
    EXPECT_EQ(ds.rows[0][1], "Ana");
    EXPECT_EQ(ds.rows[1][1], std::nullopt);  // not mentioned: NULL
    EXPECT_EQ(ds.rows[2][0], "3");
    EXPECT_EQ(ds.rows[2][1], "Luis");
}

TEST(AddData, ReadsEachValueByItsColumnType) {
    struct Caso {
        const char* tipo;
        const char* texto;
        std::optional<std::string> leido;
    };
    const Caso casos[] = {
        {"ftDate", "20240315", "20240315"},
        {"ftDateTime", "20240315 10:30", "20240315"},  // the time of day is not read
        {"ftDate", "20241341", "18991230"},            // not a date: the zero date
        {"ftDate", "2024", "18991230"},
        {"ftTime", "103000", "00:00:00"},
        {"ftInteger", " 42 ", "42"},
        {"ftSmallint", "-7", "-7"},
        {"ftWord", "x", "0"},
        {"ftFloat", "3.25", "3.25"},
        {"ftCurrency", "10.5", "10.5"},
        {"ftString", " a b ", "a b"},
        {"ftBlob", " 7 ", "7"},     // unknown type: a text column
        {"ftstring", "x y", "x y"}, // names compare with their case
    };
    for (const auto& c : casos) {
        TWebDataSet ds;
        AddData(std::string("<x><Fields>") + columna("c", c.tipo) + "</Fields><Data><R>" +
                    valor("c", c.texto) + "</R></Data></x>",
                ds);
        ASSERT_EQ(ds.rows.size(), 1u);
        EXPECT_EQ(ds.rows[0][0], c.leido) << c.tipo << " " << c.texto;
    }
}

TEST(AddData, WhatTheAnswerLeavesOutAndASecondAnswer) {
    TWebDataSet ds;
    AddData("<x><Fields>" + columna("a", "ftString") + "</Fields><Data><R>" + valor("a", "1") +
                valor("otra", "ignorada") + "</R></Data></x>",
            ds);
    ASSERT_EQ(ds.rows.size(), 1u);
    EXPECT_EQ(ds.rows[0].size(), 1u);

    // A second answer replaces the columns of the first.
    AddData("<x><Fields>" + columna("b", "ftString") + "</Fields></x>", ds);
    ASSERT_EQ(ds.columns.size(), 1u);
    EXPECT_EQ(ds.columns[0].name, "b");
    EXPECT_TRUE(ds.rows.empty());

    AddData("<x><Data><R/></Data></x>", ds);
    EXPECT_TRUE(ds.columns.empty());
    EXPECT_EQ(ds.rows.size(), 1u);
}

TEST(AddData, RaisesForAnUnreadableOrRefusedAnswer) {
    TWebDataSet ds;
    EXPECT_THROW(AddData("", ds), DbError);
    EXPECT_THROW(AddData("<x><Fields>", ds), DbError);
    try {
        AddData("<x><Error>1</Error><Message>no such table: T</Message><SqlState>HY000</SqlState></x>",
                ds);
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.engine_message(), "no such table: T");
        EXPECT_EQ(e.sqlstate(), "HY000");
    }
}

TEST(WebDataHost, HttpsUnlessTheSchemeSaysOtherwise) {
    const std::pair<const char*, const char*> casos[] = {
        {"datos.oficina.uy", "https://datos.oficina.uy/ws/wsdata.exe"},
        {"127.0.0.1:8444", "https://127.0.0.1:8444/ws/wsdata.exe"},
        {"http://10.0.0.5", "http://10.0.0.5/ws/wsdata.exe"},
        {"https://h/otro/camino", "https://h/otro/camino"},
    };
    for (const auto& [dado, url] : casos) EXPECT_EQ(WebDataHost(dado), url) << dado;
}

}  // namespace
}  // namespace bultera
