// The list commands of bultera-cli against a database holding records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "records/Config.h"
#include "records/paquete.h"
#include "platform/data_sources.h"
#include "run_process.h"
#include "shell/Funciones.h"
#include "startup/inicializo_objetos.h"
#include "test_db.h"

namespace bultera::test {
namespace {

using ::testing::HasSubstr;

// Each test saves records through the test's own connection and objects, then runs the tool as a
// separate process against the same database by its data source name.
class CliListas : public DbTest {
protected:
    void SetUp() override {
        // Engines without a data source name are skipped, because the tool can only be pointed at
        // an alias.
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        BULTERA_SETUP_BASE(DbTest);
        // The record objects are built on the test's connection, and guardo saves packages through
        // them.
        objetos_ = Inicializo_Objetos(db());
    }
    RunResult cli(const std::string& args) {
        return RunCommand(ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn + " " + args);
    }
    // This reuses the one TPaquete in objetos_, so inicializar clears the previous package first.
    // Each entry in mercaderias adds one goods line, and the function returns the saved Id.
    int guardo(const std::string& remitente, const std::string& destinatario,
               const std::string& tracking, std::vector<std::string> mercaderias) {
        TPaquete& p = *objetos_->_paquete;
        p.inicializar();
        p.remitenteNombre = remitente;
        p.receptorNombre = destinatario;
        for (const auto& m : mercaderias) p.mercaderias.add().descripcion = m;
        // EXPECT rather than ASSERT is used because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(p.salvo());
        // The number as a pass stores it: the package's save never writes one.
        Exec("update BUL00001 set trackingnumber = '" + tracking + "' where id = " +
             std::to_string(p.Id));
        return p.Id;
    }
    std::unique_ptr<Objetos> objetos_;
};
// This instantiates every TEST_P below once per test engine.
BULTERA_ON_EVERY_ENGINE(CliListas);

TEST_P(CliListas, PaquetesPrintsTheListWindowColumns) {
    guardo("Tienda Sur", "Ana Silva Souza", "", {"Libros", "Discos"});
    guardo("O'Brien", "João Pérez", "LX000000019UY", {});
    // Package 2 is moved back to 2024-01-05, inside the explicit range but outside the default
    // window, so the two listings differ.
    Exec("update BUL00001 set fecha = '20240105' where id = 2");
    const std::string hoy = HoyYYYYMMDD();

    RunResult r = cli("paquetes --desde 20240101 --hasta " + hoy);
    ASSERT_EQ(r.status, 0) << r.err;
    // Each row holds the 8-digit id, sender, recipient, the first goods line or "-- Sin
    // Mercaderias --", the tracking number and two empty columns. Package 1's second goods line
    // never shows.
    EXPECT_EQ(r.out,
              "00000001\tTienda Sur\tAna Silva Souza\tLibros\t\t\t\n"
              "00000002\tO'Brien\tJoão Pérez\t-- Sin Mercaderias --\tLX000000019UY\t\t\n");

    // Defaults: the last five days only.
    EXPECT_EQ(cli("paquetes").out, "00000001\tTienda Sur\tAna Silva Souza\tLibros\t\t\t\n");
    // Filters match any part of a field: Pedro matches nothing, Souza matches the recipient's last
    // word, and 0019 matches the middle of package 2's tracking number.
    EXPECT_EQ(cli("paquetes --desde 20240101 --hasta " + hoy + " --destinatario Pedro").out, "");
    EXPECT_THAT(cli("paquetes --desde 20240101 --hasta " + hoy + " --destinatario Souza").out,
                HasSubstr("00000001\t"));
    EXPECT_THAT(cli("paquetes --desde 20240101 --hasta " + hoy + " --tracking 0019").out,
                HasSubstr("00000002\t"));
    // Pending: the numbering window's columns, the last two empty.
    EXPECT_EQ(cli("paquetes --pendientes").out,
              "00000001\tTienda Sur\tAna Silva Souza\tLibros\t\t\n");
    // Neither package is in a bag, so package 2 lists here even though it already has a tracking
    // number.
    EXPECT_THAT(cli("paquetes --sin-saca").out, HasSubstr("00000002\tO'Brien"));
}

TEST_P(CliListas, NameFiltersIgnoreCaseAndAccents) {
    guardo("Tienda Sur", "Ñandú Peña", "", {});
    guardo("Cañería Ibérica", "João Pérez", "", {});
    const std::string rango = "paquetes --desde 20240101 --hasta " + HoyYYYYMMDD();
    // Unaccented lowercase, upper-case accented, lowercase accented and a single upper-case word
    // all find the same recipient.
    for (const char* q : {"nandu", "ÑANDÚ", "ñandú", "PEÑA"}) {
        SCOPED_TRACE(q);
        const RunResult r = cli(rango + " --destinatario " + ShellQuote(q));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "00000001\tTienda Sur\tÑandú Peña\t-- Sin Mercaderias --\t\t\t\n");
    }
    EXPECT_EQ(cli(rango + " --destinatario joao").out,
              "00000002\tCañería Ibérica\tJoão Pérez\t-- Sin Mercaderias --\t\t\t\n");
    EXPECT_EQ(cli(rango + " --destinatario iberica").out, "") << "the sender is not the recipient";
}

TEST_P(CliListas, UsageErrorsAndMissingRecords) {
    // A malformed date is wrong usage, as an unknown option is.
    for (const char* fecha : {"20241341", "20240230", "2024-01-01", "hoy"})
        EXPECT_EQ(cli(std::string("paquetes --desde ") + fecha).status, 2) << fecha;
    // 2023 is not a leap year, so February 29 is an invalid date for --hasta too.
    EXPECT_EQ(cli("despachos --hasta 20230229").status, 2);
    EXPECT_EQ(cli("paquetes --bogus").status, 2);
    // caja is not a kind errores takes, so it is a usage error. paquete 99 is well-formed but
    // absent, so it is a failure with status 1.
    EXPECT_EQ(cli("errores caja 1").status, 2);
    RunResult missing = cli("errores paquete 99");
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("No existe el paquete 99"));
}

