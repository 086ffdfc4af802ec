#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/db_error.h"
#include "https/HttpsClient.h"
#include "https/fallo_tls.h"
#include "https/transport_settings.h"
#include "local_https_server.h"
#include "platform/ini_file.h"
#include "platform/proxy_settings.h"
#include "run_process.h"

namespace bultera {
namespace {

using test::LocalHttpsServer;
using test::ScopedEnv;
using test::TempDir;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// What the server saw of one request.
struct Seen {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    int remote_port = 0;
    httplib::MultipartFormDataMap files;

    std::string header(const char* name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("(none)") : it->second;
    }
};

class HttpsClientTest : public test::LocalHttpsTest {
protected:
    void SetUp() override {
        LocalHttpsTest::SetUp();
        httplib::Server& s = server_->server();
        auto record = [this](const httplib::Request& req) {
            std::lock_guard lock(mutex_);
            seen_.push_back(
                {req.method, req.path, req.body, req.headers, req.remote_port, req.files});
        };
        s.Post("/eco", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("<eco>" + req.body + "</eco>", "text/xml; charset=UTF-8");
        });
        s.Put("/eco", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("puesto", "text/plain");
        });
        s.Post("/formulario", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("recibido", "text/plain");
        });
        s.Post("/falla", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 500;
            res.set_content("<fault>Peña</fault>", "text/xml; charset=UTF-8");
        });
        s.Get("/galleta", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_header("Set-Cookie", "sesion=abc123; Path=/");
            res.set_content("ok", "text/plain");
        });
        s.Get("/movido", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 302;
            res.set_header("Location", "/eco");
            res.set_content("se mudó", "text/plain; charset=UTF-8");
        });
        // Answers the first request of each connection; later ones are
        // taken, and the connection goes without a word (as a service that
        // acted on the request and then died).
        s.Post("/corta", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            if (req.ssl && SSL_get_app_data(req.ssl) != nullptr) {
                const int fd = SSL_get_fd(req.ssl);
                const linger ahora{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &ahora, sizeof ahora);
                shutdown(fd, SHUT_RDWR);
                return;
            }
            if (req.ssl) SSL_set_app_data(const_cast<SSL*>(req.ssl), const_cast<char*>("visto"));
            res.set_content("primera", "text/plain");
        });
        // Answers only when the test ends, long after the client gave up.
        s.Post("/lento", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            gate_.wait_for(lock, std::chrono::seconds(30), [this] { return gate_open_; });
            res.set_content("tarde", "text/plain");
        });
        server_->Start();
    }

    void TearDown() override {
        {
            std::lock_guard lock(mutex_);
            gate_open_ = true;
        }
        gate_.notify_all();
        LocalHttpsTest::TearDown();
    }

    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    std::mutex mutex_;
    std::condition_variable gate_;
    bool gate_open_ = false;
    std::vector<Seen> seen_;
};

// A kept-alive connection that dies before any reply byte: libcurl would
// rewind the body and post it again on a new connection. A request that
// goes out once fails instead, and says it was sent.
TEST_F(HttpsClientTest, ARequestThatGoesOutOnceIsNeverResentOnAFreshConnection) {
    for (bool una_vez : {false, true}) {
        SCOPED_TRACE(una_vez ? "once" : "libcurl's default");
        const std::size_t antes = seen().size();
        THttpsClient client(trusting());
        client.UnSoloEnvio = una_vez;
        EXPECT_EQ(client.Post(server_->url("/corta"), std::string("<pedido>1</pedido>")),
                  "primera");
        client.Post(server_->url("/corta"), std::string("<pedido>2</pedido>"));
        const std::vector<Seen> vistos = seen();
        if (una_vez) {
            EXPECT_EQ(vistos.size() - antes, 2u);
            EXPECT_FALSE(client.LastError().empty());
            EXPECT_TRUE(client.RequestSent());
            EXPECT_FALSE(client.FalloAntesDeEnviar());
        } else {
            // The second body arrived twice: what the option exists for.
            EXPECT_EQ(vistos.size() - antes, 3u);
        }
    }
}

