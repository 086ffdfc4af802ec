// Numbering packages, bags and dispatches against the postal simulator over
// HTTPS (its certificate trusted through the CA file, never by switching the
// check off), on every database engine; and replies written by hand for the
// cases the simulator does not produce.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "local_https_server.h"
#include "records/Config.h"
#include "records/Despacho.h"
#include "records/Saca.h"
#include "records/paquete.h"
#include "numbering/pasada_numeracion.h"
#include "run_process.h"
#include "shell/text_utils.h"
#include "simulador_propio.h"
#include "sql_trace.h"
#include "startup/inicializo_objetos.h"
#include "test_db.h"

namespace bultera::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Password put into the settings by NuevosObjetos; the transport-failure test checks that no error
// message ever contains it.
constexpr const char* kClave = "clave-secreta-9";
// Every unreadable-reply or transport error message must start with this text, followed by " (HTTP
// n): reason" after an exchange or by ": reason" when there was none.
constexpr const char* kIlegible = "No se pudo leer la respuesta del servicio postal";

// ---- The simulator, one per test program ------------------------------------

struct Simulador {
    std::string url;    // the endpoint, without a mode
    std::string ca;     // its certificate, trusted as CA file
    // Empty when the simulator started; ConSimulador asserts that it is empty before any test
    // calls the service.
    std::string fallo;  // why it could not be started
};

// Started on first use and stopped when the program ends; one already
// running (POSTAL_SIM_URL and POSTAL_SIM_CA set) is used instead.
class EntornoSimulador : public ::testing::Environment {
public:
    // The function-local static runs Arrancar once per program, on the first call, and every later
    // call returns the same endpoint and certificate.
    static const Simulador& Usar() {
        static const Simulador sim = Arrancar();
        return sim;
    }

    // Ends the simulator this program started itself; when an external one was given through the
    // environment, Propio is null and the reset does nothing.
    void TearDown() override { Propio().reset(); }

private:
    // A static local so that Arrancar, which fills it, and TearDown, which empties it, reach the
    // same pointer.
    static std::unique_ptr<SimuladorPropio>& Propio() {
        static std::unique_ptr<SimuladorPropio> propio;
        return propio;
    }

    // Both variables must be set and non-empty for the external simulator to be used; otherwise
    // one is started here, and its fallo says why if it could not be.
    static Simulador Arrancar() {
        const char* url = std::getenv("POSTAL_SIM_URL");
        const char* ca = std::getenv("POSTAL_SIM_CA");
        if (url && *url && ca && *ca) return {url, ca, {}};
        Propio() = std::make_unique<SimuladorPropio>();
        return {Propio()->url(), Propio()->ca(), Propio()->fallo()};
    }
};

::testing::Environment* const kEntornoSimulador =
    ::testing::AddGlobalTestEnvironment(new EntornoSimulador);

// ---- Helpers ------------------------------------------------------------------

std::vector<unsigned char> DecodificarBase64(const std::string& texto) {
    // Each 4 characters decode to at most 3 bytes, and 3 more are kept as slack; for example, 8
    // characters give a 9-byte buffer.
    std::vector<unsigned char> bytes(texto.size() / 4 * 3 + 3);
    // EVP_DecodeBlock returns -1 on bad input; otherwise it returns a multiple of 3 that also
    // counts the zero bytes produced by '=' padding.
    const int n =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(texto.data()),
                        static_cast<int>(texto.size()));
    // Input whose length is not a multiple of 4 is refused, and an empty vector means the text
    // could not be decoded.
    if (n < 0 || texto.size() % 4 != 0) return {};
    std::size_t largo = static_cast<std::size_t>(n);
    // Each trailing '=' removes one padding byte; a group ending in "==" makes n come back as 3
    // and leaves 1 real byte.
    for (auto it = texto.rbegin(); it != texto.rend() && *it == '='; ++it) --largo;
    bytes.resize(largo);
    return bytes;
}

// Decoded bytes as a string, so that StartsWith and HasSubstr can search the PDF; text that cannot
// be decoded yields an empty string.
std::string PdfDe(const std::string& base64) {
    const std::vector<unsigned char> bytes = DecodificarBase64(base64);
    return std::string(bytes.begin(), bytes.end());
}

// Characters, not bytes, of UTF-8 text.
std::size_t Caracteres(const std::string& s) {
    std::size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx); "ó", stored as 0xC3
    // 0xB3, counts as one character.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The numeric values are the tipo column that BUL00012 and BUL00013 use for each level, and TipoDe
// returns them unchanged.
enum class Nivel { Paquete = 1, Saca = 2, Despacho = 3 };

const char* NombreDe(Nivel nivel) {
    switch (nivel) {
        case Nivel::Paquete:
            return "paquete";
        case Nivel::Saca:
            return "saca";
        case Nivel::Despacho:
            return "despacho";
    }
    // Reached by none of the three enumerators; it gives the function a return value on every
    // path.
    return "";
}

int TipoDe(Nivel nivel) { return static_cast<int>(nivel); }

// A reply body as the service caller leaves it: the response element.
std::vector<std::string> Respuesta(const std::string& contenido) {
    // A single-element vector, the same shape as the body that PedidoNumeracion().Response() hands
    // to Proceso_Respuesta.
    return {"<ns2:Respuesta xmlns:ns2=\"http://ws.correo.example/\">" + contenido +
            "</ns2:Respuesta>"};
}

