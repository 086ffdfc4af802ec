// A label is bought once: bultera-cli numerar run several times at once,
// killed, and on a database that refuses writes, against a simulator of the
// test's own whose request log tells how often each record was asked for.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "data/ImpQuery.h"
#include "data/identidad.h"
#include "platform/data_sources.h"
#include "objetos_test.h"
#include "postal/base64.h"
#include "records/Saca.h"
#include "records/paquete.h"
#include "run_process.h"
#include "servicios.h"
#include "simulador_propio.h"
#include "startup/inicializo_objetos.h"
#include "test_db.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr const char* kPedido = "RequestShipTrackingNumber";

class NumerarSeguro : public DbTest {
protected:
    void SetUp() override {
        if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
        BULTERA_SETUP_BASE(DbTest);
        ASSERT_THAT(sim_.fallo(), IsEmpty());
        char plantilla[] = "/tmp/bultera-seguro-XXXXXX";
        ASSERT_NE(mkdtemp(plantilla), nullptr);
        carpeta_ = plantilla;
        estado_ = carpeta_ + "/state";
        objetos_ = Inicializo_Objetos(db());
        ASSERT_EQ(cli("config ca-file=" + ShellQuote(sim_.ca())).status, 0);
        Host(sim_.url());
    }
    void TearDown() override {
        objetos_.reset();
        if (!carpeta_.empty()) fs::remove_all(carpeta_);
        DbTest::TearDown();
    }

    // The command line of the tool, with this test's settings and state folders.
    std::string Comando(const std::string& args) const {
        return ComandoCon("/ALIAS=" + GetParam().dsn, args);
    }
    // The same with other switches before the command (empty: the default alias).
    std::string ComandoCon(const std::string& switches, const std::string& args) const {
        return "XDG_CONFIG_HOME=" + ShellQuote(carpeta_ + "/config") +
               " XDG_STATE_HOME=" + ShellQuote(estado_) + " " + ShellQuote(BULTERA_CLI) + " " +
               switches + " " + args;
    }
    RunResult cli(const std::string& args, const std::string& entorno = "") {
        return RunCommand(entorno + Comando(args));
    }
    void Host(const std::string& url) {
        ASSERT_EQ(cli("config host=" + ShellQuote(url)).status, 0);
    }
    // The passes go to `sim` from now on.
    void Usar(const SimuladorPropio& sim) {
        ASSERT_THAT(sim.fallo(), IsEmpty());
        ASSERT_EQ(cli("config ca-file=" + ShellQuote(sim.ca())).status, 0);
        Host(sim.url());
    }
    fs::path Estado() const { return fs::path(estado_) / "bultera"; }

    // `cuantos` pending packages, saved in one transaction.
    std::vector<int> Paquetes(int cuantos) {
        std::vector<int> ids;
        db().BeginTransaction();
        for (int i = 0; i < cuantos; ++i)
            ids.push_back(GuardoPaquete(*objetos_, "Destinatario " + std::to_string(i)));
        db().EndTransaction();
        return ids;
    }

    // id -> stored number, for every package.
    std::map<int, std::string> Numeros() {
        std::map<int, std::string> numeros;
        TImpQuery q(db(), true);
        q.SQL().Add("select id, trackingnumber from BUL00001 order by id");
        q.Open();
        for (; !q.Eof(); q.Next()) numeros[q.Field(0).AsInteger()] = q.Field(1).AsString();
        return numeros;
    }

    // The stored label of a package, as PDF bytes.
    std::string Etiqueta(int id) {
        std::string base64;
        TImpQuery q(db(), true);
        q.SQL().Add(
            "select texto1, texto2, texto3, texto4, texto5 from BUL00013 where tipo=1 "
            "and subtipo=1 and id=" +
            std::to_string(id) + " order by orden");
        q.Open();
        for (; !q.Eof(); q.Next())
            for (int k = 0; k < 5; ++k) base64 += Trim(q.Field(k).AsString());
        const std::vector<unsigned char> bytes = DecodeBase64(base64);
        return std::string(bytes.begin(), bytes.end());
    }

    static std::string Trim(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    // Every package numbered once, its label showing its number, and the
    // numbers the passes printed being the stored ones.
    // `sim`: the simulator asked, when not the fixture's; `con_numero`: count
    // only the requests that bought a label (a busy service refuses some).
    void ExpectCadaUnoUnaVez(const std::vector<int>& ids, const std::string& impreso,
                             const SimuladorPropio* sim = nullptr, bool con_numero = false) {
        const std::map<int, int> pedidos = (sim ? *sim : sim_).Pedidos(kPedido, con_numero);
        const std::map<int, std::string> numeros = Numeros();
        std::map<int, std::string> impresos;
        std::istringstream lineas(impreso);
        for (std::string linea; std::getline(lineas, linea);) {
            const std::size_t tab = linea.find('\t');
            ASSERT_NE(tab, std::string::npos) << linea;
            const int id = std::stoi(linea.substr(0, tab));
            EXPECT_TRUE(impresos.emplace(id, linea.substr(tab + 1)).second)
                << "printed twice: " << id;
        }
        std::set<std::string> distintos;
        for (int id : ids) {
            SCOPED_TRACE("paquete " + std::to_string(id));
            EXPECT_EQ(pedidos.count(id) ? pedidos.at(id) : 0, 1);
            const std::string numero = numeros.at(id);
            EXPECT_TRUE(std::regex_match(numero, std::regex("LX[0-9]{9}UY"))) << numero;
            EXPECT_EQ(impresos[id], numero);
            EXPECT_THAT(Etiqueta(id), HasSubstr(numero));
            distintos.insert(numero);
        }
        EXPECT_EQ(distintos.size(), ids.size());
        EXPECT_EQ(Scalar("select count(*) from BUL00018"), "0");
    }

    // The tool started in the background; its pid is the tool's own.
    pid_t Lanzar(const std::string& args, const std::string& salida) {
        const std::string linea = "exec env " + Comando(args) + " >" + ShellQuote(salida + ".out") +
                                  " 2>" + ShellQuote(salida + ".err");
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", linea.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    static int Esperar(pid_t pid) {
        int estado = 0;
        waitpid(pid, &estado, 0);
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    }

    // An engine error raised by a trigger on one table's writes, as a full
    // disk or a read-only database gives it.
    void Negar(const std::string& tabla, const std::string& que) {
        if (GetParam().name == "sqlite") {
            Exec("create trigger negado before " + que + " on " + tabla +
                 " begin select raise(abort, 'database or disk is full'); end");
        } else {
            Exec(
                "create or replace function bultera_negado() returns trigger as $$ begin raise "
                "exception 'could not extend file: No space left on device' using errcode = "
                "'53100'; end $$ language plpgsql");
            Exec("create trigger negado before " + que + " on " + tabla +
                 " for each row execute function bultera_negado()");
        }
    }
    void Permitir(const std::string& tabla) {
        Exec(GetParam().name == "sqlite" ? "drop trigger negado"
                                         : "drop trigger negado on " + tabla);
    }

    // A private data-source file: the test's sources with `nombre` naming the
    // test's database too; with `nueva`, an empty one, for a new database.
    std::string OdbcIni(const std::string& nombre, bool nueva = false) {
        const char* actual = std::getenv("ODBCINI");
        const std::string texto = actual ? ReadFile(actual) : std::string{};
        std::string seccion, copia, linea;
        std::istringstream in(texto);
        bool dentro = false;
        while (std::getline(in, linea)) {
            if (!linea.empty() && linea[0] == '[') dentro = linea == "[" + GetParam().dsn + "]";
            if (dentro && linea[0] != '[') seccion += linea + "\n";
        }
        const std::string ruta = carpeta_ + "/odbc-" + nombre + ".ini";
        // A new database's source is registered by bultera-cli init.
        if (!nueva) copia = texto + "\n[" + nombre + "]\n" + seccion;
        std::ofstream(ruta) << copia;
        return ruta;
    }

    // The claim of a package by a pass of this workstation that has ended.
    static std::string InsertReclamoMuerto(int id) {
        const pid_t muerto = fork();
        if (muerto == 0) _exit(0);
        Esperar(muerto);
        char puesto[256] = {};
        gethostname(puesto, sizeof puesto - 1);
        return "insert into BUL00018 (tipo, id, desde, puesto, proceso) values (1, " +
               std::to_string(id) + ", " + std::to_string(time(nullptr)) + ", '" + puesto + "', " +
               std::to_string(muerto) + ")";
    }
    void ReclamoMuerto(int id) { Exec(InsertReclamoMuerto(id)); }

    // The kept replies in the state folder, by file name.
    std::vector<std::string> Conservadas() const {
        std::vector<std::string> nombres;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Estado(), ec))
            if (e.path().filename().string().starts_with("respuesta-"))
                nombres.push_back(e.path().filename().string());
        std::sort(nombres.begin(), nombres.end());
        return nombres;
    }

    SimuladorPropio sim_;
    std::string carpeta_;
    std::string estado_;
    std::unique_ptr<Objetos> objetos_;
};
BULTERA_ON_EVERY_ENGINE(NumerarSeguro);

