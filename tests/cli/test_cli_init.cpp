// bultera-cli init and version, run as a process in a private home folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "run_process.h"
#include "servicios.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Each test gets a fresh home folder named after the process id, so two processes running this
// binary at once do not share one, and TearDown deletes it whatever the test left there.
class CliHome : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("bultera-home-" + std::to_string(getpid()));
        // A folder left by an earlier process with the same id is wiped before use, so init always
        // starts without a database or an odbc.ini.
        fs::remove_all(home_);
        fs::create_directories(home_);
    }
    void TearDown() override { fs::remove_all(home_); }

    // unixODBC reads the user's sources from the passwd home, so ODBCINI
    // points it into the private home as well.
    std::string env() const {
        // With the XDG variables unset and HOME pointed here, the tool's default paths land under
        // the private home, where the tests look for them. The credential variables are unset so
        // the caller's environment cannot change which login the tool uses.
        return "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u BULTERA_DB_USER -u BULTERA_DB_PASSWORD "
               "HOME=" +
               ShellQuote(home_.string()) +
               " ODBCINI=" + ShellQuote((home_ / ".odbc.ini").string()) + " ";
    }
    // Every command runs under env(), so it sees the private home. The args are pasted unquoted,
    // so callers quote any path themselves with ShellQuote.
    RunResult cli(const std::string& args) const {
        return RunCommand(env() + ShellQuote(BULTERA_CLI) + " " + args);
    }
    fs::path home_;
};

TEST_F(CliHome, InitCreatesTheDatabaseOnceAndIsqlReachesIt) {
    RunResult first = cli("init");
    ASSERT_EQ(first.status, 0) << first.err;
    // This is the default database path under the private home that init is expected to use when
    // given no --file.
    const fs::path file = home_ / ".local/share/bultera/bultera.db";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_THAT(ReadFile((home_ / ".odbc.ini").string()), HasSubstr("[bultera]"));

    // isql runs under the same environment so it reads the odbc.ini that init wrote. -b is batch
    // mode and -d sets the column separator. The two statements on standard input count the
    // prefixed tables and look up one row by its code.
    RunResult isql =
        RunCommand(env() + "isql -b -d'|' bultera sysdba plumbvane",
                   "select count(*) from sqlite_master where type='table' and name like 'BUL000%'\n"
                   "select codigo from BUL00009 where codigo='UY'\n");
    ASSERT_EQ(isql.status, 0) << isql.out << isql.err;
    // The count query should print 22, the number of prefixed tables a new database is expected to
    // hold.
    EXPECT_THAT(isql.out, HasSubstr("22"));
    EXPECT_THAT(isql.out, HasSubstr("UY"));

    // Both the bytes and the modification time are kept, so the second init is shown neither to
    // change the file nor to touch it.
    const std::string before = ReadFile(file.string());
    const auto stamp = fs::last_write_time(file);
    // Again on a database of this version: nothing to upgrade, nothing written.
    RunResult second = cli("init");
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_THAT(second.out, HasSubstr("ya existe: está al día."));
    EXPECT_EQ(ReadFile(file.string()), before);
    EXPECT_EQ(fs::last_write_time(file), stamp);
}

TEST_F(CliHome, TheDatabaseAndItsFolderArePrivate) {
    ::umask(022);
    RunResult r = cli("init");
    ASSERT_EQ(r.status, 0) << r.err;
    // The settings row holds the service's password.
    const fs::path folder = home_ / ".local/share/bultera";
    // Masking with perms::all drops the set-id and sticky bits, so only the nine mode bits are
    // compared.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder / "bultera.db").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CliHome, AMissingDatabaseFileIsToldAndNotLeftEmpty) {
    RunResult made = cli("init");
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path file = home_ / ".local/share/bultera/bultera.db";
    // Deleting the file after init leaves a data source in odbc.ini that names a file which no
    // longer exists.
    fs::remove(file);

    // Any command other than init must refuse a missing file with status 1 and must not create it,
    // as the check after the message shows.
    RunResult list = cli("paquetes");
    EXPECT_EQ(list.status, 1);
    EXPECT_THAT(list.err, HasSubstr("No existe la base de datos " + file.string() +
                                    ": créela con `bultera-cli init`"));
    EXPECT_FALSE(fs::exists(file));

    // An empty file (what the driver used to leave) is taken as new.
    { std::ofstream empty(file); }
    RunResult again = cli("init");
    ASSERT_EQ(again.status, 0) << again.err;
    // init must fill the zero-byte file as a new database, and a list then works on it.
    EXPECT_GT(fs::file_size(file), 0u);
    EXPECT_EQ(cli("paquetes").status, 0);
}