// Parameterized by database engine through DbTest; every test gets fresh shared objects, and only
// the tests that call ConSimulador trust the simulator's certificate.
class NumeracionTest : public DbTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, because NuevosObjetos below needs its database.
        BULTERA_SETUP_BASE(DbTest);
        // The web client reads and writes its settings files under here.
        config_home_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config_dir_.path());
        // A generous time-out for normal exchanges; the time-out case of the transport test lowers
        // it for itself.
        timeout_ = std::make_unique<ScopedEnv>("BULTERA_TIMEOUT_MS", "30000");
        // Set for every test so that NuevosObjetos reads a known value; ConSimulador replaces it
        // with the simulator's certificate.
        ca_file_ = std::make_unique<ScopedEnv>("BULTERA_CA_FILE", "");
        // Built only after the variables above are set, because the objects take their transport
        // settings from the environment as it stands when they are made.
        o_ = NuevosObjetos();
    }

    // For the tests that call the service: shared objects that trust the
    // simulator's certificate.
    void ConSimulador() {
        // A fatal assertion here returns only from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the whole test.
        ASSERT_THAT(Sim().fallo, IsEmpty()) << "the simulator is needed";
        // The old guard is released before the new one is made, so the two guards never overlap on
        // the same variable.
        ca_file_.reset();
        ca_file_ = std::make_unique<ScopedEnv>("BULTERA_CA_FILE", Sim().ca);
        // The objects are rebuilt because the old ones kept the settings from when they were made.
        o_ = NuevosObjetos();
    }
    void TearDown() override {
        // Removes any trace hook a test left behind, such as the throwing one in the
        // storing-failure test.
        TImpQuery::SetTrace(nullptr);
        // Teardown runs in the reverse order of SetUp: the objects go first, while the database
        // and environment they use still exist.
        o_.reset();
        ca_file_.reset();
        timeout_.reset();
        config_home_.reset();
        DbTest::TearDown();
    }

    static const Simulador& Sim() { return EntornoSimulador::Usar(); }

    // Shared objects with the transport settings of the environment as it is now.
    std::unique_ptr<Objetos> NuevosObjetos() {
        // The credentials set below are what Cargo_Config later copies into each carrier object,
        // as the carrier test checks.
        auto o = Inicializo_Objetos(db());
        TConfiguracion& config = *o->_Configuracion;
        config.User = "usuario1";
        config.Password = kClave;
        config.Account = "cuenta";
        config.SubAccount = "subcuenta";
        return o;
    }

    // The mode query parameter selects how the simulator answers, for example ok, errors, fault,
    // html or delay.
    std::string Host(const std::string& modo) const { return Sim().url + "?mode=" + modo; }

    // std::stoi throws std::invalid_argument when the scalar is not numeric, for instance when a
    // lookup finds no row and returns nothing.
    int Id(const std::string& sql) { return std::stoi(Scalar(sql)); }
    int Cuenta(const std::string& desde) { return Id("select count(*) from " + desde); }

    // Saves a package with a fixed receiver, sender and two goods lines ("Camiseta" is the second,
    // at index 1, as later checks expect) and returns its id.
    int NuevoPaquete(const std::string& tracking = "") {
        TPaquete& p = *o_->_paquete;
        p.inicializar();
        p.idModo = 1;
        p.moneda = "USD";
        p.valorDelFlete = 12.34;
        p.valorSeguro = 5;
        p.idMetodoDePago = 2;
        p.altura = 20;
        p.largo = 30;
        p.ancho = 15;
        p.peso = 1.25;
        p.receptorNombre = "Ana Souza";
        p.receptorDocumento = "12345678909";
        p.receptorIdTipoDocumento = 1;
        // The state and the sender's country are stored as ids looked up by their code; the
        // carrier test expects the codes SP and UY back.
        p.receptorIdEstado = Id("select id from BUL00008 where codigo='SP'");
        p.receptorDireccion = "Rua Augusta";
        p.receptorDireccionNumero = "100";
        p.receptorCodigoPostal = "01305-000";
        p.receptorCiudad = "Sao Paulo";
        p.remitenteNombre = "Tienda Ejemplo";
        p.remitenteDireccion = "Av. Italia";
        p.remitenteIdPais = Id("select id from BUL00009 where codigo='UY'");
        p.remitenteCiudad = "Montevideo";
        TMercaderia& m1 = p.mercaderias.add();
        m1.descripcion = "Libro";
        m1.codigoHs = "490199";
        m1.cantidad = 2;
        m1.valor = 15.5;
        TMercaderia& m2 = p.mercaderias.add();
        m2.descripcion = "Camiseta";
        m2.codigoHs = "610910";
        m2.cantidad = 1;
        m2.valor = 9;
        // Fails the test without stopping it if saving returns false; the returned id is then
        // whatever the object holds.
        EXPECT_TRUE(p.salvo());
        // The number as a pass stores it: the package's save never writes one.
        if (!tracking.empty())
            Exec("update BUL00001 set trackingnumber = '" + tracking + "' where id = " +
                 std::to_string(p.Id));
        return p.Id;
    }

    // Bags are linked to their packages by tracking number, not by package id.
    int NuevaSaca(const std::vector<std::string>& trackings) {
        TSaca& s = *o_->_Saca;
        s.Inicializo();
        s.SetBagContent(1);
        s.SetCountryOfOrigin("UY");
        s.SetNroPrecinto("P-0042");
        s.SetServiceSubClass("NX");
        s.SetWeightEmptyBag(0.12);
        // Each tracking number adds one content line; an empty list saves a bag with no packages.
        for (const std::string& t : trackings) s.Paquetes().add().TRackingNumber = t;
        s.salvo();
        return s.Id();
    }

    // Dispatches are linked to their bags by bag id; the carrier test expects MVD as departure and
    // GRU as the airport of loading.
    int NuevoDespacho(const std::vector<int>& sacas) {
        TDespacho& d = *o_->_Despacho;
        d.Inicializo();
        using namespace std::chrono;
        // A fixed timestamp, so the carrier's Departure can be compared with the Fecha read back
        // from the dispatch.
        d.SetFecha(FechaHora(year{2024} / January / 31, hours{9} + minutes{5}));
        d.SetAirportOrigin("MVD");
        d.SetAirportOfOffloading("GRU");
        d.SetAirline("Aerolinea Demo");
        d.SetFlightNumber("XK1234");
        for (int id : sacas) d.Sacas().add().id = id;
        d.salvo();
        return d.Id();
    }

    // A stored record of the level, loaded into its shared object.
    int Crear(Nivel nivel) {
        int id = 0;
        switch (nivel) {
            case Nivel::Paquete:
                id = NuevoPaquete();
                break;
            case Nivel::Saca:
                id = NuevaSaca({"LX000000014UY", "LX000000028UY"});
                break;
            case Nivel::Despacho:
                id = NuevoDespacho({NuevaSaca({"LX000000031UY"}), NuevaSaca({})});
                break;
        }
        // The record is loaded again into the shared object, so what follows works on the stored
        // record, not on the object that was just saved.
        Cargar(nivel, id);
        return id;
    }

    // The record of the level, as the numbering pass sees it.
    numeracion::Numerable& Registro(Nivel nivel) {
        switch (nivel) {
            case Nivel::Paquete:
                return *o_->_paquete;
            case Nivel::Saca:
                return *o_->_Saca;
            case Nivel::Despacho:
                return *o_->_Despacho;
        }
        // Reached by none of the three levels.
        throw std::logic_error("nivel");
    }

    void Cargar(Nivel nivel, int id) {
        ASSERT_TRUE(Registro(nivel).CargoParaNumerar(id)) << NombreDe(nivel) << " " << id;
    }

    // One numbering step as a pass runs it: settings copied, record sent,
    // reply stored.
    void Numerar(Nivel nivel, const std::string& host) {
        o_->_Configuracion->Host = host;
        numeracion::Numerable& registro = Registro(nivel);
        registro.Cargo_Config();
        registro.PedirNumero();
        registro.Proceso_Respuesta(registro.PedidoNumeracion().Response());
    }

    // Skips the exchange and hands a prepared body straight to Proceso_Respuesta, which is how the
    // hand-written replies are tested.
    void Procesar(Nivel nivel, const std::vector<std::string>& resp) {
        Registro(nivel).Proceso_Respuesta(resp);
    }

    const std::vector<std::string>& Errores(Nivel nivel) {
        return Registro(nivel).ErroresNumeracion();
    }

    bool ConErrores(Nivel nivel) { return !Errores(nivel).empty(); }

    // Reads the number from the table that the record itself names for its level.
    std::string NumeroGuardado(Nivel nivel, int id) {
        return Scalar(std::string("select trackingnumber from ") + Registro(nivel).TablaNivel() +
                      " where id=" + std::to_string(id));
    }

    std::string NumeroEnMemoria(Nivel nivel) { return Registro(nivel).NumeroCargado(); }

    // The documents the level stores, with what the record holds of each.
    std::vector<std::pair<int, std::string>> DocumentosEnMemoria(Nivel nivel) {
        switch (nivel) {
            case Nivel::Paquete:
                return {{1, o_->_paquete->Etiqueta}};
            case Nivel::Saca:
                return {{1, o_->_Saca->Etiquetas()}, {2, o_->_Saca->Manifiesto()}};
            case Nivel::Despacho:
                return {{1, o_->_Despacho->facturaCN38()}};
        }
        return {};
    }

    // Also checks that orden runs 1, 2, 3… with no gaps, in the order the query returns the rows.
    std::vector<std::string> ErroresGuardados(Nivel nivel, int id) {
        std::vector<std::string> textos;
        TImpQuery q(db(), true);
        q.SQL().Add(
            "select orden, texto from BUL00012 where tipo=" + std::to_string(TipoDe(nivel)) +
            " and id=" + std::to_string(id) + " order by orden");
        q.Open();
        for (int orden = 1; !q.Eof(); q.Next(), ++orden) {
            EXPECT_EQ(q.Field(0).AsInteger(), orden);
            textos.push_back(q.Field(1).AsString());
        }
        return textos;
    }

    int FilasDeDocumentos(Nivel nivel, int id) {
        return Cuenta("BUL00013 where tipo=" + std::to_string(TipoDe(nivel)) +
                      " and id=" + std::to_string(id));
    }

    // The rows of one document must be its text cut in 200-character pieces,
    // five to a row, orden from 1; an empty text has none.
    void ExpectDocumento(Nivel nivel, int subtipo, int id, const std::string& texto) {
        SCOPED_TRACE(std::string(NombreDe(nivel)) + " subtipo " + std::to_string(subtipo));
        TImpQuery q(db(), true);
        q.SQL().Add(
            "select orden, texto1, texto2, texto3, texto4, texto5 from BUL00013 where tipo=" +
            std::to_string(TipoDe(nivel)) + " and subtipo=" + std::to_string(subtipo) +
            " and id=" + std::to_string(id) + " order by orden");
        q.Open();
        std::size_t filas = 0;
        std::string unido;
        for (; !q.Eof(); q.Next(), ++filas) {
            EXPECT_EQ(q.Field(0).AsInteger(), static_cast<int>(filas) + 1);
            for (int k = 0; k < 5; ++k) {
                // Row r, piece k starts at r*1000 + k*200; the first piece of the second row
                // starts at 1000.
                const std::size_t desde = filas * 1000 + static_cast<std::size_t>(k) * 200;
                // Pieces past the end of the text must be stored as empty strings, not left out of
                // the row.
                const std::string pieza = desde < texto.size() ? texto.substr(desde, 200) : "";
                EXPECT_EQ(q.Field(k + 1).AsString(), pieza)
                    << "row " << filas + 1 << " piece " << k + 1;
                unido += q.Field(k + 1).AsString();
            }
        }
        // An empty text expects 0 rows, and the joined text must then be empty too.
        EXPECT_EQ(filas, (texto.size() + 999) / 1000);
        EXPECT_EQ(unido, texto);
    }

    // An error row the record had from an earlier attempt, and one of another record.
    void ErroresViejos(Nivel nivel, int id) {
        const std::string tipo = std::to_string(TipoDe(nivel));
        // Column order is tipo, id, orden, texto, the same order ErroresGuardados reads back.
        Exec("insert into BUL00012 values (" + tipo + "," + std::to_string(id) + ",1,'viejo')");
        Exec("insert into BUL00012 values (" + tipo + "," + std::to_string(id + 100) +
             ",1,'ajeno')");
    }

    // Temporary directory used as XDG_CONFIG_HOME; it lives as long as the fixture.
    TempDir config_dir_;
    std::unique_ptr<ScopedEnv> config_home_;
    std::unique_ptr<ScopedEnv> timeout_;
    std::unique_ptr<ScopedEnv> ca_file_;
    std::unique_ptr<Objetos> o_;
};

