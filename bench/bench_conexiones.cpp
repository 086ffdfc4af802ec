// Numbering at the service's pace: packages numbered against the postal
// simulator answering in 200 ms, with 1, 4 and 8 requests in flight, on the
// data source given. Each time is printed beside its limit (packages × 0.2 s ÷
// N), with the peak memory of the process so far, and every run is checked:
// each package numbered, no claim left.
//
//   bench_conexiones --dsn NAME --url URL --ca CA_FILE [--packages N] [--sequential N]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "records/Config.h"
#include "records/numeracion.h"
#include "records/paquete.h"
#include "numbering/pasada_numeracion.h"
#include "startup/carril_numeracion.h"
#include "startup/inicializo_objetos.h"

using namespace bultera;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr double kLatencia = 0.2;  // seconds the simulator takes per answer

long peak_mb() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss / 1024;
}

std::string scalar(DBConn& db, const std::string& sql) {
    TImpQuery q(db, true);
    q.SQL().Add(sql);
    q.Open();
    return q.Eof() ? std::string() : q.Field(0).AsString();
}

void exec(DBConn& db, const std::string& sql) {
    TImpQuery q(db, true);
    q.SQL().Add(sql);
    q.ExecSQL();
}

}  // namespace

int main(int argc, char** argv) {
    bench::EngineOptions o;
    bench::ServiceOptions service;
    int packages = 1000;
    int sequential = 200;  // N = 1 is measured on these many: 0.2 s each
    bench::ParseEngineOptions(argc, argv, o, [&](const std::string& k, const std::string& v) {
        if (bench::TakeServiceOption(k, v, service)) return;
        if (k == "--packages")
            packages = std::stoi(v);
        else if (k == "--sequential")
            sequential = std::stoi(v);
    });
    const std::string& url = service.url;

    DBConn db;
    if (!bench::OpenBenchDatabase(db, o.dsn)) return 1;
    bench::EmptyNumberingTables(db);
    auto objetos = Inicializo_Objetos(db);
    objetos->_Configuracion->Cargo();
    // The lanes read the service's address from the stored settings.
    objetos->_Configuracion->Host =
        url + (url.find('?') == std::string::npos ? "?" : "&") + "mode=delay&delay_ms=200";
    objetos->_Configuracion->User = "bench";
    objetos->_Configuracion->Password = "bench";
    objetos->_Configuracion->Salvo();
    TPaquete& paquete = *objetos->_paquete;
    const std::vector<int> ids = bench::GuardoPaquetes(db, paquete, packages);
    paquete.Cargo_Config();

    const fs::path estado = fs::temp_directory_path() / "bultera-bench-conexiones";
    std::printf("%-34s %6s %6s %10s %10s %8s %8s\n", ("numbering pass (" + o.dsn + ")").c_str(),
                "N", "pkgs", "seconds", "limit", "ratio", "peak MB");
    int fallas = 0;
    for (const int n : {1, 4, 8}) {
        for (const char* sql : {"update BUL00001 set trackingnumber=''", "delete from BUL00012",
                                "delete from BUL00013", "delete from BUL00018"})
            exec(db, sql);
        const std::vector<int> lote(
            ids.begin(),
            ids.begin() + static_cast<long>(n == 1 ? std::min<std::size_t>(ids.size(), sequential)
                                                   : ids.size()));
        numeracion::PasadaNumeracion pasada(paquete, estado);
        pasada.Conexiones = n;
        pasada.NuevoCarril = [&db] {
            return std::make_unique<CarrilDeNumeracion>(db, numeracion::kTipoPaquete, false);
        };
        int numerados = 0;
        pasada.AlTerminarRegistro = [&](const numeracion::ResultadoNumeracion& r) {
            if (r.desenlace == numeracion::Desenlace::Numerado) ++numerados;
        };
        pasada.Preparar(lote);
        const auto inicio = Clock::now();
        pasada.Ejecutar();
        const double segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
        const double limite = static_cast<double>(lote.size()) * kLatencia / n;
        std::printf("%-34s %6d %6zu %10.1f %10.1f %7.2fx %8ld\n", "  simulator answering in 200 ms",
                    n, lote.size(), segundos, limite, segundos / limite, peak_mb());
        const std::string guardados =
            scalar(db, "select count(*) from BUL00001 where trackingnumber<>''");
        const std::string reclamos = scalar(db, "select count(*) from BUL00018");
        if (numerados != static_cast<int>(lote.size()) || guardados != std::to_string(lote.size()) ||
            reclamos != "0") {
            std::fprintf(stderr, "N=%d: %d numbered, %s stored, %s claims left\n", n, numerados,
                         guardados.c_str(), reclamos.c_str());
            ++fallas;
        }
    }
    fs::remove_all(estado);
    return fallas == 0 ? 0 : 1;
}
