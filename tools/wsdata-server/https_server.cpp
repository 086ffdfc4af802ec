#include "wsdata-server/https_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bultera::wsdata {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHandshakesPerRound = 4;

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string answer(int status, const char* reason, const std::string& type,
                   const std::string& body, bool keep) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           (keep ? "\r\nConnection: keep-alive" : "\r\nConnection: close") + "\r\n\r\n" + body;
}

enum class State { Handshake, Head, Body, Working, Writing };

struct Connection {
    std::uint64_t id = 0;
    int fd = -1;
    SSL* ssl = nullptr;
    std::string from;
    State state = State::Handshake;
    bool idle = false;  // between requests, nothing of the next one read yet
    Clock::time_point deadline;
    std::string in;
    std::string out;
    std::size_t out_done = 0;
    bool wants_write = false;  // TLS needs to write to go on reading
    bool close_after = false;
    bool closed = false;
    // Over the caps: answered that the service is busy as soon as its
    // request's headers are in, under short deadlines.
    bool refusing = false;
    bool logged_in = false;  // its last request's login was right
    Clock::time_point opened, last_active;
    std::size_t held = 0;  // bytes it holds of the bodies' budget
    bool pending = false;  // TLS holds bytes of it already read from the socket
    // The request being read.
    bool chunked = false;
    std::size_t length = 0;
    bool keep = true;
    std::string body;
    std::size_t chunk_left = 0;  // bytes of the current chunk still to come
    int chunk_stage = 0;         // 0 size line, 1 data, 2 CRLF after data, 3 trailers
};

struct Job {
    std::uint64_t id;
    std::string body, from;
};

}  // namespace