// ---- Against the simulator ------------------------------------------------

TEST_P(NumeracionTest, NumbersEachLevelAndStoresItsDocuments) {
    // Wrapped so that a missing simulator stops the test here instead of failing at each call.
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    // The bag holds three packages that the service numbered itself.
    std::vector<std::string> paquetes;
    // Each package is numbered by the service, so the bag's request carries numbers the service
    // itself issued.
    for (int i = 0; i < 3; ++i) {
        Crear(Nivel::Paquete);
        Numerar(Nivel::Paquete, Host("ok"));
        paquetes.push_back(o_->_paquete->trackingnumber);
    }
    // The last package numbered; it is the one the package case checks below.
    const int id_paquete = o_->_paquete->Id;
    const int id_saca = NuevaSaca(paquetes);
    const int id_despacho = NuevoDespacho({id_saca});

    const struct {
        Nivel nivel;
        int id;
        std::regex numero;
        std::vector<std::string> en_los_documentos;  // what the PDFs show of the request
    } casos[] = {
        {Nivel::Paquete, id_paquete, std::regex("LX[0-9]{9}UY"), {"Ana Souza"}},
        {Nivel::Saca, id_saca, std::regex("UYMVDABRSAOAANX[0-9]{14}"), paquetes},
        {Nivel::Despacho, id_despacho, std::regex("UYMVDABRSAOAAUX[0-9]{5}"), {"XK1234", "GRU"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(NombreDe(c.nivel));
        Cargar(c.nivel, c.id);
        // Old error rows are planted before each level's numbering so the checks below can show
        // they were cleared.
        ErroresViejos(c.nivel, c.id);

        Numerar(c.nivel, Host("ok"));

        const std::string numero = NumeroEnMemoria(c.nivel);
        EXPECT_TRUE(std::regex_match(numero, c.numero)) << numero;
        EXPECT_EQ(NumeroGuardado(c.nivel, c.id), numero);
        EXPECT_FALSE(ConErrores(c.nivel));
        EXPECT_THAT(ErroresGuardados(c.nivel, c.id), IsEmpty());
        // One 'ajeno' row is added per level and none is deleted, so the count after the levels 1,
        // 2 and 3 is 1, 2 and 3, equal to TipoDe.
        EXPECT_EQ(Cuenta("BUL00012 where texto='ajeno'"), TipoDe(c.nivel));

        std::string pdfs;
        // Each document must be stored in rows that rebuild its text and must decode to a PDF.
        for (const auto& [subtipo, texto] : DocumentosEnMemoria(c.nivel)) {
            ExpectDocumento(c.nivel, subtipo, c.id, texto);
            const std::string pdf = PdfDe(texto);
            EXPECT_THAT(pdf, StartsWith("%PDF")) << "subtipo " << subtipo;
            pdfs += pdf;
        }
        // The number only needs to appear in one of the level's PDFs, so all of them are joined
        // before searching.
        EXPECT_THAT(pdfs, HasSubstr(numero));
        for (const std::string& dato : c.en_los_documentos) EXPECT_THAT(pdfs, HasSubstr(dato));
    }
    // The package's return label came too, but only its label is stored.
    EXPECT_FALSE(o_->_paquete->EtiquetaCN15.empty());
    // All of the package's document rows are subtipo 1, so nothing for the return label is stored.
    EXPECT_EQ(FilasDeDocumentos(Nivel::Paquete, id_paquete),
              Cuenta("BUL00013 where tipo=1 and subtipo=1 and id=" + std::to_string(id_paquete)));
}

// A second successful numbering must give a new number and replace the stored number and the label
// rows.
TEST_P(NumeracionTest, NumberingAgainReplacesTheDocuments) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    const int id = Crear(Nivel::Paquete);
    Numerar(Nivel::Paquete, Host("ok"));
    const std::string primero = o_->_paquete->trackingnumber;

    Numerar(Nivel::Paquete, Host("ok"));
    const std::string segundo = o_->_paquete->trackingnumber;
    EXPECT_NE(segundo, primero);
    EXPECT_EQ(NumeroGuardado(Nivel::Paquete, id), segundo);
    // ExpectDocumento checks the exact row count, so any row left over from the first label would
    // fail here.
    ExpectDocumento(Nivel::Paquete, 1, id, o_->_paquete->Etiqueta);
    EXPECT_THAT(PdfDe(o_->_paquete->Etiqueta), HasSubstr(segundo));

    // A new number that comes without a label leaves none: the old one would
    // print another parcel's number.
    Procesar(Nivel::Paquete, Respuesta("<return><trackingNumber>LX7</trackingNumber></return>"));
    // The hand-written reply replaces the number and clears the label rows.
    EXPECT_EQ(NumeroGuardado(Nivel::Paquete, id), "LX7");
    EXPECT_EQ(FilasDeDocumentos(Nivel::Paquete, id), 0);
}

// The errors mode returns two errors, the second longer than 200 characters, for every level.
TEST_P(NumeracionTest, RejectedRequestsStoreTheirErrorsAndStayPending) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    for (Nivel nivel : {Nivel::Paquete, Nivel::Saca, Nivel::Despacho}) {
        SCOPED_TRACE(NombreDe(nivel));
        const int id = Crear(nivel);
        ErroresViejos(nivel, id);

        Numerar(nivel, Host("errors"));

        EXPECT_TRUE(ConErrores(nivel));
        const std::vector<std::string> errores = Errores(nivel);
        ASSERT_EQ(errores.size(), 2u);
        // Makes sure the second error actually needs cutting before the stored length is checked.
        ASSERT_GT(Caracteres(errores[1]), 200u);
        const std::vector<std::string> guardados = ErroresGuardados(nivel, id);
        ASSERT_EQ(guardados.size(), 2u);
        EXPECT_EQ(guardados[0], errores[0]);
        // Cut to 200 characters, the accented one at the cut kept whole.
        EXPECT_EQ(Caracteres(guardados[1]), 200u);
        // The stored text must be a prefix of the full text, so the cut never splits a multi-byte
        // character.
        EXPECT_THAT(errores[1], StartsWith(guardados[1]));
        EXPECT_EQ(NumeroGuardado(nivel, id), "");
        EXPECT_EQ(FilasDeDocumentos(nivel, id), 0);

        // Loading the record brings the stored texts back.
        Cargar(nivel, id);
        // The loaded record holds the stored (cut) texts, not the full ones the reply had.
        EXPECT_EQ(Errores(nivel), guardados);
    }
}

