#include "wsdata-server/service.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <pugixml.hpp>
#include <sstream>
#include <thread>

#include "data/db_error.h"
#include "data/odbc.h"
#include "shell/text_utils.h"

namespace bultera::wsdata {

namespace {

std::string element(const std::string& body, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const auto b = body.find(open);
    if (b == std::string::npos) return {};
    const auto start = b + open.size();
    const auto e = body.find(close, start);
    return e == std::string::npos ? std::string{} : body.substr(start, e - start);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Answer error_answer(const std::string& message, const std::string& sqlstate = {}, long native = 0) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("wsdata");
    root.append_child("Error").text().set("1");
    root.append_child("Message").text().set(message.c_str());
    if (!sqlstate.empty()) root.append_child("SqlState").text().set(sqlstate.c_str());
    if (native != 0) root.append_child("NativeError").text().set(static_cast<long long>(native));
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return {out.str(), false, sqlstate.empty() ? message : "sqlstate=" + sqlstate, {}};
}

std::string ok_body(pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

// Element text as an XML writer escapes it: markup characters and the control
// characters XML text cannot hold as they are.
void append_escaped(std::string& out, const std::string& text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                if (c < 32 && c != '\t' && c != '\n' && c != '\r')
                    out.append("&#").append(std::to_string(c)).append(";");
                else
                    out += ch;
        }
    }
}

void append_element(std::string& out, const char* name, const std::string& text) {
    out.append("<").append(name).append(">");
    append_escaped(out, text);
    out.append("</").append(name).append(">");
}

Answer ok_answer() {
    pugi::xml_document doc;
    doc.append_child("wsdata").append_child("Error").text().set("0");
    return {ok_body(doc), true, {}, {}};
}

}  // namespace

Request ParseRequest(const std::string& body) {
    Request r;
    r.alias = element(body, "Alias");
    r.user = element(body, "Username");
    r.password = element(body, "Password");
    r.action = element(body, "Action");
    r.statement = DecodeQuery(element(body, "Query"));
    return r;
}