// Several requests out at once: each package claimed, requested and stored
// once, its line printed as it finishes.
TEST_P(NumerarSeguro, SeveralConnectionsRequestEachPackageOnce) {
    SimuladorPropio lento("--latency-ms 100");
    ASSERT_NO_FATAL_FAILURE(Usar(lento));
    const std::vector<int> ids = Paquetes(40);
    lento.Marca();
    const RunResult r = cli("numerar paquetes --conexiones 4");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ExpectCadaUnoUnaVez(ids, r.out, &lento);
    EXPECT_THAT(Conservadas(), IsEmpty());

    for (const char* mal : {"0", "9", "dos"})
        EXPECT_EQ(cli(std::string("numerar paquetes --conexiones ") + mal).status, 2) << mal;
}

// A service that sheds load (HTTP 503 every third request) gets fewer at
// once and each refused record again later: all numbered, none bought twice.
TEST_P(NumerarSeguro, ABusyServiceGetsEveryPackageOnceAtItsPace) {
    SimuladorPropio ocupado("--busy-every 3 --latency-ms 20");
    ASSERT_NO_FATAL_FAILURE(Usar(ocupado));
    const std::vector<int> ids = Paquetes(30);
    ocupado.Marca();
    const RunResult r = cli("numerar paquetes --conexiones 4");
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectCadaUnoUnaVez(ids, r.out, &ocupado, true);
    std::size_t pedidos = 0;
    for (const auto& [id, veces] : ocupado.Pedidos(kPedido)) pedidos += static_cast<std::size_t>(veces);
    EXPECT_GE(pedidos, ids.size() + ids.size() / 3) << "the refused ones were asked again";
}

// Killed with four requests out: at most four records are left unknown, and
// no rerun buys any label twice.
TEST_P(NumerarSeguro, AKilledPassWithFourConnectionsLeavesAtMostFourUnknown) {
    SimuladorPropio lento("--latency-ms 300");
    ASSERT_NO_FATAL_FAILURE(Usar(lento));
    const std::vector<int> ids = Paquetes(40);
    lento.Marca();
    const pid_t pid = Lanzar("numerar paquetes --conexiones 4", carpeta_ + "/matado");
    for (int i = 0; i < 600 && lento.Pedidos(kPedido).size() < 10; ++i) usleep(50 * 1000);
    ASSERT_GE(lento.Pedidos(kPedido).size(), 10u) << ReadFile(carpeta_ + "/matado.err");
    kill(pid, SIGKILL);
    Esperar(pid);
    const int desconocidos = std::stoi(Scalar("select count(*) from BUL00018"));
    EXPECT_LE(desconocidos, 4);

    const RunResult otra = cli("numerar paquetes --conexiones 4");
    EXPECT_THAT(otra.err, ::testing::Not(HasSubstr("numerado en otro puesto")));
    const std::map<int, int> comprados = lento.Pedidos(kPedido, true);
    const std::map<int, std::string> numeros = Numeros();
    int sin_numero = 0;
    for (int id : ids) {
        SCOPED_TRACE("paquete " + std::to_string(id));
        EXPECT_LE(comprados.count(id) ? comprados.at(id) : 0, 1);
        if (numeros.at(id).empty()) ++sin_numero;
    }
    // Only the unknown ones wait, each said as such.
    EXPECT_EQ(sin_numero, std::stoi(Scalar("select count(*) from BUL00018")));
    EXPECT_LE(sin_numero, desconocidos);
    if (sin_numero > 0) {
        EXPECT_THAT(otra.err, HasSubstr("resultado desconocido"));
    }
}