// Whether a request left is about the exchange in hand: forgotten, nothing
// of the previous one is said of a request that was never posted.
TEST_F(HttpsClientTest, ForgettingAnExchangeLeavesNothingOfIt) {
    THttpsClient client(trusting());
    client.Post(server_->url("/falla"), std::string("x"));
    ASSERT_TRUE(client.RequestSent());
    client.Olvido();
    EXPECT_FALSE(client.RequestSent());
    EXPECT_EQ(client.httpRes, 0);
    EXPECT_EQ(client.LastError(), "");

    // Refused before any byte left: a failure that may pass by itself.
    client.Post("https://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/eco",
                std::string("x"));
    EXPECT_FALSE(client.RequestSent());
    EXPECT_TRUE(client.FalloAntesDeEnviar());
}

TEST_F(HttpsClientTest, PostSendsLinesInUtf8WithFixedHeadersAndReturnsReplyOfAnyStatus) {
    THttpsClient client(trusting());
    EXPECT_EQ(client.httpRes, 0);

    // Long enough (over 1 MB) for libcurl to ask for "100 Continue" unless told not to.
    const std::string relleno(1100000, 'x');
    const std::vector<std::string> largo{"<a>Peña</a>", "<b>" + relleno + "</b>"};
    EXPECT_EQ(client.Post(server_->url("/eco"), largo),
              "<eco><a>Peña</a>\r\n<b>" + relleno + "</b>\r\n</eco>");
    EXPECT_EQ(client.httpRes, 200);
    EXPECT_EQ(client.LastError(), "");

    // A shorter reply leaves nothing of the previous one behind.
    EXPECT_EQ(client.Post(server_->url("/eco"), std::string("x")), "<eco>x</eco>");

    // An error page is a reply like any other.
    EXPECT_EQ(client.Post(server_->url("/falla"), std::string()), "<fault>Peña</fault>");
    EXPECT_EQ(client.httpRes, 500);

    const std::vector<Seen> s = seen();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].method, "POST");
    EXPECT_EQ(s[0].body,
              "<a>Pe\xC3\xB1"
              "a</a>\r\n<b>" +
                  relleno + "</b>\r\n");
    for (const Seen& r : s) {
        EXPECT_EQ(r.header("Content-Type"), "text/xml;charset=UTF-8");
        EXPECT_EQ(r.header("Connection"), "Keep-Alive");
        EXPECT_EQ(r.header("Expect"), "(none)");
        EXPECT_EQ(r.header("SOAPAction"), "(none)");
        EXPECT_EQ(r.header("Authorization"), "(none)");
    }
}

TEST_F(HttpsClientTest, HeaderHookAddsOptionalLinesInOrder) {
    THttpsClient client(trusting());
    client.SoapAction = "urn:RequestVersion";
    client.Authorization = "Bearer t0k3n";
    client.Headers().push_back("X-Uno: 1");

    std::vector<std::string> lines{"Host: x"};
    client.pagPreparedHeaders(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Host: x", "SOAPAction: \"urn:RequestVersion\"",
                                               "Authorization: Bearer t0k3n", "X-Uno: 1"}));

    client.Post(server_->url("/eco"), std::string("<a/>"));
    const std::vector<Seen> s = seen();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].header("SOAPAction"), "\"urn:RequestVersion\"");
    EXPECT_EQ(s[0].header("Authorization"), "Bearer t0k3n");
    EXPECT_EQ(s[0].header("X-Uno"), "1");
}

TEST_F(HttpsClientTest, KeepsCookiesAndOneConnectionAcrossRequests) {
    THttpsClient client(trusting());
    EXPECT_EQ(client.Get(server_->url("/galleta")), "ok");
    client.Post(server_->url("/eco"), std::string("1"));
    client.Post(server_->url("/eco"), std::string("2"));

    const std::vector<Seen> s = seen();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].header("Cookie"), "(none)");
    EXPECT_EQ(s[1].header("Cookie"), "sesion=abc123");
    EXPECT_EQ(s[2].header("Cookie"), "sesion=abc123");
    // One client port for all three: the connection was kept open.
    EXPECT_EQ(s[1].remote_port, s[0].remote_port);
    EXPECT_EQ(s[2].remote_port, s[0].remote_port);

    // Another client has neither the cookie nor the connection.
    THttpsClient other(trusting());
    other.Post(server_->url("/eco"), std::string("3"));
    const Seen last = seen().back();
    EXPECT_EQ(last.header("Cookie"), "(none)");
    EXPECT_NE(last.remote_port, s[0].remote_port);
}