struct HttpsServer::Impl {
    Impl(SSL_CTX* c, ServerLimits l, std::string p, Handler h, Log lg)
        : ctx(c), limits(l), path(std::move(p)), handle(std::move(h)), log(std::move(lg)) {}
    SSL_CTX* ctx;
    ServerLimits limits;
    std::string path;
    Handler handle;
    Log log;
    int listener = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};

    std::map<std::uint64_t, std::unique_ptr<Connection>> conns;
    std::map<std::string, int> per_address;
    std::uint64_t next_id = 1;
    std::size_t body_in_use = 0;
    int refusing = 0;
    int vivas = 0;  // connections within the cap, not yet closed
    std::map<std::string, int> refusing_per_address;
    // Connections told the service is busy at once, beyond the cap; past
    // them a connection is closed unanswered.
    int max_refusing() const { return std::max(16, limits.max_connections / 4); }
    static constexpr int kRefusingPerAddress = 2;
    static constexpr std::size_t kFreeBody = 64 * 1024;  // of each request, outside the budget
    static constexpr std::size_t kRead = 16384;          // one read of a connection
    static constexpr int kRefusingMs = 2000;

    std::mutex mutex;
    std::condition_variable jobs_cv;
    // Requests of connections whose last login was right go first: a crowd
    // of strangers queues behind the offices at work, not in front of them.
    std::deque<Job> jobs, office_jobs;
    std::deque<std::pair<std::uint64_t, ServerReply>> done;
    bool workers_end = false;
    std::vector<std::thread> workers;

    void cut(Connection& c, const std::string& why) {
        if (c.closed) return;
        if (!why.empty() && log) log("cut from=" + c.from + " reason=" + why);
        c.closed = true;
        if (!c.refusing) --vivas;
    }
    void release(Connection& c) {
        if (c.ssl) {
            SSL_shutdown(c.ssl);
            ERR_clear_error();  // a broken peer's errors must not be read as another's
            SSL_free(c.ssl);
        }
        if (c.fd >= 0) close(c.fd);
        body_in_use -= c.held;
        c.held = 0;
        if (c.refusing) {
            --refusing;
            if (--refusing_per_address[c.from] <= 0) refusing_per_address.erase(c.from);
        } else if (--per_address[c.from] <= 0) {
            per_address.erase(c.from);
        }
    }
    // Answers that the service is busy, and closes.
    void busy(Connection& c, const std::string& why) {
        const std::string body =
            std::string("<?xml version=\"1.0\"?><wsdata><Error>1</Error><Message>") +
            kServicioOcupado + "</Message></wsdata>";
        c.out = answer(503, "Service Unavailable", "text/xml; charset=utf-8", body, false);
        c.out_done = 0;
        c.close_after = true;
        c.state = State::Writing;
        c.deadline = Clock::now() + std::chrono::milliseconds(kRefusingMs);
        if (log && !why.empty()) log("refused from=" + c.from + " reason=" + why);
        write_some(c);
    }
    // Whether a body must wait before more of it is read: it is past the
    // bytes every request has outside the budget, and the budget is spent.
    // It is then not read at all (the client's sends wait, which costs
    // nothing) until a body ends or is cut, or its own deadline comes.
    bool waits_for_budget(const Connection& c) const {
        return c.state == State::Body && c.in.size() + c.body.size() + kRead > kFreeBody &&
               body_in_use + kRead > limits.body_budget;
    }
    // Charges what the connection holds of a body to the budget. A read
    // comes only within the budget, so this never passes it by more than a
    // read; past that (a bug), the client is told the service is busy.
    bool charge(Connection& c) {
        const std::size_t tiene = c.in.size() + c.body.size();
        const std::size_t nuevo = tiene > kFreeBody ? tiene - kFreeBody : 0;
        if (body_in_use - c.held + nuevo > limits.body_budget + kRead) {
            busy(c, "body-budget");
            return false;
        }
        body_in_use = body_in_use - c.held + nuevo;
        c.held = nuevo;
        return true;
    }
    // Live connections within the cap.
    int live() const { return vivas; }
    // Makes room for one more: closes the connection that has not logged in
    // and has been silent longest (a handshake or a request that moves is
    // not), or else the logged-in one idle longest between requests; never
    // one whose request is under way. False when there is none.
    bool make_room() {
        Connection* anonima = nullptr;
        Connection* ociosa = nullptr;
        for (auto& [id, p] : conns) {
            Connection& c = *p;
            if (c.closed || c.refusing || c.state == State::Working || c.state == State::Writing)
                continue;
            const bool idle = c.state == State::Head && c.idle;
            if (!c.logged_in) {
                if (!anonima || c.last_active < anonima->last_active) anonima = &c;
            } else if (idle) {
                if (!ociosa || c.last_active < ociosa->last_active) ociosa = &c;
            }
        }
        Connection* v = anonima ? anonima : ociosa;
        if (!v) return false;
        cut(*v, "making-room");
        return true;
    }
    void refuse(Connection& c, int status, const char* reason, const std::string& why) {
        c.out = answer(status, reason, "text/plain; charset=utf-8", std::string(reason) + "\n", false);
        c.out_done = 0;
        c.close_after = true;
        c.state = State::Writing;
        c.deadline = Clock::now() + std::chrono::milliseconds(limits.write_ms);
        if (log) log("refused from=" + c.from + " reason=" + why);
        write_some(c);
    }

    void worker() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                jobs_cv.wait(lock,
                             [&] { return workers_end || !jobs.empty() || !office_jobs.empty(); });
                auto& cola = office_jobs.empty() ? jobs : office_jobs;
                if (cola.empty()) return;
                job = std::move(cola.front());
                cola.pop_front();
            }
            ServerReply reply;
            try {
                reply = handle(job.body, job.from);
            } catch (const std::exception&) {
                reply.body = "<wsdata><Error>1</Error><Message>Falla interna del servicio</Message></wsdata>";
            }
            {
                std::lock_guard lock(mutex);
                done.emplace_back(job.id, std::move(reply));
            }
            const char b = 1;
            (void)!::write(wake[1], &b, 1);
        }
    }

    void accept_new() {
        for (;;) {
            sockaddr_storage addr{};
            socklen_t len = sizeof addr;
            const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&addr), &len,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            char host[NI_MAXHOST] = "?";
            getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, nullptr, 0,
                        NI_NUMERICHOST);
            const std::string from = host;
            const auto cuenta = per_address.find(from);
            const bool llena =
                cuenta != per_address.end() && cuenta->second >= limits.max_per_address;
            const bool sobra = llena || (live() >= limits.max_connections && !make_room());
            if (sobra &&
                (refusing >= max_refusing() || refusing_per_address[from] >= kRefusingPerAddress)) {
                if (refusing_per_address[from] == 0) refusing_per_address.erase(from);
                close(fd);
                if (log) log("refused from=" + from + " reason=too-many-connections");
                continue;
            }
            int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto c = std::make_unique<Connection>();
            c->id = next_id++;
            c->fd = fd;
            c->from = from;
            c->ssl = SSL_new(ctx);
            if (!c->ssl) {
                close(fd);
                continue;
            }
            SSL_set_fd(c->ssl, fd);
            SSL_set_accept_state(c->ssl);
            c->opened = c->last_active = Clock::now();
            c->deadline =
                c->opened + std::chrono::milliseconds(sobra ? kRefusingMs : limits.header_ms);
            if (sobra) {
                c->refusing = true;
                ++refusing;
                ++refusing_per_address[from];
                if (log)
                    log("refused from=" + from +
                        " reason=" + (llena ? "too-many-from-address" : "too-many-connections"));
            } else {
                ++per_address[from];
                ++vivas;
            }
            // Its handshake takes its turn with the others' (see Run).
            conns.emplace(c->id, std::move(c));
        }
    }

    // What an SSL call's failure means: true to wait for the socket.
    bool must_wait(Connection& c, int r) {
        const int e = SSL_get_error(c.ssl, r);
        ERR_clear_error();
        if (e == SSL_ERROR_WANT_READ) {
            c.wants_write = false;
            return true;
        }
        if (e == SSL_ERROR_WANT_WRITE) {
            c.wants_write = true;
            return true;
        }
        return false;
    }

    void step(Connection& c) {
        if (c.closed) return;
        c.pending = false;
        c.last_active = Clock::now();
        if (c.state == State::Handshake) {
            // The error queue is the thread's, shared by every connection:
            // what another left there would make SSL_get_error misread this
            // one's "wait" as a failure and cut it.
            ERR_clear_error();
            const int r = SSL_accept(c.ssl);
            if (r != 1) {
                if (!must_wait(c, r)) cut(c, "");
                return;
            }
            c.state = State::Head;
        }
        if (c.state == State::Writing) {
            write_some(c);
            return;
        }
        if (c.state != State::Head && c.state != State::Body) return;
        char buf[kRead];
        // A turn of at most 64 KB: a client that sends fast waits for the
        // others' turns instead of keeping the thread that serves them all.
        for (int turno = 0; turno < 4; ++turno) {
            if (waits_for_budget(c)) return;
            ERR_clear_error();
            const int n = SSL_read(c.ssl, buf, sizeof buf);
            if (n <= 0) {
                if (!must_wait(c, n)) cut(c, "");
                return;
            }
            c.in.append(buf, static_cast<std::size_t>(n));
            parse(c);
            if (c.closed || (c.state != State::Head && c.state != State::Body)) return;
        }
        // What TLS already decrypted is not seen by poll: its turn comes next round.
        if (SSL_pending(c.ssl) > 0 && !waits_for_budget(c)) c.pending = true;
    }

    void parse(Connection& c) {
        if (c.state == State::Head) {
            if (c.in.empty()) return;
            if (c.idle) {
                c.idle = false;
                c.deadline = Clock::now() + std::chrono::milliseconds(limits.header_ms);
            }
            const auto end = c.in.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (c.in.size() > limits.max_header_bytes)
                    refuse(c, 431, "Request Header Fields Too Large", "header-too-large");
                return;
            }
            if (end > limits.max_header_bytes) {
                refuse(c, 431, "Request Header Fields Too Large", "header-too-large");
                return;
            }
            const std::string head = c.in.substr(0, end);
            c.in.erase(0, end + 4);
            if (c.refusing) {
                busy(c, "");
                return;
            }
            if (!head_read(c, head)) return;
            c.state = State::Body;
            c.deadline = Clock::now() + std::chrono::milliseconds(limits.body_ms);
        }
        if (c.state == State::Body && !c.closed && !charge(c)) return;
        if (c.state == State::Body && body_read(c)) {
            // What it held now lives in the job, until the answer is in.
            if (!charge(c)) return;
            c.state = State::Working;
            std::lock_guard lock(mutex);
            (c.logged_in ? office_jobs : jobs).push_back({c.id, std::move(c.body), c.from});
            c.body.clear();
            jobs_cv.notify_one();
        }
    }

    bool head_read(Connection& c, const std::string& head) {
        std::size_t pos = head.find("\r\n");
        const std::string request_line = head.substr(0, pos);
        const auto sp1 = request_line.find(' ');
        const auto sp2 = request_line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) {
            refuse(c, 400, "Bad Request", "bad-request-line");
            return false;
        }
        const std::string method = request_line.substr(0, sp1);
        const std::string target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string version = request_line.substr(sp2 + 1);
        c.chunked = false;
        c.length = 0;
        c.keep = version == "HTTP/1.1";
        c.chunk_stage = 0;
        c.chunk_left = 0;
        c.body.clear();
        bool has_length = false;
        while (pos != std::string::npos) {
            const std::size_t start = pos + 2;
            pos = head.find("\r\n", start);
            const std::string line = head.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string name = lower(trim(line.substr(0, colon)));
            const std::string value = trim(line.substr(colon + 1));
            if (name == "content-length") {
                try {
                    std::size_t used = 0;
                    const unsigned long long n = std::stoull(value, &used);
                    if (used != value.size()) throw std::invalid_argument("length");
                    if (n > limits.max_body_bytes) {
                        refuse(c, 413, "Payload Too Large", "body-too-large");
                        return false;
                    }
                    c.length = static_cast<std::size_t>(n);
                    has_length = true;
                } catch (const std::exception&) {
                    refuse(c, 400, "Bad Request", "bad-length");
                    return false;
                }
            } else if (name == "transfer-encoding") {
                if (lower(value) != "chunked") {
                    refuse(c, 501, "Not Implemented", "transfer-encoding");
                    return false;
                }
                c.chunked = true;
            } else if (name == "connection") {
                const std::string v = lower(value);
                if (v == "close") c.keep = false;
                if (v == "keep-alive") c.keep = true;
            }
        }
        if (c.chunked && has_length) {
            refuse(c, 400, "Bad Request", "length-and-chunks");
            return false;
        }
        if (method != "POST") {
            refuse(c, 405, "Method Not Allowed", "method");
            return false;
        }
        if (target != path) {
            refuse(c, 404, "Not Found", "path");
            return false;
        }
        return true;
    }

    // True once the whole body is in c.body.
    bool body_read(Connection& c) {
        if (!c.chunked) {
            if (c.in.size() < c.length) return false;
            c.body = c.in.substr(0, c.length);
            c.in.erase(0, c.length);
            return true;
        }
        for (;;) {
            if (c.chunk_stage == 1) {
                const std::size_t n = std::min(c.chunk_left, c.in.size());
                c.body.append(c.in, 0, n);
                c.in.erase(0, n);
                c.chunk_left -= n;
                if (c.chunk_left > 0) return false;
                c.chunk_stage = 2;
            }
            const auto eol = c.in.find("\r\n");
            if (eol == std::string::npos) {
                if (c.in.size() > 1024) refuse(c, 400, "Bad Request", "bad-chunk");
                return false;
            }
            const std::string line = c.in.substr(0, eol);
            c.in.erase(0, eol + 2);
            if (c.chunk_stage == 2) {
                if (!line.empty()) {
                    refuse(c, 400, "Bad Request", "bad-chunk");
                    return false;
                }
                c.chunk_stage = 0;
                continue;
            }
            if (c.chunk_stage == 3) {
                if (line.empty()) return true;  // the end of the trailers
                continue;
            }
            // A size line: hex digits, perhaps extensions after ";".
            std::size_t size = 0, digits = 0;
            for (char ch : line) {
                int v = -1;
                if (ch >= '0' && ch <= '9') v = ch - '0';
                else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
                else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
                if (v < 0) break;
                if (++digits > 8) break;
                size = size * 16 + static_cast<std::size_t>(v);
            }
            if (digits == 0 || digits > 8) {
                refuse(c, 400, "Bad Request", "bad-chunk");
                return false;
            }
            if (c.body.size() + size > limits.max_body_bytes) {
                refuse(c, 413, "Payload Too Large", "body-too-large");
                return false;
            }
            if (size == 0) {
                c.chunk_stage = 3;
                continue;
            }
            c.chunk_left = size;
            c.chunk_stage = 1;
        }
    }

    void write_some(Connection& c) {
        while (c.out_done < c.out.size()) {
            const std::size_t left = std::min<std::size_t>(c.out.size() - c.out_done, 1 << 20);
            ERR_clear_error();
            const int n = SSL_write(c.ssl, c.out.data() + c.out_done, static_cast<int>(left));
            if (n <= 0) {
                if (!must_wait(c, n)) cut(c, "");
                return;
            }
            c.out_done += static_cast<std::size_t>(n);
        }
        c.out.clear();
        c.out.shrink_to_fit();
        c.out_done = 0;
        if (c.close_after || !c.keep || stopping) {
            cut(c, "");
            return;
        }
        c.state = State::Head;
        c.last_active = Clock::now();
        c.idle = c.in.empty();
        c.deadline = Clock::now() + std::chrono::milliseconds(c.idle ? limits.keep_alive_ms
                                                                      : limits.header_ms);
        c.wants_write = false;
        if (!c.idle) parse(c);
        // What TLS already holds of the next request.
        if (!c.closed && (c.state == State::Head || c.state == State::Body) && SSL_pending(c.ssl) > 0)
            step(c);
    }

    void replies_in() {
        char b[256];
        while (::read(wake[0], b, sizeof b) > 0) {
        }
        std::deque<std::pair<std::uint64_t, ServerReply>> ready;
        {
            std::lock_guard lock(mutex);
            ready.swap(done);
        }
        for (auto& [id, reply] : ready) {
            const auto it = conns.find(id);
            if (it == conns.end()) continue;
            Connection& c = *it->second;
            // The job and its body are gone.
            body_in_use -= c.held;
            c.held = 0;
            c.logged_in = reply.logged_in;
            c.out = answer(200, "OK", reply.content_type, reply.body, c.keep && !stopping);
            c.out_done = 0;
            c.state = State::Writing;
            c.deadline = Clock::now() + std::chrono::milliseconds(limits.write_ms);
            write_some(c);
        }
    }
};