TEST_P(NumerarSeguro, PassesAtOnceRequestEachPackageOnce) {
    for (int pasadas : {2, 4}) {
        SCOPED_TRACE(std::to_string(pasadas) + " passes");
        Exec("delete from BUL00001");
        Exec("delete from BUL00002");
        Exec("delete from BUL00013");
        const std::vector<int> ids = Paquetes(200);
        sim_.Marca();
        std::vector<pid_t> pids;
        for (int i = 0; i < pasadas; ++i)
            pids.push_back(Lanzar("numerar paquetes", carpeta_ + "/p" + std::to_string(i)));
        std::string impreso;
        for (int i = 0; i < pasadas; ++i) {
            const std::string salida = carpeta_ + "/p" + std::to_string(i);
            EXPECT_EQ(Esperar(pids[i]), 0) << ReadFile(salida + ".err");
            impreso += ReadFile(salida + ".out");
            // Skipped records are named; nothing else may be said.
            std::istringstream err(ReadFile(salida + ".err"));
            for (std::string linea; std::getline(err, linea);)
                EXPECT_THAT(linea,
                            ::testing::AnyOf(HasSubstr("en proceso en otro proceso de este puesto"),
                                             HasSubstr("numerado en otro puesto")));
        }
        ExpectCadaUnoUnaVez(ids, impreso);
    }
}

TEST_P(NumerarSeguro, AKilledPassLeavesUnknownResultsThatGoOnlyWhenConfirmed) {
    const std::vector<int> ids = Paquetes(60);
    std::mt19937 azar(static_cast<unsigned>(getpid()));
    std::set<int> desconocidos;
    for (int ronda = 0; ronda < 4; ++ronda) {
        // The first kill lands once a record is claimed, while its request is
        // out; the others anywhere in a pass against a service that answers in 40 ms.
        const bool en_vuelo = ronda == 0;
        Host(sim_.url() + "?mode=delay&delay_ms=" + (en_vuelo ? "2000" : "40"));
        const pid_t pid = Lanzar("numerar paquetes", carpeta_ + "/k");
        if (en_vuelo) {
            // Once a record is claimed its request is on its way: the kill
            // lands before the reply, whatever the machine's speed.
            for (int i = 0; i < 3000 && Scalar("select count(*) from BUL00018") == "0"; ++i)
                usleep(10 * 1000);
        } else {
            usleep(std::uniform_int_distribution<int>(200, 700)(azar) * 1000);
        }
        kill(pid, SIGKILL);
        Esperar(pid);
        // A request cut off is logged once its pause is over.
        usleep((en_vuelo ? 1000 : 100) * 1000);

        // The claims left behind are the records whose result is unknown.
        std::set<int> reclamados;
        TImpQuery q(db(), true);
        q.SQL().Add("select id from BUL00018");
        q.Open();
        for (; !q.Eof(); q.Next()) reclamados.insert(q.Field(0).AsInteger());
        q.Close();

        // The next pass (stopped by a dead service after the first record it
        // sends) stores kept replies and lists the unknown ones, unsent.
        const RunResult r = cli("numerar paquetes --ids " + [&] {
            std::string lista;
            for (int id : reclamados) lista += std::to_string(id) + ",";
            return lista.empty() ? std::string("1") : lista.substr(0, lista.size() - 1);
        }());
        for (int id : reclamados) {
            if (Numeros().at(id).empty()) {
                EXPECT_THAT(r.err, HasSubstr(pongo_ceros_id(id, 8) + "\tresultado desconocido"));
                desconocidos.insert(id);
            }
        }
        for (const auto& [id, veces] : sim_.Pedidos(kPedido))
            EXPECT_EQ(veces, 1) << "paquete " << id << " requested twice";
        if (en_vuelo) {
            EXPECT_THAT(desconocidos, Not(IsEmpty()));
        }
    }
    // Without confirmation they are never sent; with it, once more.
    const RunResult sin = cli("numerar paquetes");
    EXPECT_EQ(sin.status, desconocidos.empty() ? 0 : 1) << sin.err;
    for (const auto& [id, veces] : sim_.Pedidos(kPedido)) EXPECT_EQ(veces, 1) << id;
    const RunResult con = cli("numerar paquetes --reenviar-desconocidos");
    EXPECT_EQ(con.status, 0) << con.err;
    const std::map<int, int> pedidos = sim_.Pedidos(kPedido);
    for (int id : ids) {
        const int veces = pedidos.count(id) ? pedidos.at(id) : 0;
        if (desconocidos.count(id)) {
            // Killed after its claim: before its request left (sent once, on
            // confirmation) or while it was out (twice).
            EXPECT_GE(veces, 1) << id;
            EXPECT_LE(veces, 2) << id;
        } else {
            EXPECT_EQ(veces, 1) << id;
        }
        EXPECT_THAT(Numeros().at(id), Not(IsEmpty())) << id;
    }
    EXPECT_EQ(Scalar("select count(*) from BUL00018"), "0");
    // Every kept reply was stored and removed (a pass killed while writing
    // one may leave its unfinished ".tmp", which nothing reads).
    for (const auto& entrada : fs::directory_iterator(Estado()))
        EXPECT_NE(entrada.path().extension(), ".xml") << entrada.path();
}

TEST_P(NumerarSeguro, ADatabaseThatRefusesWritesBuysNothingAndLosesNoNumber) {
    const std::vector<int> ids = Paquetes(2);
    const std::string primero = pongo_ceros_id(ids[0], 8);

    // The claim cannot be written: nothing is asked for.
    Negar("BUL00018", "insert");
    RunResult r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(primero + "\tNo se pudo reservar el paquete " + primero +
                                 " en la base de datos; no se pidió su número"));
    EXPECT_THAT(r.err, HasSubstr("Numeración interrumpida: 1 sin procesar."));
    EXPECT_THAT(sim_.Pedidos(kPedido), IsEmpty());
    Permitir("BUL00018");

    // The reply cannot be stored: its number is shown and its reply kept.
    Negar("BUL00001", "update");
    r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 1);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m,
                                  std::regex("trajo el número (LX[0-9]{9}UY), que no se "
                                             "pudo guardar")))
        << r.err;
    const std::string numero = m[1];
    ASSERT_TRUE(
        std::regex_search(r.err, m, std::regex("La respuesta quedó guardada en (\\S+\\.xml)")))
        << r.err;
    const fs::path guardada = m[1].str();
    EXPECT_EQ(guardada.parent_path(), Estado());
    ASSERT_TRUE(fs::exists(guardada));
    struct stat st {};
    ASSERT_EQ(stat(guardada.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Estado().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(Numeros().at(ids[0]), "");
    Permitir("BUL00001");

    // The next pass stores the kept reply without asking again.
    r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(primero + "\t" + numero + "\n"));
    EXPECT_EQ(Numeros().at(ids[0]), numero);
    EXPECT_THAT(Etiqueta(ids[0]), HasSubstr(numero));
    EXPECT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{ids[0], 1}, {ids[1], 1}}));
    EXPECT_FALSE(fs::exists(guardada));
    EXPECT_EQ(Scalar("select count(*) from BUL00018"), "0");
}

