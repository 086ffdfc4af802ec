#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/documento_lote.h"
#include "shell/Funciones.h"

namespace bultera {

class DBConn;
class TConfiguracion;

// What a batch prints: package labels; bag labels and manifests; dispatch CN 38 invoices.
enum class TipoLote { Paquetes, Sacas, Despachos };

// Documents per print job while a numbering pass runs: the printer starts
// early in a long pass.
inline constexpr std::size_t kDocumentosPorTrabajo = 50;

// [Impresion] of Bultera.ini: Formato= (original, 10x15, a4-4) and
// UnTrabajoPorLote= (0: each document its own job as it is numbered).
// A file that cannot be read, or an unknown name, gives the defaults.
struct OpcionesDeImpresion {
    FormatoLote Formato = FormatoLote::Original;
    bool UnTrabajoPorLote = true;
};
OpcionesDeImpresion LeerOpcionesDeImpresion();
void GuardarFormatoDeImpresion(FormatoLote formato);

// The records of a selection, in the order their documents print: by id for
// dates, in the bag's own order for a bag's packages.
std::vector<int> IdsPorFecha(DBConn& Db, TipoLote tipo, TDate desde, TDate hasta);
std::vector<int> IdsDePaquetesDeSaca(DBConn& Db, int idSaca);

// The merged document of the records' stored documents, in the order of `ids`.
// Bag labels turn 180 degrees when the setting ImpresionApaisada is on.
// `sinDocumento` receives the records with no readable stored document.
DocumentoUnido ArmarLote(DBConn& Db, const TConfiguracion& Configuracion, TipoLote tipo,
                         const std::vector<int>& ids, FormatoLote formato,
                         std::vector<int>& sinDocumento);

// The job's readable name: "Bultera: 120 etiquetas 14/12/2026".
std::string TituloDeLote(TipoLote tipo, int documentos, TDate fecha);

// What a batch sent to the printer.
struct ResultadoLote {
    std::string impresora;
    std::vector<int> trabajos;         // print job ids
    std::vector<std::string> estados;  // each job's state, where the print system answers
    int paginas = 0;
    std::vector<int> impresos;      // records whose documents went
    std::vector<int> sinDocumento;  // records with no readable stored document
    // "Enviado a Etiquetas: 1 trabajo, 120 páginas (trabajo 31: en espera)"; empty when nothing
    // went.
    std::string Mensaje() const;
};

// One print job for the documents of `ids`, in their order. The printer is
// `impresora` when given (and must be installed); otherwise the setting's
// printer of the kind when installed, or the print setup dialog, as a single
// document prints. A cancelled dialog prints nothing. The settings are read
// again first. Errors of the print system raise BulteraError.
ResultadoLote ImprimirLote(DBConn& Db, TConfiguracion& Configuracion, TipoLote tipo,
                           const std::vector<int>& ids, FormatoLote formato,
                           const std::optional<std::string>& impresora = std::nullopt);

// The prints of a numbering pass: the records numbered are gathered and their
// stored documents go as one job, by id, every `porTrabajo` records and when
// the pass ends. Printing comes after the numbers are stored and never throws:
// the first failure is kept, once, and the records from there on are left
// unprinted. Safe to call from the pass's callbacks on any thread.
class ImpresionDePasada {
public:
    ImpresionDePasada(DBConn& Db, TConfiguracion& Configuracion, TipoLote tipo, FormatoLote formato,
                      std::size_t porTrabajo = kDocumentosPorTrabajo);
    // A record numbered and stored.
    void Numerado(int id);
    // The pass is over: what is gathered prints.
    void Terminar();

    // One line per job sent.
    std::vector<std::string> Enviados() const;
    // The printing failure, or empty.
    std::string Falla() const;
    // Records numbered whose documents did not print.
    std::vector<int> NoImpresos() const;

private:
    void imprimir(std::unique_lock<std::mutex>& bloqueo);

    DBConn& Db_;
    TConfiguracion& Configuracion_;
    TipoLote tipo_;
    FormatoLote formato_;
    std::size_t porTrabajo_;
    mutable std::mutex m_;
    std::vector<int> pendientes_;
    std::vector<std::string> enviados_;
    std::string falla_;
    std::vector<int> noImpresos_;
};

// "1-3,7" style text of ids, for messages and the command to print them again.
std::string RangosDeIds(std::vector<int> ids);

}  // namespace bultera