TEST_F(HttpsClientTest, ServerCertificateIsCheckedUnlessAnyIsAccepted) {
    struct Case {
        const char* name;
        bool with_ca_file;
        bool accept_any;
        bool succeeds;
    } cases[] = {
        {"CA file trusts the test server", true, false, true},
        {"system store alone refuses a self-signed certificate", false, false, false},
        {"accept-any switch", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransportSettings t;
        if (c.with_ca_file) t.ca_file = certificate_.cert_file;
        t.aceptar_cualquier_certificado = c.accept_any;
        THttpsClient client(t);
        const std::string reply = client.Post(server_->url("/eco"), std::string("hola"));
        if (c.succeeds) {
            EXPECT_EQ(reply, "<eco>hola</eco>");
            EXPECT_EQ(client.httpRes, 200);
            EXPECT_EQ(client.LastError(), "");
        } else {
            EXPECT_EQ(reply, "");
            EXPECT_EQ(client.httpRes, 0);
            // Said in Spanish with the setting to look at, the technical text after.
            EXPECT_THAT(client.LastError(),
                        StartsWith("El certificado del servicio no es de confianza (autofirmado): "
                                   "indique su archivo de CA en Configuración › Conexión segura.\n"
                                   "Detalle técnico: "));
            EXPECT_THAT(client.LastError(), HasSubstr("self-signed"));
        }
    }
}

// Saved settings apply to a running client at its next exchange, and the
// connection kept alive under the old ones is not used again.
TEST_F(HttpsClientTest, SavedTransportSettingsApplyAtOnceAndCloseKeptConnections) {
    ScopedEnv sin_ca("BULTERA_CA_FILE", "");
    ScopedEnv sin_tls("BULTERA_TLS_MIN", "");
    TransportSettings t;
    SaveTransportSettings(t);
    THttpsClient client;  // follows the files, as the records' clients do
    EXPECT_EQ(client.Post(server_->url("/eco"), std::string("1")), "");
    EXPECT_THAT(client.LastError(), StartsWith("El certificado del servicio no es de confianza"));

    t.ca_file = certificate_.cert_file;
    SaveTransportSettings(t);
    EXPECT_EQ(client.Post(server_->url("/eco"), std::string("2")), "<eco>2</eco>")
        << client.LastError();
    EXPECT_EQ(client.Post(server_->url("/eco"), std::string("3")), "<eco>3</eco>");
    std::vector<Seen> s = seen();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].remote_port, s[1].remote_port) << "one connection kept alive";

    // A bundle without the service's certificate: the kept connection is
    // closed, and the new one is refused.
    t.ca_file = config_.file("otra-ca.pem");
    {
        std::ifstream sistema("/etc/ssl/certs/ca-certificates.crt");
        std::ofstream otra(t.ca_file);
        otra << sistema.rdbuf();
    }
    SaveTransportSettings(t);
    EXPECT_EQ(client.Post(server_->url("/eco"), std::string("4")), "");
    EXPECT_THAT(client.LastError(), StartsWith("El certificado del servicio no es de confianza"));
    EXPECT_EQ(seen().size(), 2u) << "nothing went over the old connection";
}

TEST_F(HttpsClientTest, TlsFailuresSayWhatFailedAndWhichSettingToLookAt) {
    TransportSettings sin_archivo = trusting();
    sin_archivo.ca_file = "/no/existe/ca.pem";
    THttpsClient client(sin_archivo);
    EXPECT_EQ(client.Post(server_->url("/eco"), std::string("x")), "");
    EXPECT_THAT(client.LastError(),
                StartsWith("No se pudo leer el archivo de CA \"/no/existe/ca.pem\": revise "
                           "Configuración › Conexión segura.\nDetalle técnico: "));
    // The texts libcurl gives for each failure, and one that is not TLS's.
    const TransportSettings t;
    const struct {
        int codigo;
        const char* tecnico;
        const char* empieza;
    } casos[] = {
        {60, "SSL certificate problem: unable to get local issuer certificate",
         "El certificado del servicio no es de confianza (lo firmó una autoridad"},
        {60, "SSL certificate problem: certificate has expired", "El certificado del servicio está vencido"},
        {60, "SSL: no alternative certificate subject name matches target host name 'x'",
         "El certificado del servicio es de otro nombre"},
        {35, "error:0A00042E:SSL routines::tlsv1 alert protocol version",
         "El servicio y este puesto no tienen una versión de TLS en común: revise el TLS mínimo"},
        {7, "Failed to connect to 127.0.0.1 port 1: Connection refused",
         "Failed to connect to 127.0.0.1 port 1: Connection refused"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tecnico);
        const std::string m = ExplicoFalloTls(c.codigo, c.tecnico, t);
        EXPECT_THAT(m, StartsWith(c.empieza));
        EXPECT_THAT(m, EndsWith(c.tecnico));
    }
}

