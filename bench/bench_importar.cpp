// The spreadsheet import of 10,000 rows (one merchandise line each) from a
// tab-separated file, beside the engine's own bulk loader (sqlite3 .import,
// psql \copy) filling one plain table with the same file in the same run.
// The import is also timed with one commit per row, to show what grouping
// the commits saves.
//
//   bench_importar --engine sqlite|postgresql --dsn NAME
//                  [--sqlite-file PATH] [--psql "psql ..."] [--rows N] [--group N]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "records/importacion.h"
#include "shell/hoja_calculo.h"
#include "startup/inicializo_objetos.h"

using namespace bultera;
using Clock = std::chrono::steady_clock;

namespace {

struct Options : bench::EngineOptions {
    int rows = 10000;
    int group = 200;  // rows a group (TImportacion::FilasPorGrupo)
};

void exec(DBConn& db, const std::string& sql) {
    TImpQuery q(db, true);
    q.SQL().Add(sql);
    q.ExecSQL();
}

// A web shop's export: 38 columns, recipients all over Brazil.
std::string make_file(int rows) {
    static const char* estados[] = {"São Paulo", "Rio de Janeiro", "Minas Gerais", "Bahia",
                                    "Paraná"};
    std::string out;
    for (int i = 1; i <= rows; ++i) {
        std::vector<std::string> c(38);
        c[0] = std::to_string(i);
        c[1] = "PED-" + std::to_string(100000 + i);
        c[5] = "Destinatario " + std::to_string(i);
        c[6] = estados[i % 5];
        c[7] = "Cidade " + std::to_string(i % 300);
        c[8] = "Rua " + std::to_string(i % 900) + ", " + std::to_string(i % 2000) + ", casa";
        c[9] = "+55 11 5555-" + std::to_string(1000 + i % 9000);
        c[10] = "01310-" + std::to_string(100 + i % 900);
        c[14] = std::to_string(10000000000LL + i);
        c[15] = std::to_string(1 + i % 4);
        c[16] = "0." + std::to_string(100 + i % 900);
        c[18] = "Artículo " + std::to_string(i % 50);
        c[22] = std::to_string(5 + i % 40) + ".90";
        c[23] = "4901";
        c[24] = "30";
        c[25] = "20";
        c[26] = "10";
        c[27] = "7.50";
        c[28] = "2";
        c[29] = "cliente" + std::to_string(i) + "@example.com";
        for (std::size_t k = 0; k < c.size(); ++k) out += (k ? "\t" : "") + c[k];
        out += "\r\n";
    }
    return out;
}

// Imports the file into emptied tables; rows per second.
double import_rate(Objetos& o, DBConn& db, const std::string& file, int rows, int per_group,
                   double& read_seconds) {
    exec(db, "delete from BUL00001");
    exec(db, "delete from BUL00002");
    const auto start = Clock::now();
    TImportacion imp(o);
    imp.FilasPorGrupo = per_group;
    TEmisor emisor{"Tienda Sur", "Av. Italia 100", "Montevideo", "UY", "v@sur.uy", "11300", "", ""};
    imp.Leer(LeerArchivoHoja(file), emisor);
    read_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const TResultadoImportacion r = imp.Guardar(emisor);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (r.guardados != rows) std::cerr << "saved " << r.guardados << " of " << rows << "\n";
    return rows / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bench::ParseEngineOptions(argc, argv, o, [&](const std::string& k, const std::string& v) {
        if (k == "--rows") o.rows = std::stoi(v);
        if (k == "--group") o.group = std::stoi(v);
    });
    DBConn db;
    if (!bench::OpenBenchDatabase(db, o.dsn)) return 1;
    auto objetos = Inicializo_Objetos(db);

    const std::string file = "/tmp/bench_importar_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(file, std::ios::binary) << make_file(o.rows);

    double read_seconds = 0;
    const double grouped = import_rate(*objetos, db, file, o.rows, o.group, read_seconds);
    double ignored = 0;
    const double per_row = import_rate(*objetos, db, file, o.rows, 1, ignored);

    // The bulk loader: the same file into one plain table of 38 text columns.
    std::string columns;
    for (int k = 1; k <= 38; ++k) columns += (k > 1 ? ", c" : "c") + std::to_string(k) + " text";
    exec(db, "drop table if exists bench_carga");
    exec(db, "create table bench_carga (" + columns + ")");
    const std::string script = file + ".load";
    {
        std::ofstream s(script);
        if (o.engine == "sqlite")
            s << ".mode tabs\n.import " << file << " bench_carga\n";
        else
            s << "\\copy bench_carga from '" << file << "'\n";
    }
    const double loader = o.rows / bench::RunClientScript(o, script);
    const std::string loaded = [&] {
        TImpQuery q(db, true);
        q.SQL().Add("select count(*) from bench_carga");
        q.Open();
        return q.Field(0).AsString();
    }();
    exec(db, "drop table bench_carga");
    std::remove(file.c_str());

    std::printf("%s: import of %d rows: %.0f rows/s (reading %.2f s), bulk loader %.0f rows/s "
                "(%s rows), ratio %.1fx; one commit per row: %.0f rows/s\n",
                o.engine.c_str(), o.rows, grouped, read_seconds, loader, loaded.c_str(),
                loader / grouped, per_row);
    return 0;
}
