#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "https/transport_settings.h"

namespace bultera::test {

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A self-signed certificate for "localhost" and 127.0.0.1, with its key, as
// PEM files. The certificate is its own CA: a client given it as CA file
// trusts the server.
struct TestCertificate {
    std::string cert_file;
    std::string key_file;
};
TestCertificate MakeSelfSignedCertificate(const std::string& folder);

// An HTTPS server on 127.0.0.1, on a free port, answering on its own
// threads. Register the handlers on server() before Start().
class LocalHttpsServer {
public:
    explicit LocalHttpsServer(const TestCertificate& certificate);
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    httplib::Server& server() { return *server_; }
    // Makes the server speak TLS 1.0 and 1.1 only, as old services do.
    void OnlyOldTls();
    void Start();
    int port() const { return port_; }
    // "https://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const;

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
int ClosedPort();

// Points an environment variable elsewhere for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_value_ = false;
    std::string old_value_;
};

// A test with a settings folder of its own (XDG_CONFIG_HOME) and a local
// HTTPS server, created but not started, whose certificate is made once per
// suite. A derived SetUp registers its handlers on server_ and starts it.
class LocalHttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // Stops the server.
    void TearDown() override;

    // Web client settings that trust the test certificate.
    static TransportSettings trusting();

    inline static TempDir* certs_ = nullptr;
    inline static TestCertificate certificate_;
    TempDir config_;
    std::optional<ScopedEnv> config_home_;
    std::unique_ptr<LocalHttpsServer> server_;
};

}  // namespace bultera::test
