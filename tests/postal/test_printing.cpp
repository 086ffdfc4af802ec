// Printing the service's documents: the Base64 decoder, the PDF check, and
// real prints through the CUPS queues of the test services ("Etiquetas" and
// "Sacas", which write each job as a PDF file), read back with poppler.
// Without the services (CUPS_SERVER unset) the print tests are skipped.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/db_error.h"
#include "platform/printing.h"
#include "postal-sim/pdf_writer.h"
#include "postal/base64.h"
#include "records/Config.h"
#include "records/Despacho.h"
#include "records/Saca.h"
#include "records/paquete.h"
#include "servicios.h"
#include "startup/inicializo_objetos.h"
#include "test_db.h"

namespace bultera {
namespace {

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string Texto(const std::vector<unsigned char>& b) { return {b.begin(), b.end()}; }

// A label-sized PDF with one line of text per page.
std::string PdfDePrueba(const std::vector<std::string>& paginas) {
    std::vector<postal_sim::PdfPage> hojas;
    for (const std::string& texto : paginas) {
        postal_sim::PdfPage hoja(283, 425);
        hoja.Text(20, 390, 14, texto);
        hojas.push_back(hoja);
    }
    return postal_sim::WritePdf(hojas, "prueba");
}

std::string DocumentoDePrueba(const std::vector<std::string>& paginas) {
    return EncodeBase64(Bytes(PdfDePrueba(paginas)));
}

// --- Base64 ---------------------------------------------------------------

TEST(Base64, DecodesPaddedTextSkippingLineBreaksAndTrailingSpaces) {
    const struct {
        std::string texto;
        std::string bytes;
    } casos[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QUJDRA==", "ABCD"},
        {"QUJD\r\nREVG", "ABCDEF"},
        {"QUJD\nREVG\n", "ABCDEF"},
        // A document joined from stored pieces where an empty piece reads as " ".
        {"QUI=    ", "AB"},
        {"QUJDREVG" + std::string(5, ' '), "ABCDEF"},
    };
    for (const auto& c : casos) EXPECT_EQ(Texto(DecodeBase64(c.texto)), c.bytes) << c.texto;
}

TEST(Base64, UnreadableTextDecodesToNothing) {
    for (const std::string texto : {"QU*D", "QUJ", "QU JD", " QUJD", "QUJD\t", "QUJD-",
                                    "QQ==QUI=", "Q===", "====", "QUJDRA=", "Q\xc3\xa1=="}) {
        EXPECT_TRUE(DecodeBase64(texto).empty()) << texto;
    }
}

TEST(Base64, EncodesWithPaddingAndRoundTripsEveryByte) {
    EXPECT_EQ(EncodeBase64(Bytes("ABCD")), "QUJDRA==");
    EXPECT_EQ(EncodeBase64({}), "");

    std::vector<unsigned char> todos;
    for (int i = 0; i < 3 * 100000 + 1; ++i) todos.push_back(static_cast<unsigned char>(i * 7));
    for (std::size_t largo :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{256}, todos.size()}) {
        const std::vector<unsigned char> parte(todos.begin(), todos.begin() + largo);
        EXPECT_EQ(DecodeBase64(EncodeBase64(parte)), parte) << largo;
    }
}

// --- PDF check --------------------------------------------------------------

TEST(EsPdf, LoadsARealPdfAndRefusesTheRest) {
    const std::string pdf = PdfDePrueba({"UNA PAGINA"});
    EXPECT_TRUE(EsPdf(Bytes(pdf)));
    EXPECT_FALSE(EsPdf({}));
    EXPECT_FALSE(EsPdf(Bytes("no es un pdf, es texto cualquiera")));
    EXPECT_FALSE(EsPdf(Bytes("%PDF-1.4\n")));
}

// --- Prints through CUPS ----------------------------------------------------

bool HayCups() {
    return std::getenv("CUPS_SERVER") != nullptr && std::getenv("BULTERA_TEST_CUPS_OUT") != nullptr;
}

// What a printed job came out as.
struct Impreso {
    std::vector<std::string> paginas;  // the text of each page
    std::vector<int> giros;            // per page: the text's rotation, quarter turns
};

// Every job the queue has seen, finished or not.
int TrabajosEn(const std::string& cola) {
    cups_job_t* trabajos = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabajos, cola.c_str(), 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, trabajos);
    return n;
}