TEST_P(NumerarSeguro, IdsAreSentOnceAndNumberedRecordsOnlyOnRequest) {
    const std::vector<int> ids = Paquetes(1);
    const std::string id = std::to_string(ids[0]);
    const std::string col = pongo_ceros_id(ids[0], 8);
    RunResult r = cli("numerar paquetes --ids " + id + "," + id + "," + id);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{ids[0], 1}}));
    const std::string primero = Numeros().at(ids[0]);

    r = cli("numerar paquetes --ids " + id);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, col + "\tya tiene el número " + primero +
                         ": no se pide otro (use --renumerar para pedir otro)\n");
    EXPECT_EQ(sim_.Pedidos(kPedido).at(ids[0]), 1);

    // Renumbered, the new number comes with its own label only.
    r = cli("numerar paquetes --ids " + id + " --renumerar");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string segundo = Numeros().at(ids[0]);
    EXPECT_NE(segundo, primero);
    EXPECT_THAT(Etiqueta(ids[0]), HasSubstr(segundo));
    EXPECT_THAT(Etiqueta(ids[0]), Not(HasSubstr(primero)));

    // Inside a bag it keeps the number the bag was made with.
    TSaca& saca = *objetos_->_Saca;
    saca.Inicializo();
    saca.SetNroPrecinto("P-1");
    saca.Paquetes().add().TRackingNumber = segundo;
    saca.salvo();
    r = cli("numerar paquetes --ids " + id + " --renumerar");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, col + "\testá en la saca " + pongo_ceros_id(saca.Id(), 8) +
                         ": no se le pide otro número\n");
    EXPECT_EQ(Numeros().at(ids[0]), segundo);
    EXPECT_EQ(sim_.Pedidos(kPedido).at(ids[0]), 2);
}

TEST_P(NumerarSeguro, ClaimsOfOtherPasses) {
    char puesto[256] = {};
    gethostname(puesto, sizeof puesto - 1);
    // A process that has surely ended: its id is free.
    const pid_t muerto = fork();
    if (muerto == 0) _exit(0);
    Esperar(muerto);
    const long long ahora = static_cast<long long>(time(nullptr));
    const struct {
        const char* caso;
        std::string puesto;
        long proceso;
        long long desde;
        const char* dice;
        int estado;
    } casos[] = {
        {"alive on another workstation", "otro-puesto", 4242, ahora - 60,
         "en proceso en otro puesto: otro-puesto (proceso 4242)", 0},
        {"alive here", puesto, static_cast<long>(getpid()), ahora,
         "en proceso en otro proceso de este puesto: ", 0},
        {"dead here", puesto, static_cast<long>(muerto), ahora, "resultado desconocido", 1},
        {"older than any call", "otro-puesto", 4242, ahora - 3600, "resultado desconocido", 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        Exec("delete from BUL00001");
        Exec("delete from BUL00018");
        const std::vector<int> ids = Paquetes(1);
        sim_.Marca();
        Exec("insert into BUL00018 (tipo, id, desde, puesto, proceso) values (1, " +
             std::to_string(ids[0]) + ", " + std::to_string(c.desde) + ", '" + c.puesto + "', " +
             std::to_string(c.proceso) + ")");
        RunResult r = cli("numerar paquetes");
        EXPECT_EQ(r.status, c.estado) << r.err;
        EXPECT_THAT(r.err, HasSubstr(pongo_ceros_id(ids[0], 8) + "\t" + c.dice));
        EXPECT_THAT(sim_.Pedidos(kPedido), IsEmpty());
        if (c.estado == 1) {
            EXPECT_THAT(r.err, HasSubstr("consulte al operador postal"));
            EXPECT_THAT(r.err, HasSubstr("--reenviar-desconocidos"));
            r = cli("numerar paquetes --reenviar-desconocidos");
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(sim_.Pedidos(kPedido).size(), 1u);
            EXPECT_EQ(Scalar("select count(*) from BUL00018"), "0");
        }
    }
}

// The service took the request but the answer never came in time: it may
// have issued a number, so the record waits for the operator.
TEST_P(NumerarSeguro, ARequestCutOffAfterItWentOutIsAnUnknownResult) {
    // The wait is long and the database has no part in it: once is enough.
    if (GetParam().name != TestEngines().front().name) GTEST_SKIP();
    const std::vector<int> ids = Paquetes(2);
    const std::string primero = pongo_ceros_id(ids[0], 8);
    Host(sim_.url() + "?mode=delay&delay_ms=4000");
    RunResult r = cli("numerar paquetes", "BULTERA_TIMEOUT_MS=1000 ");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(primero + "\tresultado desconocido: el pedido llegó a enviarse"));
    EXPECT_THAT(r.err, HasSubstr("Numeración interrumpida: 1 sin procesar."));
    EXPECT_EQ(Scalar("select count(*) from BUL00018"), "1");
    // The service answers in the end, to nobody: its log says when.
    for (int i = 0; i < 1000 && sim_.Pedidos(kPedido).empty(); ++i) usleep(10 * 1000);
    ASSERT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{ids[0], 1}}));

    Host(sim_.url());
    r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(primero + "\tresultado desconocido"));
    EXPECT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{ids[0], 1}, {ids[1], 1}}));
}

TEST_P(NumerarSeguro, RepliesWithoutANumberOrAReasonFail) {
    const struct {
        const char* modo;
        const char* dice;
    } casos[] = {
        {"no-number", "El servicio postal no devolvió número ni errores para el paquete"},
        {"blank-error", "El servicio rechazó el paquete sin indicar el motivo."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.modo);
        const std::vector<int> ids = Paquetes(1);
        Host(sim_.url() + "?mode=" + c.modo);
        const RunResult r = cli("numerar paquetes --ids " + std::to_string(ids[0]));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr(pongo_ceros_id(ids[0], 8) + "\t" + c.dice));
        EXPECT_THAT(cli("errores paquete " + std::to_string(ids[0])).out, HasSubstr(c.dice));
        EXPECT_EQ(Numeros().at(ids[0]), "");
        EXPECT_EQ(Scalar("select count(*) from BUL00018"), "0");
    }
}

