// bultera-cli respaldo and restaurar: a copy taken while others work is whole
// and consistent, and a restore waits until nobody has the database open.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "base_de_fixture.h"
#include "data/ImpQuery.h"
#include "data/respaldo.h"
#include "data/schema.h"
#include "objetos_test.h"
#include "platform/data_sources.h"
#include "records/Objetos.h"
#include "run_process.h"
#include "startup/inicializo_objetos.h"
#include "simulador_propio.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// The tool runs on the data source alias directly, with its settings and state in a fresh
// temporary directory.
class CliRespaldo : public DbTest {
protected:
    void SetUp() override {
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        DbTest::SetUp();
        // The directory is made only if the base setup succeeded; a fatal failure there does not
        // stop this SetUp on its own.
        if (HasFatalFailure()) return;
        // mkdtemp replaces the XXXXXX in place and creates the directory, or returns nullptr on
        // failure.
        char plantilla[] = "/tmp/bultera-respaldo-XXXXXX";
        ASSERT_NE(mkdtemp(plantilla), nullptr);
        carpeta_ = plantilla;
    }
    void TearDown() override {
        if (!carpeta_.empty()) fs::remove_all(carpeta_);
        DbTest::TearDown();
    }
    bool EsSqlite() const { return GetParam().name == "sqlite"; }
    RunResult cli(const std::string& args) {
        return RunCommand("XDG_CONFIG_HOME=" + ShellQuote(carpeta_ + "/config") +
                          " XDG_STATE_HOME=" + ShellQuote(carpeta_ + "/state") + " " +
                          ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn + " " + args);
    }
    // Every row of every table of a database.
    static std::map<std::string, std::vector<std::string>> Todo(DBConn& db) {
        std::map<std::string, std::vector<std::string>> filas;
        for (const auto& t : TablasDeLaAplicacion()) filas[t] = FilasDe(db, t);
        return filas;
    }
    // Opens a database file by path. This is a static helper that returns a value, so it cannot
    // use ASSERT; callers check IsConnected.
    static std::unique_ptr<DBConn> Abrir(const std::string& archivo) {
        auto db = std::make_unique<DBConn>();
        TDBParameters p;
        p.Path = archivo;
        EXPECT_TRUE(db->Connect(p, "copia")) << archivo << ": " << db->LastError();
        return db;
    }
    static std::string Escalar(DBConn& db, const std::string& sql) {
        TImpQuery q(db, true);
        q.SQL().Add(sql);
        q.Open();
        // An empty result gives an empty string.
        return q.Eof() ? std::string{} : q.Field(0).AsString();
    }
    std::string carpeta_;
};
BULTERA_ON_EVERY_ENGINE(CliRespaldo);

TEST_P(CliRespaldo, OnPostgresqlItGivesTheDumpCommandOfTheDataSource) {
    if (EsSqlite()) GTEST_SKIP() << "PostgreSQL only";
    const std::string destino = carpeta_ + "/copia de hoy.dump";
    // On PostgreSQL the tool makes no copy itself. It exits with 1 and prints the pg_dump command
    // built from the data source.
    const RunResult r = cli("respaldo " + ShellQuote(destino));
    EXPECT_EQ(r.status, 1);
    // The destination contains spaces, so the command must quote it.
    EXPECT_THAT(r.err, MatchesRegex("(.|\n)*pg_dump -h 127\\.0\\.0\\.1 -p [0-9]+ -U '[^']+' -F c "
                                    "-f '[^']*/copia de hoy\\.dump' '[^']+'\n"));
    EXPECT_FALSE(fs::exists(destino));
    // A restore points to pg_restore in the same way.
    EXPECT_THAT(cli("restaurar " + ShellQuote(destino)).err, HasSubstr("pg_restore"));
}

