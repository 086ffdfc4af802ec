// Copies of the embedded database written by the program itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/respaldo.h"
#include "shell/bultera_error.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class Respaldo : public DbTest {
protected:
    void SetUp() override {
        BULTERA_SETUP_BASE(DbTest);
        if (GetParam().name != "sqlite") GTEST_SKIP() << "the embedded database";
        carpeta_ = fs::temp_directory_path() / ("bultera-respaldo-" + std::to_string(::getpid()));
        fs::remove_all(carpeta_);
        fs::create_directories(carpeta_);
    }
    void TearDown() override {
        if (!carpeta_.empty()) fs::remove_all(carpeta_);
        DbTest::TearDown();
    }
    // The recipient of package 1 in the copy `archivo`.
    static std::string NombreEn(const std::string& archivo) {
        DBConn copia;
        TDBParameters p;
        p.Path = archivo;
        EXPECT_TRUE(copia.Connect(p, "copia")) << copia.LastError();
        TImpQuery q(copia, true);
        q.SQL().Add("select receptorNombre from BUL00001 where id = 1");
        q.Open();
        return q.Eof() ? std::string{} : q.Field(0).AsString();
    }
    fs::path carpeta_;
};
BULTERA_ON_EVERY_ENGINE(Respaldo);

// Two copies to one name on one day: the second replaces the first only when
// asked to, and what ends under the name is a whole, checked database.
TEST_P(Respaldo, ASecondCopyToTheSameNameReplacesTheFirstOnlyWhenAsked) {
    const std::string destino = (carpeta_ / "bultera-20260101.db").string();
    Exec("insert into BUL00001 (id, fecha, receptorNombre) values (1, '20260101', 'Primera')");
    RespaldarBase(db(), destino);
    EXPECT_EQ(NombreEn(destino), "Primera");

    Exec("update BUL00001 set receptorNombre = 'Segunda' where id = 1");
    try {
        RespaldarBase(db(), destino);
        ADD_FAILURE() << "a copy without leave to replace went over the first";
    } catch (const BulteraError& e) {
        EXPECT_THAT(e.what(), HasSubstr("ya existe; no se reemplaza"));
    }
    EXPECT_EQ(NombreEn(destino), "Primera");

    RespaldarBase(db(), destino, true);
    EXPECT_EQ(NombreEn(destino), "Segunda");
    EXPECT_NO_THROW(VerificarRespaldo(destino));  // PRAGMA integrity_check says "ok"
    struct stat st {};
    ASSERT_EQ(::stat(destino.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the copy holds the service's password";
    // Nothing is left beside it.
    std::vector<std::string> archivos;
    for (const auto& e : fs::directory_iterator(carpeta_)) archivos.push_back(e.path().filename());
    EXPECT_EQ(archivos, std::vector<std::string>{"bultera-20260101.db"});

    // With leave to replace, a name that is free is written as any other.
    const std::string otro = (carpeta_ / "otro.db").string();
    RespaldarBase(db(), otro, true);
    EXPECT_EQ(NombreEn(otro), "Segunda");
}

// A replacement that cannot be written leaves the old copy as it was.
TEST_P(Respaldo, AReplacementThatFailsLeavesTheOldCopyWhole) {
    const std::string destino = (carpeta_ / "bultera.db").string();
    Exec("insert into BUL00001 (id, fecha, receptorNombre) values (1, '20260101', 'Primera')");
    RespaldarBase(db(), destino);
    // The folder can no longer take a new file beside the old one.
    fs::permissions(carpeta_, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(carpeta_.c_str(), W_OK) == 0) {
        fs::permissions(carpeta_, fs::perms::owner_all);
        GTEST_SKIP() << "this user writes in any folder";
    }
    Exec("update BUL00001 set receptorNombre = 'Segunda' where id = 1");
    EXPECT_THROW(RespaldarBase(db(), destino, true), std::exception);
    fs::permissions(carpeta_, fs::perms::owner_all);
    EXPECT_EQ(NombreEn(destino), "Primera");
    EXPECT_NO_THROW(VerificarRespaldo(destino));
}

}  // namespace
}  // namespace bultera::test
