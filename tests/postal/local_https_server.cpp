#include "local_https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace bultera::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "bultera-postal-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("certificate: ") + what);
}

void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    check(X509_add_ext(cert, ext, -1) == 1, "add extension");
    X509_EXTENSION_free(ext);
}

void write_pem(const std::string& path, const std::function<int(FILE*)>& write) {
    FILE* f = std::fopen(path.c_str(), "w");
    check(f != nullptr, "open file");
    const int ok = write(f);
    std::fclose(f);
    check(ok == 1, "write PEM");
}

}  // namespace

TestCertificate MakeSelfSignedCertificate(const std::string& folder) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    X509* x = cert.get();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    add_extension(x, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(x, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    check(X509_sign(x, key.get(), EVP_sha256()) > 0, "sign");

    TestCertificate out{folder + "/server.crt", folder + "/server.key"};
    write_pem(out.cert_file, [&](FILE* f) { return PEM_write_X509(f, x); });
    write_pem(out.key_file, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return out;
}

LocalHttpsServer::LocalHttpsServer(const TestCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.cert_file.c_str(),
                                                   certificate.key_file.c_str())) {
    if (!server_->is_valid()) throw std::runtime_error("the test HTTPS server did not start");
}

void LocalHttpsServer::OnlyOldTls() {
    SSL_CTX* ctx = server_->ssl_context();
    // OpenSSL's default security level refuses these versions on either side.
    check(SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0") == 1, "cipher list");
    check(SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION) == 1, "min version");
    check(SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION) == 1, "max version");
}

void LocalHttpsServer::Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the test HTTPS server found no port");
    // The socket listens from here on: clients queue until the loop accepts.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

LocalHttpsServer::~LocalHttpsServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string LocalHttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(addr.sin_port);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_value_ = true;
        old_value_ = old;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_value_)
        ::setenv(name_.c_str(), old_value_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

void LocalHttpsTest::SetUpTestSuite() {
    certs_ = new TempDir;
    certificate_ = MakeSelfSignedCertificate(certs_->path());
}

void LocalHttpsTest::TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
}

void LocalHttpsTest::SetUp() {
    config_home_.emplace("XDG_CONFIG_HOME", config_.path());
    server_ = std::make_unique<LocalHttpsServer>(certificate_);
}

void LocalHttpsTest::TearDown() { server_.reset(); }

TransportSettings LocalHttpsTest::trusting() {
    TransportSettings t;
    t.ca_file = certificate_.cert_file;
    return t;
}

}  // namespace bultera::test