TEST_P(CliListas, ErroresPrintsTheStoredTexts) {
    const int id = guardo("A", "B", "", {});
    // The rows go in with the third column out of order. The output follows that column, not the
    // order of insertion.
    Exec("insert into BUL00012 values (1, " + std::to_string(id) + ", 2, 'segundo')");
    Exec("insert into BUL00012 values (1, " + std::to_string(id) + ", 1, 'primero')");
    RunResult r = cli("errores paquete " + std::to_string(id));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "primero\nsegundo\n");
}

TEST_P(CliListas, ConfigShowsSetsAndMasksThePassword) {
    // The quote inside the password has to survive the shell and the SQL. The stored value is read
    // back verbatim below.
    ASSERT_EQ(cli("config " + ShellQuote("password=s3cr'eto")).status, 0);
    ASSERT_EQ(cli("config host=https://127.0.0.1:8443/ws").status, 0);
    RunResult all = cli("config");
    EXPECT_THAT(all.out, HasSubstr("password\t****\n"));
    EXPECT_THAT(all.out, HasSubstr("host\thttps://127.0.0.1:8443/ws\n"));
    EXPECT_THAT(all.out, ::testing::Not(HasSubstr("s3cr")));
    EXPECT_EQ(Scalar("select password from BUL00004"), "s3cr'eto");
    // quizas is not a value apaisada accepts and nada is no setting at all; both are usage errors.
    EXPECT_EQ(cli("config apaisada=quizas").status, 2);
    EXPECT_EQ(cli("config nada=1").status, 2);
}

TEST_P(CliListas, AFailedSaveOfTheSettingsShowsNoPassword) {
    // The engine refuses every update of the settings row.
    Exec("insert into BUL00004 (usuario) values ('ana')");
    // PostgreSQL triggers need a function that raises the error, while SQLite raises it inline
    // with raise(abort).
    if (GetParam().name == "postgresql") {
        Exec("create or replace function bul_rechazo() returns trigger as $$ begin "
             "raise exception 'rechazado'; end $$ language plpgsql");
        Exec("create trigger bul_rechazo before update on BUL00004 for each row "
             "execute function bul_rechazo()");
    } else {
        Exec("create trigger bul_rechazo before update on BUL00004 begin "
             "select raise(abort, 'rechazado'); end");
    }
    RunResult r = cli("config password=s3creto");
    EXPECT_EQ(r.status, 1);
    // The error quotes the failed statement, with the password value replaced by asterisks.
    EXPECT_THAT(r.err, HasSubstr("password='****'"));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("s3creto")));
    // On PostgreSQL, drop trigger also needs the table name.
    Exec("drop trigger bul_rechazo" + std::string(GetParam().name == "postgresql" ? " on BUL00004" : ""));
}

TEST_P(CliListas, ConfigRefusesLineBreaksThatWouldWriteSectionsOfTheirOwn) {
    // The folder is unique per process, and XDG_CONFIG_HOME points the tool's settings file into
    // it.
    const std::string dir = "/tmp/bultera-cfg-" + std::to_string(::getpid());
    const std::string env = "XDG_CONFIG_HOME=" + ShellQuote(dir) + " ";
    const auto config = [&](const std::string& valor) {
        return RunCommand(env + ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn +
                          " config " + ShellQuote(valor));
    };
    // The first accepted value creates the settings file, and its contents are kept to show the
    // refused values change nothing.
    ASSERT_EQ(config("ca-file=/tmp/ca.pem").status, 0);
    const std::string antes = ReadFile(dir + "/Quenlor/Bultera.ini");
    // The values are a newline followed by a section header and key, a bare carriage return, and a
    // trailing newline. Each is refused with status 2.
    for (const char* valor : {"ca-file=/x\n[Database]\nPassword=otra", "usuario=ana\rb",
                              "host=https://a\n"}) {
        RunResult r = config(valor);
        EXPECT_EQ(r.status, 2) << valor;
        EXPECT_THAT(r.err, HasSubstr("no puede tener saltos de línea")) << valor;
    }
    EXPECT_EQ(ReadFile(dir + "/Quenlor/Bultera.ini"), antes);
    // The pattern catches the user value with or without its carriage return, so the check fails
    // if any part of it reached the database.
    EXPECT_EQ(Scalar("select count(*) from BUL00004 where usuario like 'ana%'"), "0");

    // A settings file that cannot be parsed is told with its path, not rewritten.
    {
        // A line with no key and value is appended, so the file can no longer be parsed.
        std::ofstream out(dir + "/Quenlor/Bultera.ini", std::ios::app);
        out << "esto no es una clave\n";
    }
    const std::string roto = ReadFile(dir + "/Quenlor/Bultera.ini");
    // Saving a setting then fails with status 1, names the file in the message, and leaves the
    // file exactly as it was.
    RunResult r = config("tls-min=1.3");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(dir + "/Quenlor/Bultera.ini"));
    EXPECT_EQ(ReadFile(dir + "/Quenlor/Bultera.ini"), roto);
    std::filesystem::remove_all(dir);
}

