// Numbers 1,000 packages against the postal simulator over HTTPS with
// keep-alive, on the data source given, and posts the same 1,000 request bodies with curl
// over one kept-alive connection to the same simulator, for a ratio. Then
// the numbering pass (a claim per record, the reply kept in a file until
// stored) against numbering without them, at the simulator's own speed and
// with its answers 200 ms late, as a real service's are.
//
//   bench_numerar --dsn NAME --url URL --ca CA_FILE [--packages N] [--slow-packages N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench_common.h"
#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/schema.h"
#include "https/HttpsClient.h"
#include "https/transport_settings.h"
#include "records/Config.h"
#include "records/paquete.h"
#include "numbering/pasada_numeracion.h"
#include "startup/inicializo_objetos.h"

using namespace bultera;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    bench::EngineOptions o;
    bench::ServiceOptions service;
    int packages = 1000;
    int slow_packages = 50;
    bench::ParseEngineOptions(argc, argv, o, [&](const std::string& k, const std::string& v) {
        if (bench::TakeServiceOption(k, v, service)) return;
        if (k == "--packages")
            packages = std::stoi(v);
        else if (k == "--slow-packages")
            slow_packages = std::stoi(v);
    });
    const std::string& url = service.url;
    const std::string& ca = service.ca;

    DBConn db;
    if (!bench::OpenBenchDatabase(db, o.dsn)) return 1;
    bench::EmptyNumberingTables(db);
    auto objetos = Inicializo_Objetos(db);
    objetos->_Configuracion->Cargo();
    objetos->_Configuracion->Host = url;
    objetos->_Configuracion->User = "bench";
    objetos->_Configuracion->Password = "bench";
    objetos->_Configuracion->Salvo();

    TPaquete& paquete = *objetos->_paquete;
    const std::vector<int> ids = bench::GuardoPaquetes(db, paquete, packages);

    // The request bodies, as the numbering builds them, for curl.
    const fs::path dir = fs::temp_directory_path() / "bultera-bench-numerar";
    fs::create_directories(dir);
    std::ofstream config(dir / "curl.cfg");
    for (int id : ids) {
        paquete.cargo(id, false);
        paquete.Cargo_Config();
        paquete.Asignar_Datos();
        const fs::path body = dir / ("p" + std::to_string(id) + ".xml");
        std::ofstream(body, std::ios::binary)
            << paquete.EnviosCorreo.SoapEnv(paquete.EnviosCorreo.RequestShipTrackingNumber());
        // Each transfer after "next" starts with fresh options: repeat them all.
        if (id != ids.front()) config << "next\n";
        config << "url = \"" << url << "\"\ncacert = \"" << ca << "\"\ndata-binary = \"@"
               << body.string() << "\"\nheader = \"Content-Type: text/xml;charset=UTF-8\"\n"
               << "header = \"Connection: Keep-Alive\"\noutput = \"/dev/null\"\n";
    }
    config.close();

    paquete.Cargo_Config();
    auto start = Clock::now();
    int failed = 0;
    double loading = 0;
    for (int id : ids) {
        auto load_start = Clock::now();
        paquete.cargo(id, false);
        loading += std::chrono::duration<double>(Clock::now() - load_start).count();
        paquete.NumerarTracking();
        if (paquete.Con_Errores()) ++failed;
    }
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();

    // The transport alone: the same bodies through the records' web client,
    // with no database work, to tell the two costs apart.
    std::vector<std::string> bodies;
    for (int id : ids)
        bodies.push_back((std::ostringstream()
                          << std::ifstream(dir / ("p" + std::to_string(id) + ".xml")).rdbuf())
                             .str());
    THttpsClient& cliente = paquete.PostRequest.Pag();
    start = Clock::now();
    for (const auto& body : bodies) cliente.Post(url, body);
    const double transport = std::chrono::duration<double>(Clock::now() - start).count();

    const std::string command = "curl -s -K '" + (dir / "curl.cfg").string() + "'";
    start = Clock::now();
    if (std::system(command.c_str()) != 0) std::cerr << "curl failed\n";
    const double curl = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove_all(dir);

    std::printf("packages numbered: %d (failed %d); loading the records took %.0f%% of the run\n",
                packages, failed, 100.0 * loading / ours);
    std::printf("%-28s %12s %12s %8s\n", "measure", "ours pkg/s", "curl pkg/s", "ratio");
    std::printf("%-28s %12.0f %12.0f %7.2fx\n", ("number over HTTPS (" + o.dsn + ")").c_str(),
                packages / ours, packages / curl, ours / curl);
    std::printf("%-28s %12.0f %12.0f %7.2fx\n", "  of which the posts alone", packages / transport,
                packages / curl, transport / curl);

    // The same packages numbered again: each run starts from none numbered.
    auto sin_numero = [&] {
        for (const char* sql : {"update BUL00001 set trackingnumber=''", "delete from BUL00012",
                                "delete from BUL00013", "delete from BUL00018"}) {
            TImpQuery q(db, true);
            q.SQL().Add(sql);
            q.ExecSQL();
        }
    };
    const fs::path estado = fs::temp_directory_path() / "bultera-bench-estado";
    auto sin_reclamos = [&](const std::string& host, const std::vector<int>& lote) {
        sin_numero();
        objetos->_Configuracion->Host = host;
        paquete.Cargo_Config();
        const auto inicio = Clock::now();
        for (int id : lote) {
            paquete.cargo(id, false);
            paquete.NumerarTracking();
        }
        return std::chrono::duration<double>(Clock::now() - inicio).count();
    };
    auto con_reclamos = [&](const std::string& host, const std::vector<int>& lote) {
        sin_numero();
        objetos->_Configuracion->Host = host;
        paquete.Cargo_Config();
        numeracion::PasadaNumeracion pasada(paquete, estado);
        pasada.Preparar(lote);
        const auto inicio = Clock::now();
        pasada.Ejecutar();
        return std::chrono::duration<double>(Clock::now() - inicio).count();
    };
    const std::string lento =
        url + (url.find('?') == std::string::npos ? "?" : "&") + "mode=delay&delay_ms=200";
    const std::vector<int> pocos(ids.begin(),
                                 ids.begin() + std::min<std::size_t>(ids.size(), slow_packages));
    std::printf("\n%-28s %12s %12s %8s\n", "numbering pass", "claims pkg/s", "without", "cost");
    for (const auto& [nombre, host, lote] :
         {std::tuple<const char*, std::string, const std::vector<int>&>{"simulator at full speed",
                                                                        url, ids},
          {"simulator answering in 200 ms", lento, pocos}}) {
        const double sin = sin_reclamos(host, lote);
        const double con = con_reclamos(host, lote);
        std::printf("%-28s %12.1f %12.1f %+7.2f%%\n", nombre, lote.size() / con, lote.size() / sin,
                    100.0 * (con - sin) / sin);
    }
    fs::remove_all(estado);
    return 0;
}
