// wsdata-server: the data service of the remote data mode. It runs the
// statements of authenticated clients on an ODBC data source. See README.md.

#include <openssl/ssl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "postal-sim/certificate.h"
#include "postal-sim/local_server.h"
#include "wsdata-server/https_server.h"
#include "wsdata-server/service.h"

namespace bultera::wsdata {
namespace {

// Printed in full after every command-line error, below the error line, always on standard error.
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
  --conexion S     the ODBC connection string of ALIAS ("DSN=name;UID=..."), without PWD=:
                   a command line shows in ps and in the shell's history
  --clave-conexion with --set-user: the engine's password is read from standard input too
                   (the line after the user's) and kept in the 0600 file; or leave it out
                   and give WSDATA_DB_PASSWORD in the service's environment
)";

// What the command line asked for: a non-empty set_alias selects the --set-user mode in Run,
// otherwise the service runs; the defaults here are the ones kUsage names.
struct Settings {
    std::string config, bind = "127.0.0.1", cert_dir = "wsdata-cert", log_file;
    int port = 8444;
    bool quiet = false;
    std::string set_alias, set_user, conexion;
    bool clave_conexion = false;
};

// Prints the error, when there is one, and the usage text, then ends the process with status 2, so
// no caller in ParseArgs needs a path after it.
[[noreturn]] void Usage(const std::string& error) {
    if (!error.empty()) std::cerr << "wsdata-server: " << error << "\n";
    std::cerr << kUsage;
    std::exit(2);
}

// Walks argv once from left to right, so a repeated option keeps its last value; every problem
// ends the process through Usage instead of returning.
Settings ParseArgs(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Takes the option's next argument and moves i past it, so that argument is never read as
        // an option itself; --set-user reads two by calling value twice.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(opt + " needs a value");
            return argv[++i];
        };
        if (opt == "--config") {
            s.config = value();
        } else if (opt == "--port") {
            // stoi reads leading digits, so only a value with none, or one beyond int's range,
            // reaches the catch.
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
            // The test ignores case: an upper-cased copy is searched, so pwd= or Pwd= are refused
            // too, while s.conexion keeps the text as given.
            std::string upper = s.conexion;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (upper.find("PWD=") != std::string::npos)
                Usage("--conexion may not hold PWD=: use --clave-conexion or WSDATA_DB_PASSWORD");
        } else if (opt == "--clave-conexion") {
            s.clave_conexion = true;
        } else {
            Usage("unknown option \"" + opt + "\"");
        }
    }
    // Needed in both modes: --set-user writes its user to this file and the service reads its
    // users and [Limites] from it.
    if (s.config.empty()) Usage("--config is required");
    return s;
}

// Reads one line from standard input. On a terminal it prompts on standard error, turns echo off
// for that line and then restores the saved settings; from a pipe it reads silently, so a script
// can feed the password (and, with --clave-conexion, the next line).
std::string ReadPassword(const char* prompt = "Contraseña: ") {
    const bool tty = isatty(STDIN_FILENO);
    termios old{};
    if (tty) {
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    // Empty when input ends before any line; Run refuses an empty user password.
    std::getline(std::cin, password);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::cerr << "\n";
    }
    return password;
}

