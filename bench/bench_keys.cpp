// Reserves and updates rows of the packages table through the query object,
// in autocommit and inside one transaction, and runs the same statements
// through the engine's own client (sqlite3 or psql) for a ratio.
//
//   bench_keys --engine sqlite|postgresql --dsn NAME [--rows N]
//              [--sqlite-file PATH] [--psql "psql -h ... -U ... -d ..."]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/schema.h"

using namespace bultera;
using Clock = std::chrono::steady_clock;

namespace {

struct Options : bench::EngineOptions {
    int rows = 10000;
};

void exec(TImpQuery& q, const std::string& sql) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(sql);
    q.ExecSQL();
}

std::string update_for(TImpQuery& q, int id) {
    return "update BUL00001 set fecha = '20261213', receptorNombre = " +
           q.StrQuoted("Ana O'Brien") + ", peso = " + q.FloatToStr(1.25 * id) +
           " where id = " + std::to_string(id);
}

// Three statements a row: the maximum, the reserving insert and the update.
double run_ours(DBConn& db, int rows, bool transaction) {
    TImpQuery q(db, true);
    exec(q, "delete from BUL00001");
    auto start = Clock::now();
    if (transaction) db.BeginTransaction();
    for (int i = 0; i < rows; ++i) {
        int id = q.ProximoCodigo("BUL00001", 0, "id");
        exec(q, update_for(q, id));
    }
    if (transaction) db.EndTransaction();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same statements as a script for the engine's own client.
double run_client(const Options& o, DBConn& db, int rows, bool transaction) {
    TImpQuery q(db, true);
    exec(q, "delete from BUL00001");
    const std::string script = "/tmp/bultera-bench-keys.sql";
    {
        std::ofstream out(script);
        if (transaction) out << "BEGIN;\n";
        for (int id = 1; id <= rows; ++id) {
            out << "SELECT MAX(id) AS MaxCodigo From BUL00001;\n";
            out << "INSERT INTO BUL00001 (id) Values (" << id << ");\n";
            out << update_for(q, id) << ";\n";
        }
        if (transaction) out << "COMMIT;\n";
    }
    return bench::RunClientScript(o, script);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bench::ParseEngineOptions(argc, argv, o, [&](const std::string& k, const std::string& v) {
        if (k == "--rows") o.rows = std::stoi(v);
    });
    DBConn db;
    if (!bench::OpenBenchDatabase(db, o.dsn)) return 1;
    const double statements = 3.0 * o.rows;
    std::printf("%-11s %-11s %12s %12s %8s\n", "engine", "mode", "ours st/s", "client st/s",
                "ratio");
    for (bool transaction : {false, true}) {
        // Autocommit on SQLite syncs every statement: a tenth of the rows says enough.
        int rows = (!transaction && o.engine == "sqlite") ? std::max(1, o.rows / 10) : o.rows;
        double ours = run_ours(db, rows, transaction);
        double client = run_client(o, db, rows, transaction);
        double n = statements * rows / o.rows;
        std::printf("%-11s %-11s %12.0f %12.0f %7.2fx\n", o.engine.c_str(),
                    transaction ? "transaction" : "autocommit", n / ours, n / client,
                    ours / client);
    }
    return 0;
}