TEST_F(HttpsClientTest, EveryLowestTlsVersionReachesAModernServer) {
    for (const char* tls_min : {"1.0", "1.1", "1.2", "1.3"}) {
        SCOPED_TRACE(tls_min);
        TransportSettings t = trusting();
        t.tls_min = tls_min;
        THttpsClient client(t);
        EXPECT_EQ(client.Post(server_->url("/eco"), std::string("v")), "<eco>v</eco>");
        EXPECT_EQ(client.LastError(), "");
    }
}

TEST_F(HttpsClientTest, AServiceOnTls11IsReachedOnlyWhenTheSettingAllowsIt) {
    LocalHttpsServer old(certificate_);
    old.server().Post("/eco", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("<eco>" + req.body + "</eco>", "text/xml");
    });
    old.OnlyOldTls();
    old.Start();
    for (const char* tls_min : {"1.1", "1.2"}) {
        SCOPED_TRACE(tls_min);
        TransportSettings t = trusting();
        t.tls_min = tls_min;
        THttpsClient client(t);
        const bool allowed = std::string(tls_min) == "1.1";
        EXPECT_EQ(client.Post(old.url("/eco"), std::string("w")), allowed ? "<eco>w</eco>" : "");
        EXPECT_EQ(client.LastError().empty(), allowed) << client.LastError();
    }
}

TEST_F(HttpsClientTest, FailedExchangeGivesEmptyReplyKeepsStatusAndTellsWhy) {
    TransportSettings t = trusting();
    t.timeout_ms = 1000;
    THttpsClient client(t);
    ASSERT_EQ(client.Post(server_->url("/eco"), std::string("a")), "<eco>a</eco>");

    const std::string closed = "https://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/eco";
    for (const std::string& url : {closed, server_->url("/lento"), std::string()}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(client.Post(url, std::string("b")), "");
        EXPECT_EQ(client.httpRes, 200);
        EXPECT_NE(client.LastError(), "");
    }
    // A failed GET reports 404.
    EXPECT_EQ(client.Get(closed), "");
    EXPECT_EQ(client.httpRes, 404);

    // The client recovers on the next good exchange.
    EXPECT_EQ(client.Post(server_->url("/eco"), std::string("c")), "<eco>c</eco>");
    EXPECT_EQ(client.LastError(), "");
}

TEST_F(HttpsClientTest, OnlyHttpsAddressesAreCalledUnlessPlainHttpIsAllowed) {
    httplib::Server plain;
    plain.Post("/eco", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("<eco>" + req.body + "</eco>", "text/xml");
    });
    const int port = plain.bind_to_any_port("127.0.0.1");
    std::thread hilo([&plain] { plain.listen_after_bind(); });
    const std::string http = "http://127.0.0.1:" + std::to_string(port) + "/eco";

    THttpsClient client(trusting());
    const std::string refused[] = {http, "HTTP://127.0.0.1:" + std::to_string(port) + "/eco",
                                   "file:///etc/passwd", "ftp://127.0.0.1/x", "127.0.0.1/eco"};
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        EXPECT_EQ(client.Post(url, std::string("clave")), "");
        EXPECT_FALSE(client.RequestSent());
        EXPECT_THAT(client.LastError(), HasSubstr("no es https://"));
    }
    EXPECT_EQ(client.Post(server_->url("/eco"), std::string("a")), "<eco>a</eco>");

    // A test bench may allow plain http; nothing else.
    TransportSettings banco = trusting();
    banco.permitir_http = true;
    THttpsClient bench(banco);
    EXPECT_EQ(bench.Post(http, std::string("b")), "<eco>b</eco>") << bench.LastError();
    EXPECT_EQ(bench.Get("file:///etc/passwd"), "");
    EXPECT_THAT(bench.LastError(), HasSubstr("no es https://"));
    plain.stop();
    hilo.join();
}

