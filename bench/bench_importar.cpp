// The spreadsheet import of 10,000 rows (one merchandise line each) from a
// tab-separated file, beside the engine's own bulk loader (sqlite3 .import,
// psql \copy) filling one plain table with the same file in the same run.
// The import is also timed with one commit per row, to show what grouping
// the commits saves. The same rows as an .xlsx workbook and as the text are
// each imported in a process of their own (this program again, with
// --importar), so that each peak of memory is that import's alone.
//
//   bench_importar --engine sqlite|postgresql --dsn NAME
//                  [--sqlite-file PATH] [--psql "psql ..."] [--rows N] [--group N]
//   bench_importar --dsn NAME --importar FILE [--rows N] [--group N]
//       one import of FILE; prints "seconds reading_seconds peak_kb saved"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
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
    std::string importar;  // one import of this file, in this process alone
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
    TEmisor emisor{"Tienda Sur", "Av. Italia, 100", "Montevideo", "UY",
                   "v@sur.uy",   "11300",           "",           ""};
    imp.Leer(LeerArchivoHoja(file), emisor);
    read_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const TResultadoImportacion r = imp.Guardar(emisor);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (r.guardados != rows) {
        std::cerr << "saved " << r.guardados << " of " << rows << " from " << file;
        if (!r.fallidas.empty())
            std::cerr << "; line " << r.fallidas.front().linea << ": " << r.fallidas.front().motivo;
        if (r.detenida) std::cerr << "; stopped: " << r.detenida->motivo;
        std::cerr << "\n";
    }
    return rows / seconds;
}

long peak_kb() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

// One import in a process of its own: what it took.
struct Solo {
    bool ok = false;
    double seconds = 0, reading = 0;
    long peak_kb = 0;
    long before_kb = 0;  // the peak before the import: the connection and catalogs
};

Solo import_alone(const Options& o, const std::string& file) {
    Solo r;
    const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe --dsn '" + o.dsn +
                                "' --rows " + std::to_string(o.rows) + " --group " +
                                std::to_string(o.group) + " --importar '" + file + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    r.ok = std::fscanf(p, "%lf %lf %ld %ld", &r.seconds, &r.reading, &r.peak_kb, &r.before_kb) == 4;
    r.ok = ::pclose(p) == 0 && r.ok;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bench::ParseEngineOptions(argc, argv, o, [&](const std::string& k, const std::string& v) {
        if (k == "--rows") o.rows = std::stoi(v);
        if (k == "--group") o.group = std::stoi(v);
        if (k == "--importar") o.importar = v;
    });
    DBConn db;
    if (!bench::OpenBenchDatabase(db, o.dsn)) return 1;
    auto objetos = Inicializo_Objetos(db);
    if (!o.importar.empty()) {
        const long before = peak_kb();
        double reading = 0;
        const double rate = import_rate(*objetos, db, o.importar, o.rows, o.group, reading);
        std::printf("%.4f %.4f %ld %ld\n", o.rows / rate, reading, peak_kb(), before);
        return 0;
    }

    const std::string file = "/tmp/bench_importar_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(file, std::ios::binary) << make_file(o.rows);

    double read_seconds = 0;
    const double grouped = import_rate(*objetos, db, file, o.rows, o.group, read_seconds);

    // The same rows as a workbook, as a spreadsheet saves them (shared strings
    // for text, number cells for numbers): the import of each side by side,
    // each in a process of its own, the text's first.
    const std::string libro = file + ".xlsx";
    const std::string convierte = "/usr/bin/python3 " BULTERA_BENCH_DIR "/tsv_a_xlsx.py " + file +
                                  " " + libro;
    Solo tsv, xlsx;
    if (std::system(convierte.c_str()) == 0) {
        tsv = import_alone(o, file);
        xlsx = import_alone(o, libro);
    }
    std::remove(libro.c_str());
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
    if (!tsv.ok || !xlsx.ok) {
        std::printf("%s: the import of the .xlsx beside the text did not run\n", o.engine.c_str());
        return 1;
    }
    const auto mb = [](long kb) { return static_cast<double>(kb) / 1024.0; };
    for (const auto& [name, r] : {std::pair{"text", tsv}, std::pair{".xlsx", xlsx}})
        std::printf(
            "%s: import of %d rows from %s, a process of its own: %.2f s (reading %.2f s), "
            "peak %.1f MB (%.1f MB before the import)\n",
            o.engine.c_str(), o.rows, name, r.seconds, r.reading, mb(r.peak_kb), mb(r.before_kb));
    std::printf(
        "%s: .xlsx against text: %.2fx the time, %.2fx the peak memory (%.2fx the memory "
        "the import itself added)\n",
        o.engine.c_str(), xlsx.seconds / tsv.seconds,
        static_cast<double>(xlsx.peak_kb) / static_cast<double>(tsv.peak_kb),
        static_cast<double>(xlsx.peak_kb - xlsx.before_kb) /
            static_cast<double>(std::max(1L, tsv.peak_kb - tsv.before_kb)));
    return 0;
}