// The service password typed on the command line would show in ps and in
// the shell's history: without "=" it comes from standard input.
TEST_P(CliListas, ConfigPasswordWithoutAValueIsReadFromStandardInput) {
    // The command line holds no value, only the key. The password comes from standard input, and
    // the trailing newline is not stored.
    RunResult r = RunCommand(ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn +
                                 " config password",
                             "de-la-entrada\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Scalar("select password from BUL00004"), "de-la-entrada");
    EXPECT_THAT(cli("config").out, HasSubstr("password\t****\n"));
    // Empty standard input is a usage error, and the settings are left alone.
    r = RunCommand(ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn + " config password", "");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("No se leyó ninguna contraseña"));
}

TEST_P(CliListas, ConfigHostIsCheckedWhenItIsSet) {
    ASSERT_EQ(cli("config host=https://correo.example/servicio").status, 0);
    // These are a file scheme, another scheme and no scheme at all. All are refused, and the
    // address set first stays stored.
    for (const char* malo : {"host=file:///etc/passwd", "host=ftp://correo.example", "host=correo"}) {
        RunResult r = cli(std::string("config ") + malo);
        EXPECT_EQ(r.status, 2) << malo;
        EXPECT_THAT(r.err, HasSubstr("empieza por https://")) << malo;
    }
    EXPECT_EQ(Scalar("select host from BUL00004"), "https://correo.example/servicio");
}

// A database file left readable by others (as an older version made it)
// holds the service password: opening it makes it private, and says so once.
TEST_P(CliListas, AReadableDatabaseFileIsMadePrivateAndSaidOnce) {
    if (GetParam().name != "sqlite") GTEST_SKIP() << "a server's database is not a file of ours";
    // This resolves the data source name to the path of its SQLite file.
    const std::string archivo = DataSourceDatabase(GetParam().dsn);
    ASSERT_FALSE(archivo.empty());
    // 0644 lets the group and others read the file.
    ASSERT_EQ(::chmod(archivo.c_str(), 0644), 0);
    RunResult r = cli("paquetes");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("La base de datos " + archivo +
                                 " podía ser leída por otros usuarios (modo 0644): ahora es "
                                 "privada (modo 0600)."));
    struct stat st {};
    ASSERT_EQ(::stat(archivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The second run finds the file already at 0600 and prints nothing on stderr, so the notice
    // appears only once.
    EXPECT_EQ(cli("paquetes").err, "");
}

// A server that takes no writes (a read-only replica, or the database set to
// read-only): every session of the tool starts read-only through PGOPTIONS,
// as the server would make it.
TEST_P(CliListas, AReadOnlyServerDatabaseIsSaidAsSuch) {
    if (GetParam().name != "postgresql")
        GTEST_SKIP() << "a database file that cannot be written: CliHome";
    // libpq passes PGOPTIONS to the server. This option makes every transaction of the session
    // start read-only.
    const std::string solo_lectura = "PGOPTIONS='-c default_transaction_read_only=on' ";
    RunResult lista = RunCommand(solo_lectura + ShellQuote(BULTERA_CLI) +
                                 " /ALIAS=" + GetParam().dsn + " paquetes");
    EXPECT_EQ(lista.status, 0) << "reading needs no write: " << lista.err;
    RunResult r = RunCommand(solo_lectura + ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn +
                             " config usuario=pepe");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err,
                HasSubstr("Error de base de datos: La base de datos está en modo de solo "
                          "lectura: no acepta cambios. Pida a quien administra el servidor"));
    // The bracketed SQLSTATE from the engine stays in the message after the operator's words.
    EXPECT_THAT(r.err, HasSubstr("[25006]")) << "the engine's words kept for the support desk";
    // The refused update must have written no row.
    EXPECT_EQ(Scalar("select count(*) from BUL00004 where usuario = 'pepe'"), "0");
}

}  // namespace
}  // namespace bultera::test
