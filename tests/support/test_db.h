#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/DbObj.h"
#include "servicio_datos_propio.h"

namespace bultera::test {

// One database engine the suite runs on: an ODBC data source name, or, when
// the test services are not running, a SQLite file opened by path.
struct Engine {
    std::string name;  // "sqlite", "postgresql", "remoto"
    std::string dsn;   // empty: use path
    std::string path;
    // Reached through a data service of the test program's own (the remote
    // data mode) standing over this data source.
    bool remoto = false;
};

// Test listings show the engine's name, not the struct's bytes.
inline void PrintTo(const Engine& engine, std::ostream* os) { *os << engine.name; }

// The engines of BULTERA_TEST_DSNS ("sqlite=dsn1,postgresql=dsn2"), or a
// private SQLite file when it is not set.
const std::vector<Engine>& TestEngines();

// TestEngines() and "remoto": the SQLite data source reached through the
// data service, as an office in the remote data mode reaches its database.
const std::vector<Engine>& TestEnginesAndRemote();

// Gives the parameterised test a readable name: the engine's.
std::string EngineName(const ::testing::TestParamInfo<Engine>& info);

// Opens a connection to the engine; fails the test when it cannot.
std::unique_ptr<DBConn> ConnectTo(const Engine& engine);

// Another client takes `claves` in `tabla` between this process's reading of
// the maximum and its first insert into the table: a second connection to
// the engine inserts them when the statement trace shows that insert coming.
// The flag says whether it happened; SetTrace(nullptr) ends the arrangement.
std::shared_ptr<bool> OtroClienteTomaClaves(const Engine& engine, const std::string& tabla,
                                            std::vector<int> claves);

// Each test starts on fresh tables built from the project's schema files.
// On the remote engine the tables are made, and Exec and Scalar run, on a
// direct connection to the data source behind the service: fixtures and
// checks see the stored rows, whatever the remote path did with them.
class DbTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;
    // The connection the code under test uses.
    DBConn& db() { return *db_; }
    // Runs one statement (helpers for fixtures).
    void Exec(const std::string& sql);
    // The first column of the first row, as text.
    std::string Scalar(const std::string& sql);
    // The remote engine: db() becomes a new connection through `servicio`
    // (the test's own service, for one it stops).
    void ConectoAlServicio(const ServicioDatosPropio& servicio);

    std::unique_ptr<DBConn> db_;
    // The remote engine's direct connection; null on the others.
    std::unique_ptr<DBConn> directa_;

private:
    DBConn& directa() { return directa_ ? *directa_ : *db_; }
    // BULTERA_CA_FILE as it was before a remote test set it.
    std::optional<std::string> ca_previo_;
    bool ca_cambiado_ = false;
};

// Runs the base fixture's SetUp and leaves the calling SetUp when the base
// failed or skipped (an engine whose service is not running): the fixture's
// own set-up would use a connection that is not there. Every SetUp of a
// DbTest-derived fixture starts with it.
#define BULTERA_SETUP_BASE(Base)                                                         \
    do {                                                                                 \
        Base::SetUp();                                                                   \
        if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return; \
    } while (0)

// Instantiates a DbTest-derived suite on every engine. For suites about the
// engines themselves (connections, schema, transactions).
#define BULTERA_ON_EVERY_ENGINE(Suite)                                                            \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(::bultera::test::TestEngines()), \
                             ::bultera::test::EngineName)

// Instantiates a DbTest-derived suite on every engine and through the data
// service: the record suites, which must hold in the remote data mode too.
#define BULTERA_ON_EVERY_ENGINE_AND_REMOTE(Suite)                                          \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                               \
                             ::testing::ValuesIn(::bultera::test::TestEnginesAndRemote()), \
                             ::bultera::test::EngineName)

}  // namespace bultera::test