// One database has as many names as aliases reach it: what one pass kept,
// a pass under the other name stores, and asks nothing again.
TEST_P(NumerarSeguro, TheSameDatabaseUnderTwoAliasesSharesItsKeptReplies) {
    const std::vector<int> ids = Paquetes(1);
    const std::string col = pongo_ceros_id(ids[0], 8);
    Negar("BUL00001", "update");
    RunResult r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 1);
    ASSERT_THAT(r.err, HasSubstr("La respuesta quedó guardada en")) << r.err;
    Permitir("BUL00001");

    // The default alias "bultera", a second name of the same database.
    const std::string ini = OdbcIni("bultera");
    r = RunCommand("ODBCINI=" + ShellQuote(ini) + " " + ComandoCon("", "numerar paquetes"));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string numero = Numeros().at(ids[0]);
    EXPECT_THAT(r.out, HasSubstr(col + "\t" + numero + "\n"));
    EXPECT_THAT(Etiqueta(ids[0]), HasSubstr(numero));
    EXPECT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{ids[0], 1}}));
    EXPECT_THAT(Conservadas(), IsEmpty());
    EXPECT_EQ(Scalar("select count(*) from BUL00018"), "0");
}

// Two offices, one alias name: each database's kept replies are its own.
TEST_P(NumerarSeguro, TwoDatabasesOfOneAliasNameKeepTheirRepliesApart) {
    // A's package: its reply is kept, unstored.
    const std::vector<int> ids = Paquetes(1);
    Negar("BUL00001", "update");
    RunResult r = cli("numerar paquetes");
    ASSERT_THAT(r.err, HasSubstr("La respuesta quedó guardada en")) << r.err;
    const std::vector<std::string> de_a = Conservadas();
    ASSERT_EQ(de_a.size(), 1u);

    // B: another database under the same alias name, whose package of the
    // same id holds the claim of a pass that died.
    const std::string ini = OdbcIni("b", true);
    const std::string b_db = carpeta_ + "/b.db";
    const std::string en_b = "ODBCINI=" + ShellQuote(ini) + " ";
    const std::string alias = "/ALIAS=" + GetParam().dsn;
    ASSERT_EQ(RunCommand(en_b + ComandoCon(alias, "init --file " + ShellQuote(b_db))).status, 0);
    ASSERT_EQ(RunCommand(en_b + ComandoCon(alias, "config host=" + ShellQuote(sim_.url()))).status,
              0);
    int id_b = 0;
    {
        std::unique_ptr<DBConn> b = ConnectTo({"sqlite", "", b_db});
        ASSERT_TRUE(b);
        auto ob = Inicializo_Objetos(*b);
        id_b = GuardoPaquete(*ob, "Destinatario de B");
        ASSERT_EQ(id_b, ids[0]);
        TImpQuery q(*b, true);
        q.SQL().Add(InsertReclamoMuerto(id_b));
        q.ExecSQL();
    }
    sim_.Marca();
    r = RunCommand(en_b + ComandoCon(alias, "numerar paquetes"));
    EXPECT_EQ(r.status, 1);
    // A's reply is named, neither stored into B nor removed.
    EXPECT_THAT(r.err, HasSubstr("Hay respuestas guardadas para otra base de datos"));
    EXPECT_THAT(r.err, HasSubstr(de_a[0]));
    EXPECT_THAT(r.err, HasSubstr(pongo_ceros_id(id_b, 8) + "\tresultado desconocido"));
    EXPECT_EQ(Conservadas(), de_a);
    EXPECT_THAT(sim_.Pedidos(kPedido), IsEmpty());
    auto numero_en_b = [&] {
        std::unique_ptr<DBConn> b = ConnectTo({"sqlite", "", b_db});
        TImpQuery q(*b, true);
        q.SQL().Add("select trackingnumber from BUL00001 where id=" + std::to_string(id_b));
        q.Open();
        return Trim(q.Field(0).AsString());
    };
    EXPECT_EQ(numero_en_b(), "");

    // Confirmed, B buys its own number; A then stores its kept one.
    r = RunCommand(en_b + ComandoCon(alias, "numerar paquetes --reenviar-desconocidos"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Conservadas(), de_a);
    Permitir("BUL00001");
    r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(Conservadas(), IsEmpty());
    EXPECT_NE(numero_en_b(), "");
    EXPECT_NE(numero_en_b(), Numeros().at(ids[0]));
    EXPECT_THAT(Etiqueta(ids[0]), HasSubstr(Numeros().at(ids[0])));
    EXPECT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{id_b, 1}}));
}

// A pass killed after the reply came but before it was renamed leaves it in
// its ".tmp", after the zeros of the room it reserved there.
TEST_P(NumerarSeguro, AWholeReplyLeftInItsTemporaryFileIsStoredWithNoNewRequest) {
    const std::vector<int> ids = Paquetes(2);
    Negar("BUL00001", "update");
    RunResult r = cli("numerar paquetes --ids " + std::to_string(ids[0]) + "," +
                      std::to_string(ids[1]));
    ASSERT_EQ(Conservadas().size(), 1u) << r.err;  // the pass stopped at the first
    Permitir("BUL00001");
    const fs::path xml = Estado() / Conservadas()[0];
    const std::string respuesta = ReadFile(xml);
    const struct {
        const char* caso;
        std::size_t largo;  // of the reply written before the pass died
        bool guardada;
    } casos[] = {{"whole", respuesta.size(), true}, {"cut short", respuesta.size() / 2, false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const fs::path tmp = xml.string() + ".tmp";
        std::ofstream(tmp, std::ios::binary)
            << respuesta.substr(0, c.largo) << std::string(4096, '\0');
        fs::remove(xml);
        sim_.Marca();
        r = cli("numerar paquetes --ids " + std::to_string(ids[0]));
        EXPECT_THAT(sim_.Pedidos(kPedido), IsEmpty());
        if (c.guardada) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_THAT(Numeros().at(ids[0]), Not(IsEmpty()));
            EXPECT_THAT(Etiqueta(ids[0]), HasSubstr(Numeros().at(ids[0])));
            EXPECT_THAT(Conservadas(), IsEmpty());
            // Back to a record whose reply was cut off, for the next case.
            Exec("update BUL00001 set trackingnumber='' where id=" + std::to_string(ids[0]));
            ReclamoMuerto(ids[0]);
            std::ofstream(xml, std::ios::binary) << respuesta;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_THAT(r.err, HasSubstr(pongo_ceros_id(ids[0], 8) + "\tresultado desconocido"));
            EXPECT_EQ(Numeros().at(ids[0]), "");
        }
    }
}

// A small file system of the test's own: the one the test services mounted
// (BULTERA_TEST_DISCO), or one mounted here when the test runs as root.
// Mounting is the only part that needs root: it is filled and freed again
// with a ballast file instead of being resized.
class DiscoChico {
public:
    explicit DiscoChico(const std::string& carpeta) {
        if (const char* d = std::getenv("BULTERA_TEST_DISCO"); d && *d) {
            std::string ruta = std::string(d) + "/disco-XXXXXX";
            if (mkdtemp(ruta.data())) punto_ = ruta;
            return;
        }
        const std::string punto = carpeta + "/chico";
        fs::create_directories(punto);
        if (RunCommand("mount -t tmpfs -o size=64m,mode=0700 tmpfs " + ShellQuote(punto) +
                       " 2>/dev/null")
                .status == 0)
            punto_ = montado_ = punto;
    }
    ~DiscoChico() {
        if (!montado_.empty())
            RunCommand("umount " + ShellQuote(montado_));
        else if (!punto_.empty())
            fs::remove_all(punto_);
    }
    DiscoChico(const DiscoChico&) = delete;
    DiscoChico& operator=(const DiscoChico&) = delete;

