// The dialect behind a data source name, from the driver description.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "data/driver_lookup.h"

namespace bultera {
namespace {

TEST(DialectFromDescription, LastMatchingSubstringWins) {
    const std::pair<const char*, const char*> cases[] = {
        {"Microsoft Access Driver (*.mdb)", "ACCESS"},
        {"Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)", "DBF"},
        {"SQL Server", "SQLSERVER"},
        {"adaptive server enterprise", "SYBASE"},
        {"IB7 ODBC", "INTERBASE"},
        {"Oracle in OraClient11g", "ORACLE"},
        {"MySQL ODBC 8.0 Unicode Driver", "MYSQL"},
        {"SQLite3", ""},
        {"PostgreSQL Unicode", ""},
        {"", ""},
    };
    for (const auto& [description, dialect] : cases)
        EXPECT_EQ(DialectFromDescription(description), dialect) << description;
}

// unixODBC keeps the system ini folder it first read for the life of the
// process, so each lookup runs in a fresh child with its own ini files.
class DriverLookup : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        dir_ = std::filesystem::temp_directory_path() / ("bultera-dsn-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_ / "sys");
        std::ofstream(dir_ / "user.ini")
            << "[Mixta]\n"
               "Driver=Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)\n"
               "[Compartida]\n"
               "Driver=SQL Server\n";
        std::ofstream(dir_ / "sys" / "odbc.ini") << "[COMPARTIDA]\n"
                                                    "Driver=Oracle in OraClient11g\n"
                                                    "[SoloSistema]\n"
                                                    "Driver=Adaptive Server Enterprise\n";
        std::ofstream(dir_ / "sys" / "odbcinst.ini") << "";
        for (const char* name : {"ODBCINI", "ODBCSYSINI"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        setenv("ODBCINI", (dir_ / "user.ini").c_str(), 1);
        setenv("ODBCSYSINI", (dir_ / "sys").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ODBCINI");
        unsetenv("ODBCSYSINI");
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Runs in the death test's child, which made a folder of its own in SetUp
// and never reaches TearDown: it removes that folder before it exits.
void expect_dialect(const char* alias, const char* dialect, const std::filesystem::path& dir) {
    const std::string found = Driver_ODBC(alias);
    std::filesystem::remove_all(dir);
    if (found != dialect) {
        std::cerr << alias << " gave '" << found << "'";
        std::exit(1);
    }
    std::exit(0);
}

TEST_F(DriverLookup, UserSourcesFirstThenSystemOnesWithoutRegardToCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"MIXTA", "DBF"},             // Access and dBase both: dBase wins
        {"compartida", "SQLSERVER"},  // the user's source shadows the system's
        {"solosistema", "SYBASE"},    // only the system has it
        {"ninguna", ""},              // not registered
    };
    for (const auto& [alias, dialect] : cases)
        EXPECT_EXIT(expect_dialect(alias, dialect, dir_), ::testing::ExitedWithCode(0), "")
            << alias;
}

}  // namespace
}  // namespace bultera