// One line per request. The statement is not written (it is the office's
// data); its first word tells what kind it was. A refusal or a cut repeated
// from one address is written once, then counted, and the count written once
// a minute ("… y 2.341 más desde 10.0.0.7"): a flood cannot fill the disk
// with the same line. A log file is rotated past its size (one older file
// kept, FILE.1).
class RequestLog {
public:
    // Opens the file for appending and counts from its current size, so a restart keeps the
    // rotation threshold where it was. With an empty file name no file is written and echo alone
    // decides whether lines go anywhere.
    RequestLog(const std::string& file, bool echo, std::size_t max_bytes)
        : file_(file), echo_(echo), max_bytes_(max_bytes) {
        if (!file.empty()) {
            out_.open(file, std::ios::app);
            if (!out_) throw std::runtime_error("wsdata-server: cannot open log " + file);
            written_ = static_cast<std::size_t>(std::max<std::streamoff>(0, out_.tellp()));
        }
        // The ticker wakes each minute to write the repeat counts; when the destructor sets
        // ending_, the predicate ends the wait and the counts are written one last time, so the
        // last minute's are kept.
        ticker_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!ending_) {
                if (tick_.wait_for(lock, std::chrono::minutes(1), [this] { return ending_; }))
                    break;
                summaries();
            }
            summaries();
        });
    }
    // ending_ is set under the lock before the notify, so the ticker cannot miss the wake-up
    // between testing its predicate and starting to wait.
    ~RequestLog() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        tick_.notify_all();
        ticker_.join();
    }
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    void Write(const std::string& from, const Request& r, const Answer& a) {
        // The statement up to its first space, CR, LF or tab: the whole statement when it holds
        // none, and an empty one, written as -, when the statement is empty.
        const std::string kind = r.statement.substr(0, r.statement.find_first_of(" \r\n\t"));
        const std::string line = "from=" + Field(from) + " alias=" + Field(r.alias) +
                                 " user=" + Field(r.user) + " action=" + Field(r.action) +
                                 " sql=" + Field(kind) + " result=" + (a.ok ? "ok" : "error") +
                                 (a.detail.empty() ? "" : " detail=" + Field(a.detail));
        std::lock_guard lock(mutex_);
        // Every request that was served is written; refusals may repeat.
        if (a.ok || a.logged_in)
            Line(line);
        else
            Repeated(from, line);
        // A lockout text always goes through the repeat filter, whichever way the request line
        // itself was written.
        if (!a.lockout.empty()) Repeated(from, a.lockout);
    }
    // A line of the server's own (a connection cut at a deadline, refused).
    void Event(const std::string& text) {
        // The address is cut from the text's own from= field, up to the next space or the end;
        // texts with no such field all share the address -.
        const auto b = text.find("from=");
        const std::string from =
            b == std::string::npos ? "-" : text.substr(b + 5, text.find(' ', b) - b - 5);
        std::lock_guard lock(mutex_);
        Repeated(from, text);
    }

private:
    // One kind of repeated line: the address that summaries names and how many times it came since
    // it was last written.
    struct Visto {
        std::string from;
        long veces = 0;  // since it was last written
    };
    static std::string When() {
        const std::time_t now = std::time(nullptr);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
        return when;
    }
    // 2341 as "2.341".
    static std::string Miles(long n) {
        std::string d = std::to_string(n), out;
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (i > 0 && (d.size() - i) % 3 == 0) out += '.';
            out += d[i];
        }
        return out;
    }
    // A line is written only the first time its key is seen; later ones only raise its count,
    // which summaries writes within the minute.
    void Repeated(const std::string& from, const std::string& line) {
        // The same line but for its numbers (a wait, a count) and from the same address.
        std::string clave = from + "\n";
        // Each digit becomes #, so two lines differing only in a wait or a count share a key,
        // while the address and newline in front keep different addresses apart.
        for (char c : line) clave += (c >= '0' && c <= '9') ? '#' : c;
        // Past 10000 kinds, every new kind shares the one key *, named varias direcciones; such
        // lines are never written at once, only counted, the first one included.
        if (!vistos_.contains(clave) && vistos_.size() >= 10000) clave.assign(1, '*');
        auto [it, nuevo] =
            vistos_.try_emplace(clave, Visto{clave == "*" ? "varias direcciones" : from});
        if (nuevo && clave != "*") {
            Line(line);
            return;
        }
        ++it->second.veces;
    }
    // Under the lock: the counts of the minute, and what was not repeated forgotten.
    void summaries() {
        // An entry counted this minute is written and reset; one that did not come again is
        // erased, so its next occurrence is written in full and room is made under the 10000 cap.
        for (auto it = vistos_.begin(); it != vistos_.end();) {
            if (it->second.veces == 0) {
                it = vistos_.erase(it);
                continue;
            }
            Line("… y " + Miles(it->second.veces) + " más desde " + it->second.from);
            it->second.veces = 0;
            ++it;
        }
    }
    // Before writing, when this line and its newline would carry the file past max_bytes_, the
    // file becomes FILE.1, replacing an older one, and a fresh empty file is opened.
    void Line(const std::string& text) {
        const std::string line = When() + " " + text;
        if (out_.is_open()) {
            if (written_ + line.size() + 1 > max_bytes_) {
                out_.close();
                std::rename(file_.c_str(), (file_ + ".1").c_str());
                out_.open(file_, std::ios::trunc);
                written_ = 0;
            }
            // std::endl flushes each line, so it reaches the system before the lock is released.
            out_ << line << std::endl;
            written_ += line.size() + 1;
        }
        if (echo_) std::cout << line << std::endl;
    }
    // Keeps a value to one token: empty becomes -, at most 80 bytes stay, and each space or
    // control byte becomes _, so a value cannot split the space-separated line or begin a new one.
    static std::string Field(std::string v) {
        if (v.empty()) return "-";
        if (v.size() > 80) v.resize(80);
        for (char& c : v)
            if (static_cast<unsigned char>(c) <= ' ') c = '_';
        return v;
    }
    std::string file_;
    bool echo_;
    std::size_t max_bytes_;
    std::size_t written_ = 0;
    std::ofstream out_;
    std::mutex mutex_;
    std::condition_variable tick_;
    bool ending_ = false;
    std::map<std::string, Visto> vistos_;
    std::thread ticker_;
};