    // Empty when there is no small file system to be had.
    const std::string& Punto() const { return punto_; }

    // Leaves `libre` bytes free, as if the file system were that small.
    void Lleno(std::uintmax_t libre) {
        const std::uintmax_t hay = fs::space(punto_).available;
        ASSERT_GT(hay, libre);
        const int fd = ::open(Lastre().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const int e = posix_fallocate(fd, 0, static_cast<off_t>(hay - libre));
        ::close(fd);
        ASSERT_EQ(e, 0) << std::strerror(e);
    }
    // Room again.
    void Libero() { fs::remove(Lastre()); }

private:
    std::string Lastre() const { return punto_ + "/lastre"; }
    std::string punto_, montado_;
};

// The database and the state folder on one small file system, as full as
// a 700 KB one is once the database is there: no room for a reply, nothing
// is bought; with room again, one request numbers the record.
TEST_P(NumerarSeguro, OnAFullDiskNothingIsSentAndLaterOneRequestNumbersTheRecord) {
    if (GetParam().name != "sqlite") GTEST_SKIP() << "the embedded database's file system";
    DiscoChico disco(carpeta_);
    if (disco.Punto().empty())
        REQUIRE_SERVICE("a small file system: BULTERA_TEST_DISCO, or mount (root)");
    const std::string punto = disco.Punto();
    ASSERT_NO_FATAL_FAILURE(disco.Lleno(700 * 1024));
    estado_ = punto + "/state";
    const std::string ini = OdbcIni("chico", true);
    const std::string en = "ODBCINI=" + ShellQuote(ini) + " ";
    const std::string base = punto + "/chico.db";
    ASSERT_EQ(RunCommand(en + ComandoCon("/ALIAS=chico", "init --file " + ShellQuote(base))).status,
              0);
    ASSERT_EQ(
        RunCommand(en + ComandoCon("/ALIAS=chico", "config host=" + ShellQuote(sim_.url()))).status,
        0);
    int id = 0;
    {
        std::unique_ptr<DBConn> chica = ConnectTo({"sqlite", "", base});
        ASSERT_TRUE(chica);
        auto o = Inicializo_Objetos(*chica);
        id = GuardoPaquete(*o, "Ana");
    }
    sim_.Marca();
    RunResult r = RunCommand(en + ComandoCon("/ALIAS=chico", "numerar paquetes"));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(pongo_ceros_id(id, 8) +
                                 "\tNo hay espacio para guardar la respuesta: no se envió nada"));
    EXPECT_THAT(sim_.Pedidos(kPedido), IsEmpty());

    disco.Libero();
    r = RunCommand(en + ComandoCon("/ALIAS=chico", "numerar paquetes"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{id, 1}}));
    std::unique_ptr<DBConn> chica = ConnectTo({"sqlite", "", base});
    TImpQuery q(*chica, true);
    q.SQL().Add("select count(*) from BUL00013 where tipo=1 and subtipo=1 and id=" +
                std::to_string(id));
    q.Open();
    EXPECT_GT(q.Field(0).AsInteger(), 0);
    EXPECT_THAT(Conservadas(), IsEmpty());
}

// ---- Only the service's answer ends a record ----------------------------------

// The service issued a number, and what came back was not its answer: the
// record is unknown, what came is kept, and no later pass asks again unasked.
TEST_P(NumerarSeguro, AnAnswerThatIsNotTheServicesAfterANumberLeavesTheRecordUnknown) {
    for (const char* modo :
         {"gateway-502", "gateway-504", "gateway-500", "gateway-empty", "gateway-503"}) {
        SCOPED_TRACE(modo);
        const std::vector<int> ids = Paquetes(1);
        const std::string col = pongo_ceros_id(ids[0], 8);
        sim_.Marca();
        Host(sim_.url() + "?mode=" + modo);
        RunResult r = cli("numerar paquetes --ids " + std::to_string(ids[0]));
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(col + "\tresultado desconocido: el pedido llegó a enviarse"));
        if (std::string(modo) != "gateway-empty") {
            // What came is kept for the operator to read, and named.
            const std::vector<std::string> guardadas = Conservadas();
            ASSERT_EQ(guardadas.size(), 1u);
            EXPECT_TRUE(guardadas[0].ends_with(".recibido")) << guardadas[0];
            EXPECT_THAT(r.err, HasSubstr(guardadas[0]));
            EXPECT_THAT(ReadFile(Estado() / guardadas[0]), Not(IsEmpty()));
        }
        Host(sim_.url());
        r = cli("numerar paquetes --ids " + std::to_string(ids[0]));
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(col + "\tresultado desconocido"));
        EXPECT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{ids[0], 1}}));
        EXPECT_EQ(Numeros().at(ids[0]), "");
        EXPECT_EQ(Scalar("select count(*) from BUL00018 where id=" + std::to_string(ids[0])), "1");
        for (const std::string& f : Conservadas()) fs::remove(Estado() / f);
    }
}

// A kept-alive connection reset after the service issued the number: libcurl
// would send the request again on a new connection; it is unknown instead.
TEST_P(NumerarSeguro, AConnectionResetAfterTheNumberIsNeverResent) {
    SimuladorPropio corta("--reset-every 2");
    ASSERT_NO_FATAL_FAILURE(Usar(corta));
    const std::vector<int> ids = Paquetes(2);
    corta.Marca();
    RunResult r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr(pongo_ceros_id(ids[0], 8) + "\t"));
    EXPECT_THAT(r.err, HasSubstr(pongo_ceros_id(ids[1], 8) + "\tresultado desconocido"));
    EXPECT_EQ(corta.Pedidos(kPedido), (std::map<int, int>{{ids[0], 1}, {ids[1], 1}}));
    r = cli("numerar paquetes");
    EXPECT_THAT(r.err, HasSubstr(pongo_ceros_id(ids[1], 8) + "\tresultado desconocido"));
    EXPECT_EQ(corta.Pedidos(kPedido), (std::map<int, int>{{ids[0], 1}, {ids[1], 1}}));
    EXPECT_EQ(Numeros().at(ids[1]), "");
}

