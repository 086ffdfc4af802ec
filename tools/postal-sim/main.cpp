// postal-sim: a local HTTPS stand-in for the postal operator's SOAP service,
// for tests, demonstrations and operator training. See README.md.

#include <httplib.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "certificate.h"
#include "local_server.h"
#include "simulator.h"

namespace bultera::postal_sim {
namespace {

constexpr std::string_view kUsage = R"(usage: postal-sim [options]

  --port N               port to listen on; 0 picks a free one (default 8443)
  --bind ADDR            address to listen on (default 127.0.0.1)
  --path PATH            endpoint path (default /service)
  --cert-dir DIR         holds cert.pem and key.pem; made when missing
                         (default $XDG_DATA_HOME/bultera/postal-sim)
  --mode MODE            ok|errors|fault|html|html200|empty|no-return|delay|
                         no-number|blank-error|bad-check-digit|busy|gateway-502|
                         gateway-504|gateway-500|gateway-empty|gateway-503|reset|
                         number-429|number-503 (default ok)
  --delay-ms N           pause of the delay mode (default 3000)
  --fail-every N         every Nth numbering request answers with errors
  --busy-every N         every Nth numbering request answers HTTP 503 (no number)
  --reset-every N        every Nth numbering request gets a number, then its
                         connection is reset with no answer
  --latency-ms N         every request waits N ms before its answer (default 0)
  --serial-start N       first serial of each kind of number (default 1)
  --country XX           country letters of package numbers (default UY)
  --service XX           service letters of package numbers (default LX)
  --origin-office X6     sending office of exchange (default UYMVDA)
  --destination-office X6  receiving office of exchange (default BRSAOA)
  --namespace URI        namespace of replies to requests that name none
  --strict-namespace     refuse operations in any other namespace
  --user U --password P  credentials the requests must carry (default: any)
  --bag-label-copies N   pages of the bag labels document (default 2)
  --tls-min V --tls-max V  TLS versions offered, 1.2 or 1.3 (default 1.2 to 1.3)
  --log FILE             append one line per request to FILE
  --quiet                do not print each request on standard output

Per request, the header "X-Sim-Mode: MODE" or the query "?mode=MODE" chooses the
answer, and "X-Sim-Delay-Ms: N" or "&delay_ms=N" the pause.
)";

#ifndef POSTAL_SIM_DEFAULT_NAMESPACE
#define POSTAL_SIM_DEFAULT_NAMESPACE "http://ws.correo.example/"
#endif

struct Settings {
    SimulatorOptions sim;
    int port = 8443;
    std::string bind = "127.0.0.1";
    std::string path = "/service";
    std::string cert_dir;
    long delay_ms = 3000;
    long latency_ms = 0;
    std::string log_file;
    bool quiet = false;
    int tls_min = TLS1_2_VERSION;
    int tls_max = TLS1_3_VERSION;
};

[[noreturn]] void Usage(const std::string& error) {
    if (!error.empty()) std::cerr << "postal-sim: " << error << "\n";
    std::cerr << kUsage;
    std::exit(2);
}

unsigned long ParseNumber(std::string_view option, std::string_view text) {
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        Usage(std::string(option) + " needs a number, not \"" + std::string(text) + "\"");
    }
    return value;
}

int ParseTls(std::string_view option, std::string_view text) {
    if (text == "1.2") return TLS1_2_VERSION;
    if (text == "1.3") return TLS1_3_VERSION;
    Usage(std::string(option) + " takes 1.2 or 1.3");
}

std::string Letters(std::string_view option, std::string_view text, std::size_t count) {
    if (text.size() != count)
        Usage(std::string(option) + " needs " + std::to_string(count) + " letters");
    std::string out;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') Usage(std::string(option) + " needs letters only");
        out += c;
    }
    return out;
}

std::string DefaultCertDir() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return std::string(data) + "/bultera/postal-sim";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/bultera/postal-sim";
}

