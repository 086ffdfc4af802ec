#pragma once

#include <string>

namespace bultera {

class TConfiguracion;

// Which setting names the printer of a kind of document.
enum class TImpresoraDocumento {
    Ninguna,    // none: the operator always chooses in the print setup dialog
    Etiquetas,  // ImpresoraEtiquetas: package labels
    Sacas,      // ImpresoraSacas: bag labels and manifests
};

// Prints one document kept as the Base64 text of a PDF, the same way for
// every record:
// - an empty text prints nothing and asks nothing;
// - the settings are read again first, so a printer chosen meanwhile in the
//   settings dialog applies;
// - a text that does not decode to a loadable PDF prints nothing;
// - when giraSiApaisada and the setting ImpresionApaisada is on, the pages
//   print turned by 180 degrees;
// - the printer named by the setting `impresora` is used when it is
//   installed; otherwise the print setup dialog (DialogoImpresora()) asks,
//   and a cancelled dialog prints nothing. With no dialog to ask, a
//   BulteraError says that no printer was chosen.
// Errors of the print system propagate. Returns the print job's id, or 0
// when nothing was printed. `titulo` names the job and the document in the
// dialog.
int ImprimirDocumento(TConfiguracion& Configuracion, const std::string& documento,
                      TImpresoraDocumento impresora, bool giraSiApaisada,
                      const std::string& titulo);

}  // namespace bultera
