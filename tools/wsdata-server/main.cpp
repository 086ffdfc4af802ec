// wsdata-server: the data service of the remote data mode. It runs the
// statements of authenticated clients on an ODBC data source. See README.md.

#include <httplib.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "postal-sim/certificate.h"
#include "postal-sim/local_server.h"
#include "wsdata-server/service.h"

namespace bultera::wsdata {
namespace {

constexpr std::string_view kUsage = R"(usage:
  wsdata-server --config FILE [--port N] [--bind ADDR] [--cert-dir DIR] [--log FILE] [--quiet]
  wsdata-server --config FILE --set-user ALIAS USER [--conexion ODBC-CONNECTION-STRING]

  --config FILE    aliases and users (mode 0600; made by --set-user)
  --port N         port to listen on; 0 picks a free one (default 8444)
  --bind ADDR      address to listen on (default 127.0.0.1)
  --cert-dir DIR   holds cert.pem and key.pem; a self-signed pair is made when missing
  --log FILE       append one line per request (never a password)
  --quiet          do not print each request on standard output
  --set-user       add or replace USER of ALIAS; the password is read from standard input
  --conexion S     the ODBC connection string of ALIAS ("DSN=name;UID=...;PWD=...")
)";

struct Settings {
    std::string config, bind = "127.0.0.1", cert_dir = "wsdata-cert", log_file;
    int port = 8444;
    bool quiet = false;
    std::string set_alias, set_user, conexion;
};

[[noreturn]] void Usage(const std::string& error) {
    if (!error.empty()) std::cerr << "wsdata-server: " << error << "\n";
    std::cerr << kUsage;
    std::exit(2);
}

Settings ParseArgs(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(opt + " needs a value");
            return argv[++i];
        };
        if (opt == "--config") {
            s.config = value();
        } else if (opt == "--port") {
            try {
                s.port = std::stoi(value());
            } catch (const std::exception&) {
                Usage("--port needs a number");
            }
        } else if (opt == "--bind") {
            s.bind = value();
        } else if (opt == "--cert-dir") {
            s.cert_dir = value();
        } else if (opt == "--log") {
            s.log_file = value();
        } else if (opt == "--quiet") {
            s.quiet = true;
        } else if (opt == "--set-user") {
            s.set_alias = value();
            s.set_user = value();
        } else if (opt == "--conexion") {
            s.conexion = value();
        } else {
            Usage("unknown option \"" + opt + "\"");
        }
    }
    if (s.config.empty()) Usage("--config is required");
    return s;
}

std::string ReadPassword() {
    const bool tty = isatty(STDIN_FILENO);
    termios old{};
    if (tty) {
        std::cerr << "Contraseña: " << std::flush;
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::cerr << "\n";
    }
    return password;
}

// One line per request. The statement is not written (it is the office's
// data); its first word tells what kind it was.
class RequestLog {
public:
    RequestLog(const std::string& file, bool echo) : echo_(echo) {
        if (file.empty()) return;
        out_.open(file, std::ios::app);
        if (!out_) throw std::runtime_error("wsdata-server: cannot open log " + file);
    }
    void Write(const std::string& from, const Request& r, const Answer& a) {
        const std::time_t now = std::time(nullptr);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
        const std::string kind = r.statement.substr(0, r.statement.find_first_of(" \r\n\t"));
        const std::string line = std::string(when) + " from=" + Field(from) +
                                 " alias=" + Field(r.alias) + " user=" + Field(r.user) +
                                 " action=" + Field(r.action) + " sql=" + Field(kind) +
                                 " result=" + (a.ok ? "ok" : "error") +
                                 (a.detail.empty() ? "" : " detail=" + Field(a.detail));
        std::lock_guard lock(mutex_);
        if (out_.is_open()) out_ << line << std::endl;
        if (echo_) std::cout << line << std::endl;
    }

private:
    static std::string Field(std::string v) {
        if (v.empty()) return "-";
        if (v.size() > 80) v.resize(80);
        for (char& c : v)
            if (static_cast<unsigned char>(c) <= ' ') c = '_';
        return v;
    }
    bool echo_;
    std::ofstream out_;
    std::mutex mutex_;
};

int Run(int argc, char** argv) {
    const Settings settings = ParseArgs(argc, argv);
    if (!settings.set_alias.empty()) {
        const std::string password = ReadPassword();
        if (password.empty()) {
            std::cerr << "wsdata-server: la contraseña no puede quedar vacía\n";
            return 2;
        }
        Users::SetUser(settings.config, settings.set_alias, settings.set_user, password,
                       settings.conexion);
        std::cerr << "wsdata-server: " << settings.set_user << " of " << settings.set_alias
                  << " saved in " << settings.config << "\n";
        return 0;
    }
    Service service(settings.config);
    const auto cert = postal_sim::EnsureCertificate(settings.cert_dir);
    if (cert.created) std::cerr << "wsdata-server: created " << cert.cert_path << "\n";

    const sigset_t stop_signals = postal_sim::BlockStopSignals();
    httplib::SSLServer server(postal_sim::TlsSetup(cert, TLS1_2_VERSION));
    if (!server.is_valid()) {
        std::cerr << "wsdata-server: cannot load " << cert.cert_path << "\n";
        return 1;
    }
    RequestLog log(settings.log_file, !settings.quiet);
    postal_sim::ConfigureLocalServer(server, 1000000);
    server.Post("/ws/wsdata.exe", [&](const httplib::Request& req, httplib::Response& res) {
        const Request r = ParseRequest(req.body);
        Answer a;
        try {
            a = service.Handle(r);
        } catch (const std::exception& e) {
            a = {"<wsdata><Error>1</Error><Message>Falla interna del servicio</Message></wsdata>",
                 false, e.what()};
        }
        log.Write(req.remote_addr, r, a);
        res.set_content(a.body, "text/xml; charset=utf-8");
    });

    int port = settings.port;
    if (port == 0) {
        port = server.bind_to_any_port(settings.bind);
        if (port <= 0) {
            std::cerr << "wsdata-server: cannot listen on " << settings.bind << "\n";
            return 1;
        }
    } else if (!server.bind_to_port(settings.bind, port)) {
        std::cerr << "wsdata-server: cannot listen on " << settings.bind << ":" << port << "\n";
        return 1;
    }
    std::cout << "wsdata-server listening on https://" << settings.bind << ":" << port
              << "/ws/wsdata.exe" << std::endl;
    return postal_sim::ListenUntilStopped(server, stop_signals) ? 0 : 1;
}

}  // namespace
}  // namespace bultera::wsdata

int main(int argc, char** argv) {
    try {
        return bultera::wsdata::Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
