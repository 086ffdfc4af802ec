// bultera-cli in the remote data mode (/HOST=): the same lists, saves,
// settings and numbering through a real tools/wsdata-server over the test
// database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "data/ImpQuery.h"
#include "objetos_test.h"
#include "planilla_test.h"
#include "postal/base64.h"
#include "records/paquete.h"
#include "run_process.h"
#include "servicio_datos_propio.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"
#include "simulador_propio.h"
#include "startup/inicializo_objetos.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Each test gets its own data service started over the parameter's data source, plus a private
// directory for the tool's settings and state. Every tool run goes to that service with /HOST=.
class CliRemoto : public DbTest {
protected:
    void SetUp() override {
        // The service is built from the data source name, so an engine parameter without a name
        // has nothing for it to open.
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the service opens data sources by name";
        BULTERA_SETUP_BASE(DbTest);
        // The service is started only after the base setup, over the same data source that db()
        // reaches directly. Tests save through db() and read back through the tool, or the other
        // way round.
        servicio_ = std::make_unique<ServicioDatosPropio>(GetParam().dsn);
        // An empty fallo() means the service came up; any other text is the reason, shown by the
        // failed assertion.
        ASSERT_EQ(servicio_->fallo(), "");
        // The certificate path is kept in a member so a test can clear it and run the tool without
        // BULTERA_CA_FILE.
        ca_ = servicio_->ca();
        // Naming the directory after the process id keeps two test processes from sharing saved
        // settings.
        dir_ = fs::temp_directory_path() / ("bultera-cli-remoto-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The service is stopped first, before its directory and the base fixture's database go
        // away.
        servicio_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
        DbTest::TearDown();
    }
    // The tool through the service; `login` replaces the right one.
    RunResult cli(const std::string& args, const std::string& login = "") {
        // By default the tool logs in with the service's own alias, user and password. A `login`
        // given by the caller is passed exactly as written, so the caller quotes its own parts.
        const std::string entrada =
            login.empty() ? std::string(" /ALIAS=") + ServicioDatosPropio::kAlias +
                                " /USER=" + ServicioDatosPropio::kUsuario + " /PASSWORD=" +
                                ShellQuote(ServicioDatosPropio::kClave)
                          : " " + login;
        // The command runs through a shell, so every inserted path is quoted. XDG_CONFIG_HOME and
        // XDG_STATE_HOME point into dir_, so what one `config` call saves is seen by the next
        // calls of the same test and removed at teardown.
        return RunCommand("XDG_CONFIG_HOME=" + ShellQuote(dir_.string()) +
                          " XDG_STATE_HOME=" + ShellQuote((dir_ / "state").string()) +
                          (ca_.empty() ? std::string() : " BULTERA_CA_FILE=" + ShellQuote(ca_)) +
                          " " + ShellQuote(BULTERA_CLI) + " /HOST=" + servicio_->host_port() +
                          entrada + " " + args);
    }
    // A pending package, saved on the direct connection.
    int guardo(Objetos& objetos, const std::string& destinatario) {
        return GuardoPaquete(objetos, destinatario);
    }
    // The stored label of a package, as PDF bytes.
    std::string Etiqueta(int id) {
        // A label is stored as base64 text spread over texto1..texto5 of one or more rows, which
        // are read in `orden` order.
        TImpQuery q(db(), true);
        q.SQL().Add("select texto1, texto2, texto3, texto4, texto5 from BUL00013");
        q.SQL().Add("where tipo=1 and subtipo=1 and id=" + std::to_string(id) + " order by orden");
        q.Open();
        std::string base64;
        for (; !q.Eof(); q.Next())
            for (int k = 0; k < 5; ++k) base64 += Trim(q.Field(k).AsString());
        // The decoded bytes are returned as a std::string so tests can search the PDF for the
        // tracking number with HasSubstr.
        const std::vector<unsigned char> bytes = DecodeBase64(base64);
        return std::string(bytes.begin(), bytes.end());
    }
    std::unique_ptr<ServicioDatosPropio> servicio_;
    std::string ca_;  // given as BULTERA_CA_FILE when not empty
    fs::path dir_;
};
// Registers the fixture once per test engine.
BULTERA_ON_EVERY_ENGINE(CliRemoto);

TEST_P(CliRemoto, ListsWhatTheDatabaseHolds) {
    // The package is saved on the direct connection, so the listing below can only find it through
    // the service.
    auto objetos = Inicializo_Objetos(db());
    TPaquete& p = *objetos->_paquete;
    p.inicializar();
    p.remitenteNombre = "Tienda Sur";
    p.receptorNombre = "João Pérez";
    p.mercaderias.add().descripcion = "Libros";
    ASSERT_TRUE(p.salvo());

    // Ending the range at today's date keeps the package just saved inside it.
    RunResult r = cli("paquetes --desde 20240101 --hasta " + HoyYYYYMMDD());
    ASSERT_EQ(r.status, 0) << r.err;
    // The id is padded to eight digits and the fields are tab separated, with three empty trailing
    // fields. The accented names must come back byte for byte through the service.
    EXPECT_EQ(r.out, "00000001\tTienda Sur\tJoão Pérez\tLibros\t\t\t\n");
    // The CONNECT entry in the service log shows that the listing went through the service rather
    // than a direct open.
    EXPECT_THAT(servicio_->Log(), HasSubstr("action=CONNECT"));
}

// The service answers, with more than this workstation takes: said as such,
// with what to do, and never as a service that did not answer.
TEST_P(CliRemoto, AnAnswerOverTheWorkstationsMaximumIsSaidAsSuch) {
    // The recursive query inserts 400 packages, ids 1 to 400, all dated 20240105, with long
    // receiver names, so the full listing grows large.
    Exec(
        "insert into BUL00001 (id, fecha, remitenteNombre, receptorNombre) "
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
        "select i, '20240105', 'Tienda Sur', 'Destinataria de nombre largo ' || i from n");
    // The cap is small enough that the 400-row answer exceeds it, while the filtered answer below
    // still fits.
    ASSERT_EQ(cli("config max-respuesta=40000").status, 0);
    RunResult pocas = cli("paquetes --desde 20240105 --hasta 20240105 --destinatario 'largo 7'");
    ASSERT_EQ(pocas.status, 0) << "a small answer still passes: " << pocas.err;
    EXPECT_THAT(pocas.out, HasSubstr("00000007\tTienda Sur\tDestinataria de nombre largo 7\t"));

    // The same date range with no filter asks for all 400 rows.
    RunResult r = cli("paquetes --desde 20240105 --hasta 20240105");
    EXPECT_EQ(r.status, 1);
    // A refused answer prints no rows at all, not a partial list.
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("La respuesta del servicio de datos (" + servicio_->url() +
                                 ") pasa del máximo que acepta este puesto: "));
    EXPECT_THAT(r.err,
                HasSubstr(". Pida menos filas (un filtro más estrecho) o suba max-respuesta."));
    // The error must not read like a service that failed to answer.
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("no respondió")));
    EXPECT_TRUE(servicio_->Vivo());
    // The service log records the select as answered in full, so only the workstation's cap
    // refused it.
    EXPECT_THAT(servicio_->Log(), HasSubstr("sql=select result=ok"))
        << "the service answered in full; the workstation refused it";

    // 67108864 is 64 × 1024 × 1024, far above what the 400 rows need.
    ASSERT_EQ(cli("config max-respuesta=67108864").status, 0);
    RunResult todas = cli("paquetes --desde 20240105 --hasta 20240105");
    EXPECT_EQ(todas.status, 0) << todas.err;
    // Id 400 is the last row inserted, so its presence shows that the whole answer got through.
    EXPECT_THAT(todas.out, HasSubstr("00000400\t"));
}

