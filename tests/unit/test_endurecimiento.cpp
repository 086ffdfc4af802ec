// Secrets, settings files and hostile text: what a careless administrator or
// a pasted name must not break.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "platform/ini_file.h"
#include "platform/proxy_settings.h"
#include "postal/EnviosCorreo.h"
#include "run_process.h"
#include "shell/error_report.h"

namespace bultera {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

std::string leer(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void escribir(const fs::path& p, const std::string& texto) {
    std::ofstream out(p, std::ios::binary);
    out << texto;
}

class Carpeta : public ::testing::Test {
protected:
    void SetUp() override {
        char plantilla[] = "/tmp/bultera-endurecimiento.XXXXXX";
        ASSERT_NE(::mkdtemp(plantilla), nullptr);
        dir_ = plantilla;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST(OcultarClaves, EveryPasswordValueIsHiddenAndNothingElse) {
    const struct {
        const char* sql;
        const char* oculto;
    } casos[] = {
        {"update BUL00010 set\nusuario='ana',\npassword='s3cr''eto',\naccount='12'\n",
         "update BUL00010 set\nusuario='ana',\npassword='****',\naccount='12'\n"},
        {"update t set PassWord = 'x' where id=1", "update t set PassWord = '****' where id=1"},
        {"update t set proxy_password='a', password2='b'",
         "update t set proxy_password='****', password2='****'"},
        {"DSN=pg;UID=sysdba;PWD=plumbvane;", "DSN=pg;UID=sysdba;PWD=****;"},
        {"DSN=pg;UID=sysdba;PWD={a;b}}c};", "DSN=pg;UID=sysdba;PWD=****;"},
        // A name inside a text is not a column; a column compared without a
        // value stays as it is.
        {"update t set nota='password=visible'", "update t set nota='password=visible'"},
        {"select password from t", "select password from t"},
        {"update t set password='sin cierre", "update t set password='****'"},
    };
    for (const auto& c : casos) EXPECT_EQ(OcultarClaves(c.sql), c.oculto) << c.sql;

    const DbError e("falló", "23000", 0, "update BUL00010 set password='s3creto'");
    EXPECT_EQ(e.statement(), "update BUL00010 set password='****'");
}

// The engines' words for a database that takes no writes, as their drivers
// give them (the real refusals are the CLI's tests: CliHome, CliListas).
TEST(DbErrorSoloLectura, EachEnginesReadOnlyRefusalIsSaidInWords) {
    struct Caso {
        const char* mensaje;
        const char* sqlstate;
        long nativo;
        const char* archivo;
        bool solo_lectura;
        const char* dice;
    } casos[] = {
        {"[SQLite]attempt to write a readonly database (8)", "HY000", 8, "/datos/b.db", true,
         "No se puede escribir en la base de datos /datos/b.db: es de solo lectura para este "
         "usuario. Revise los permisos: quien usa el programa debe poder escribir en el archivo "
         "y en su carpeta /datos (allí se crean b.db-wal y b.db-shm"},
        // An older library: the -shm file in a folder it may not write.
        {"unable to open database file (14)", "HY000", 14, "/datos/b.db", true,
         "No se puede escribir en la base de datos /datos/b.db"},
        // Through the data service: the file is on the service's machine.
        {"[SQLite]attempt to write a readonly database (8)", "HY000", 8, "", true,
         "No se puede escribir en la base de datos: es de solo lectura para el usuario que la "
         "abre. Revise los permisos del archivo de la base de datos y de su carpeta"},
        {"ERROR: cannot execute INSERT in a read-only transaction", "25006", 1, "", true,
         "La base de datos está en modo de solo lectura: no acepta cambios."},
        {"[SQLite]no such table: BUL00099 (1)", "HY000", 1, "/datos/b.db", false,
         "[HY000] [SQLite]no such table: BUL00099 (1)"},
        {"[SQLite]database is locked (5)", "HY000", 5, "/datos/b.db", false,
         "[HY000] [SQLite]database is locked (5)"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensaje);
        const DbError e(c.mensaje, c.sqlstate, c.nativo, "select * from BUL00004", c.archivo);
        EXPECT_EQ(e.is_read_only(), c.solo_lectura);
        EXPECT_THAT(e.what(), ::testing::StartsWith(c.dice));
        // The engine's own words stay, for the support desk.
        EXPECT_THAT(e.what(), HasSubstr(c.mensaje));
        EXPECT_EQ(e.engine_message(), c.mensaje);
        EXPECT_FALSE(e.is_connection_error());
    }
}

TEST(ErrorReport, ShowsTheStatementThatFailedWithItsPasswordsHidden) {
    ErrorReport visto;
    SetErrorReportHandler([&visto](const ErrorReport& r) { visto = r; });
    const DbError fallo("sin tabla", "42S02", 0, "insert into BUL00002 (id, orden) values (1,0)");
    muestroAvisoDeError("Paquete", "Error", fallo, "update BUL00001 set receptorNombre='Ana'");
    EXPECT_EQ(visto.consulta, "insert into BUL00002 (id, orden) values (1,0)");

    // Without a statement of its own, the caller's, hidden as well.
    muestroAvisoDeError("Configuración", "Error", BulteraError("x"),
                        "update BUL00010 set password='s3creto'");
    EXPECT_EQ(visto.consulta, "update BUL00010 set password='****'");
    EXPECT_THAT(TextoDelAviso(visto), Not(HasSubstr("s3creto")));
}

// A hook left behind by a test that ended early is gone in the next test.
// The two steps run in order in a process of their own (CTest runs every
// case alone, where the second would pass whatever the reset did).
int llamadas_de_la_prueba_anterior = 0;
TEST(DISABLED_HooksPorPruebaPasos, ATestLeavesItsErrorHandlerInstalled) {
    SetErrorReportHandler([](const ErrorReport&) { ++llamadas_de_la_prueba_anterior; });
}
TEST(DISABLED_HooksPorPruebaPasos, TheNextTestDoesNotReachIt) {
    testing::internal::CaptureStderr();
    muestroAvisoDeError("F", "D", BulteraError("e"), "");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(llamadas_de_la_prueba_anterior, 0);
}
TEST(HooksPorPrueba, TheNextTestDoesNotReachIt) {
    const std::string programa = fs::read_symlink("/proc/self/exe").string();
    const test::RunResult r = test::RunCommand(test::ShellQuote(programa) +
                                   " --gtest_also_run_disabled_tests"
                                   " --gtest_filter='DISABLED_HooksPorPruebaPasos.*'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("[  PASSED  ] 2 tests."));
}

TEST_F(Carpeta, ASettingsFileThatCannotBeReadOrParsedIsReportedAndNeverRewritten) {
    const fs::path proxy = dir_ / "Proxy.ini";
    const std::string casos[] = {
        "[Proxy]\nHOST=proxy.local\nPORT=3128\nPASS=s3creto\nesto no es una línea válida\n",
        "[Proxy]\nHOST=proxy.local\n[Proxy\nPASS=s3creto\n",
        std::string("[Proxy]\nHOST=proxy.local\nPASS=s3") + '\0' + "creto\n",
    };
    for (const std::string& texto : casos) {
        escribir(proxy, texto);
        try {
            LoadProxySettings(proxy.string());
            ADD_FAILURE() << "leído: " << texto;
        } catch (const BulteraError& e) {
            EXPECT_THAT(e.what(), HasSubstr(proxy.string()));
        }
        EXPECT_EQ(leer(proxy), texto);
    }

    // A folder where the file should be cannot be read either.
    fs::remove(proxy);
    fs::create_directory(proxy);
    EXPECT_THROW(LoadProxySettings(proxy.string()), BulteraError);

    // A file saved by an editor with a byte-order mark is read.
    const fs::path bom = dir_ / "Bom.ini";
    escribir(bom, "\xEF\xBB\xBF[Proxy]\r\nHOST=proxy.local\r\nPORT=3128\r\nAUTENTICATION=0\r\n"
                  "USER=\r\nPASS=\r\n");
    EXPECT_EQ(LoadProxySettings(bom.string()).host, "proxy.local");
    EXPECT_EQ(LoadProxySettings(bom.string()).port, 3128);
}

TEST_F(Carpeta, AProxyPortThatIsNotANumberIsToldNotReplaced) {
    const fs::path proxy = dir_ / "Proxy.ini";
    for (const char* puerto : {"abc", "3128x", "-1", "70000", " 80 8"}) {
        escribir(proxy, std::string("[Proxy]\nHOST=proxy.local\nPORT=") + puerto +
                            "\nAUTENTICATION=0\nUSER=\nPASS=\n");
        try {
            LoadProxySettings(proxy.string());
            ADD_FAILURE() << puerto;
        } catch (const BulteraError& e) {
            EXPECT_THAT(e.what(), HasSubstr("PORT del proxy")) << puerto;
        }
    }
}

// A file that is there is the operator's: a missing key, a comment or a bad
// PORT never make it rewritten; only a missing file is made.
TEST_F(Carpeta, AProxyFileThatIsThereIsNeverRewritten) {
    const fs::path proxy = dir_ / "Proxy.ini";
    const std::string casos[] = {
        "; el proxy de la oficina\n[Proxy]\nPORT=abc\nHOST=proxy.local\n",
        "# sin proxy\n[Proxy]\nHOST=\n",
    };
    for (const std::string& texto : casos) {
        escribir(proxy, texto);
        try {
            LoadProxySettings(proxy.string());
        } catch (const BulteraError& e) {
            EXPECT_THAT(e.what(), HasSubstr(proxy.string()));
        }
        EXPECT_EQ(leer(proxy), texto);
    }
    fs::remove(proxy);
    EXPECT_EQ(LoadProxySettings(proxy.string()).host, "");
    EXPECT_THAT(leer(proxy), HasSubstr("AUTENTICATION=0"));
}

TEST_F(Carpeta, AValueWithALineBreakOrNulIsRefusedBeforeItReachesTheFile) {
    IniFile ini((dir_ / "Bultera.ini").string());
    ini.Set("Database", "Password", "buena");
    for (const std::string& malo :
         {std::string("x\n[Database]\nPassword=otra"), std::string("x\ry"), std::string("x\0y", 3)}) {
        EXPECT_THROW(ini.Set("Transporte", "CAFile", malo), BulteraError);
        EXPECT_THROW(ini.Set("Transporte", malo, "v"), BulteraError);
    }
    ini.Save();
    IniFile leida(ini.path());
    leida.Load();
    EXPECT_EQ(leida.Get("Database", "Password"), "buena");
    EXPECT_FALSE(leida.Has("Transporte", "CAFile"));
}

TEST(TextoParaXml, LeavesOutWhatXml10DoesNotAllowAndKeepsTheRest) {
    const struct {
        std::string valor;
        std::string enviado;
    } casos[] = {
        {"Ana\x01 Silva\x0b", "Ana Silva"},
        {"tab\tsalto\ncr\r", "tab\tsalto\ncr\r"},
        {"P\xC3\xA9rez & <Hijos>", "P\xC3\xA9rez &amp; &lt;Hijos&gt;"},
        {"\x7f" "DEL y C1\xC2\x85", "\x7f" "DEL y C1\xC2\x85"},  // allowed by XML 1.0
        {"no\xEF\xBF\xBE" "no\xEF\xBF\xBF", "nono"},              // U+FFFE, U+FFFF
        {"sur\xED\xA0\x80rogado", "surrogado"},                    // U+D800
        {"mal\xC3", "mal"},                                        // cut sequence
        {"\xC0\xAFlargo", "largo"},                                // overlong "/"
        {"\xFF\xFE" "bytes", "bytes"},
        {"emoji \xF0\x9F\x93\xA6", "emoji \xF0\x9F\x93\xA6"},
        {"\xEE\x80\x80privado", "\xEE\x80\x80privado"},            // U+E000
        {std::string("nul\0o", 5), "nulo"},
    };
    for (const auto& c : casos) EXPECT_EQ(TextoParaXml(c.valor), c.enviado) << c.valor;

    // The request carries the cleaned name; the record keeps what was typed.
    TDatosEnvio datos;
    datos.Recipient_name = "Ana\x01 Silva";
    EXPECT_THAT(datos.Request(), HasSubstr("<recipient_name>Ana Silva</recipient_name>"));
    EXPECT_EQ(datos.Recipient_name, "Ana\x01 Silva");
}

TEST(FloatToStr, WritesEveryFiniteValueAndRefusesTheRest) {
    DBConn db;
    TImpQuery q(db);
    EXPECT_EQ(q.FloatToStr(1e57), "1000000000000000048346692115553659057528394845890514255872.000000");
    EXPECT_EQ(q.FloatToStr(5e-7), "0.000001");
    EXPECT_EQ(q.FloatToStr(-5e-7), "-0.000001");
    EXPECT_EQ(q.FloatToStr(0.125), "0.125000");
    EXPECT_EQ(q.FloatToStr(-0.0000001), "0.000000");
    EXPECT_THROW(q.FloatToStr(std::numeric_limits<double>::quiet_NaN()), BulteraError);
    EXPECT_THROW(q.FloatToStr(-std::numeric_limits<double>::infinity()), BulteraError);
}

TEST(TField, AnIntegerTooLargeForItsTypeReadsAsZero) {
    // Found by fuzzing: the conversion of -1e57 to an integer was undefined.
    for (const char* texto : {"  -1e57", "1e19", "9.3e18", "nan", "-inf"})
        EXPECT_EQ(TField("v", std::string(texto)).AsLargeInt(), 0) << texto;
    EXPECT_EQ(TField("v", std::string("12.0")).AsLargeInt(), 12);
    EXPECT_EQ(TField("v", std::string("-9.2e18")).AsLargeInt(), -9200000000000000000LL);
}

}  // namespace
}  // namespace bultera
