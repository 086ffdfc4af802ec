#include "test_db.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/ImpQuery.h"
#include "data/schema.h"

namespace bultera::test {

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

void DbTest::SetUp() {
    db_ = ConnectTo(GetParam());
    ASSERT_TRUE(db_);
    DropSchema(*db_);
    CreateSchema(*db_);
}

void DbTest::TearDown() {
    if (db_ && db_->InTransaction()) db_->RollbackTransaction();
    db_.reset();
    if (!GetParam().path.empty()) std::filesystem::remove(GetParam().path);
}

void DbTest::Exec(const std::string& sql) {
    TImpQuery q(*db_, true);
    q.SQL().Add(sql);
    q.ExecSQL();
}

std::string DbTest::Scalar(const std::string& sql) {
    TImpQuery q(*db_, true);
    q.SQL().Add(sql);
    q.Open();
    return q.Eof() ? std::string{} : q.Field(0).AsString();
}

}  // namespace bultera::test