HttpsServer::HttpsServer(SSL_CTX* ctx, ServerLimits limits, std::string path, Handler handle,
                         Log log)
    : impl_(new Impl(ctx, limits, std::move(path), std::move(handle), std::move(log))) {
    // Buffers given back while a connection waits: hundreds of idle ones
    // would otherwise hold theirs.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                              SSL_MODE_RELEASE_BUFFERS);
    if (pipe2(impl_->wake, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("wsdata-server: pipe");
}

HttpsServer::~HttpsServer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->workers_end = true;
    }
    impl_->jobs_cv.notify_all();
    for (auto& w : impl_->workers) w.join();
    for (auto& [id, c] : impl_->conns) impl_->release(*c);
    if (impl_->listener >= 0) close(impl_->listener);
    close(impl_->wake[0]);
    close(impl_->wake[1]);
    delete impl_;
}

int HttpsServer::Bind(const std::string& address, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo* res = nullptr;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return 0;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(res, &freeaddrinfo);
    const int fd = socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    int yes = 1;
    // SO_REUSEADDR only: SO_REUSEPORT would let a second service share the port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, res->ai_addr, res->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return 0;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    impl_->listener = fd;
    return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void HttpsServer::Stop() {
    impl_->stopping = true;
    const char b = 0;
    (void)!::write(impl_->wake[1], &b, 1);
}

void HttpsServer::Run(int grace_ms) {
    Impl& s = *impl_;
    for (int i = 0; i < std::max(1, s.limits.workers); ++i) s.workers.emplace_back([&s] { s.worker(); });
    Clock::time_point stop_by{};
    std::vector<pollfd> fds;
    std::vector<Connection*> polled;
    for (;;) {
        const auto now = Clock::now();
        if (s.stopping) {
            if (stop_by == Clock::time_point{}) {
                stop_by = now + std::chrono::milliseconds(grace_ms);
                close(s.listener);
                s.listener = -1;
            }
            // Connections not being answered are not waited for.
            for (auto& [id, c] : s.conns)
                if (c->state != State::Working && c->state != State::Writing) s.cut(*c, "");
            bool busy = false;
            for (auto& [id, c] : s.conns) busy = busy || !c->closed;
            if (!busy || now >= stop_by) break;
        }
        for (auto it = s.conns.begin(); it != s.conns.end();) {
            Connection& c = *it->second;
            if (!c.closed && c.state != State::Working && now >= c.deadline)
                s.cut(c, c.state == State::Handshake ? "handshake-deadline"
                         : c.state == State::Head    ? (c.idle ? "" : "header-deadline")
                         : c.state == State::Body    ? "body-deadline"
                                                     : "write-deadline");
            if (c.closed) {
                s.release(c);
                it = s.conns.erase(it);
            } else {
                ++it;
            }
        }
        fds.clear();
        polled.clear();
        fds.push_back({s.wake[0], POLLIN, 0});
        polled.push_back(nullptr);
        // Always listened to: a full service makes room or answers that it is busy.
        if (s.listener >= 0) {
            fds.push_back({s.listener, POLLIN, 0});
            polled.push_back(nullptr);
        }
        auto next = now + std::chrono::seconds(1);
        std::vector<Connection*> pending;
        for (auto& [id, c] : s.conns) {
            if (c->state == State::Working) continue;
            const bool out = c->state == State::Writing || c->wants_write;
            if (!out && s.waits_for_budget(*c)) {
                next = std::min(next, c->deadline);
                continue;
            }
            if (c->pending && !c->closed) pending.push_back(c.get());
            fds.push_back({c->fd, static_cast<short>(out ? POLLOUT : POLLIN), 0});
            polled.push_back(c.get());
            next = std::min(next, c->deadline);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        const int ready =
            poll(fds.data(), fds.size(),
                 pending.empty() ? static_cast<int>(std::max<long long>(0, wait) + 1) : 0);
        if (ready < 0) continue;
        for (Connection* c : pending)
            if (c->pending) s.step(*c);
        // Connections already talking first, then a few handshakes a round:
        // each costs a signature, and a crowd of new connections must not
        // hold up the answers of the ones at work.
        int handshakes = 0;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            if (polled[i]) {
                if (polled[i]->state != State::Handshake) s.step(*polled[i]);
            } else if (fds[i].fd == s.wake[0]) {
                s.replies_in();
            } else if (fds[i].fd == s.listener) {
                s.accept_new();
            }
        }
        // Those of addresses with the fewest connections first: a crowd from
        // a few addresses does not keep an office's new connection waiting.
        std::vector<Connection*> saludos;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents && polled[i] && !polled[i]->closed &&
                polled[i]->state == State::Handshake)
                saludos.push_back(polled[i]);
        const auto cuantas = [&s](const Connection* c) {
            const auto it = s.per_address.find(c->from);
            return c->refusing || it == s.per_address.end() ? s.limits.max_per_address + 1
                                                            : it->second;
        };
        std::stable_sort(
            saludos.begin(), saludos.end(),
            [&](const Connection* a, const Connection* b) { return cuantas(a) < cuantas(b); });
        for (Connection* c : saludos) {
            if (handshakes++ == kHandshakesPerRound) break;
            s.step(*c);
        }
    }
}

}  // namespace bultera::wsdata