// Waits until the job is done, then reads the PDF that the queue wrote.
std::optional<Impreso> LeerTrabajo(const std::string& cola, int id) {
    if (id <= 0) {
        ADD_FAILURE() << "nothing was printed on " << cola;
        return std::nullopt;
    }
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::optional<ipp_jstate_t> estado = IPP_JSTATE_PENDING;
    while (estado && *estado < IPP_JSTATE_CANCELED && std::chrono::steady_clock::now() < limite) {
        cups_job_t* trabajos = nullptr;
        const int n =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabajos, cola.c_str(), 0, CUPS_WHICHJOBS_ALL);
        estado.reset();  // the queue keeps finished jobs: one it lacks went elsewhere
        for (int i = 0; i < n; ++i)
            if (trabajos[i].id == id) estado = trabajos[i].state;
        cupsFreeJobs(n, trabajos);
        if (estado && *estado < IPP_JSTATE_CANCELED)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!estado) {
        ADD_FAILURE() << "job " << id << " is not on " << cola;
        return std::nullopt;
    }
    if (*estado != IPP_JSTATE_COMPLETED) {
        ADD_FAILURE() << "job " << id << " on " << cola << " ended in state " << *estado;
        return std::nullopt;
    }

    const std::filesystem::path carpeta =
        std::filesystem::path(std::getenv("BULTERA_TEST_CUPS_OUT")) / cola;
    const std::string sufijo = "-job_" + std::to_string(id) + ".pdf";
    for (const auto& entrada : std::filesystem::directory_iterator(carpeta)) {
        const std::string nombre = entrada.path().filename().string();
        if (nombre.size() < sufijo.size() ||
            nombre.compare(nombre.size() - sufijo.size(), sufijo.size(), sufijo) != 0)
            continue;
        std::ifstream f(entrada.path(), std::ios::binary);
        const std::string pdf{std::istreambuf_iterator<char>(f), {}};
        std::unique_ptr<poppler::document> doc(
            poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
        if (!doc) {
            ADD_FAILURE() << entrada.path() << " is not a PDF";
            return std::nullopt;
        }
        Impreso impreso;
        for (int i = 0; i < doc->pages(); ++i) {
            std::unique_ptr<poppler::page> pagina(doc->create_page(i));
            const poppler::byte_array utf8 = pagina->text().to_utf8();
            impreso.paginas.emplace_back(utf8.begin(), utf8.end());
            const std::vector<poppler::text_box> cajas = pagina->text_list();
            impreso.giros.push_back(cajas.empty() ? -1 : cajas.front().rotation());
        }
        return impreso;
    }
    ADD_FAILURE() << "no file *" << sufijo << " in " << carpeta;
    return std::nullopt;
}

class ImpresionCups : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HayCups()) REQUIRE_SERVICE("no CUPS test service (CUPS_SERVER)");
    }
};

TEST_F(ImpresionCups, KnowsTheInstalledQueuesByName) {
    EXPECT_TRUE(ImpresoraInstalada("Etiquetas"));
    EXPECT_TRUE(ImpresoraInstalada("Sacas"));
    EXPECT_FALSE(ImpresoraInstalada("NoInstalada"));
    EXPECT_FALSE(ImpresoraInstalada(""));
}

TEST_F(ImpresionCups, PrintsEveryPageUprightOrTurned) {
    const std::vector<unsigned char> pdf = Bytes(PdfDePrueba({"PRIMERA HOJA", "SEGUNDA HOJA"}));
    for (const bool girar : {false, true}) {
        SCOPED_TRACE(girar ? "turned" : "upright");
        const int id = ImprimirPdf("Etiquetas", pdf, girar, "Prueba de impresion");
        ASSERT_GT(id, 0);
        const std::optional<Impreso> impreso = LeerTrabajo("Etiquetas", id);
        ASSERT_TRUE(impreso);
        ASSERT_EQ(impreso->paginas.size(), 2u);
        EXPECT_NE(impreso->paginas[0].find("PRIMERA HOJA"), std::string::npos);
        EXPECT_NE(impreso->paginas[1].find("SEGUNDA HOJA"), std::string::npos);
        const int giro = girar ? 2 : 0;
        EXPECT_EQ(impreso->giros, (std::vector<int>{giro, giro}));
    }
}

TEST_F(ImpresionCups, AQueueThatDoesNotExistRaisesThePrintSystemsMessage) {
    try {
        ImprimirPdf("NoInstalada", Bytes(PdfDePrueba({"X"})), false, "Prueba");
        ADD_FAILURE() << "printed on a queue that does not exist";
    } catch (const BulteraError& e) {
        EXPECT_NE(std::string(e.what()).find("\"NoInstalada\""), std::string::npos) << e.what();
    }
}

// --- The records' documents -------------------------------------------------