TEST_P(NumeracionTest, UnreadableRepliesRaiseAClearErrorAndWriteNothing) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    const struct {
        const char* modo;
        const char* dice;
    } casos[] = {
        {"fault", "(HTTP 500): el servicio respondió con un error SOAP"},
        {"html", "(HTTP 502): la respuesta no es un mensaje SOAP"},
        {"html200", "(HTTP 200): la respuesta no es un mensaje SOAP"},
        {"empty", "(HTTP 200): la respuesta no es un mensaje SOAP"},
        {"no-return", "(HTTP 200): falta el elemento return"},
    };
    for (Nivel nivel : {Nivel::Paquete, Nivel::Saca, Nivel::Despacho}) {
        // One record per level serves every mode, because an unreadable reply writes no number and
        // no documents.
        const int id = Crear(nivel);
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(NombreDe(nivel)) + " " + c.modo);
            // Re-planted for each mode; an empty result afterwards shows that this record's old
            // error rows are removed even when the reply cannot be read.
            ErroresViejos(nivel, id);
            try {
                Numerar(nivel, Host(c.modo));
                ADD_FAILURE() << "no error raised";
            } catch (const BulteraError& e) {
                // rfind with position 0 is a starts-with test: the prefix, a space, then the HTTP
                // status and the reason.
                EXPECT_EQ(std::string(e.what()).rfind(std::string(kIlegible) + " " + c.dice, 0), 0u)
                    << e.what();
            }
            EXPECT_THAT(ErroresGuardados(nivel, id), IsEmpty());
            EXPECT_EQ(NumeroGuardado(nivel, id), "");
            EXPECT_EQ(FilasDeDocumentos(nivel, id), 0);
        }
    }
}

