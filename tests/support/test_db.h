#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/DbObj.h"

namespace bultera::test {

// One database engine the suite runs on: an ODBC data source name, or, when
// the test services are not running, a SQLite file opened by path.
struct Engine {
    std::string name;  // "sqlite", "postgresql"
    std::string dsn;   // empty: use path
    std::string path;
};

// Test listings show the engine's name, not the struct's bytes.
inline void PrintTo(const Engine& engine, std::ostream* os) { *os << engine.name; }

// The engines of BULTERA_TEST_DSNS ("sqlite=dsn1,postgresql=dsn2"), or a
// private SQLite file when it is not set.
const std::vector<Engine>& TestEngines();

// Gives the parameterised test a readable name: the engine's.
std::string EngineName(const ::testing::TestParamInfo<Engine>& info);

// Opens a connection to the engine; fails the test when it cannot.
std::unique_ptr<DBConn> ConnectTo(const Engine& engine);

// Each test starts on fresh tables built from the project's schema files.
class DbTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;
    DBConn& db() { return *db_; }
    // Runs one statement (helpers for fixtures).
    void Exec(const std::string& sql);
    // The first column of the first row, as text.
    std::string Scalar(const std::string& sql);

    std::unique_ptr<DBConn> db_;
};

// Instantiates a DbTest-derived suite on every engine.
#define BULTERA_ON_EVERY_ENGINE(Suite)                                                            \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(::bultera::test::TestEngines()), \
                             ::bultera::test::EngineName)

}  // namespace bultera::test
