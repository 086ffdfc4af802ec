#include "certificate.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace bultera::postal_sim {

namespace {

struct FreeKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeCert {
    void operator()(X509* c) const { X509_free(c); }
};
struct FreeBio {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct FreeBn {
    void operator()(BIGNUM* b) const { BN_free(b); }
};

[[noreturn]] void Fail(const std::string& what) {
    std::string message = "postal-sim: " + what;
    if (const unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        message += ": ";
        message += buf;
    }
    throw std::runtime_error(message);
}

void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) Fail(std::string("cannot make extension ") + value);
    const int ok = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    if (!ok) Fail(std::string("cannot add extension ") + value);
}

// PEM text of the key or certificate.
template <typename Writer>
std::string Pem(Writer write) {
    std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
    if (!bio || !write(bio.get())) Fail("cannot write PEM");
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(len));
}

// Writes `text` to `path` with `mode`, replacing any file there. The mode is
// set on the descriptor before anything is written, so the key is never
// readable by others, not even briefly.
void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error("postal-sim: cannot create " + tmp + ": " + std::strerror(errno));
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw std::runtime_error("postal-sim: cannot write " + path + ": " + reason);
    }
}

}  // namespace

CertificateFiles EnsureCertificate(const std::string& dir) {
    namespace fs = std::filesystem;
    CertificateFiles files{(fs::path(dir) / "cert.pem").string(),
                           (fs::path(dir) / "key.pem").string(), false};
    if (fs::exists(files.cert_path) && fs::exists(files.key_path)) return files;

    std::error_code ec;
    if (!fs::exists(dir)) {
        fs::create_directories(dir, ec);
        if (ec) throw std::runtime_error("postal-sim: cannot create " + dir + ": " + ec.message());
        fs::permissions(dir, fs::perms::owner_all, ec);
    }

    std::unique_ptr<EVP_PKEY, FreeKey> key(EVP_RSA_gen(2048));
    if (!key) Fail("cannot generate the key");
    std::unique_ptr<X509, FreeCert> cert(X509_new());
    if (!cert) Fail("cannot make the certificate");
    X509_set_version(cert.get(), 2);  // X.509 v3, needed for the extensions

    // A random positive 159-bit serial, so that certificates made again in the
    // same folder are never confused by a client's cache.
    std::unique_ptr<BIGNUM, FreeBn> serial(BN_new());
    if (!serial || !BN_rand(serial.get(), 159, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()))) {
        Fail("cannot set the serial number");
    }
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 825L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());

    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("postal-sim"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);

    // The certificate is its own trust anchor: clients put cert.pem in their
    // CA file, so it carries the CA flag as well as the server names.
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), NID_key_usage,
                 "critical,digitalSignature,keyEncipherment,keyCertSign");
    AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), NID_authority_key_identifier, "keyid:always");
    AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");

    if (!X509_sign(cert.get(), key.get(), EVP_sha256())) Fail("cannot sign the certificate");

    const std::string key_pem = Pem([&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    const std::string cert_pem =
        Pem([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()) == 1; });
    WriteFile(files.key_path, key_pem, 0600);
    WriteFile(files.cert_path, cert_pem, 0644);
    files.created = true;
    return files;
}

}  // namespace bultera::postal_sim