Settings ParseArgs(int argc, char** argv) {
    Settings s;
    s.sim.service_namespace = POSTAL_SIM_DEFAULT_NAMESPACE;
    s.cert_dir = DefaultCertDir();
    for (int i = 1; i < argc; ++i) {
        const std::string_view opt = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) Usage(std::string(opt) + " needs a value");
            return argv[++i];
        };
        if (opt == "--help" || opt == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (opt == "--port") {
            const unsigned long port = ParseNumber(opt, value());
            if (port > 65535) Usage("--port must be at most 65535");
            s.port = static_cast<int>(port);
        } else if (opt == "--bind") {
            s.bind = value();
        } else if (opt == "--path") {
            s.path = value();
            if (s.path.empty() || s.path[0] != '/') s.path.insert(0, "/");
        } else if (opt == "--cert-dir") {
            s.cert_dir = value();
        } else if (opt == "--mode") {
            const std::string_view name = value();
            const auto mode = ParseMode(name);
            if (!mode) Usage("unknown mode \"" + std::string(name) + "\"");
            s.sim.mode = *mode;
        } else if (opt == "--delay-ms") {
            s.delay_ms = static_cast<long>(ParseNumber(opt, value()));
        } else if (opt == "--fail-every") {
            s.sim.fail_every = static_cast<unsigned>(ParseNumber(opt, value()));
        } else if (opt == "--busy-every") {
            s.sim.busy_every = static_cast<unsigned>(ParseNumber(opt, value()));
        } else if (opt == "--reset-every") {
            s.sim.reset_every = static_cast<unsigned>(ParseNumber(opt, value()));
        } else if (opt == "--latency-ms") {
            s.latency_ms = static_cast<long>(ParseNumber(opt, value()));
        } else if (opt == "--serial-start") {
            s.sim.plan.serial_start = ParseNumber(opt, value());
        } else if (opt == "--country") {
            s.sim.plan.country = Letters(opt, value(), 2);
        } else if (opt == "--service") {
            s.sim.plan.package_service = Letters(opt, value(), 2);
        } else if (opt == "--origin-office") {
            s.sim.plan.origin_office = Letters(opt, value(), 6);
        } else if (opt == "--destination-office") {
            s.sim.plan.destination_office = Letters(opt, value(), 6);
        } else if (opt == "--namespace") {
            s.sim.service_namespace = value();
        } else if (opt == "--strict-namespace") {
            s.sim.strict_namespace = true;
        } else if (opt == "--user") {
            s.sim.user = value();
        } else if (opt == "--password") {
            s.sim.password = value();
        } else if (opt == "--bag-label-copies") {
            s.sim.bag_label_copies = static_cast<int>(ParseNumber(opt, value()));
            if (s.sim.bag_label_copies < 1 || s.sim.bag_label_copies > 50) {
                Usage("--bag-label-copies must be between 1 and 50");
            }
        } else if (opt == "--tls-min") {
            s.tls_min = ParseTls(opt, value());
        } else if (opt == "--tls-max") {
            s.tls_max = ParseTls(opt, value());
        } else if (opt == "--log") {
            s.log_file = value();
        } else if (opt == "--quiet") {
            s.quiet = true;
        } else {
            Usage("unknown option \"" + std::string(opt) + "\"");
        }
    }
    if (s.tls_min > s.tls_max) Usage("--tls-min is above --tls-max");
    return s;
}

// One line per request, for tests and for the trainer's eye. Values never
// hold blanks, so a line splits on spaces.
class RequestLog {
public:
    RequestLog(const std::string& file, bool echo) : echo_(echo) {
        if (file.empty()) return;
        out_.open(file, std::ios::app);
        if (!out_) throw std::runtime_error("postal-sim: cannot open log " + file);
    }

    void Write(const Answer& a) {
        const std::string line =
            "op=" + Field(a.operation) + " mode=" + std::string(ModeName(a.mode)) +
            " http=" + std::to_string(a.status) + " number=" + Field(a.number) +
            " ref=" + Field(a.reference) + " items=" + std::to_string(a.items);
        std::lock_guard lock(mutex_);
        if (out_.is_open()) out_ << line << std::endl;
        if (echo_) std::cout << line << std::endl;
    }

private:
    static std::string Field(std::string_view v) {
        if (v.empty()) return "-";
        std::string out(v);
        for (char& c : out) {
            if (static_cast<unsigned char>(c) <= ' ') c = '_';
        }
        return out;
    }

    bool echo_;
    std::ofstream out_;
    std::mutex mutex_;
};

// The mode and pause a request asks for; the header wins over the query.
struct RequestChoice {
    std::optional<Mode> mode;
    long delay_ms;
    std::string error;
};