// Two modes chosen by --set-user: store one user and exit, or read the limits, certificate and
// users and serve until a stop signal; the result is the exit status.
int Run(int argc, char** argv) {
    const Settings settings = ParseArgs(argc, argv);
    if (!settings.set_alias.empty()) {
        const std::string password = ReadPassword();
        if (password.empty()) {
            std::cerr << "wsdata-server: la contraseña no puede quedar vacía\n";
            return 2;
        }
        std::string conexion = settings.conexion;
        if (settings.clave_conexion) {
            if (conexion.empty()) Usage("--clave-conexion needs --conexion");
            const std::string pwd = ReadPassword("Contraseña de la base de datos: ");
            // The engine password is added as PWD={...}, after a ; unless the string already ends
            // in one; conexion cannot be empty here, since Usage exits otherwise.
            conexion += (conexion.back() == ';' ? "" : ";") + std::string("PWD={") + pwd + "}";
        }
        Users::SetUser(settings.config, settings.set_alias, settings.set_user, password, conexion);
        std::cerr << "wsdata-server: " << settings.set_user << " of " << settings.set_alias
                  << " saved in " << settings.config << "\n";
        return 0;
    }
    const auto limites = ReadSection(settings.config, "Limites");
    // Reads one [Limites] key as a whole integer of at least min. A missing key gives the
    // fallback; trailing text, a value below min or one out of range throws, which main reports
    // with status 1.
    const auto number = [&](const char* key, long long fallback, long long min) -> long long {
        const auto it = limites.find(key);
        if (it == limites.end()) return fallback;
        try {
            std::size_t used = 0;
            const long long v = std::stoll(it->second, &used);
            if (used == it->second.size() && v >= min) return v;
        } catch (const std::exception&) {
        }
        throw std::runtime_error("wsdata-server: [Limites] " + std::string(key) + "=" + it->second +
                                 " is not a number of at least " + std::to_string(min));
    };
    ServiceLimits service_limits;
    // Megabytes are turned into bytes after the cast: MaxRespuestaMB=64 gives 67108864.
    service_limits.max_answer_bytes =
        static_cast<std::size_t>(number("MaxRespuestaMB", 64, 1)) * 1024 * 1024;
    service_limits.free_failures = static_cast<int>(number("IntentosLibres", 3, 0));
    service_limits.max_wait_seconds = static_cast<int>(number("EsperaMaximaS", 60, 1));
    service_limits.hashing = static_cast<int>(number("ComprobacionesALaVez", 2, 1));
    ServerLimits server_limits;
    server_limits.max_body_bytes = static_cast<std::size_t>(number("MaxPedidoMB", 16, 1)) * 1024 * 1024;
    server_limits.header_ms = static_cast<int>(number("PlazoCabeceraMs", 10000, 100));
    server_limits.body_ms = static_cast<int>(number("PlazoCuerpoMs", 30000, 100));
    server_limits.keep_alive_ms = static_cast<int>(number("InactividadMs", 15000, 100));
    server_limits.write_ms = static_cast<int>(number("PlazoRespuestaMs", 60000, 100));
    server_limits.max_connections = static_cast<int>(number("MaxConexiones", 512, 1));
    server_limits.max_per_address = static_cast<int>(number("MaxConexionesPorDireccion", 16, 1));
    server_limits.workers = static_cast<int>(number("Trabajadores", 8, 1));
    server_limits.body_budget =
        static_cast<std::size_t>(number("MaxCuerposMB", 64, 1)) * 1024 * 1024;
    const auto max_log = static_cast<std::size_t>(number("MaxRegistroMB", 64, 1)) * 1024 * 1024;

    Service service(settings.config, service_limits);
    const auto cert = postal_sim::EnsureCertificate(settings.cert_dir);
    if (cert.created) std::cerr << "wsdata-server: created " << cert.cert_path << "\n";
    struct stat key_stat {};
    // Serving is refused when the key cannot be stat'ed or grants any group or other permission
    // (mode & 077 not zero); 0600 and 0400 pass.
    if (stat(cert.key_path.c_str(), &key_stat) != 0 || (key_stat.st_mode & 077) != 0) {
        std::cerr << "wsdata-server: " << cert.key_path
                  << " may be read by others (or is missing); make it mode 0600\n";
        return 1;
    }

    // The returned set is what the stopper waits on; threads created after this call inherit the
    // calling thread's signal mask.
    const sigset_t stop_signals = postal_sim::BlockStopSignals();
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_server_method()),
                                                          &SSL_CTX_free);
    // TlsSetup yields a callable that is applied to the context here; a null context or a false
    // result ends the run with status 1.
    if (!ctx || !postal_sim::TlsSetup(cert, TLS1_2_VERSION)(*ctx)) {
        std::cerr << "wsdata-server: cannot load " << cert.cert_path << "\n";
        return 1;
    }
    // Made after service and before server, so it is destroyed after the server: both callbacks
    // use log and service by reference as long as the server runs.
    RequestLog log(settings.log_file, !settings.quiet, max_log);
    HttpsServer server(
        ctx.get(), server_limits, "/ws/wsdata.exe",
        [&](const std::string& body, const std::string& from) {
            // Runs on a worker for each complete request; an exception from Handle becomes a
            // generic error body for the client, and its message goes only to the log's detail
            // field.
            const Request r = ParseRequest(body);
            Answer a;
            try {
                a = service.Handle(r, from);
            } catch (const std::exception& e) {
                a = {"<wsdata><Error>1</Error><Message>Falla interna del servicio</Message></wsdata>",
                     false, e.what(), {}};
            }
            log.Write(from, r, a);
            // logged_in passes on the service's verdict, which tells the server this connection is
            // an office's.
            ServerReply reply{std::move(a.body)};
            reply.logged_in = a.logged_in;
            return reply;
        },
        [&](const std::string& line) { log.Event(line); });

    // Bind gives 0 when it cannot listen; with --port 0 the printed port is the one it chose.
    const int port = server.Bind(settings.bind, settings.port);
    if (port <= 0) {
        std::cerr << "wsdata-server: cannot listen on " << settings.bind << ":" << settings.port
                  << "\n";
        return 1;
    }
    std::cout << "wsdata-server listening on https://" << settings.bind << ":" << port
              << "/ws/wsdata.exe" << std::endl;
    // Waits for one of the blocked stop signals, then asks the server to stop; Run returns once
    // requests under way have had their grace.
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        server.Stop();
    });
    server.Run();
    // The stopper still waits when the server ended on its own.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}

}  // namespace
}  // namespace bultera::wsdata

// An exception escaping Run, such as a bad [Limites] value or a log that cannot be opened, prints
// its message and exits with status 1; option errors exit earlier with 2.
int main(int argc, char** argv) {
    try {
        return bultera::wsdata::Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
