// Requests through a real HTTP proxy (tinyproxy with Basic authentication)
// to the postal simulator, with the proxy settings of the local INI file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "https/HttpsClient.h"
#include "run_process.h"
#include "servicios.h"

namespace bultera {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Finds a port in 58800–58899 that nothing listens on: bash's /dev/tcp connect fails with a
// nonzero status when a port refuses, and that port is returned. A result of 0 means all hundred
// answered, which SetUp rejects.
int free_port() {
    for (int port = 58800; port < 58900; ++port) {
        const std::string probe =
            "(echo > /dev/tcp/127.0.0.1/" + std::to_string(port) + ") 2>/dev/null";
        if (test::RunCommand("bash -c " + test::ShellQuote(probe)).status != 0) return port;
    }
    return 0;
}

class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim_url_ = std::getenv("POSTAL_SIM_URL") ? std::getenv("POSTAL_SIM_URL") : "";
        sim_ca_ = std::getenv("POSTAL_SIM_CA") ? std::getenv("POSTAL_SIM_CA") : "";
        if (sim_url_.empty()) REQUIRE_SERVICE("the postal simulator is not running");
        if (!fs::exists("/usr/bin/tinyproxy")) REQUIRE_SERVICE("tinyproxy is not installed");

        // The directory is named after the process id, so test processes running at the same time
        // get separate proxy configs and logs. It is set before any assertion can stop SetUp, so
        // TearDown still removes it.
        dir_ = fs::temp_directory_path() / ("bultera-proxy-" + std::to_string(getpid()));
        fs::create_directories(dir_ / "config" / "Quenlor");
        fs::permissions(dir_, fs::perms::all);
        port_ = free_port();
        ASSERT_NE(port_, 0);
        // The proxy listens only on loopback. It logs CONNECT requests to a file that the first
        // test reads, and it accepts only the Basic login usuario/s3creto.
        std::ofstream(dir_ / "tinyproxy.conf")
            << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\n"
            << "LogFile \"" << (dir_ / "tinyproxy.log").string() << "\"\nLogLevel Connect\n"
            << "MaxClients 10\nBasicAuth usuario s3creto\n";
        proxy_pid_ = fork();
        if (proxy_pid_ == 0) {
            // -d keeps tinyproxy in the foreground, so the forked child is the proxy itself and
            // TearDown's kill and waitpid reach it.
            execl("/usr/bin/tinyproxy", "tinyproxy", "-d", "-c", (dir_ / "tinyproxy.conf").c_str(),
                  static_cast<char*>(nullptr));
            // A child whose execl failed ends here instead of going on to run the parent's test
            // code.
            _exit(127);
        }
        // Ready when it accepts connections.
        for (int i = 0; i < 100 && !proxy_listens(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The polling above waits at most 100 × 50 ms, five seconds.
        ASSERT_TRUE(proxy_listens()) << "tinyproxy did not start";

        // The previous value is kept for TearDown. XDG_CONFIG_HOME then points at dir_/config,
        // which is where write_proxy_ini puts Quenlor/Proxy.ini.
        saved_config_home_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }

    bool proxy_listens() {
        const std::string probe =
            "(echo > /dev/tcp/127.0.0.1/" + std::to_string(port_) + ") 2>/dev/null";
        return test::RunCommand("bash -c " + test::ShellQuote(probe)).status == 0;
    }

    void TearDown() override {
        if (proxy_pid_ > 0) {
            kill(proxy_pid_, SIGTERM);
            waitpid(proxy_pid_, nullptr, 0);
        }
        // An empty saved value is restored as unset, so a variable that was set to an empty string
        // comes back unset.
        if (saved_config_home_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", saved_config_home_.c_str(), 1);
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The proxy login stored for the client, on this fixture's port. Tests write it before they
    // construct THttpsClient.
    void write_proxy_ini(const std::string& user, const std::string& pass) {
        std::ofstream(dir_ / "config" / "Quenlor" / "Proxy.ini")
            << "[Proxy]\nHOST=127.0.0.1\nPORT=" << port_ << "\nAUTENTICATION=1\nUSER=" << user
            << "\nPASS=" << pass << "\n";
    }

    // Posts a SOAP RequestVersion envelope to the simulator URL and returns the reply as Post
    // gives it.
    std::string post_version(THttpsClient& client) {
        const std::string body =
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<soapenv:Body><RequestVersion/></soapenv:Body></soapenv:Envelope>";
        return client.Post(sim_url_, body);
    }

    // Takes the simulator's CA file from POSTAL_SIM_CA and sets 10000 ms, a ten-second timeout.
    TransportSettings transport() const {
        TransportSettings t;
        t.ca_file = sim_ca_;
        t.timeout_ms = 10000;
        return t;
    }

    fs::path dir_;
    std::string sim_url_, sim_ca_, saved_config_home_;
    int port_ = 0;
    pid_t proxy_pid_ = -1;
};

TEST_F(ProxyTest, RequestsTunnelThroughTheProxyWithTheStoredLogin) {
    write_proxy_ini("usuario", "s3creto");
    THttpsClient client(transport());
    const std::string reply = post_version(client);
    EXPECT_EQ(client.httpRes, 200) << client.LastError();
    EXPECT_THAT(reply, HasSubstr("Envelope"));
    const std::string log = test::ReadFile((dir_ / "tinyproxy.log").string());
    // With LogLevel Connect the proxy logs the CONNECT request, which shows the request was
    // tunnelled through it rather than sent straight to the simulator.
    EXPECT_THAT(log, HasSubstr("CONNECT 127.0.0.1:"));
}

TEST_F(ProxyTest, AWrongProxyPasswordGivesAnEmptyReplyAndAnError) {
    // The user is right but the password differs from the one in BasicAuth.
    write_proxy_ini("usuario", "otra");
    THttpsClient client(transport());
    EXPECT_EQ(post_version(client), "");
    // Refused by the proxy itself, not by a proxy that is not there.
    EXPECT_THAT(client.LastError(), HasSubstr("CONNECT tunnel failed"));
}

}  // namespace
}  // namespace bultera
