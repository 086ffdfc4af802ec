#include "servicio_datos_propio.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>

#include "run_process.h"

namespace bultera::test {

namespace fs = std::filesystem;

ServicioDatosPropio::ServicioDatosPropio(const std::string& dsn) {
#ifndef WSDATA_BIN
    fallo_ = "wsdata-server was not built";
    (void)dsn;
#else
    carpeta_ = MakeTempFolder("bultera-wsdata");
    if (carpeta_.empty()) {
        fallo_ = "no temporary folder for the data service";
        return;
    }
    const std::string config = carpeta_ + "/wsdata.ini";
    RunResult r = RunCommand(ShellQuote(WSDATA_BIN) + " --config " + ShellQuote(config) +
                                 " --set-user " + kAlias + " " + kUsuario + " --conexion " +
                                 ShellQuote("DSN=" + dsn + ";UID=sysdba") + " --clave-conexion",
                             std::string(kClave) + "\nplumbvane\n");
    if (r.status != 0) {
        fallo_ = "wsdata-server --set-user failed: " + r.err;
        return;
    }
    r = RunCommand("WSDATA_SERVER=" + ShellQuote(WSDATA_BIN) + " " + ShellQuote(WSDATA_START) +
                   " " + ShellQuote(carpeta_));
    if (r.status != 0) {
        fallo_ = "start-wsdata failed: " + r.err;
        return;
    }
    url_ = ReadLine(carpeta_ + "/URL");
    ca_ = carpeta_ + "/cert/cert.pem";
#endif
}

ServicioDatosPropio::~ServicioDatosPropio() {
    if (carpeta_.empty()) return;
#ifdef WSDATA_STOP
    RunCommand(ShellQuote(WSDATA_STOP) + " " + ShellQuote(carpeta_));
#endif
    std::error_code ec;
    fs::remove_all(carpeta_, ec);
}

std::string ServicioDatosPropio::host_port() const {
    const auto b = url_.find("://");
    if (b == std::string::npos) return url_;
    return url_.substr(b + 3, url_.find('/', b + 3) - b - 3);
}

std::string ServicioDatosPropio::Log() const { return ReadFile(carpeta_ + "/requests.log"); }

bool ServicioDatosPropio::Vivo() const {
    const std::string pid = ReadLine(carpeta_ + "/PID");
    return !pid.empty() && kill(std::stoi(pid), 0) == 0;
}

}  // namespace bultera::test
