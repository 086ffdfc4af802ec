#include "simulador_propio.h"

#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "run_process.h"

namespace bultera::test {

namespace fs = std::filesystem;

SimuladorPropio::SimuladorPropio(const std::string& opciones) {
    carpeta_ = MakeTempFolder("bultera-simp");
    if (carpeta_.empty()) {
        fallo_ = "no temporary folder for the simulator";
        return;
    }
    const RunResult r =
        RunCommand("POSTAL_SIM=" + ShellQuote(POSTAL_SIM_BIN) + " " + ShellQuote(POSTAL_SIM_START) +
                   " " + ShellQuote(carpeta_) + " " + opciones);
    if (r.status != 0) {
        fallo_ = "start-sim failed: " + r.err;
        return;
    }
    url_ = ReadLine(carpeta_ + "/URL");
    ca_ = carpeta_ + "/cert/cert.pem";
}

SimuladorPropio::~SimuladorPropio() {
    if (carpeta_.empty()) return;
    RunCommand(ShellQuote(POSTAL_SIM_STOP) + " " + ShellQuote(carpeta_));
    std::error_code ec;
    fs::remove_all(carpeta_, ec);
}

std::map<int, int> SimuladorPropio::Pedidos(const std::string& op, bool con_numero) const {
    std::map<int, int> pedidos;
    const std::string log = ReadFile(carpeta_ + "/requests.log");
    std::istringstream lineas(log.substr(std::min(desde_, log.size())));
    std::string linea;
    while (std::getline(lineas, linea)) {
        if (linea.find("op=" + op + " ") == std::string::npos) continue;
        if (con_numero && linea.find(" number=- ") != std::string::npos) continue;
        const std::size_t ref = linea.find(" ref=");
        if (ref == std::string::npos) continue;
        try {
            ++pedidos[std::stoi(linea.substr(ref + 5))];
        } catch (const std::exception&) {
            // "ref=-": a request without a reference; none of ours.
        }
    }
    return pedidos;
}

void SimuladorPropio::Marca() { desde_ = ReadFile(carpeta_ + "/requests.log").size(); }

}  // namespace bultera::test