// The exchange itself fails: the operator is told why, and the package is
// as it was (only its old error rows are gone, as with any reply).
TEST_P(NumeracionTest, TransportFailuresExplainThemselvesAndLoseNothing) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    const struct {
        const char* caso;
        std::string host;
        std::string ca_file;
        std::string timeout_ms;
    } casos[] = {
        {"closed port", "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/service", Sim().ca,
         "30000"},
        {"untrusted certificate", Host("ok"), "", "30000"},
        // The client measures pauses over a few seconds of the exchange, its
        // upload included, so the reply must be far later than the time-out.
        {"time-out", Host("delay") + "&delay_ms=10000", Sim().ca, "1000"},
    };
    // Created once and reloaded for each case, so every case starts from the same stored package.
    const int id = NuevoPaquete();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The wait is long and nothing reaches the database: once is enough.
        if (c.timeout_ms == "1000" && GetParam().name != TestEngines().front().name) continue;
        // Both guards last for one iteration; the objects are rebuilt right after so they take
        // these values.
        ScopedEnv ca("BULTERA_CA_FILE", c.ca_file);
        ScopedEnv timeout("BULTERA_TIMEOUT_MS", c.timeout_ms);
        o_ = NuevosObjetos();
        Cargar(Nivel::Paquete, id);
        try {
            Numerar(Nivel::Paquete, c.host);
            ADD_FAILURE() << "no error raised";
        } catch (const BulteraError& e) {
            const std::string mensaje = e.what();
            // The transport's own last error, trimmed; it must not be empty, so every case really
            // did fail in transport.
            const std::string fallo = Trim(o_->_paquete->PostRequest.Pag().LastError());
            ASSERT_FALSE(fallo.empty());
            // Trailing periods are dropped before the comparison; a last error of "refused." would
            // be expected as prefix + ": refused".
            EXPECT_THAT(mensaje, StartsWith(std::string(kIlegible) + ": " +
                                            fallo.substr(0, fallo.find_last_not_of('.') + 1)));
            EXPECT_THAT(mensaje, Not(HasSubstr(kClave)));
        }
        // Reloading from the database shows that the stored package, including its goods lines, is
        // unchanged.
        Cargar(Nivel::Paquete, id);
        EXPECT_EQ(o_->_paquete->trackingnumber, "");
        EXPECT_EQ(o_->_paquete->receptorNombre, "Ana Souza");
        ASSERT_EQ(o_->_paquete->mercaderias.Count(), 2);
        EXPECT_EQ(o_->_paquete->mercaderias.get_item(1).descripcion, "Camiseta");
        // The whole error and document tables must be empty, not only the rows of this record.
        EXPECT_EQ(Cuenta("BUL00012"), 0);
        EXPECT_EQ(Cuenta("BUL00013"), 0);
    }
}

// ---- Replies written by hand ----------------------------------------------

