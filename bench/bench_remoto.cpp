// The remote data mode beside a direct ODBC connection to the same database:
// reserves N keys and reads the list of N packages both ways, and prints the
// times and their ratio. Each round measures both, one after the other, so
// that a machine busy with something else weighs on both alike; the median
// round is the figure.
//
//   bench_remoto --dsn NAME --host URL --alias A --user U --password P [--rows N] [--rounds R]
//
// The data service (tools/wsdata-server) must serve alias A over data source
// NAME; its certificate is trusted as the postal link's is (BULTERA_CA_FILE).

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "startup/startup_args.h"

using namespace bultera;
using Clock = std::chrono::steady_clock;

namespace {

struct Tiempos {
    double claves = 0, lista = 0;
};

void exec(TImpQuery& q, const std::string& sql) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(sql);
    q.ExecSQL();
}

Tiempos medir(DBConn& db, int rows) {
    Tiempos t;
    TImpQuery q(db, true);
    exec(q, "delete from BUL00001");
    auto start = Clock::now();
    for (int i = 0; i < rows; ++i) q.ProximoCodigo("BUL00001", 0, "id");
    t.claves = std::chrono::duration<double>(Clock::now() - start).count();
    exec(q, "update BUL00001 set remitenteNombre = 'Tienda Sur', receptorNombre = 'Ana', "
            "fecha = '20261213'");

    start = Clock::now();
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("select id, fecha, remitenteNombre, receptorNombre, trackingnumber");
    q.SQL().Add("from BUL00001 order by id");
    q.Open();
    int leidas = 0;
    for (; !q.Eof(); q.Next()) {
        leidas += q.FieldByName("id").AsInteger() > 0;
        (void)q.FieldByName("receptorNombre").AsString();
    }
    t.lista = std::chrono::duration<double>(Clock::now() - start).count();
    if (leidas != rows) std::cerr << "read " << leidas << " rows of " << rows << "\n";
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    bench::EngineOptions o;
    std::string host, alias, user, password;
    int rows = 1000;
    int rounds = 5;
    bench::ParseEngineOptions(argc, argv, o, [&](const std::string& k, const std::string& v) {
        if (k == "--host") host = v;
        if (k == "--alias") alias = v;
        if (k == "--user") user = v;
        if (k == "--password") password = v;
        if (k == "--rows") rows = std::stoi(v);
        if (k == "--rounds") rounds = std::max(1, std::stoi(v));
    });
    if (o.dsn.empty() || host.empty() || alias.empty()) {
        std::cerr << "usage: bench_remoto --dsn NAME --host URL --alias A --user U --password P "
                     "[--rows N]\n";
        return 2;
    }
    DBConn directa;
    if (!bench::OpenBenchDatabase(directa, o.dsn)) return 1;
    DBConn remota;
    remota.Host = WebDataHost(host);
    TDBParameters p;
    p.Tipo = TDBAccess::BdWebData;
    p.Alias = alias;
    p.Username = user;
    p.Password = password;
    if (!remota.Connect(p, "")) {
        std::cerr << "the service refused: " << remota.LastError() << "\n";
        return 1;
    }
    std::cout << "rows " << rows << ", " << rounds << " rounds\n";
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        const Tiempos d = medir(directa, rows);
        const Tiempos r = medir(remota, rows);
        ratios.push_back((r.claves + r.lista) / (d.claves + d.lista));
        std::cout << "round " << round << "  keys direct " << d.claves << " s remote " << r.claves
                  << " s (" << r.claves / d.claves << "x)  list direct " << d.lista
                  << " s remote " << r.lista << " s (" << r.lista / d.lista << "x)  total "
                  << ratios.back() << "x\n";
    }
    std::sort(ratios.begin(), ratios.end());
    std::cout << "median total ratio " << ratios[ratios.size() / 2] << " (target: within 5)\n";
    return 0;
}
