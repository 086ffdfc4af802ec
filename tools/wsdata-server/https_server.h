#pragma once

// The data service's own HTTPS server. One thread waits on every connection
// at once (TLS handshakes, requests arriving byte by byte, idle kept-alive
// connections) and cuts each at its deadline; only a complete request reaches
// the workers, so a slow or idle client never holds one. Bodies are capped
// whatever their framing (a length or chunks) and draw on one memory budget
// for the whole service; connections are capped in all and per client
// address. A full service makes room by closing its oldest connection that
// has not logged in or sits idle, never one that is at work; a client it
// cannot make room for is told so in words (503, "ocupado").

#include <openssl/ssl.h>

#include <cstddef>
#include <functional>
#include <string>

namespace bultera::wsdata {

struct ServerLimits {
    std::size_t max_header_bytes = 16 * 1024;
    std::size_t max_body_bytes = 16 * 1024 * 1024;
    int header_ms = 10000;      // from the connection or the request's first byte to its headers' end
    int body_ms = 30000;        // from the headers' end to the body's end
    int keep_alive_ms = 15000;  // idle between two requests of a connection
    int write_ms = 60000;       // to send an answer
    int max_connections = 512;
    int max_per_address = 16;
    int workers = 8;
    // Bodies being read or run, beyond the first 64 KB of each: a body that
    // would pass it waits, unread, until others end.
    std::size_t body_budget = 64 * 1024 * 1024;
};

struct ServerReply {
    std::string body;
    std::string content_type = "text/xml; charset=utf-8";
    bool logged_in = false;  // the request's login was right: its connection is an office's
};

// What a client refused for load reads, as the service's own answer.
inline constexpr const char* kServicioOcupado =
    "El servicio de datos está ocupado; reintente en unos segundos";

class HttpsServer {
public:
    // `handle` runs on a worker: the request body and the client's address.
    // `log` gets one line per connection cut short (never a request's content).
    using Handler = std::function<ServerReply(const std::string& body, const std::string& from)>;
    using Log = std::function<void(const std::string& line)>;

    HttpsServer(SSL_CTX* ctx, ServerLimits limits, std::string path, Handler handle, Log log);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Binds; the port (a free one for 0), or 0 when it cannot.
    int Bind(const std::string& address, int port);
    // Serves until Stop; requests under way then get `grace_ms` to be answered.
    void Run(int grace_ms = 2000);
    // From any thread (a signal's waiting thread).
    void Stop();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace bultera::wsdata