TEST_F(HttpsClientTest, AnUnreadableProxyFileStopsEveryRequestAndIsNotRewritten) {
    const std::string path = config_.file("Quenlor/Proxy.ini");
    std::filesystem::create_directories(config_.file("Quenlor"));
    const std::string roto = "[Proxy]\nHOST=proxy.local\nPORT=3128\nPASS=s3creto\nbasura\n";
    {
        std::ofstream out(path);
        out << roto;
    }
    THttpsClient client(trusting());
    EXPECT_EQ(client.Post(server_->url("/eco"), std::string("a")), "");
    EXPECT_FALSE(client.RequestSent());
    EXPECT_THAT(client.LastError(), HasSubstr(path));
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(test::ReadFile(path), roto);

    // Mended, it is read again.
    {
        std::ofstream out(path);
        out << "[Proxy]\nHOST=\nPORT=0\nAUTENTICATION=0\nUSER=\nPASS=\n";
    }
    client.seteo_proxy();
    EXPECT_EQ(client.Post(server_->url("/eco"), std::string("b")), "<eco>b</eco>");
}

TEST_F(HttpsClientTest, ACallEndsAtItsDeadlineHoweverItsBytesTrickleIn) {
    LocalHttpsServer goteo(certificate_);
    std::atomic<bool> fin{false};
    goteo.server().Post("/goteo", [&fin](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&fin](size_t, httplib::DataSink& sink) {
            // One byte every 100 ms: never a pause as long as the time-out.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (fin || !sink.is_writable()) return false;
            return sink.write("x", 1);
        });
    });
    goteo.Start();
    TransportSettings t = trusting();
    t.timeout_ms = 5000;
    t.plazo_ms = 1500;
    THttpsClient client(t);
    EXPECT_EQ(client.Post(goteo.url("/goteo"), std::string("a")), "");
    EXPECT_TRUE(client.RequestSent());
    EXPECT_THAT(client.LastError(), HasSubstr("no terminó de responder en el plazo"));
    fin = true;
}

TEST_F(HttpsClientTest, AReplyOverTheLargestSizeIsRefusedAndNotKept) {
    LocalHttpsServer grande(certificate_);
    grande.server().Post("/con-largo", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(3 * 1024 * 1024, 'a'), "text/plain");
    });
    // Without a length: the size shows only as the bytes come.
    grande.server().Post("/sin-largo", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 3u * 1024 * 1024) {
                sink.done();
                return true;
            }
            return sink.write(std::string(64 * 1024, 'b').data(), 64 * 1024);
        });
    });
    grande.server().Post("/justo", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(1024 * 1024, 'c'), "text/plain");
    });
    grande.Start();
    TransportSettings t = trusting();
    t.max_respuesta = 1024 * 1024;
    THttpsClient client(t);
    for (const char* ruta : {"/con-largo", "/sin-largo"}) {
        SCOPED_TRACE(ruta);
        EXPECT_EQ(client.Post(grande.url(ruta), std::string("a")), "");
        EXPECT_THAT(client.LastError(), HasSubstr("supera el tamaño máximo de 1 MB"));
    }
    EXPECT_EQ(client.Post(grande.url("/justo"), std::string("a")).size(), 1024u * 1024);
    EXPECT_EQ(client.LastError(), "");
}

TEST_F(HttpsClientTest, RedirectionBodyIsReturnedNotFollowed) {
    THttpsClient client(trusting());
    EXPECT_EQ(client.Get(server_->url("/movido")), "se mudó");
    EXPECT_EQ(client.httpRes, 302);
    EXPECT_EQ(seen().size(), 1u);
}

struct TokenServer : TOAuth2AuthorizationServer {
    std::string uri;
    std::string getTokenUri() override { return uri; }
    std::unique_ptr<std::istream> toStream() override {
        return std::make_unique<std::istringstream>("grant_type=client_credentials");
    }
};