TEST_P(NumeracionTest, CarriersAreFilledFromTheRecords) {
    // The host is never contacted; the test only checks what Cargo_Config copies.
    o_->_Configuracion->Host = "https://correo.example/ws";
    o_->_paquete->Cargo_Config();
    o_->_Saca->Cargo_Config();
    o_->_Despacho->Cargo_Config();
    for (const TEnviosCorreo* envios :
         {&o_->_paquete->EnviosCorreo, &o_->_Saca->EnviosCorreo, &o_->_Despacho->EnviosCorreo}) {
        EXPECT_EQ(envios->User(), "usuario1");
        EXPECT_EQ(envios->Password(), kClave);
        EXPECT_EQ(envios->Account(), "cuenta");
        EXPECT_EQ(envios->SubAccount(), "subcuenta");
    }
    EXPECT_EQ(o_->_Despacho->PostRequest.Host(), "https://correo.example/ws");

    const int id_paquete = Crear(Nivel::Paquete);
    // Asignar_Datos fills the carrier's data from the record loaded by Crear.
    o_->_paquete->Asignar_Datos();
    const TDatosEnvio& datos = o_->_paquete->EnviosCorreo.Datos();
    EXPECT_EQ(datos.Distribution_mode, "33162");
    EXPECT_EQ(datos.Recipient_state, "SP");
    EXPECT_EQ(datos.Sender_country, "UY");
    EXPECT_EQ(datos.Payment_taxes_mode, "2");  // ids, not codes
    EXPECT_EQ(datos.Recipient_documentType, "1");
    // The parcel number sent is the record's id.
    EXPECT_EQ(datos.Parcel_number, id_paquete);
    ASSERT_EQ(datos.Mercaderias.Count(), 2);
    EXPECT_EQ(datos.Mercaderias.get_item(1).commodity_description, "Camiseta");
    // Filling again replaces the lines instead of adding to them.
    o_->_paquete->Asignar_Datos();
    EXPECT_EQ(datos.Mercaderias.Count(), 2);

    Crear(Nivel::Despacho);
    TDespacho& despacho = *o_->_Despacho;
    // Called twice so the check below shows the bag list is replaced, not doubled.
    despacho.Asignar_Datos();
    despacho.Asignar_Datos();
    const correo::TDespacho& carrier = despacho.EnviosCorreo.Despacho();
    EXPECT_EQ(carrier.AirportOfLoading, "GRU");
    EXPECT_EQ(carrier.AirportOfDeparture, "MVD");
    EXPECT_EQ(carrier.Departure, despacho.Fecha());
    ASSERT_EQ(carrier.Sacas.Count(), 2);
    // ShippingNumber is the bag id left-padded with zeros to 4 digits; id 7 would be "0007".
    EXPECT_EQ(carrier.Sacas.get_item(0).ShippingNumber,
              std::string(4 - std::to_string(despacho.Sacas().get_item(0).id).size(), '0') +
                  std::to_string(despacho.Sacas().get_item(0).id));

    TSaca& saca = *o_->_Saca;
    // Loads the dispatch's first bag, the one that holds the package LX000000031UY.
    Cargar(Nivel::Saca, despacho.Sacas().get_item(0).id);
    saca.Asignar_Datos();
    saca.Asignar_Datos();
    EXPECT_EQ(saca.EnviosCorreo.Saca().ShippingNumber, saca.Id());
    ASSERT_EQ(saca.EnviosCorreo.Saca().Paquetes.Count(), 1);
    EXPECT_EQ(saca.EnviosCorreo.Saca().Paquetes.get_item(0).TrackingNumber, "LX000000031UY");
}

