/*
 * Loads SQL fixture files from BULTERA_FIXTURES/esquema into a database and reads tables back as
 * comparable strings. CargarFixture drops the schema, runs a table file statement by statement,
 * then loads the shared data file. FilasDe and ColumnasDe query a table and return its rows or
 * column names in a form that does not depend on database ordering or letter case.
 */
#include "base_de_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/schema.h"
#include "run_process.h"

namespace bultera::test {

namespace {

// An empty or missing file fails the test; ASSERT returns only from this helper, so CargarFixture
// goes on to its next step.
void cargar(DBConn& db, const std::string& archivo) {
    const std::string texto = ReadFile(std::string(BULTERA_FIXTURES) + "/esquema/" + archivo);
    ASSERT_FALSE(texto.empty()) << archivo;
    TImpQuery q(db, true);
    for (const auto& sentencia : SplitSqlStatements(texto)) {
        // Each statement is run alone: the query is closed and its SQL cleared first, so the
        // previous statement's text is not run again with it.
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(sentencia);
        q.ExecSQL();
    }
}

}  // namespace

void CargarFixture(DBConn& db, const std::string& tablas) {
    DropSchema(db);
    cargar(db, tablas);
    cargar(db, "esquema_datos.sql");
}

std::vector<std::string> FilasDe(DBConn& db, const std::string& tabla,
                                 const std::vector<std::string>& columnas) {
    std::string lista;
    // For {"a", "b"} the list becomes "a, b", giving "select a, b from t". An empty list selects
    // "*".
    for (const auto& c : columnas) lista += (lista.empty() ? "" : ", ") + c;
    TImpQuery q(db, true);
    q.SQL().Add("select " + (lista.empty() ? std::string("*") : lista) + " from " + tabla);
    q.Open();
    std::vector<std::string> filas;
    for (; !q.Eof(); q.Next()) {
        std::string fila;
        for (int i = 0; i < q.FieldCount(); ++i) {
            if (i) fila += '\x1f';
            fila += q.Field(i).IsNull() ? "<null>" : q.Field(i).AsString();
        }
        filas.push_back(fila);
    }
    // Sorting makes comparisons independent of the order in which the database returns rows.
    std::sort(filas.begin(), filas.end());
    return filas;
}

std::vector<std::string> ColumnasDe(DBConn& db, const std::string& tabla) {
    TImpQuery q(db, true);
    // "where 1 = 0" returns no rows but still describes the fields.
    q.SQL().Add("select * from " + tabla + " where 1 = 0");
    q.Open();
    std::vector<std::string> columnas;
    for (int i = 0; i < q.FieldCount(); ++i) {
        std::string n = q.Field(i).FieldName();
        // The cast to unsigned char keeps tolower defined for bytes above 127.
        std::transform(n.begin(), n.end(), n.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        columnas.push_back(n);
    }
    return columnas;
}

}  // namespace bultera::test