TEST_F(HttpsClientTest, OtherOperationsSendWhatTheyName) {
    THttpsClient client(trusting());

    std::istringstream stream("de un flujo");
    EXPECT_EQ(client.Post(server_->url("/eco"), stream), "<eco>de un flujo</eco>");

    EXPECT_EQ(client.Put(server_->url("/eco"), std::vector<std::string>{"uno", "dos"}), "puesto");

    std::istringstream file("contenido del archivo");
    EXPECT_EQ(client.PostFile(server_->url("/formulario"), file, "datos.txt"), "recibido");

    TokenServer token;
    token.uri = server_->url("/eco");
    EXPECT_EQ(client.Post(&token), "<eco>grant_type=client_credentials</eco>");
    try {
        client.Post(static_cast<TOAuth2AuthorizationServer*>(nullptr));
        ADD_FAILURE() << "a missing OAuth2 object must raise";
    } catch (const BulteraError& e) {
        EXPECT_STREQ(e.what(), "OAuth2 no puede ser null");
    }

    std::stringstream ms("viejo contenido más largo");
    EXPECT_EQ(client.Get(server_->url("/galleta"), ms), "ok");
    EXPECT_EQ(ms.str(), "ok");
    EXPECT_EQ(ms.tellg(), 0);
    const std::unique_ptr<std::istream> got = client.GetStream(server_->url("/galleta"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*got), {}), "ok");

    const std::vector<Seen> s = seen();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[1].method, "PUT");
    EXPECT_EQ(s[1].body, "uno\r\ndos\r\n");
    EXPECT_EQ(s[1].header("Content-Type"), "text/xml;charset=UTF-8");

    EXPECT_EQ(s[2].header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    ASSERT_EQ(s[2].files.count("upload"), 1u);
    EXPECT_EQ(s[2].files.find("upload")->second.content, "Upload");
    ASSERT_EQ(s[2].files.count("userfile"), 1u);
    EXPECT_EQ(s[2].files.find("userfile")->second.filename, "datos.txt");
    EXPECT_EQ(s[2].files.find("userfile")->second.content, "contenido del archivo");
}

// --- Proxy --------------------------------------------------------------

TEST(ProxySettings, MissingValuesOfAnExistingFileTakeTheirDefaultsAndTheFileIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.file("Quenlor/Proxy.ini");
    {
        IniFile ini(path);
        ini.Set("Proxy", "HOST", "proxy.local");
        ini.Set("Proxy", "AUTENTICATION", "7");
        ini.Save();
    }
    const std::string before = test::ReadFile(path);

    const ProxySettings p = LoadProxySettings(path);
    EXPECT_EQ(p.host, "proxy.local");
    EXPECT_EQ(p.autentication, 7);
    EXPECT_EQ(p.port, 0);
    EXPECT_EQ(p.user, "");
    // The operator's file keeps its keys, order and comments.
    EXPECT_EQ(test::ReadFile(path), before);
}

TEST_F(HttpsClientTest, FirstClientCreatesTheProxyFileAndUsesNoProxy) {
    // Proxy variables in the environment do not count either.
    ScopedEnv env_proxy("https_proxy", "http://127.0.0.1:" + std::to_string(test::ClosedPort()));
    THttpsClient client(trusting());
    EXPECT_EQ(client.Proxy().host, "");
    EXPECT_TRUE(std::filesystem::exists(config_.file("Quenlor/Proxy.ini")));
    EXPECT_EQ(client.Post(server_->url("/eco"), std::string("d")), "<eco>d</eco>");
}

// A proxy that writes down the first request it gets and refuses it.
class RefusingProxy {
public:
    RefusingProxy() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("proxy socket");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            // A client that never comes is a failure of the test, not a hang.
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 20000) != 1) return;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buffer[4096];
            while (request_.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buffer, sizeof buffer);
                if (n <= 0) break;
                request_.append(buffer, static_cast<size_t>(n));
            }
            const std::string answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
            (void)!::write(c, answer.data(), answer.size());
            ::close(c);
        });
    }
    ~RefusingProxy() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    // The request, once the client's exchange has ended.
    std::string request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string request_;
};