TEST_P(NumeracionTest, RepliesReadByHand) {
    // Exactly one full row of five 200-character pieces.
    const std::string mil(1000, 'A');
    // Longer than 200, so the stored row is cut while the error kept in memory is whole.
    const std::string error_largo = std::string(250, 'e');
    const struct {
        const char* caso;
        Nivel nivel;
        std::string contenido;
        std::string numero;                                   // stored afterwards
        std::vector<std::string> errores;                     // in ListaErrores
        std::vector<std::string> guardados;                   // rows of BUL00012
        std::vector<std::pair<int, std::string>> documentos;  // subtipo, stored text
    } casos[] = {
        {"an empty error text fails and says so",
         Nivel::Paquete,
         "<return><errorDescription/><trackingNumber>LX9</trackingNumber></return>",
         "",
         {"El servicio rechazó el paquete sin indicar el motivo."},
         {"El servicio rechazó el paquete sin indicar el motivo."},
         {}},
        {"neither a number nor an error",
         Nivel::Saca,
         "<return><manifiesto>TUFO</manifiesto></return>",
         "",
         {"El servicio postal no devolvió número ni errores para la saca: sigue sin numerar."},
         {"El servicio postal no devolvió número ni errores para la saca: sigue sin numerar."},
         {}},
        {"a long error text is cut",
         Nivel::Paquete,
         "<return><errorDescription>" + error_largo + "</errorDescription></return>",
         "",
         {error_largo},
         {error_largo.substr(0, 200)},
         {}},
        {"a prefixed number is not the number",
         Nivel::Paquete,
         "<return><p:trackingNumber xmlns:p=\"urn:p\">LX1</p:trackingNumber>"
         "<etiquetaGenerada>QUJD</etiquetaGenerada></return>",
         "",
         {"El servicio postal no devolvió número ni errores para el paquete: sigue sin numerar."},
         {"El servicio postal no devolvió número ni errores para el paquete: sigue sin numerar."},
         {}},
        {"RETURN in capitals, a 1000-character label",
         Nivel::Paquete,
         "<RETURN><trackingNumber> LX2 </trackingNumber><etiquetaGenerada>" + mil +
             "</etiquetaGenerada></RETURN>",
         "LX2",
         {},
         {},
         {{1, mil}}},
        {"a prefixed return, the last of two",
         Nivel::Paquete,
         "<return><trackingNumber>LX3</trackingNumber></return>"
         "<ns:return xmlns:ns=\"urn:x\"><trackingNumber>LX4</trackingNumber></ns:return>",
         "LX4",
         {},
         {},
         {}},
        {"a manifest without labels",
         Nivel::Saca,
         "<return><manifiesto>TUFO</manifiesto><trackingNumber>B1</trackingNumber></return>",
         "B1",
         {},
         {},
         {{1, ""}, {2, "TUFO"}}},
        {"a success that also describes itself",
         Nivel::Despacho,
         "<return><error>false</error><responseDescription>Todo bien</responseDescription>"
         "<dispatchNumber>D1</dispatchNumber><facturaCN38>Q04z</facturaCN38></return>",
         "D1",
         {},
         {},
         {{1, "Q04z"}}},
        {"a refusal that gives no reason",
         Nivel::Despacho,
         "<return><error>true</error><dispatchNumber>D2</dispatchNumber>"
         "<facturaCN38>Q04z</facturaCN38></return>",
         "",
         {"El servicio rechazó el despacho sin indicar el motivo."},
         {"El servicio rechazó el despacho sin indicar el motivo."},
         {{1, ""}}},
        {"a success without its number",
         Nivel::Despacho,
         "<return><error>false</error><facturaCN38>Q04z</facturaCN38></return>",
         "",
         {"El servicio postal no devolvió número ni errores para el despacho: sigue sin numerar."},
         {"El servicio postal no devolvió número ni errores para el despacho: sigue sin numerar."},
         {}},
        {"a refusal with its reasons",
         Nivel::Despacho,
         "<return><responseDescription>Vuelo cerrado</responseDescription><error>true</error>"
         "<responseDescription>Sin sacas</responseDescription></return>",
         "",
         {"Vuelo cerrado", "Sin sacas"},
         {"Vuelo cerrado", "Sin sacas"},
         {}},
    };
    // Each case processes its body without any exchange, then compares the number, the errors in
    // memory, the error rows and the document rows.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // A new record for each case, so no case sees what an earlier case stored.
        const int id = Crear(c.nivel);
        // Documents of an earlier reply must not survive into this one.
        if (c.nivel == Nivel::Saca) o_->_Saca->SetEtiquetas("VIEJA");

        // Respuesta wraps the content in the response element, the same way the service caller
        // leaves it.
        Procesar(c.nivel, Respuesta(c.contenido));

        EXPECT_EQ(NumeroGuardado(c.nivel, id), c.numero);
        EXPECT_EQ(Errores(c.nivel), c.errores);
        EXPECT_EQ(ConErrores(c.nivel), !c.errores.empty());
        EXPECT_EQ(ErroresGuardados(c.nivel, id), c.guardados);
        int filas = 0;
        for (const auto& [subtipo, texto] : c.documentos) {
            ExpectDocumento(c.nivel, subtipo, id, texto);
            // Rows expected per document are the ceiling of length over 1000; an empty text such
            // as {1, ""} adds none.
            filas += static_cast<int>((texto.size() + 999) / 1000);
        }
        // The total must match too, so a document stored under a subtipo the case did not list
        // would fail.
        EXPECT_EQ(FilasDeDocumentos(c.nivel, id), filas);
        if (c.nivel == Nivel::Saca) {
            // The planted "VIEJA" must be gone after processing, whatever the reply held.
            EXPECT_EQ(o_->_Saca->Etiquetas(), "");
        }
    }
}

TEST_P(NumeracionTest, StatementsAreWrittenLineByLine) {
    const int id = Crear(Nivel::Paquete);
    const std::string n = std::to_string(id);
    const std::string a(200, 'a'), b(200, 'b');
    const std::string etiqueta = a + b + a + b + a + "Z";  // 1001 characters

    // Statements runs the lambda and returns each SQL statement executed, in order.
    const std::vector<std::string> vistas = Statements([&] {
        o_->_paquete->Proceso_Respuesta(
            Respuesta("<return><trackingNumber>LX5</trackingNumber><etiquetaGenerada>" + etiqueta +
                      "</etiquetaGenerada></return>"));
        o_->_paquete->Proceso_Respuesta(
            Respuesta("<return><errorDescription>O'Brien no existe</errorDescription></return>"));
    });

    // Clearing the record's error rows comes first for every reply, success or failure.
    const std::string borro_errores = "delete from BUL00012\nwhere id=" + n + "\nand tipo=1\n";
    // The first reply runs, in order: clear errors, store the number, read it back, replace the
    // labels row by row. The second reply only clears errors and inserts its error, with the quote
    // doubled.
    EXPECT_THAT(
        vistas,
        ElementsAre(
            borro_errores, "update BUL00001 set\ntrackingnumber='LX5'\nwhere id=" + n + "\n",
            // the number read back: a row that went would hold it nowhere
            "select count(*) from BUL00001\nwhere id=" + n + "\n",
            "delete from BUL00013\nwhere id=" + n + "\nand tipo=1\nand subtipo=1\n",
            "insert into BUL00013 values(\n1,1,\n" + n + ",\n1,\n'" + a + "',\n'" + b + "',\n'" +
                a + "',\n'" + b + "',\n'" + a + "')\n",
            "insert into BUL00013 values(\n1,1,\n" + n + ",\n2,\n'Z',\n'',\n'',\n'',\n'')\n",
            borro_errores,
            "insert into BUL00012 values (1,\n" + n + ",\n1,\n'O''Brien no existe')\n"));
    // The number of the first reply stays: the second one failed.
    EXPECT_EQ(NumeroGuardado(Nivel::Paquete, id), "LX5");
}

