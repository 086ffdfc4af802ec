// With 100,000 packages of two merchandise lines each and 20,000 bags
// stored: the cost of one scan into a bag (load by tracking number, then the
// "already in a bag" check) and of the package list over a date range that
// holds 10,000 packages. The same statements, captured from the trace, are
// replayed by the engine's own client for a ratio.
//
//   bench_records --engine sqlite|postgresql --dsn NAME
//                 [--sqlite-file PATH] [--psql "psql ..."] [--scans N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/schema.h"
#include "platform/list_model.h"
#include "records/Saca.h"
#include "records/paquete.h"
#include "shell/Funciones.h"
#include "startup/inicializo_objetos.h"

using namespace bultera;
using Clock = std::chrono::steady_clock;

namespace {

struct Options : bench::EngineOptions {
    int scans = 2000;
};

void exec(DBConn& db, const std::string& sql) {
    TImpQuery q(db, true);
    q.SQL().Add(sql);
    q.ExecSQL();
}

std::string tracking(int id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "LX%08dUY", id);
    return buf;
}

// Bulk rows made by the engine itself: filling is not what is measured.
void populate(DBConn& db, const Options& o) {
    for (const char* t : {"BUL00001", "BUL00002", "BUL00014", "BUL00015", "BUL00012"})
        exec(db, std::string("delete from ") + t);
    const bool pg = o.engine == "postgresql";
    const std::string ids = pg ? "select generate_series(1, 100000) as n"
                               : "with recursive s(n) as (select 1 union all select n + 1 from s "
                                 "where n < 100000) select n from s";
    const std::string pad = pg ? "lpad(n::text, 8, '0')" : "printf('%08d', n)";
    const std::string day = pg ? "lpad((1 + n % 10)::text, 2, '0')" : "printf('%02d', 1 + n % 10)";
    db.BeginTransaction();
    exec(db,
         "insert into BUL00001 (id, fecha, moneda, idModoDeDistribucion, peso, receptorNombre, "
         "remitenteNombre, trackingnumber) select n, '202401' || " +
             day + ", 'USD', 1, 1.5, 'Destinatario ' || " + pad + ", 'Remitente', 'LX' || " + pad +
             " || 'UY' from (" + ids + ") s");
    for (int orden = 0; orden < 2; ++orden)
        exec(db,
             "insert into BUL00002 (id, orden, descripcion, codigoHS, cantidad, valor) select n, " +
                 std::to_string(orden) + ", 'Mercaderia " + std::to_string(orden) +
                 "', '490199', 1, 10 from (" + ids + ") s");
    exec(db,
         "insert into BUL00014 (id, fecha, bagcontent, CountryOfOrigin, NroPrecinto, "
         "ServiceSubClass, TrackingNumber, weightEmptyBag) select n, '20240101', 1, 'UY', "
         "'P' || " +
             pad + ", 'NX', '', 0.12 from (" + ids + ") s where n <= 20000");
    // Four packages a bag for the first 80,000 packages; the rest are loose.
    exec(db,
         "insert into BUL00015 (id, orden, trackingnumber) select 1 + (n - 1) / 4, (n - 1) % 4, "
         "'LX' || " +
             pad + " || 'UY' from (" + ids + ") s where n <= 80000");
    db.EndTransaction();
    if (pg) exec(db, "analyze");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs a script of statements through the engine's client; seconds.
double replay(const Options& o, const std::vector<std::string>& statements) {
    const std::string script = "/tmp/bultera-bench-records.sql";
    {
        std::ofstream out(script);
        for (const auto& s : statements) out << s << ";\n";
    }
    return bench::RunClientScript(o, script);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bench::ParseEngineOptions(argc, argv, o, [&](const std::string& k, const std::string& v) {
        if (k == "--scans") o.scans = std::stoi(v);
    });
    DBConn db;
    if (!bench::OpenBenchDatabase(db, o.dsn)) return 1;
    populate(db, o);
    auto objetos = Inicializo_Objetos(db);

    std::vector<std::string> captured;
    TImpQuery::SetTrace([&](const std::string& sql) {
        std::string s = sql;
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        captured.push_back(s);
    });

    // Scans: random packages, bagged or not.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(1, 100000);
    std::vector<double> scan_ms;
    captured.clear();
    for (int i = 0; i < o.scans; ++i) {
        const std::string t = tracking(pick(rng));
        auto start = Clock::now();
        objetos->_paquete->cargo(t, false);
        objetos->_Saca->Paquete_en_Saca(t);
        scan_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::vector<std::string> scan_statements = captured;

    // The list over one day of the ten: 10,000 packages.
    std::vector<double> list_s;
    TListView lista;
    for (int i = 0; i < 5; ++i) {
        captured.clear();
        auto start = Clock::now();
        objetos->_paquete->cargo_Lista(lista, "", "", strYYYYMMDDtodate("20240102"),
                                       strYYYYMMDDtodate("20240102"));
        list_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::vector<std::string> list_statements = captured;
    TImpQuery::SetTrace(nullptr);

    const double client_scan_ms = 1000.0 * replay(o, scan_statements) / o.scans;
    const double client_list_s = replay(o, list_statements);
    std::printf("%-11s rows listed: %d\n", o.engine.c_str(), lista.Count());
    std::printf("%-11s %-22s %12s %12s %8s\n", "engine", "measure", "ours", "client", "ratio");
    std::printf("%-11s %-22s %10.3fms %10.3fms %7.2fx\n", o.engine.c_str(), "scan (median)",
                median(scan_ms), client_scan_ms, median(scan_ms) / client_scan_ms);
    std::printf("%-11s %-22s %11.3fs %11.3fs %7.2fx\n", o.engine.c_str(), "list 10,000 (median)",
                median(list_s), client_list_s, median(list_s) / client_list_s);
    return 0;
}