TEST_F(HttpsClientTest, ProxyFromTheFileCarriesTheTunnelAndItsAuthentication) {
    struct Case {
        int autentication;
        const char* proxy_authorization;  // nullptr: no such header
    } cases[] = {
        {1, "Proxy-Authorization: Basic dXN1YXJpbzpjbGF2ZQ=="},  // usuario:clave
        {7, nullptr},
    };
    // The file's proxy serves every destination, whatever no_proxy says.
    ScopedEnv no_proxy("no_proxy", "127.0.0.1,localhost");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autentication);
        RefusingProxy proxy;
        IniFile ini(config_.file("Quenlor/Proxy.ini"));
        ini.Set("Proxy", "HOST", "127.0.0.1");
        ini.Set("Proxy", "PORT", std::to_string(proxy.port()));
        ini.Set("Proxy", "AUTENTICATION", std::to_string(c.autentication));
        ini.Set("Proxy", "USER", "usuario");
        ini.Set("Proxy", "PASS", "clave");
        ini.Save();

        THttpsClient client(trusting());
        EXPECT_EQ(client.Post(server_->url("/eco"), std::string("e")), "");
        EXPECT_NE(client.LastError(), "");
        const std::string request = proxy.request();
        EXPECT_EQ(request.rfind(
                      "CONNECT 127.0.0.1:" + std::to_string(server_->port()) + " HTTP/1.1\r\n", 0),
                  0u)
            << request;
        if (c.proxy_authorization)
            EXPECT_NE(request.find(c.proxy_authorization), std::string::npos) << request;
        else
            EXPECT_EQ(request.find("Proxy-Authorization"), std::string::npos) << request;
    }
    EXPECT_TRUE(seen().empty());
}

// --- Transport settings -------------------------------------------------

TEST(TransportSettings, FileThenEnvironmentAndBadValuesKeepDefaults) {
    TempDir dir;
    const std::string path = dir.file("Quenlor/Bultera.ini");
    EXPECT_EQ(LoadTransportSettings(path).tls_min, "1.2");
    EXPECT_EQ(LoadTransportSettings(path).timeout_ms, 60000);
    // A minute per call and 64 MB per reply, unless the file says otherwise.
    EXPECT_EQ(LoadTransportSettings(path).plazo_ms, 60000);
    EXPECT_EQ(LoadTransportSettings(path).max_respuesta, 64LL * 1024 * 1024);
    EXPECT_FALSE(LoadTransportSettings(path).permitir_http);
    EXPECT_FALSE(LoadTransportSettings(path).aceptar_cualquier_certificado);

    {
        IniFile other(path);
        other.Set("Base", "Usuario", "sysdba");
        other.Save();
    }
    TransportSettings saved;
    saved.ca_file = "/etc/privada/ca.pem";
    saved.tls_min = "1.1";
    saved.aceptar_cualquier_certificado = true;
    saved.timeout_ms = 1500;
    SaveTransportSettings(saved, path);

    TransportSettings loaded = LoadTransportSettings(path);
    EXPECT_EQ(loaded.ca_file, "/etc/privada/ca.pem");
    EXPECT_EQ(loaded.tls_min, "1.1");
    EXPECT_TRUE(loaded.aceptar_cualquier_certificado);
    EXPECT_EQ(loaded.timeout_ms, 1500);
    IniFile kept(path);
    kept.Load();
    EXPECT_EQ(kept.Get("Base", "Usuario"), "sysdba");

    {
        ScopedEnv ca("BULTERA_CA_FILE", "/otra/ca.pem");
        ScopedEnv tls("BULTERA_TLS_MIN", "1.3");
        ScopedEnv ms("BULTERA_TIMEOUT_MS", "250");
        loaded = LoadTransportSettings(path);
        EXPECT_EQ(loaded.ca_file, "/otra/ca.pem");
        EXPECT_EQ(loaded.tls_min, "1.3");
        EXPECT_EQ(loaded.timeout_ms, 250);
    }
    {
        ScopedEnv tls("BULTERA_TLS_MIN", "SSL3");
        ScopedEnv ms("BULTERA_TIMEOUT_MS", "-5");
        loaded = LoadTransportSettings(path);
        EXPECT_EQ(loaded.tls_min, "1.1");
        EXPECT_EQ(loaded.timeout_ms, 1500);
    }
}

}  // namespace
}  // namespace bultera