// A database file or folder that the operator may not write. Root writes
// whatever the modes say: the tool then runs without the capabilities that
// override them, as an ordinary user does.
TEST_F(CliHome, ADatabaseThisUserCannotWriteIsSaidAsSuch) {
    // The prefix stays empty for an ordinary user. For root, setpriv drops from the bounding set
    // the capabilities that let it ignore file modes, so the modes set below take effect.
    std::string sin_privilegios;
    if (::geteuid() == 0) {
        sin_privilegios = "setpriv --bounding-set=-dac_override,-dac_read_search,-fowner -- ";
        // This probes that setpriv runs here at all. If it cannot, the test is skipped rather than
        // run as a root that ignores the modes.
        if (RunCommand(sin_privilegios + "true").status != 0)
            GTEST_SKIP() << "root cannot drop its file capabilities here";
    }
    const fs::path folder = home_ / ".local/share/bultera";
    const fs::path file = folder / "bultera.db";
    const std::string no_escribe = "No se puede escribir en la base de datos " + file.string() +
                                   ": es de solo lectura para este usuario. Revise los permisos";
    // que labels the case in the trace, archivo and carpeta are the modes given to the file and
    // its folder, orden is the command run, and dice is the text expected on stderr.
    struct Caso {
        const char* que;
        fs::perms archivo, carpeta;
        const char* orden;
        std::string dice;
    } casos[] = {
        // Reading works (WAL files beside it can be made); the first write is refused.
        {"file read-only", fs::perms::owner_read, fs::perms::owner_all, "config usuario=pepe",
         no_escribe},
        // Even a list needs the -shm file beside the database.
        {"folder read-only", fs::perms::owner_read | fs::perms::owner_write,
         fs::perms::owner_read | fs::perms::owner_exec, "paquetes", no_escribe},
        {"file unreadable", fs::perms::none, fs::perms::owner_all, "paquetes",
         "No se puede leer la base de datos " + file.string() +
             ": este usuario no tiene permiso de leerla. Revise los permisos"},
    };
    // An error code is used because on the first pass the folder does not exist yet, and a
    // throwing permissions call would fail the test.
    std::error_code sin_carpeta;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        // Write access is restored before remove_all, since the previous case may have left the
        // folder read-only and its entries could not then be deleted.
        fs::permissions(folder, fs::perms::owner_all, sin_carpeta);
        fs::remove_all(home_);
        fs::create_directories(home_);
        RunResult made = cli("init");
        ASSERT_EQ(made.status, 0) << made.err;
        // The modes are set only after init, so init itself always runs on a writable folder and
        // file.
        fs::permissions(file, c.archivo);
        fs::permissions(folder, c.carpeta);

        // Only the command under test runs without the capabilities. init and the cleanup run with
        // the test process's own rights.
        RunResult r = RunCommand(env() + sin_privilegios + ShellQuote(BULTERA_CLI) + " " + c.orden);
        // The folder is made writable again before the checks, so the next case and TearDown can
        // delete its contents even if an expectation fails.
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.dice));
        // The engine's own words stay behind the operator's, for the support desk.
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Error de base de datos: [")));
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Permission denied")));
    }
    // The last case left the file unreadable. Once both modes are reset a write succeeds, showing
    // that the refusals came from the modes alone.
    fs::permissions(folder, fs::perms::owner_all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(cli("config usuario=pepe").status, 0) << "the modes restored, it writes again";
}

