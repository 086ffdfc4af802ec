#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/db_error.h"
#include "local_https_server.h"
#include "postal/EnviosCorreo.h"
#include "postal/PostRequest.h"
#include "shell/Funciones_Xml.h"

namespace bultera {
namespace {

namespace fs = std::filesystem;
using test::LocalHttpsServer;
using test::ScopedEnv;
using test::TempDir;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The service's reply: a SOAP envelope whose body says which call this was.
std::string soap_reply(int numero) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<S:Body><ns2:Respuesta xmlns:ns2=\"urn:correo\"><return><numero>" +
           std::to_string(numero) +
           "</numero><nombre>José</nombre></return></ns2:Respuesta></S:Body></S:Envelope>";
}

class PostRequestTest : public test::LocalHttpsTest {
protected:
    void SetUp() override {
        LocalHttpsTest::SetUp();
        // The debug folder is looked for in the current directory.
        previous_cwd_ = fs::current_path();
        fs::current_path(cwd_.path());

        httplib::Server& s = server_->server();
        s.Post("/ws", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            posted_.push_back(req.body);
            res.set_content(soap_reply(static_cast<int>(posted_.size())), "text/xml");
        });
        s.Post("/fault", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content(
                "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                "<S:Fault><faultcode>S:Server</faultcode><faultstring>No</faultstring></S:Fault>"
                "</S:Body></S:Envelope>",
                "text/xml");
        });
        s.Post("/html", [](const httplib::Request&, httplib::Response& res) {
            res.status = 502;
            res.set_content("<html><body><p>Bad gateway<br></body></html>", "text/html");
        });
        server_->Start();

        Data.setUser("usuario1");
        Data.setPassword("s3creto&<");
        Data.setAccount("0001234");
        Data.setSubAccount("01");
        Data.Datos().Recipient_name = "José Peña";
        Data.Saca().NroPrecinto = "PR-1";
        Data.Despacho().Airline = "AR";
    }

    void TearDown() override {
        LocalHttpsTest::TearDown();
        fs::current_path(previous_cwd_);
    }

    std::unique_ptr<TPostRequest> caller() {
        auto p = std::make_unique<TPostRequest>(trusting());
        p->setHost(server_->url("/ws"));
        return p;
    }

    std::vector<std::string> posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

    TempDir cwd_;
    fs::path previous_cwd_;
    std::mutex mutex_;
    std::vector<std::string> posted_;
    TEnviosCorreo Data;
};

TEST_F(PostRequestTest, PostsTheEnvelopeAndKeepsTheSoapBody) {
    auto p = caller();
    EXPECT_EQ(p->Host(), server_->url("/ws"));
    EXPECT_EQ(p->RequestTrackingNumber(Data, false), 200);

    ASSERT_EQ(posted().size(), 1u);
    EXPECT_EQ(posted()[0], Data.SoapEnv(Data.RequestShipTrackingNumber()) + "\r\n");
    ASSERT_EQ(p->Response().size(), 1u);
    EXPECT_EQ(p->Response()[0], ExtractSoapBody(soap_reply(1)));
    EXPECT_EQ(p->Response()[0].rfind("<ns2:Respuesta", 0), 0u);
}

TEST_F(PostRequestTest, DebugFilesOnlyInAnExistingFolderAndWithoutThePassword) {
    struct Case {
        const char* request_file;
        const char* reply_file;
        std::function<int(TPostRequest&, const TEnviosCorreo&)> call;
        std::function<std::string(const TEnviosCorreo&)> operation;
    } cases[] = {
        {"envioPaquete.xml", "RespuestaPaquete.xml",
         [](TPostRequest& p, const TEnviosCorreo& d) { return p.RequestTrackingNumber(d, true); },
         [](const TEnviosCorreo& d) { return d.RequestShipTrackingNumber(); }},
        {"envioSaca.xml", "respuestaSaca.xml",
         [](TPostRequest& p, const TEnviosCorreo& d) {
             return p.RequestBagTrackingNumber(d, true);
         },
         [](const TEnviosCorreo& d) { return d.RequestBagTrackingNumber(); }},
        {"envioDespacho.xml", "respuestaDespacho.xml",
         [](TPostRequest& p, const TEnviosCorreo& d) { return p.RequestDispatchNumber(d, true); },
         [](const TEnviosCorreo& d) { return d.RequestDispatchNumber(); }},
    };
    auto p = caller();

    // Without the folder: a clear error before anything is posted.
    for (const Case& c : cases) {
        try {
            c.call(*p, Data);
            ADD_FAILURE() << c.request_file << ": a missing debug folder must raise";
        } catch (const BulteraError& e) {
            EXPECT_NE(std::string(e.what()).find("carpeta"), std::string::npos);
        }
    }
    EXPECT_TRUE(fs::is_empty(cwd_.path()));
    EXPECT_EQ(posted().size(), 0u);

    fs::create_directory("debug");
    const fs::path debug = fs::path(cwd_.path()) / "debug";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request_file);
        // Twice: the second call replaces both files.
        for (int round = 0; round < 2; ++round) {
            c.call(*p, Data);
            const std::string sent = posted().back();
            const std::string request = read_file(debug / c.request_file);
            EXPECT_EQ(sent, Data.SoapEnv(c.operation(Data)) + "\r\n");
            EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");
            EXPECT_EQ(request.find("s3creto"), std::string::npos);
            EXPECT_NE(request.find("<password>****</password>"), std::string::npos);
            // Apart from the password, exactly what was posted.
            EXPECT_EQ(request, OcultarPassword(sent));

            ASSERT_EQ(p->Response().size(), 1u);
            EXPECT_EQ(read_file(debug / c.reply_file), p->Response()[0] + "\r\n");
            EXPECT_NE(
                p->Response()[0].find("<numero>" + std::to_string(posted().size()) + "</numero>"),
                std::string::npos);
        }
    }

    // Neither the version query nor a call with the flag off leaves a file.
    fs::remove_all(debug);
    fs::create_directory(debug);
    p->RequestVersion(Data);
    p->RequestTrackingNumber(Data, false);
    EXPECT_TRUE(fs::is_empty(debug));
    EXPECT_EQ(posted().size(), 8u);
}

TEST_F(PostRequestTest, ResponseIsOneLineWhateverTheReply) {
    const std::string closed = "https://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/ws";
    const struct {
        std::string host;
        std::string response;
        int result;
    } cases[] = {
        {server_->url("/fault"),
         "<S:Fault xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><faultcode>S:Server"
         "</faultcode><faultstring>No</faultstring></S:Fault>",
         500},
        {server_->url("/html"), "", 502},
        // A request starts by forgetting the previous exchange: a failed one
        // says no status, never the last one's.
        {closed, "", 0},
        {"", "", 0},
    };
    auto p = caller();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        p->setHost(c.host);
        EXPECT_EQ(p->RequestTrackingNumber(Data, false), c.result);
        EXPECT_EQ(p->Response(), std::vector<std::string>{c.response});
    }
    EXPECT_NE(p->Pag().LastError(), "");
}

TEST(OcultarPassword, MasksEveryPasswordElementAndNothingElse) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<user>u</user>\r\n<password>cl@ve&1</password>\r\n",
         "<user>u</user>\r\n<password>****</password>\r\n"},
        {"<password></password><password>a</password>",
         "<password>****</password><password>****</password>"},
        {"<password>sin cierre", "<password>****"},
        {"<passwordHint>x</passwordHint>", "<passwordHint>x</passwordHint>"},
    };
    for (const auto& c : cases) EXPECT_EQ(OcultarPassword(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace bultera