TEST_P(CliRemoto, ImportsPackagesThroughTheService) {
    const std::string f = (dir_ / "ventas.csv").string();
    // The first row is a header, with "Nombre" in column 6. Each of the next two rows fills only
    // column 6, with the receiver's name.
    EscribirArchivo(f, ComoCsv({FilaPlanilla({{2, ""}, {6, "Nombre"}}), FilaPlanilla({{6, "Ana"}}),
                                FilaPlanilla({{6, "Bruno"}})},
                               ';'));
    // The sender is given once on the command line and applies to every imported row.
    RunResult r = cli("importar " + ShellQuote(f) +
                      " --remitente-nombre 'Tienda Sur' --remitente-direccion 'Av. Italia, 100' "
                      "--remitente-ciudad Montevideo --remitente-pais uy --remitente-email v@sur.uy "
                      "--remitente-cp 11300");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // Two packages and not three: the header row is not imported. Bruno, the second data row, gets
    // id 2 on the empty table.
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "2");
    EXPECT_EQ(Scalar("select receptorNombre from BUL00001 where id = 2"), "Bruno");

    r = cli("paquetes --pendientes");
    EXPECT_EQ(r.status, 0) << r.err;
    // Imported packages are listed as pending.
    EXPECT_THAT(r.out, HasSubstr("00000002\tTienda Sur\tBruno"));
}