// Stands in for the print setup dialog: notes each question and gives the
// same answer (nothing: cancelled).
class DialogoDePrueba : public TDialogoImpresora {
public:
    std::optional<std::string> ElegirImpresora(const std::string& titulo) override {
        preguntas.push_back(titulo);
        return respuesta;
    }
    std::optional<std::string> respuesta;
    std::vector<std::string> preguntas;
};

class ImpresionRegistros : public test::DbTest {
protected:
    void SetUp() override {
        if (!HayCups()) REQUIRE_SERVICE("no CUPS test service (CUPS_SERVER)");
        BULTERA_SETUP_BASE(DbTest);
        o_ = Inicializo_Objetos(db());
        SetDialogoImpresora(&dialogo_);
    }
    void TearDown() override {
        SetDialogoImpresora(nullptr);
        o_.reset();
        DbTest::TearDown();
    }

    // Saves the printer settings through an object of its own: the records
    // must read them again before printing.
    void Configurar(const std::string& etiquetas, const std::string& sacas, bool apaisada) {
        TConfiguracion c(db());
        c.Cargo();
        c.ImpresoraEtiquetas = etiquetas;
        c.ImpresoraSacas = sacas;
        c.ImpresionApaisada = apaisada;
        c.Salvo();
    }

    // Stores a document the way the numbering does, rows in reverse order,
    // with each empty piece written as one space.
    void GuardarDocumento(int tipo, int subtipo, int id, const std::string& texto) {
        std::vector<std::string> filas;
        for (std::size_t desde = 0; desde < texto.size(); desde += 1000) {
            std::string fila = std::to_string(tipo) + "," + std::to_string(subtipo) + "," +
                               std::to_string(id) + "," + std::to_string(filas.size() + 1);
            for (std::size_t p = desde; p < desde + 1000; p += 200) {
                const std::string pieza = p < texto.size() ? texto.substr(p, 200) : "";
                fila += ",'" + (pieza.empty() ? std::string(" ") : pieza) + "'";
            }
            filas.push_back(fila);
        }
        for (auto f = filas.rbegin(); f != filas.rend(); ++f)
            Exec("insert into BUL00013 values(" + *f + ")");
    }

    int Trabajos() { return TrabajosEn("Etiquetas") + TrabajosEn("Sacas"); }

    std::unique_ptr<Objetos> o_;
    DialogoDePrueba dialogo_;
};

TEST_P(ImpresionRegistros, BagLabelsPrintTurnedWhenApaisadaAndTheManifestUpright) {
    Configurar("", "Sacas", true);
    o_->_Configuracion->ImpresoraSacas = "NoInstalada";  // stale: the print reloads
    TSaca& saca = *o_->_Saca;
    saca.SetEtiquetas(DocumentoDePrueba({"ETIQUETA SACA 1", "ETIQUETA SACA 2"}));
    saca.SetManifiesto(DocumentoDePrueba({"MANIFIESTO"}));

    const int etiquetas = saca.imprimir_Etiqueta(1);
    const int manifiesto = saca.imprimir_Etiqueta(2);
    EXPECT_EQ(saca.imprimir_Etiqueta(3), 0);
    EXPECT_TRUE(dialogo_.preguntas.empty());

    const std::optional<Impreso> e = LeerTrabajo("Sacas", etiquetas);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->paginas.size(), 2u);
    EXPECT_NE(e->paginas[1].find("ETIQUETA SACA 2"), std::string::npos);
    EXPECT_EQ(e->giros, (std::vector<int>{2, 2}));

    const std::optional<Impreso> m = LeerTrabajo("Sacas", manifiesto);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->paginas.size(), 1u);
    EXPECT_NE(m->paginas[0].find("MANIFIESTO"), std::string::npos);
    EXPECT_EQ(m->giros, std::vector<int>{0});
}

TEST_P(ImpresionRegistros, PackageLabelGoesToItsPrinterOrAsks) {
    dialogo_.respuesta = "Etiquetas";
    TPaquete& paquete = *o_->_paquete;
    paquete.Id = 42;
    paquete.Etiqueta = DocumentoDePrueba({"ETIQUETA PAQUETE"});
    for (const std::string impresora : {"Etiquetas", "", "NoInstalada"}) {
        SCOPED_TRACE("ImpresoraEtiquetas=" + impresora);
        dialogo_.preguntas.clear();
        Configurar(impresora, "", false);

        const int id = paquete.imprimir_Etiqueta(2);

        if (impresora == "Etiquetas")
            EXPECT_TRUE(dialogo_.preguntas.empty());
        else
            EXPECT_EQ(dialogo_.preguntas,
                      std::vector<std::string>{"Etiqueta del paquete 00000042"});
        const std::optional<Impreso> impreso = LeerTrabajo("Etiquetas", id);
        ASSERT_TRUE(impreso);
        ASSERT_EQ(impreso->paginas.size(), 1u);
        EXPECT_NE(impreso->paginas[0].find("ETIQUETA PAQUETE"), std::string::npos);
    }
}

