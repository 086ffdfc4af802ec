#include "platform/printing.h"

#include <cups/cups.h>
#include <poppler-document.h>
#include <poppler-global.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

#include "shell/bultera_error.h"

namespace bultera {

namespace {

TDialogoImpresora* gDialogo = nullptr;

// Bytes that are not a PDF are an expected input here (a reply that carried
// something else): poppler's complaints about them would only clutter stderr.
void CallarPoppler() {
    static std::once_flag una_vez;
    std::call_once(una_vez, [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    });
}

std::string UltimoError() {
    const char* texto = cupsLastErrorString();
    return texto != nullptr ? texto : "";
}

[[noreturn]] void ErrorDeImpresion(const std::string& impresora, const std::string& paso,
                                   const std::string& detalle) {
    throw BulteraError("Error de impresión en la impresora \"" + impresora + "\" (" + paso +
                       "): " + detalle);
}

struct LiberaOpciones {
    int cantidad = 0;
    cups_option_t* opciones = nullptr;
    ~LiberaOpciones() { cupsFreeOptions(cantidad, opciones); }
};

}  // namespace

TDialogoImpresora::~TDialogoImpresora() = default;

void SetDialogoImpresora(TDialogoImpresora* dialogo) { gDialogo = dialogo; }

TDialogoImpresora* DialogoImpresora() { return gDialogo; }

bool ImpresoraInstalada(const std::string& nombre) {
    // A null name would ask for the default printer.
    if (nombre.empty()) return false;
    cups_dest_t* destino = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nombre.c_str(), nullptr);
    if (destino == nullptr) return false;
    cupsFreeDests(1, destino);
    return true;
}

std::vector<std::string> ImpresorasInstaladas() {
    cups_dest_t* destinos = nullptr;
    const int cantidad = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinos);
    std::vector<std::string> nombres;
    for (int i = 0; i < cantidad; ++i) {
        // An instance ("Etiquetas/dos-copias") is a set of options, not a queue.
        if (destinos[i].instance == nullptr) nombres.emplace_back(destinos[i].name);
    }
    cupsFreeDests(cantidad, destinos);
    std::sort(nombres.begin(), nombres.end());
    return nombres;
}

bool EsPdf(const std::vector<unsigned char>& bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    CallarPoppler();
    // poppler reads the bytes in place: they outlive the document here.
    std::unique_ptr<poppler::document> documento(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    return documento != nullptr && !documento->is_locked();
}

int ImprimirPdf(const std::string& impresora, const std::vector<unsigned char>& pdf, bool girar180,
                const std::string& titulo) {
    LiberaOpciones opciones;
    // IPP's "reverse-portrait": every page turned by 180 degrees.
    if (girar180)
        opciones.cantidad =
            cupsAddOption("orientation-requested", "6", opciones.cantidad, &opciones.opciones);

    const int trabajo = cupsCreateJob(CUPS_HTTP_DEFAULT, impresora.c_str(), titulo.c_str(),
                                      opciones.cantidad, opciones.opciones);
    if (trabajo == 0) ErrorDeImpresion(impresora, "crear el trabajo", UltimoError());

    if (cupsStartDocument(CUPS_HTTP_DEFAULT, impresora.c_str(), trabajo, titulo.c_str(),
                          CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
        const std::string detalle = UltimoError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, impresora.c_str(), trabajo, 0);
        ErrorDeImpresion(impresora, "enviar el documento", detalle);
    }
    constexpr std::size_t kTramo = 64 * 1024;
    bool enviado = true;
    for (std::size_t desde = 0; desde < pdf.size() && enviado; desde += kTramo) {
        const std::size_t largo = std::min(kTramo, pdf.size() - desde);
        enviado = cupsWriteRequestData(CUPS_HTTP_DEFAULT,
                                       reinterpret_cast<const char*>(pdf.data() + desde),
                                       largo) == HTTP_STATUS_CONTINUE;
    }
    // The answer is read even after a failed write: it carries the reason.
    const bool aceptado = cupsFinishDocument(CUPS_HTTP_DEFAULT, impresora.c_str()) == IPP_STATUS_OK;
    if (!enviado || !aceptado) {
        const std::string detalle = UltimoError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, impresora.c_str(), trabajo, 0);
        ErrorDeImpresion(impresora, "enviar el documento", detalle);
    }
    return trabajo;
}

std::string EstadoDeTrabajo(const std::string& impresora, int trabajo) {
    cups_job_t* trabajos = nullptr;
    const int n =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabajos, impresora.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::string estado;
    for (int i = 0; i < n; ++i) {
        if (trabajos[i].id != trabajo) continue;
        switch (trabajos[i].state) {
            case IPP_JSTATE_PENDING:
                estado = "en espera";
                break;
            case IPP_JSTATE_HELD:
                estado = "retenido";
                break;
            case IPP_JSTATE_PROCESSING:
                estado = "imprimiendo";
                break;
            case IPP_JSTATE_STOPPED:
                estado = "detenida";
                break;
            case IPP_JSTATE_CANCELED:
                estado = "cancelado";
                break;
            case IPP_JSTATE_ABORTED:
                estado = "abortado";
                break;
            case IPP_JSTATE_COMPLETED:
                estado = "terminado";
                break;
        }
    }
    cupsFreeJobs(n, trabajos);
    return estado;
}

}  // namespace bultera