TEST_P(CliRespaldo, ACopyTakenWhileNumberingIsConsistentAndRestoresToTheSameRows) {
    if (!EsSqlite()) GTEST_SKIP() << "the embedded database";
    SimuladorPropio sim;
    ASSERT_THAT(sim.fallo(), IsEmpty());
    auto objetos = Inicializo_Objetos(db());
    constexpr int kPaquetes = 30;
    // All 30 packages are committed in one transaction before numbering starts, so every copy must
    // hold all 30.
    db().BeginTransaction();
    for (int i = 0; i < kPaquetes; ++i) GuardoPaquete(*objetos, "Destinatario " + std::to_string(i));
    db().EndTransaction();
    ASSERT_EQ(cli("config ca-file=" + ShellQuote(sim.ca())).status, 0);
    ASSERT_EQ(cli("config host=" + ShellQuote(sim.url())).status, 0);

    std::atomic<bool> termino{false};
    RunResult pasada;
    // Numbering runs in the background while copies are taken. termino is set only once the pass
    // has ended.
    std::thread numerar([&] {
        pasada = cli("numerar paquetes");
        termino = true;
    });
    std::vector<std::string> copias;
    // Copies are taken until numbering has ended and at least one exists, so even a quick pass is
    // copied once.
    while (!termino || copias.empty()) {
        const std::string copia = carpeta_ + "/copia-" + std::to_string(copias.size()) + ".db";
        const RunResult r = cli("respaldo " + ShellQuote(copia));
        EXPECT_EQ(r.status, 0) << r.err;
        // Stops on a failed copy so the loop cannot spin forever.
        if (r.status != 0) break;
        copias.push_back(copia);
    }
    numerar.join();
    ASSERT_EQ(pasada.status, 0) << pasada.err;
    ASSERT_FALSE(copias.empty());

    std::set<std::string> numerados_en_copias;
    for (const auto& copia : copias) {
        SCOPED_TRACE(copia);
        EXPECT_EQ(fs::status(copia).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_NO_THROW(VerificarRespaldo(copia));
        auto c = Abrir(copia);
        ASSERT_TRUE(c->IsConnected());
        // The copy is opened directly by file path, with no data source.
        EXPECT_EQ(Escalar(*c, "select count(*) from BUL00001"), std::to_string(kPaquetes));
        // A numbered package has its label in the same copy: one transaction
        // stored both, and the copy sees all of it or none.
        EXPECT_EQ(Escalar(*c,
                          "select count(*) from BUL00001 p where trackingnumber <> '' and not "
                          "exists (select 1 from BUL00013 d where d.tipo = 1 and d.subtipo = 1 "
                          "and d.id = p.id)"),
                  "0");
        numerados_en_copias.insert(
            Escalar(*c, "select count(*) from BUL00001 where trackingnumber <> ''"));
    }
    // The number of copies goes into the test report.
    RecordProperty("copias", static_cast<int>(copias.size()));

    // The first copy goes back in place of the numbered database.
    const std::string archivo = DataSourceDatabase(GetParam().dsn);
    std::map<std::string, std::vector<std::string>> en_la_copia;
    {
        auto c = Abrir(copias.front());
        en_la_copia = Todo(*c);
    }
    const auto antes = Todo(db());
    // Both must be released before the restore, which refuses while any program has the database
    // open.
    objetos.reset();  // its statements go before the connection they belong to
    db_.reset();      // this test's own connection is closed too
    const RunResult r = cli("restaurar " + ShellQuote(copias.front()));
    ASSERT_EQ(r.status, 0) << r.err;
    // The replaced database is kept beside it, under its name with ".antes-" and a suffix.
    EXPECT_THAT(r.out, HasSubstr("la anterior quedó en " + archivo + ".antes-"));
    db_ = ConnectTo(GetParam());
    ASSERT_TRUE(db_);
    // The copy's rows, but the labels bought after it was taken are stored
    // again from the database it replaced: nothing is bought twice.
    auto esperado = en_la_copia;
    // Packages, labels and claims come from the database that was replaced, not from the copy, so
    // numbers bought after the copy are kept. Every other table holds the copy's rows.
    for (const char* t : {"BUL00001", "BUL00013", "BUL00018"}) esperado[t] = antes.at(t);
    auto ahora = Todo(db());
    // Row order is not compared, so both sides are sorted first.
    for (auto* filas : {&esperado, &ahora})
        for (auto& [t, v] : *filas) std::sort(v.begin(), v.end());
    EXPECT_EQ(ahora, esperado);
    if (en_la_copia.at("BUL00001") != antes.at("BUL00001")) {
        EXPECT_THAT(r.out, HasSubstr("se numeró después de la copia"));
    }
    // The database it replaced is kept beside it, whole.
    const std::string anterior = r.out.substr(r.out.find(archivo + ".antes-"));
    auto kept = Abrir(anterior.substr(0, anterior.find('\n')));
    // antes was never sorted, so this also checks that the kept file gives its rows in the same
    // order.
    EXPECT_EQ(Todo(*kept), antes);
    kept.reset();
    // The kept file lies beside the database, outside carpeta_, so TearDown would not remove it.
    fs::remove(anterior.substr(0, anterior.find('\n')));
}

TEST_P(CliRespaldo, ARestoreIsRefusedWhileAnotherProgramHasTheDatabaseOpen) {
    if (!EsSqlite()) GTEST_SKIP() << "the embedded database";
    // Row 7 is in the copy and row 8 is added after it, so a restore would leave one row and not
    // two.
    Exec("insert into BUL00016 (id, vuelo) values (7, 'IB6012')");
    const std::string copia = carpeta_ + "/copia.db";
    ASSERT_EQ(cli("respaldo " + ShellQuote(copia)).status, 0);
    Exec("insert into BUL00016 (id, vuelo) values (8, 'UX045')");
    const std::string archivo = DataSourceDatabase(GetParam().dsn);

    // unixODBC's own client holds the database open until its input ends.
    const std::string entrada = carpeta_ + "/entrada";
    // isql reads its input from this FIFO and keeps the database open until the writer closes it.
    ASSERT_EQ(mkfifo(entrada.c_str(), 0600), 0);
    std::thread otro([&] {
        RunCommand("isql " + GetParam().dsn + " < " + ShellQuote(entrada) + " >/dev/null");
    });
    {
        // Opening the FIFO for writing blocks until isql opens the read end. Leaving the block
        // closes it, so isql sees end of input and exits.
        std::ofstream hasta_cerrar(entrada);  // meets isql's end of the pipe
        // Polls every 50 ms, up to 600 times (30 s), until the holding process is visible.
        for (int i = 0; i < 600 && ProcesosConLaBaseAbierta(archivo).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const RunResult r = cli("restaurar " + ShellQuote(copia));
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr("está abierta en otros programas ("));
        // The refusal names the program that holds the database.
        EXPECT_THAT(r.err, HasSubstr("(isql)"));
    }
    otro.join();
    EXPECT_EQ(Scalar("select count(*) from BUL00016"), "2") << "nothing was restored";
    // A refused restore leaves no ".antes-" file beside the database.
    for (const auto& e : fs::directory_iterator(fs::path(archivo).parent_path()))
        EXPECT_THAT(e.path().filename().string(), ::testing::Not(HasSubstr(".antes-")));

    // A copy that is not a database, or not a whole one, is refused before anything else.
    const std::string roto = carpeta_ + "/roto.db";
    {
        std::string bytes = ReadFile(copia);
        // The first half of a valid copy, so it starts like a database but is not a whole one.
        bytes.resize(bytes.size() / 2);
        std::ofstream(roto, std::ios::binary) << bytes;
    }
    const RunResult con_roto = cli("restaurar " + ShellQuote(roto));
    EXPECT_EQ(con_roto.status, 1);
    EXPECT_THAT(con_roto.err, HasSubstr(roto));
    std::ofstream(carpeta_ + "/texto.db") << "no soy una base";
    // A file that is not a database at all gets a message of its own.
    EXPECT_THAT(cli("restaurar " + ShellQuote(carpeta_ + "/texto.db")).err,
                HasSubstr("no es una base de datos SQLite"));
    EXPECT_EQ(Scalar("select count(*) from BUL00016"), "2");
}

}  // namespace
}  // namespace bultera::test