// The body decides, not the status: a number under 429 or 503 is stored.
TEST_P(NumerarSeguro, ANumberUnderABusyStatusIsStoredAndAskedOnce) {
    for (const char* modo : {"number-429", "number-503"}) {
        SCOPED_TRACE(modo);
        for (int conexiones : {1, 4}) {
            const std::vector<int> ids = Paquetes(2);
            sim_.Marca();
            Host(sim_.url() + "?mode=" + modo);
            const RunResult r = cli("numerar paquetes --conexiones " + std::to_string(conexiones));
            EXPECT_EQ(r.status, 0) << r.err;
            ExpectCadaUnoUnaVez(ids, r.out);
        }
    }
}

// A busy service that says when to come back is asked again later, with one
// connection as with several.
TEST_P(NumerarSeguro, ABusyServiceIsWaitedForWithOneConnectionToo) {
    SimuladorPropio ocupado("--busy-every 2");
    ASSERT_NO_FATAL_FAILURE(Usar(ocupado));
    const std::vector<int> ids = Paquetes(4);
    ocupado.Marca();
    const RunResult r = cli("numerar paquetes --conexiones 1");
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectCadaUnoUnaVez(ids, r.out, &ocupado, true);
}

// ---- Kept replies are never deleted on a guess --------------------------------

TEST_P(NumerarSeguro, AKeptReplyCutInHalfIsMovedAsideAndTheRecordStaysUnknown) {
    const std::vector<int> ids = Paquetes(1);
    const std::string col = pongo_ceros_id(ids[0], 8);
    Negar("BUL00001", "update");
    RunResult r = cli("numerar paquetes");
    ASSERT_THAT(r.err, HasSubstr("La respuesta quedó guardada en")) << r.err;
    Permitir("BUL00001");
    ASSERT_EQ(Conservadas().size(), 1u);
    const fs::path xml = Estado() / Conservadas()[0];
    const std::string respuesta = ReadFile(xml);
    std::ofstream(xml, std::ios::binary | std::ios::trunc) << respuesta.substr(0, respuesta.size() / 2);

    sim_.Marca();
    for (int pasada = 0; pasada < 2; ++pasada) {
        r = cli("numerar paquetes");
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(col + "\tresultado desconocido"));
    }
    const fs::path aparte = Estado() / "respuestas-ilegibles" / xml.filename();
    EXPECT_TRUE(fs::exists(aparte));
    EXPECT_EQ(ReadFile(aparte), respuesta.substr(0, respuesta.size() / 2));
    EXPECT_THAT(Conservadas(), IsEmpty());
    EXPECT_THAT(sim_.Pedidos(kPedido), IsEmpty());
    EXPECT_EQ(Scalar("select count(*) from BUL00018"), "1");
}

// A copy of the database (a "respaldo" used for training) opened under an
// alias of its own has another place: the live database's kept reply is
// neither stored into the copy nor removed, and later goes where it belongs.
TEST_P(NumerarSeguro, ACopyOpenedFromElsewhereLeavesTheLiveRepliesAlone) {
    if (GetParam().name != "sqlite") GTEST_SKIP() << "a copy of the embedded database";
    const std::vector<int> ids = Paquetes(2);
    IdentidadDeLaBase(db());  // the copy carries the database's identity
    const std::string copia = carpeta_ + "/copia.db";
    ASSERT_EQ(cli("respaldo " + ShellQuote(copia)).status, 0);
    Negar("BUL00001", "update");
    RunResult r = cli("numerar paquetes --ids " + std::to_string(ids[0]));
    ASSERT_THAT(r.err, HasSubstr("La respuesta quedó guardada en")) << r.err;
    Permitir("BUL00001");
    const std::vector<std::string> vivas = Conservadas();
    ASSERT_EQ(vivas.size(), 1u);
    const std::string viva = ReadFile(Estado() / vivas[0]);

    const std::string ini = carpeta_ + "/odbc-copia.ini";
    std::ofstream(ini) << "[copia]\nDriver=SQLite3\nDatabase=" << copia << "\n";
    const std::string en_copia = "ODBCINI=" + ShellQuote(ini) + " ";
    ASSERT_EQ(
        RunCommand(en_copia + ComandoCon("/ALIAS=copia", "config host=" + ShellQuote(sim_.url())))
            .status,
        0);
    sim_.Marca();
    r = RunCommand(en_copia +
                   ComandoCon("/ALIAS=copia", "numerar paquetes --ids " + std::to_string(ids[1])));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Hay respuestas guardadas para otra base de datos"));
    EXPECT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{ids[1], 1}}));
    EXPECT_EQ(Conservadas(), vivas) << "the live reply, neither stored in the copy nor removed";
    EXPECT_EQ(ReadFile(Estado() / vivas[0]), viva);

    // The live database stores its own reply, asking nothing.
    sim_.Marca();
    r = cli("numerar paquetes --ids " + std::to_string(ids[0]));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(Numeros().at(ids[0]), Not(IsEmpty()));
    EXPECT_THAT(sim_.Pedidos(kPedido), IsEmpty());
    EXPECT_FALSE(fs::exists(Estado() / vivas[0]));
}

// A reply kept, then the database restored from a copy older than it: the
// copy has no claim for the record, which is pending again. The reply is
// stored; nothing is bought.
TEST_P(NumerarSeguro, AKeptReplyIsStoredAfterRestoringAnOlderCopy) {
    if (GetParam().name != "sqlite") GTEST_SKIP() << "a copy of the embedded database";
    const std::vector<int> ids = Paquetes(1);
    IdentidadDeLaBase(db());  // the copy carries the database's identity
    const std::string copia = carpeta_ + "/antes.db";
    ASSERT_EQ(cli("respaldo " + ShellQuote(copia)).status, 0);
    Negar("BUL00001", "update");
    RunResult r = cli("numerar paquetes");
    ASSERT_THAT(r.err, HasSubstr("La respuesta quedó guardada en")) << r.err;
    ASSERT_EQ(Conservadas().size(), 1u);
    objetos_.reset();
    db_.reset();
    r = cli("restaurar " + ShellQuote(copia));
    ASSERT_EQ(r.status, 0) << r.err;
    {
        // The database put aside is not this test's to keep.
        const std::string dice = "la anterior quedó en ";
        const std::string resto = r.out.substr(r.out.find(dice) + dice.size());
        const std::string anterior = resto.substr(0, resto.find('\n'));
        fs::remove(anterior);
        fs::remove(anterior + "-wal");
    }
    db_ = ConnectTo(GetParam());
    ASSERT_TRUE(db_);
    EXPECT_EQ(Scalar("select count(*) from BUL00018"), "0");

    sim_.Marca();
    r = cli("numerar paquetes");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(Numeros().at(ids[0]), Not(IsEmpty()));
    EXPECT_THAT(Etiqueta(ids[0]), HasSubstr(Numeros().at(ids[0])));
    EXPECT_THAT(sim_.Pedidos(kPedido), IsEmpty());
    EXPECT_THAT(Conservadas(), IsEmpty());
    objetos_ = Inicializo_Objetos(db());
}