TEST_P(CliRemoto, ConfigShowsAndSavesTheSettingsThroughTheService) {
    // The service's certificate is a local setting: it is saved before the
    // service can be reached, without it.
    ca_.clear();
    // Without BULTERA_CA_FILE or a saved ca-file, the tool refuses the service's certificate and
    // exits with 1.
    EXPECT_EQ(cli("paquetes").status, 1) << "reached a service it does not trust";
    ASSERT_EQ(cli("config ca-file=" + ShellQuote(servicio_->ca())).status, 0);

    // usuario is set twice, so the last value must win. The password holds a quote that has to
    // survive both the shell and the SQL. host is only stored here; nothing in this test calls it.
    for (const char* ajuste : {"usuario=oficina_sur", "password=cla've", "apaisada=1",
                               "host=https://correo.example/ws", "usuario=oficina_norte"}) {
        RunResult r = cli("config " + ShellQuote(ajuste));
        ASSERT_EQ(r.status, 0) << ajuste << ": " << r.err;
    }
    RunResult r = cli("config");
    ASSERT_EQ(r.status, 0) << r.err;
    // `config` with no argument prints one key, tab, value line per setting, and the password is
    // shown only as ****.
    for (const std::string& linea : std::vector<std::string>{
             "usuario\toficina_norte\n", "password\t****\n", "apaisada\t1\n",
             "host\thttps://correo.example/ws\n", "ca-file\t" + servicio_->ca() + "\n"})
        EXPECT_THAT(r.out, HasSubstr(linea));
    // With only a key, `config` prints just that key's value.
    EXPECT_EQ(cli("config usuario").out, "oficina_norte\n");
    // One settings row, as the database holds it.
    EXPECT_EQ(Scalar("select count(*) from BUL00004"), "1");
    // In the database the password is stored as typed, quote included, and apaisada is stored in
    // the impresionapaisada column.
    EXPECT_EQ(Scalar("select usuario || '|' || password || '|' || impresionapaisada from BUL00004"),
              "oficina_norte|cla've|1");
}

