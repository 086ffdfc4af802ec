#include "postal-sim/local_server.h"

#include <pthread.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace bultera::postal_sim {

std::function<bool(SSL_CTX&)> TlsSetup(const CertificateFiles& cert, int tls_min, int tls_max) {
    return [cert, tls_min, tls_max](SSL_CTX& ctx) {
        return SSL_CTX_use_certificate_chain_file(&ctx, cert.cert_path.c_str()) == 1 &&
               SSL_CTX_use_PrivateKey_file(&ctx, cert.key_path.c_str(), SSL_FILETYPE_PEM) == 1 &&
               SSL_CTX_check_private_key(&ctx) == 1 &&
               SSL_CTX_set_min_proto_version(&ctx, tls_min) == 1 &&
               SSL_CTX_set_max_proto_version(&ctx, tls_max) == 1;
    };
}

sigset_t BlockStopSignals() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return stop_signals;
}

void ConfigureLocalServer(httplib::SSLServer& server, std::size_t keep_alive_max_count) {
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(keep_alive_max_count);
    server.set_keep_alive_timeout(15);
    server.set_payload_max_length(16 * 1024 * 1024);
}

bool ListenUntilStopped(httplib::SSLServer& server, const sigset_t& stop_signals) {
    std::mutex ended_mutex;
    std::condition_variable ended_cv;
    bool ended = false;
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        server.stop();
        // A client that keeps its connection open between requests holds its
        // worker until the keep-alive time-out.
        std::unique_lock lock(ended_mutex);
        if (!ended_cv.wait_for(lock, std::chrono::seconds(2), [&] { return ended; })) std::_Exit(0);
    });
    const bool listened = server.listen_after_bind();
    {
        std::lock_guard lock(ended_mutex);
        ended = true;
    }
    ended_cv.notify_all();
    // The stopper is still waiting when listening ended on its own.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return listened;
}

}  // namespace bultera::postal_sim