// A kept reply whose claim is gone and whose record holds another number,
// or is gone: set aside and named, never deleted.
TEST_P(NumerarSeguro, AKeptReplyWithNowhereToGoIsSetAsideAndNamed) {
    const std::vector<int> ids = Paquetes(2);
    Negar("BUL00001", "update");
    RunResult r = cli("numerar paquetes");
    ASSERT_EQ(Conservadas().size(), 1u) << r.err;
    Permitir("BUL00001");
    const std::string nombre = Conservadas()[0];
    Exec("delete from BUL00018");
    Exec("update BUL00001 set trackingnumber='LX999999995UY' where id=" + std::to_string(ids[0]));
    sim_.Marca();
    r = cli("numerar paquetes --ids " + std::to_string(ids[1]));
    EXPECT_EQ(r.status, 1);
    const fs::path aparte = Estado() / "respuestas-sin-destino" / nombre;
    EXPECT_TRUE(fs::exists(aparte));
    EXPECT_THAT(r.err, HasSubstr(aparte.string()));
    EXPECT_EQ(Numeros().at(ids[0]), "LX999999995UY");
    EXPECT_THAT(Conservadas(), IsEmpty());
    EXPECT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{ids[1], 1}}));
}

// Replies left unknown cost later passes nothing: a pass reads a left-over
// ".tmp" only up to its zeros, and cuts it there.
TEST_P(NumerarSeguro, LeftOverTemporaryFilesAreCutToWhatTheyHold) {
    const std::vector<int> ids = Paquetes(4);
    // Three records whose passes died with their requests out.
    std::vector<fs::path> tmps;
    {
        // The names a pass of this database gives: learnt from a kept reply.
        Negar("BUL00001", "update");
        cli("numerar paquetes --ids " + std::to_string(ids[0]));
        Permitir("BUL00001");
        ASSERT_EQ(Conservadas().size(), 1u);
        const std::string xml = Conservadas()[0];
        const std::string base = xml.substr(0, xml.size() - std::string("00000000.xml").size());
        fs::remove(Estado() / xml);
        for (int k = 0; k < 3; ++k) {
            tmps.push_back(Estado() / (base + pongo_ceros_id(ids[k], 8) + ".xml.tmp"));
            std::ofstream(tmps.back(), std::ios::binary) << std::string(8u << 20, '\0');
        }
        Exec("delete from BUL00018");
        for (int k = 0; k < 3; ++k) ReclamoMuerto(ids[k]);
    }
    sim_.Marca();
    const RunResult r = cli("numerar paquetes --ids " + std::to_string(ids[3]));
    EXPECT_EQ(r.status, 0) << r.err;
    for (const fs::path& t : tmps) {
        ASSERT_TRUE(fs::exists(t)) << t;
        EXPECT_EQ(fs::file_size(t), 0u) << t;
    }
    EXPECT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{ids[3], 1}}));
}

// ---- Claims that know their workstation --------------------------------------

// Cloned office computers share a host name; one whose clock is 20 minutes
// behind wrote the claim. Its pass refreshed it a moment ago by the
// database's clock: it is alive, and not sent, even when unknowns are resent.
TEST_P(NumerarSeguro, AClaimOfAnotherInstallationWithTheSameHostNameIsNotJudgedDead) {
    const std::vector<int> ids = Paquetes(1);
    const pid_t muerto = fork();
    if (muerto == 0) _exit(0);
    Esperar(muerto);
    char puesto[256] = {};
    gethostname(puesto, sizeof puesto - 1);
    const std::string ahora = SegundosDeLaBaseSql(db());
    Exec("insert into BUL00018 (tipo, id, desde, puesto, proceso, equipo, visto) values (1, " +
         std::to_string(ids[0]) + ", " + std::to_string(time(nullptr) - 20 * 60) + ", '" + puesto +
         "', " + std::to_string(muerto) + ", '0123456789abcdef0123456789abcdef', " + ahora + ")");
    sim_.Marca();
    const RunResult r = cli("numerar paquetes --reenviar-desconocidos");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("en proceso en otro puesto"));
    EXPECT_THAT(sim_.Pedidos(kPedido), IsEmpty());
    EXPECT_EQ(Numeros().at(ids[0]), "");
}

// ---- Printing apart from money -------------------------------------------------

TEST_P(NumerarSeguro, APrinterThatFailsOnFourLanesLeavesEveryPackageStored) {
    SimuladorPropio lento("--latency-ms 50");
    ASSERT_NO_FATAL_FAILURE(Usar(lento));
    ASSERT_EQ(cli("config impresora-etiquetas=").status, 0);
    const std::vector<int> ids = Paquetes(8);
    lento.Marca();
    const RunResult r = cli("numerar paquetes --imprimir --conexiones 4");
    EXPECT_EQ(r.status, 1) << r.err;
    // Said once for the batch, with what was stored and what was not printed.
    EXPECT_THAT(r.err, HasSubstr("Sin imprimir: "));
    ExpectCadaUnoUnaVez(ids, r.out, &lento);
}

// A request that cannot be built never went: "No enviado", and the pass goes
// on to the next record.
TEST_P(NumerarSeguro, ARequestThatCannotBeBuiltIsNotSentAndThePassGoesOn) {
    const std::vector<int> ids = Paquetes(2);
    Exec("update BUL00001 set peso=" +
         std::string(GetParam().name == "sqlite" ? "9e999" : "'Infinity'") +
         " where id=" + std::to_string(ids[0]));
    sim_.Marca();
    for (int conexiones : {1, 4}) {
        const RunResult r =
            cli("numerar paquetes --sin-verificar --conexiones " + std::to_string(conexiones));
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(pongo_ceros_id(ids[0], 8) + "\tNo enviado: "));
        EXPECT_THAT(r.err, Not(HasSubstr("resultado desconocido")));
    }
    EXPECT_EQ(sim_.Pedidos(kPedido), (std::map<int, int>{{ids[1], 1}}));
    EXPECT_THAT(Numeros().at(ids[1]), Not(IsEmpty()));
    EXPECT_EQ(Scalar("select count(*) from BUL00018"), "0");
}

}  // namespace
}  // namespace bultera::test
