#include "test_db.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/ImpQuery.h"
#include "data/schema.h"
#include "servicio_datos_propio.h"
#include "servicios.h"
#include "startup/startup_args.h"

namespace bultera::test {

namespace {

// The data service of the remote engine: one per test program, started by
// the first test that needs it and stopped when the program ends.
const ServicioDatosPropio& ServicioDelMotorRemoto(const Engine& engine) {
    static const std::unique_ptr<ServicioDatosPropio> servicio =
        std::make_unique<ServicioDatosPropio>(engine.dsn);
    return *servicio;
}

}  // namespace

const std::vector<Engine>& TestEngines() {
    static const std::vector<Engine> engines = [] {
        std::vector<Engine> out;
        if (const char* listed = std::getenv("BULTERA_TEST_DSNS"); listed && *listed) {
            std::stringstream in(listed);
            std::string item;
            while (std::getline(in, item, ',')) {
                auto eq = item.find('=');
                if (eq == std::string::npos) continue;
                out.push_back({item.substr(0, eq), item.substr(eq + 1), {}});
            }
        }
        if (out.empty()) {
            auto path = std::filesystem::temp_directory_path() /
                        ("bultera-test-" + std::to_string(getpid()) + ".db");
            out.push_back({"sqlite", {}, path.string()});
        }
        return out;
    }();
    return engines;
}

const std::vector<Engine>& TestEnginesAndRemote() {
    static const std::vector<Engine> engines = [] {
        std::vector<Engine> out = TestEngines();
        // The SQLite data source stands behind the service. A private file
        // (no test services) is not one: the engine is listed all the same,
        // and says what it misses when it runs.
        Engine remoto{"remoto", {}, {}, true};
        for (const Engine& e : out)
            if (e.name == "sqlite") remoto.dsn = e.dsn;
        out.push_back(remoto);
        return out;
    }();
    return engines;
}

std::string EngineName(const ::testing::TestParamInfo<Engine>& info) { return info.param.name; }

std::unique_ptr<DBConn> ConnectTo(const Engine& engine) {
    auto db = std::make_unique<DBConn>();
    TDBParameters p;
    p.Alias = engine.dsn;
    p.Path = engine.path;
    // The driver is never let to create a missing database file: a new one
    // starts empty here.
    if (!engine.path.empty()) std::ofstream(engine.path, std::ios::app);
    if (!db->Connect(p, "test")) {
        ADD_FAILURE() << "cannot open " << engine.name << ": " << db->LastError();
        return nullptr;
    }
    return db;
}

std::shared_ptr<bool> OtroClienteTomaClaves(const Engine& engine, const std::string& tabla,
                                            std::vector<int> claves) {
    auto taken = std::make_shared<bool>(false);
    std::shared_ptr<DBConn> other = ConnectTo(engine);
    if (!other) return taken;
    TImpQuery::SetTrace([=](const std::string& sql) {
        if (*taken || !sql.starts_with("INSERT INTO " + tabla)) return;
        *taken = true;
        TImpQuery o(*other, true);
        for (int clave : claves) {
            o.SQL().Clear();
            o.SQL().Add("insert into " + tabla + " (id) values (" + std::to_string(clave) + ")");
            o.ExecSQL();
        }
    });
    return taken;
}

void DbTest::SetUp() {
    const Engine& engine = GetParam();
    if (!engine.remoto) {
        db_ = ConnectTo(engine);
        ASSERT_TRUE(db_);
        DropSchema(*db_);
        CreateSchema(*db_);
        return;
    }

    if (engine.dsn.empty())
        REQUIRE_SERVICE(
            "the remote engine needs the SQLite test data source (scripts/test-services)");
    const ServicioDatosPropio& servicio = ServicioDelMotorRemoto(engine);
    if (!servicio.fallo().empty()) REQUIRE_SERVICE("the data service: " + servicio.fallo());
    directa_ = ConnectTo({"sqlite", engine.dsn, {}});
    ASSERT_TRUE(directa_);
    DropSchema(*directa_);
    CreateSchema(*directa_);

    // The service's certificate is trusted for this test only: a tool a test
    // runs inherits the environment.
    if (const char* ca = std::getenv("BULTERA_CA_FILE")) ca_previo_ = ca;
    ca_cambiado_ = true;
    setenv("BULTERA_CA_FILE", servicio.ca().c_str(), 1);
    db_ = std::make_unique<DBConn>();
    db_->Host = WebDataHost(servicio.host_port());
    TDBParameters p;
    p.Tipo = TDBAccess::BdWebData;
    p.Alias = ServicioDatosPropio::kAlias;
    p.Username = ServicioDatosPropio::kUsuario;
    p.Password = ServicioDatosPropio::kClave;
    ASSERT_TRUE(db_->Connect(p, "test"))
        << "the data service refused the login: " << db_->LastError();
}

void DbTest::TearDown() {
    if (db_ && db_->InTransaction()) db_->RollbackTransaction();
    db_.reset();
    directa_.reset();
    if (ca_cambiado_) {
        if (ca_previo_)
            setenv("BULTERA_CA_FILE", ca_previo_->c_str(), 1);
        else
            unsetenv("BULTERA_CA_FILE");
        ca_cambiado_ = false;
    }
    if (!GetParam().path.empty()) std::filesystem::remove(GetParam().path);
}

void DbTest::Exec(const std::string& sql) {
    TImpQuery q(directa(), true);
    q.SQL().Add(sql);
    q.ExecSQL();
}

std::string DbTest::Scalar(const std::string& sql) {
    TImpQuery q(directa(), true);
    q.SQL().Add(sql);
    q.Open();
    return q.Eof() ? std::string{} : q.Field(0).AsString();
}

}  // namespace bultera::test
