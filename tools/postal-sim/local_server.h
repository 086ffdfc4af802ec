#pragma once

// What the two local HTTPS services (the postal simulator and the data
// service) share: their TLS set-up, their connection options and a stop on
// SIGINT or SIGTERM that does not wait for idle clients.

#include <httplib.h>
#include <openssl/ssl.h>
#include <signal.h>

#include <cstddef>
#include <functional>

#include "postal-sim/certificate.h"

namespace bultera::postal_sim {

// The TLS context of the server: the certificate's files and the protocol
// versions from tls_min to tls_max (0: the highest there is).
std::function<bool(SSL_CTX&)> TlsSetup(const CertificateFiles& cert, int tls_min, int tls_max = 0);

// Blocks SIGINT and SIGTERM in this thread and in every thread started after
// it, so that only ListenUntilStopped takes them; ignores SIGPIPE. Call it
// before the server starts any thread.
sigset_t BlockStopSignals();

// SO_REUSEADDR only (the library's default, SO_REUSEPORT, would let a second
// service share the port and take half of the requests), TCP_NODELAY (a reply
// goes out in several writes, and the client's delayed acknowledgement would
// hold each exchange for tens of milliseconds), long keep-alive and bodies up
// to 16 MB.
void ConfigureLocalServer(httplib::SSLServer& server, std::size_t keep_alive_max_count);

// Serves on the bound port until SIGINT or SIGTERM. Requests in progress then
// get two seconds to finish; a client that keeps an idle connection open is
// not waited for. False when listening failed.
bool ListenUntilStopped(httplib::SSLServer& server, const sigset_t& stop_signals);

}  // namespace bultera::postal_sim