TEST_P(ImpresionRegistros, ReturnLabelAlwaysAsksAndACancelPrintsNothing) {
    Configurar("Etiquetas", "Sacas", false);
    TPaquete& paquete = *o_->_paquete;
    paquete.EtiquetaCN15 = DocumentoDePrueba({"CN 15"});
    const int antes = Trabajos();

    EXPECT_EQ(paquete.imprimir_Etiqueta(1), 0);

    EXPECT_EQ(dialogo_.preguntas.size(), 1u);
    EXPECT_EQ(Trabajos(), antes);
}

TEST_P(ImpresionRegistros, NothingToPrintPrintsNothingAndAsksNothing) {
    Configurar("", "", false);
    dialogo_.respuesta = "Etiquetas";  // a print would reach the queue
    TPaquete& paquete = *o_->_paquete;
    const int antes = Trabajos();

    for (const std::string& texto : {std::string(), EncodeBase64(Bytes("no es un pdf")),
                                     std::string("%%% no es Base64 %%%")}) {
        paquete.Etiqueta = texto;
        EXPECT_EQ(paquete.imprimir_Etiqueta(2), 0) << texto;
    }
    paquete.Etiqueta = DocumentoDePrueba({"X"});
    EXPECT_EQ(paquete.imprimir_Etiqueta(0), 0);
    EXPECT_EQ(paquete.imprimir_Etiqueta(3), 0);

    EXPECT_TRUE(dialogo_.preguntas.empty());
    EXPECT_EQ(Trabajos(), antes);
}

TEST_P(ImpresionRegistros, WithNoDialogToAskThePrintRaises) {
    SetDialogoImpresora(nullptr);
    Configurar("NoInstalada", "", false);
    TPaquete& paquete = *o_->_paquete;
    paquete.Id = 7;
    paquete.Etiqueta = DocumentoDePrueba({"X"});
    const int antes = Trabajos();

    try {
        paquete.imprimir_Etiqueta(2);
        ADD_FAILURE() << "printed without a printer";
    } catch (const BulteraError& e) {
        EXPECT_STREQ(e.what(),
                     "No hay impresora elegida para imprimir \"Etiqueta del paquete 00000007\": "
                     "la impresora \"NoInstalada\" no está instalada.");
    }
    EXPECT_EQ(Trabajos(), antes);
}

TEST_P(ImpresionRegistros, DispatchInvoiceAlwaysAsks) {
    Configurar("Etiquetas", "Sacas", true);
    dialogo_.respuesta = "Sacas";
    GuardarDocumento(3, 1, 5, DocumentoDePrueba({"FACTURA CN 38"}));
    TDespacho& despacho = *o_->_Despacho;
    despacho.cargar_etiquetas(5);

    const int id = despacho.imprimir_Etiqueta();

    EXPECT_EQ(dialogo_.preguntas.size(), 1u);
    const std::optional<Impreso> impreso = LeerTrabajo("Sacas", id);
    ASSERT_TRUE(impreso);
    EXPECT_NE(impreso->paginas.at(0).find("FACTURA CN 38"), std::string::npos);
    EXPECT_EQ(impreso->giros, std::vector<int>{0});
}

TEST_P(ImpresionRegistros, StoredLabelPrintsDespiteItsSpacePieces) {
    Configurar("Etiquetas", "", false);
    // Long enough text for the last row to have empty pieces.
    std::string texto = "GUARDADA EN TROZOS";
    std::string documento = DocumentoDePrueba({texto});
    while (documento.size() % 1000 == 0 || documento.size() % 1000 > 800)
        documento = DocumentoDePrueba({texto += "."});
    GuardarDocumento(1, 1, 9, documento);
    TPaquete& paquete = *o_->_paquete;
    paquete.cargar_etiquetas(9);
    ASSERT_EQ(paquete.Etiqueta.back(), ' ');

    const int id = paquete.imprimir_Etiqueta(2);

    const std::optional<Impreso> impreso = LeerTrabajo("Etiquetas", id);
    ASSERT_TRUE(impreso);
    EXPECT_NE(impreso->paginas.at(0).find("GUARDADA EN TROZOS"), std::string::npos);
}

BULTERA_ON_EVERY_ENGINE(ImpresionRegistros);

}  // namespace
}  // namespace bultera