TEST_F(CliHome, APathWithASemicolonIsRefusedInWords) {
    const fs::path file = home_ / "a;b" / "base.db";
    // /ALIAS before the command names the data source. The path holds a ';' in a folder name, and
    // nothing may be created at it.
    RunResult r = cli("/ALIAS=otra init --file " + ShellQuote(file.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("no puede contener \";\""));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(CliHome, InitWithAFileAndAnAlias) {
    const fs::path file = home_ / "otra" / "base.db";
    RunResult r = cli("/ALIAS=oficina init --file " + ShellQuote(file.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(file));
    // The alias given as oficina shows up upper-cased as the section name in odbc.ini.
    EXPECT_THAT(ReadFile((home_ / ".odbc.ini").string()), HasSubstr("[OFICINA]"));
}

TEST_F(CliHome, UsageErrorsAndVersion) {
    // Status 2 marks a usage error: no command, an unknown command, or an unknown option. This
    // keeps it apart from 1, which the other tests use for failures at run time.
    EXPECT_EQ(cli("").status, 2);
    EXPECT_EQ(cli("no-such-command").status, 2);
    EXPECT_EQ(cli("init --bogus").status, 2);
    RunResult v = cli("version");
    EXPECT_EQ(v.status, 0);
    // The version line must be exactly four dotted numbers and a newline, with nothing else on
    // standard output.
    EXPECT_THAT(v.out, ::testing::MatchesRegex("Bultera [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

// This runs outside CliHome, with the real home and the PostgreSQL source listed by TestEngines.
// Without that source REQUIRE_SERVICE handles the case.
TEST(CliInit, ARefusedLoginAndAMissingSourceAreToldApart) {
    const Engine* pg = nullptr;
    for (const auto& e : TestEngines())
        if (e.name == "postgresql") pg = &e;
    if (!pg) REQUIRE_SERVICE("no PostgreSQL data source");
    // A wrong password must be reported as a refused login that names the user but never echoes
    // the password given.
    RunResult login = RunCommand(ShellQuote(BULTERA_CLI) + " /ALIAS=" + pg->dsn +
                                 " /PASSWORD=equivocada paquetes");
    EXPECT_EQ(login.status, 1);
    EXPECT_THAT(login.err, HasSubstr("rechazó el usuario \"sysdba\" o su contraseña"));
    EXPECT_THAT(login.err, ::testing::Not(HasSubstr("equivocada")));

    // This alias names no data source. The message quotes it upper-cased and differs from the
    // refused-login text above.
    RunResult missing = RunCommand(ShellQuote(BULTERA_CLI) + " /ALIAS=no_existe_ninguno paquetes");
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("No existe el origen de datos \"NO_EXISTE_NINGUNO\""));
}

TEST(CliInit, CompletesAnExistingDataSourceOfAnotherEngine) {
    const Engine* pg = nullptr;
    for (const auto& e : TestEngines())
        if (e.name == "postgresql") pg = &e;
    if (!pg) REQUIRE_SERVICE("no PostgreSQL data source");
    // Two tables are dropped so the database looks like one made before them.
    RunResult drop = RunCommand("isql -b " + ShellQuote(pg->dsn) + " sysdba plumbvane",
                                "drop table if exists BUL00017\ndrop table if exists BUL00018\n");
    ASSERT_EQ(drop.status, 0) << drop.out;
    // A database made before the numbering claims gets their table too.
    RunResult r = RunCommand(ShellQuote(BULTERA_CLI) + " /ALIAS=" + pg->dsn + " init");
    ASSERT_EQ(r.status, 0) << r.err;
    // The first init reports creating exactly the two missing tables and the second reports none,
    // so init creates only what is absent.
    EXPECT_THAT(r.out, HasSubstr("Tablas creadas: 2"));
    RunResult again = RunCommand(ShellQuote(BULTERA_CLI) + " /ALIAS=" + pg->dsn + " init");
    EXPECT_THAT(again.out, HasSubstr("Tablas creadas: 0"));
}

// --help lists what each command prints on a wrong use, word for word: the
// two come from one text, so an option added to a command is in the help.
TEST(CliAyuda, TheHelpHoldsEveryCommandsOwnUsage) {
    const RunResult ayuda = RunCommand(ShellQuote(BULTERA_CLI) + " --help");
    ASSERT_EQ(ayuda.status, 0);
    // The help may wrap long lines as a newline followed by indentation. The loop joins each such
    // break back into one space, so a command's usage line can be matched whole.
    std::string plana = ayuda.out;  // wrapped lines joined again
    // Each pass finds a newline followed by two spaces, moves fin past every space after the
    // newline, and replaces that span with one space. For example "a\n    b" becomes "a b".
    for (std::size_t at; (at = plana.find("\n  ")) != std::string::npos;) {
        std::size_t fin = at + 1;
        while (fin < plana.size() && plana[fin] == ' ') ++fin;
        plana.replace(at, fin - at, " ");
    }
    for (const char* comando : {"init", "config", "paquetes", "sacas", "despachos", "saca",
                                "despacho", "errores", "numerar", "imprimir", "importar",
                                "respaldo", "restaurar"}) {
        SCOPED_TRACE(comando);
        // The alias is unique per process and names no source. A wrong option must still give
        // status 2, so the usage check has to come before any attempt to open the database.
        const RunResult r = RunCommand(ShellQuote(BULTERA_CLI) + " /ALIAS=nadie-" +
                                       std::to_string(getpid()) + " " + comando +
                                       " --opcion-que-no-existe a b c");
        EXPECT_EQ(r.status, 2) << r.err;
        const auto uso = r.err.find("Uso: bultera-cli ");
        ASSERT_NE(uso, std::string::npos) << r.err;
        // 17 is the length of "Uso: bultera-cli ". linea is the rest of that line up to its
        // newline, which must appear word for word in the joined help.
        const std::string linea = r.err.substr(uso + 17, r.err.find('\n', uso) - uso - 17);
        EXPECT_THAT(plana, ::testing::HasSubstr(linea));
    }
    // These few further words must appear somewhere in the joined help.
    for (const char* dicho : {"--renumerar", "--reenviar-desconocidos", "permitir-http", "plazo-ms",
                              "max-respuesta", "BULTERA_DB_PASSWORD"})
        EXPECT_THAT(plana, ::testing::HasSubstr(dicho));
}

}  // namespace
}  // namespace bultera::test