// The claim is an insert that the unique key refuses to a second pass, so it
// keeps a record to one pass through the service too, where transactions
// are not at hand.
TEST_P(CliRemoto, NumbersThroughTheServiceBuyingEachLabelOnce) {
    // A postal service simulator that hands out tracking numbers and counts requests per package.
    SimuladorPropio sim;
    ASSERT_EQ(sim.fallo(), "");
    // One file trusts both the data service and the postal service.
    const std::string ca = (dir_ / "ca.pem").string();
    // The tool takes a single ca-file, so both certificates go into one concatenated PEM file.
    EscribirArchivo(ca, ReadFile(servicio_->ca()) + ReadFile(sim.ca()));
    ca_.clear();
    ASSERT_EQ(cli("config ca-file=" + ShellQuote(ca)).status, 0);
    // host is the postal service the numbering pass buys labels from, here the simulator.
    ASSERT_EQ(cli("config host=" + ShellQuote(sim.url())).status, 0);

    auto objetos = Inicializo_Objetos(db());
    std::vector<int> ids;
    // Twelve pending packages, saved on the direct connection.
    for (int i = 0; i < 12; ++i)
        ids.push_back(guardo(*objetos, "Destinatario " + std::to_string(i)));
    // Another workstation is at the first one now: it is left alone.
    const std::string ajeno = pongo_ceros_id(ids[0], 8);
    // A claim row for the first package, stamped with the current time and another workstation's
    // name. Both passes must skip that package.
    Exec("insert into BUL00018 (tipo, id, desde, puesto, proceso) values (1, " +
         std::to_string(ids[0]) + ", " + std::to_string(std::time(nullptr)) +
         ", 'otro-puesto', 1)");

    sim.Marca();
    RunResult pasadas[2];
    {
        // The second with four requests in flight, each lane logged in on its own.
        std::thread a([&] { pasadas[0] = cli("numerar paquetes"); });
        std::thread b([&] { pasadas[1] = cli("numerar paquetes --conexiones 4"); });
        a.join();
        b.join();
    }
    std::map<int, std::string> impresos;
    for (const RunResult& r : pasadas) {
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream lineas(r.out);
        for (std::string linea; std::getline(lineas, linea);)
            EXPECT_TRUE(impresos.emplace(std::stoi(linea), linea.substr(linea.find('\t') + 1)).second)
                << "numbered twice: " << linea;
    }
    // The package claimed by the other workstation is reported on stderr, under its padded id.
    EXPECT_THAT(pasadas[0].err + pasadas[1].err, HasSubstr(ajeno + "\ten proceso en otro puesto"));

    const std::map<int, int> pedidos = sim.Pedidos();
    // Pedidos maps package id to request count. The package claimed elsewhere was never asked for.
    EXPECT_EQ(pedidos.count(ids[0]), 0u);
    for (std::size_t i = 1; i < ids.size(); ++i) {
        SCOPED_TRACE("paquete " + std::to_string(ids[i]));
        // Each of the other eleven packages was bought exactly once, whichever pass claimed it.
        EXPECT_EQ(pedidos.count(ids[i]) ? pedidos.at(ids[i]) : 0, 1);
        const std::string numero =
            Scalar("select trackingnumber from BUL00001 where id = " + std::to_string(ids[i]));
        // A tracking number is LX, nine digits and UY.
        EXPECT_TRUE(std::regex_match(numero, std::regex("LX[0-9]{9}UY"))) << numero;
        EXPECT_EQ(impresos[ids[i]], numero);
        // The stored label must contain the number it was bought for.
        EXPECT_THAT(Etiqueta(ids[i]), HasSubstr(numero));
    }
    // A claim given up goes with nothing to roll it back.
    EXPECT_THAT(cli("numerar paquetes --ids 999").err, HasSubstr("No existe el paquete 999"));
    // The one claim row left is the one inserted above, so each pass removed its own claims,
    // including the claim for 999.
    EXPECT_EQ(Scalar("select count(*) from BUL00018"), "1") << "only the other workstation's";

    // Nothing is left to buy: the next pass asks for nothing.
    RunResult otra = cli("numerar paquetes");
    EXPECT_EQ(otra.out, "");
    EXPECT_THAT(otra.err, HasSubstr(ajeno + "\ten proceso en otro puesto"));
    // An unchanged request map means the third pass asked the postal service for nothing.
    EXPECT_EQ(sim.Pedidos(), pedidos);
    // The first nine characters are the eight-digit id and a tab, so the foreign-claimed package
    // comes first among the pending packages.
    EXPECT_EQ(cli("paquetes --pendientes").out.substr(0, 9), ajeno + "\t");
}

TEST_P(CliRemoto, AWrongLoginOrAliasIsRefusedInSpanish) {
    // One login with the right alias and a wrong password, one with an unknown alias and the right
    // credentials.
    const std::string logins[] = {
        std::string("/ALIAS=") + ServicioDatosPropio::kAlias + " /USER=" +
            ServicioDatosPropio::kUsuario + " /PASSWORD=equivocada",
        std::string("/ALIAS=OTRO /USER=") + ServicioDatosPropio::kUsuario + " /PASSWORD=" +
            ShellQuote(ServicioDatosPropio::kClave),
    };
    for (const auto& login : logins) {
        RunResult r = cli("paquetes", login);
        EXPECT_EQ(r.status, 1) << login;
        // Both mistakes get the same message, which does not say which part was wrong.
        EXPECT_THAT(r.err, HasSubstr("Alias, usuario o contraseña incorrectos")) << login;
    }
    // Refused logins leave the service running, and the right login still works afterwards.
    EXPECT_TRUE(servicio_->Vivo());
    EXPECT_EQ(cli("paquetes").status, 0);
}

}  // namespace
}  // namespace bultera::test