std::string DecodeQuery(const std::string& encoded) {
    std::string bytes;
    bytes.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < encoded.size() + 0 && hex_value(encoded[i + 1]) >= 0 &&
                   hex_value(encoded[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(encoded[i + 1]) * 16 + hex_value(encoded[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.compare(i, 2, "&#") == 0) {
            const auto semi = bytes.find(';', i);
            if (semi != std::string::npos && semi - i <= 10) {
                const bool hex = i + 2 < semi && (bytes[i + 2] == 'x' || bytes[i + 2] == 'X');
                const std::string digits = bytes.substr(i + (hex ? 3 : 2), semi - i - (hex ? 3 : 2));
                try {
                    std::size_t used = 0;
                    const unsigned long cp = std::stoul(digits, &used, hex ? 16 : 10);
                    if (used == digits.size() && !digits.empty() && cp > 0 && cp < 0x110000) {
                        AppendUtf8(text, static_cast<char32_t>(cp));
                        i = semi;
                        continue;
                    }
                } catch (const std::exception&) {
                }
            }
        }
        text += bytes[i];
    }
    // The client ends every line with CR LF; the engine needs no last one.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::chrono::seconds LoginThrottle::backoff(int failures) const {
    const int doublings = std::clamp(failures - free_ - 1, 0, 16);
    return std::min<std::chrono::seconds>(std::chrono::seconds(1L << doublings), max_wait_);
}

int LoginThrottle::fail(Entry& e, Clock::time_point now, int extra) {
    e.checking = false;
    ++e.failures;
    auto wait = e.failures > free_ ? backoff(e.failures) : std::chrono::seconds(0);
    wait = std::max(wait, std::min<std::chrono::seconds>(std::chrono::seconds(extra), max_wait_));
    if (wait.count() > 0) e.until = now + wait;
    return static_cast<int>(wait.count());
}

void LoginThrottle::prune(Clock::time_point now) {
    // Addresses and user names that stopped trying are forgotten once they
    // may try again, so that a flood of names cannot fill the memory.
    for (auto* m : {&by_address_, &by_pair_, &by_user_}) {
        if (m->size() < 100000) continue;
        for (auto it = m->begin(); it != m->end();)
            it = it->second.until < now && !it->second.checking ? m->erase(it) : std::next(it);
    }
}

int LoginThrottle::Wait(const std::string& from, const std::string& user, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Entry* entries[] = {nullptr, nullptr};
    if (const auto a = by_address_.find(from); a != by_address_.end()) entries[0] = &a->second;
    if (const auto p = by_pair_.find(from + "\n" + user); p != by_pair_.end())
        entries[1] = &p->second;
    Clock::time_point until{};
    bool busy = false;
    for (Entry* e : entries)
        if (e) {
            until = std::max(until, e->until);
            busy = busy || (e->checking && e->failures >= free_);
        }
    if (until > now) return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(until - now).count());
    if (busy) return 1;
    for (Entry* e : entries)
        if (e && e->failures >= free_) e->checking = true;
    return 0;
}

int LoginThrottle::Failed(const std::string& from, const std::string& user, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    prune(now);
    // The user's failures from everywhere, forgotten a quarter of an hour
    // after the last: past the free ones, each four add a second to the
    // wait of the address that failed, never to another.
    Entry& todos = by_user_[user];
    if (todos.until < now) todos.failures = 0;
    ++todos.failures;
    todos.until = now + std::chrono::minutes(15);
    const int extra = todos.failures > free_ ? (todos.failures - free_ + 3) / 4 : 0;
    return std::max(fail(by_address_[from], now, 0),
                    fail(by_pair_[from + "\n" + user], now, extra));
}

void LoginThrottle::Released(const std::string& from, const std::string& user) {
    std::lock_guard lock(mutex_);
    if (const auto a = by_address_.find(from); a != by_address_.end()) a->second.checking = false;
    if (const auto p = by_pair_.find(from + "\n" + user); p != by_pair_.end())
        p->second.checking = false;
}

void LoginThrottle::Succeeded(const std::string& from, const std::string& user) {
    std::lock_guard lock(mutex_);
    by_address_.erase(from);
    by_pair_.erase(from + "\n" + user);
}

bool LoginThrottle::HasFailed(const std::string& from) {
    std::lock_guard lock(mutex_);
    const auto a = by_address_.find(from);
    return a != by_address_.end() && a->second.failures > 0;
}

Service::Service(const std::string& config_path, ServiceLimits limits)
    : users_(config_path),
      limits_(limits),
      throttle_(limits.free_failures, std::chrono::seconds(limits.max_wait_seconds)),
      hash_slots_(std::clamp(limits.hashing, 1, 64)),
      suspect_slots_(std::clamp(limits.hashing / 2, 1, 64)) {}
Service::~Service() = default;

std::unique_ptr<odbc::Connection> Service::take(const std::string& conexion) {
    {
        std::lock_guard lock(mutex_);
        auto& free = pool_[conexion];
        if (!free.empty()) {
            auto c = std::move(free.back());
            free.pop_back();
            return c;
        }
    }
    auto c = std::make_unique<odbc::Connection>();
    c->open(conexion);
    return c;
}

void Service::give_back(const std::string& conexion, std::unique_ptr<odbc::Connection> c) {
    std::lock_guard lock(mutex_);
    pool_[conexion].push_back(std::move(c));
}

Answer Service::Handle(const Request& r, const std::string& from) {
    if (r.action != "CONNECT" && r.action != "ACTIVE" && r.action != "EXECSQL")
        return error_answer("Acción desconocida: \"" + r.action + "\"");
    // The user as the throttle counts it; a name of any length costs no more.
    const std::string user = UpperCase(r.alias).substr(0, 64) + "/" + r.user.substr(0, 64);
    // A login already proved costs no hash and is not throttled: an office
    // at work goes on while others guess.
    std::optional<std::string> conexion = users_.Proved(r.alias, r.user, r.password);
    if (!conexion) {
        const auto espera = [](int wait, const std::string& why) {
            Answer a = error_answer(why + std::to_string(wait) + " s.");
            a.body.insert(a.body.rfind("</wsdata>"), "<Espera>" + std::to_string(wait) + "</Espera>");
            a.detail = "login-wait=" + std::to_string(wait);
            return a;
        };
        if (const int wait = throttle_.Wait(from, user); wait > 0)
            return espera(wait,
                          "Demasiados intentos fallidos de entrar desde esta dirección o con este "
                          "usuario: vuelva a intentarlo dentro de ");
        // Few passwords are hashed at once, so that a flood of logins never
        // takes every worker; a login from an address that has failed and
        // waits a second for its turn is told to come back. One from an
        // address that has not failed waits for its turn: it is never refused.
        // The addresses that have failed take their turns apart, so that
        // their checks (slow, below) never hold up one of an office.
        const bool fallo_antes = throttle_.HasFailed(from);
        auto& slots = fallo_antes ? suspect_slots_ : hash_slots_;
        const auto turno = fallo_antes ? std::chrono::seconds(1) : std::chrono::seconds(30);
        if (!slots.try_acquire_for(turno)) {
            throttle_.Released(from, user);
            return espera(1, "El servicio está comprobando muchos ingresos a la vez: vuelva a "
                             "intentarlo dentro de ");
        }
        // The hash of an address that has failed runs on a thread of its own
        // at a lower priority: a crowd of guesses takes what the machine has
        // left after the work of the offices and of the thread that serves
        // every connection.
        std::uint64_t iteraciones = 0;
        std::exception_ptr fallo;
        std::thread([&] {
            if (fallo_antes) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
            const std::uint64_t antes = IteracionesDeHash();
            try {
                conexion = users_.Check(r.alias, r.user, r.password);
            } catch (...) {
                fallo = std::current_exception();
            }
            iteraciones = IteracionesDeHash() - antes;
        }).join();
        slots.release();
        if (fallo) {
            throttle_.Released(from, user);
            std::rethrow_exception(fallo);
        }
        if (!conexion) {
            Answer a = error_answer("Alias, usuario o contraseña incorrectos");
            a.detail = "login-refused,pbkdf2=" + std::to_string(iteraciones);
            if (const int wait = throttle_.Failed(from, user); wait > 0)
                a.lockout = "lockout from=" + from + " user=" + user + " wait=" + std::to_string(wait);
            return a;
        }
    }
    throttle_.Succeeded(from, user);
    Answer a = run(r, *conexion);
    a.logged_in = true;
    return a;
}

Answer Service::run(const Request& r, const std::string& conexion_de_alias) {
    const std::optional<std::string> conexion = conexion_de_alias;
    std::unique_ptr<odbc::Connection> c;
    try {
        c = take(*conexion);
    } catch (const DbError& e) {
        return error_answer("El servicio no pudo abrir la base de datos del alias " + r.alias +
                                ": " + e.engine_message(),
                            e.sqlstate());
    }
    if (r.action == "CONNECT") {
        give_back(*conexion, std::move(c));
        return ok_answer();
    }
    if (r.statement.empty()) {
        give_back(*conexion, std::move(c));
        return error_answer("El pedido no trae ninguna sentencia");
    }
    try {
        Answer answer;
        {
            odbc::Statement st(*c);
            const int columns = st.execute(r.statement);
            // Written straight out rather than through a document tree: a
            // result of thousands of rows is most of the service's work.
            std::string body = "<?xml version=\"1.0\"?><wsdata><Error>0</Error>";
            if (r.action == "ACTIVE" && columns > 0) {
                const auto& names = st.column_names();
                body += "<Fields>";
                // Every column travels as text: the client reads numbers from
                // text, and a text keeps the engine's exact digits.
                for (const auto& name : names) {
                    body += "<Field>";
                    append_element(body, "FieldName", name);
                    body += "<FieldType>ftString</FieldType><FieldSize>0</FieldSize></Field>";
                }
                body += "</Fields><Data>";
                while (st.fetch()) {
                    // Cut before it takes the service's memory: the client
                    // hears why and can ask for less.
                    if (body.size() > limits_.max_answer_bytes) {
                        give_back(*conexion, std::move(c));
                        Answer big = error_answer(
                            "La respuesta pasa del máximo de " +
                            std::to_string(limits_.max_answer_bytes / (1024 * 1024)) +
                            " MB del servicio de datos: pida menos filas.");
                        big.detail = "answer-too-large";
                        return big;
                    }
                    body += "<Row>";
                    for (std::size_t i = 0; i < names.size(); ++i) {
                        const auto value = st.get_text(static_cast<int>(i));
                        if (!value) continue;  // NULL: the value is left out
                        body += "<Value>";
                        append_element(body, "FieldName", names[i]);
                        append_element(body, "FieldValue", *value);
                        body += "</Value>";
                    }
                    body += "</Row>";
                }
                body += "</Data>";
            }
            body += "</wsdata>";
            answer = {std::move(body), true, {}, {}};
        }
        give_back(*conexion, std::move(c));
        return answer;
    } catch (const DbError& e) {
        // A connection that failed is not handed out again.
        if (!e.is_connection_error()) give_back(*conexion, std::move(c));
        return error_answer("El motor rechazó la sentencia: " + e.engine_message(), e.sqlstate(),
                            e.native_code());
    }
}

}  // namespace bultera::wsdata