// The number, the documents and the error rows of one reply are stored
// together or not at all.
TEST_P(NumeracionTest, AFailureWhileStoringLeavesNoNumberWithoutItsLabel) {
    const int id = Crear(Nivel::Paquete);
    const std::vector<std::string> resp =
        Respuesta("<return><trackingNumber>LX6</trackingNumber><etiquetaGenerada>" +
                  std::string(1500, 'Q') + "</etiquetaGenerada></return>");
    // Counts the label inserts, so the failure can be made to happen partway through the document.
    int inserts = 0;
    TImpQuery::SetTrace([&](const std::string& sql) {
        // 1500 characters need two rows, so the second insert fails after the first row was
        // already written.
        if (sql.rfind("insert into BUL00013", 0) == 0 && ++inserts == 2)
            throw DbError("el disco está lleno");
    });
    EXPECT_THROW(o_->_paquete->Proceso_Respuesta(resp), DbError);
    TImpQuery::SetTrace(nullptr);
    // After the exception no transaction is left open.
    EXPECT_FALSE(db().InTransaction());
    // Neither the number nor the first label row is left behind.
    EXPECT_EQ(NumeroGuardado(Nivel::Paquete, id), "");
    EXPECT_EQ(FilasDeDocumentos(Nivel::Paquete, id), 0);

    // The connection is usable again, and the same reply then stores whole.
    o_->_paquete->Proceso_Respuesta(resp);
    EXPECT_EQ(NumeroGuardado(Nivel::Paquete, id), "LX6");
    // All 1500 characters are stored again, over two rows.
    ExpectDocumento(Nivel::Paquete, 1, id, std::string(1500, 'Q'));
}

TEST_P(NumeracionTest, BodiesThatAreNotRepliesRaise) {
    const int id = Crear(Nivel::Paquete);
    const struct {
        std::vector<std::string> resp;
        const char* dice;
    } casos[] = {
        {{""}, "la respuesta no es un mensaje SOAP"},
        {{}, "la respuesta no es un mensaje SOAP"},
        {{"<a><b></a>"}, "la respuesta no es XML válido"},
        {Respuesta("<retorno/>"), "falta el elemento return"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.dice);
        // Re-planted for each case, to show the old rows are removed even when the body raises.
        ErroresViejos(Nivel::Paquete, id);
        try {
            o_->_paquete->Proceso_Respuesta(c.resp);
            ADD_FAILURE() << "no error raised";
        } catch (const BulteraError& e) {
            // No exchange happened, so there is no status to give.
            EXPECT_EQ(std::string(e.what()).rfind(std::string(kIlegible) + ": " + c.dice, 0), 0u)
                << e.what();
        }
        // Only this record's rows are checked; the 'ajeno' rows are left in place.
        EXPECT_THAT(ErroresGuardados(Nivel::Paquete, id), IsEmpty());
    }
}

// What a numbering window sees of a pass: progress before each record, one
// outcome after it, a stop that takes effect after the record under way, and
// the question before a record whose result is unknown goes again.
TEST_P(NumeracionTest, APassReportsEachRecordAndStopsWhenAsked) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    const std::vector<int> ids = {NuevoPaquete(), NuevoPaquete(), NuevoPaquete()};
    o_->_Configuracion->Host = Host("ok");
    o_->_paquete->Cargo_Config();
    // Directory the passes keep their state in; the second pass is given the same one.
    TempDir estado;

    numeracion::PasadaNumeracion pasada(*o_->_paquete, estado.path());
    std::vector<std::string> visto;
    // Called before each record with the count done so far, so the first call reports 0 of 3.
    pasada.AlAvanzar = [&](std::size_t hechos, std::size_t total, int id) {
        visto.push_back("avanzo " + std::to_string(hechos) + "/" + std::to_string(total) + " " +
                        std::to_string(id));
    };
    pasada.AlTerminarRegistro = [&](const numeracion::ResultadoNumeracion& r) {
        visto.push_back("termino " + std::to_string(r.id) + " " +
                        (r.desenlace == numeracion::Desenlace::Numerado ? r.numero : r.textos[0]));
        // A stop asked for while a record finishes ends the pass once that record is done, so only
        // one record is processed.
        pasada.Detener();
    };
    // PrepararPendientes selects the records that have no number yet.
    pasada.PrepararPendientes();
    pasada.Ejecutar();
    const std::string primero = NumeroGuardado(Nivel::Paquete, ids[0]);
    EXPECT_THAT(visto, ElementsAre("avanzo 0/3 " + std::to_string(ids[0]),
                                   "termino " + std::to_string(ids[0]) + " " + primero));
    // Two records are left unprocessed, and a stop on request does not count as interrupted.
    EXPECT_EQ(pasada.SinProcesar(), 2u);
    EXPECT_FALSE(pasada.Interrumpida());

    // A claim its pass left behind: the window is asked, and a "no" sends nothing.
    Exec("insert into BUL00018 (tipo, id, desde, puesto, proceso) values (1, " +
         std::to_string(ids[1]) + ", 0, 'otro-puesto', 1)");
    std::vector<int> preguntados;
    std::vector<numeracion::Desenlace> desenlaces;
    // Shares the state directory with the first pass.
    numeracion::PasadaNumeracion otra(*o_->_paquete, estado.path());
    // Returning false declines the resend, so nothing is sent for that record.
    otra.ConfirmarReenvio = [&](int id, const std::string& motivo) {
        EXPECT_THAT(motivo, HasSubstr("consulte al operador postal"));
        preguntados.push_back(id);
        return false;
    };
    otra.AlTerminarRegistro = [&](const numeracion::ResultadoNumeracion& r) {
        desenlaces.push_back(r.desenlace);
    };
    // Given all three ids explicitly, including the one the first pass already numbered.
    otra.Preparar(ids);
    otra.Ejecutar();
    EXPECT_THAT(preguntados, ElementsAre(ids[1]));
    // Outcomes in id order: the numbered package is not admitted, the claimed one stays unknown,
    // and the third is numbered.
    EXPECT_THAT(desenlaces,
                ElementsAre(numeracion::Desenlace::NoAdmitido, numeracion::Desenlace::Desconocido,
                            numeracion::Desenlace::Numerado));
    // The first number is untouched and the claimed package still has none.
    EXPECT_EQ(NumeroGuardado(Nivel::Paquete, ids[0]), primero);
    EXPECT_EQ(NumeroGuardado(Nivel::Paquete, ids[1]), "");
}

// Instantiates every test above once per database engine.
BULTERA_ON_EVERY_ENGINE(NumeracionTest);

}  // namespace
}  // namespace bultera::test