RequestChoice ChoiceOf(const httplib::Request& req, long default_delay) {
    RequestChoice c{std::nullopt, default_delay, {}};
    std::string mode = req.get_header_value("X-Sim-Mode");
    if (mode.empty()) mode = req.get_param_value("mode");
    if (!mode.empty()) {
        c.mode = ParseMode(mode);
        if (!c.mode) c.error = "postal-sim: modo desconocido \"" + mode + "\"\n";
    }
    std::string delay = req.get_header_value("X-Sim-Delay-Ms");
    if (delay.empty()) delay = req.get_param_value("delay_ms");
    if (!delay.empty()) {
        long value = 0;
        const auto [end, ec] = std::from_chars(delay.data(), delay.data() + delay.size(), value);
        if (ec != std::errc() || end != delay.data() + delay.size() || value < 0) {
            c.error = "postal-sim: pausa no v\xC3\xA1lida \"" + delay + "\"\n";
        } else {
            c.delay_ms = value;
        }
    }
    return c;
}

int Run(int argc, char** argv) {
    const Settings settings = ParseArgs(argc, argv);
    const CertificateFiles cert = EnsureCertificate(settings.cert_dir);
    if (cert.created) std::cerr << "postal-sim: created " << cert.cert_path << "\n";

    const sigset_t stop_signals = BlockStopSignals();
    httplib::SSLServer server(TlsSetup(cert, settings.tls_min, settings.tls_max));
    if (!server.is_valid()) {
        std::cerr << "postal-sim: cannot load " << cert.cert_path << " and " << cert.key_path
                  << "\n";
        return 1;
    }

    Simulator simulator(settings.sim);
    RequestLog log(settings.log_file, !settings.quiet);

    // A numbering run of a thousand records stays on one connection; every
    // kept-alive connection holds a worker, so there are enough for several
    // passes with several connections each.
    ConfigureLocalServer(server, 100000);
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };

    server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.path != settings.path) {
            res.status = 404;
            res.set_content("postal-sim: no hay servicio en " + req.path + "\n", "text/plain");
            return;
        }
        const RequestChoice choice = ChoiceOf(req, settings.delay_ms);
        if (!choice.error.empty()) {
            res.status = 400;
            res.set_content(choice.error, "text/plain; charset=utf-8");
            return;
        }
        // A real service's own time, whatever the answer.
        if (settings.latency_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(settings.latency_ms));
        const Answer answer = simulator.Handle(req.body, choice.mode);
        if (answer.mode == Mode::kDelay) {
            std::this_thread::sleep_for(std::chrono::milliseconds(choice.delay_ms));
        }
        log.Write(answer);
        if (answer.reset && req.ssl) {
            // The number was issued; the connection goes with no answer at
            // all: shut down now, and reset (not closed) when the server lets go.
            const int fd = SSL_get_fd(req.ssl);
            const linger ahora{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &ahora, sizeof ahora);
            shutdown(fd, SHUT_RDWR);
            return;
        }
        res.status = answer.status;
        if (!answer.retry_after.empty()) res.set_header("Retry-After", answer.retry_after);
        res.set_content(answer.body, answer.content_type.c_str());
    });
    server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.path != settings.path) {
            res.status = 404;
            res.set_content("postal-sim: no hay servicio en " + req.path + "\n", "text/plain");
            return;
        }
        res.set_content(
            "postal-sim: servicio SOAP simulado; env\xC3\xAD"
            "e las solicitudes con POST.\n",
            "text/plain; charset=utf-8");
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::cerr << "postal-sim: " << what << "\n";
            res.status = 500;
            res.set_content("postal-sim: " + what + "\n", "text/plain");
        });

    int port = settings.port;
    if (port == 0) {
        port = server.bind_to_any_port(settings.bind);
        if (port <= 0) {
            std::cerr << "postal-sim: cannot listen on " << settings.bind << "\n";
            return 1;
        }
    } else if (!server.bind_to_port(settings.bind, port)) {
        std::cerr << "postal-sim: cannot listen on " << settings.bind << ":" << port << "\n";
        return 1;
    }

    // A wildcard address is reached locally through the loopback address,
    // which the certificate names.
    const std::string shown =
        settings.bind == "0.0.0.0" || settings.bind == "::" ? "127.0.0.1" : settings.bind;
    const std::string host = shown.find(':') != std::string::npos ? "[" + shown + "]" : shown;
    std::cout << "postal-sim listening on https://" << host << ":" << port << settings.path
              << std::endl;

    return ListenUntilStopped(server, stop_signals) ? 0 : 1;
}

}  // namespace
}  // namespace bultera::postal_sim

int main(int argc, char** argv) {
    try {
        return bultera::postal_sim::Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
