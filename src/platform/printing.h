#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bultera {

// The print setup dialog: the operator picks the printer for one document,
// or cancels. The windows show Qt's print dialog; the command-line tool
// answers with the printer it was given.
class TDialogoImpresora {
public:
    virtual ~TDialogoImpresora();
    // The chosen printer's name, or nothing when the operator cancels.
    // `titulo` names the document about to print.
    virtual std::optional<std::string> ElegirImpresora(const std::string& titulo) = 0;
};

// The dialog the prints of this process use; null (the default) means that
// no one can be asked, and a print that needs to ask raises an error instead.
// The caller keeps ownership.
void SetDialogoImpresora(TDialogoImpresora* dialogo);
TDialogoImpresora* DialogoImpresora();

// True when the print system knows a printer (queue) by this name. An empty
// name, or a print system that does not answer, gives false.
bool ImpresoraInstalada(const std::string& nombre);

// The names of the printers (queues) the print system knows, in name
// order; empty when it does not answer.
std::vector<std::string> ImpresorasInstaladas();

// True when the bytes load as a PDF document that can be read without a
// password.
bool EsPdf(const std::vector<unsigned char>& bytes);

// Hands the PDF bytes, unchanged, to printer `impresora` as one job named
// `titulo`, turned 180 degrees when girar180, and returns the job's id.
// Returns once the print system has the whole document, not when it is on
// paper. A refusal of the print system raises BulteraError with its message.
int ImprimirPdf(const std::string& impresora, const std::vector<unsigned char>& pdf, bool girar180,
                const std::string& titulo);

// What the print system says of job `trabajo` on `impresora`, as the operator
// reads it: "en espera", "retenido", "imprimiendo", "detenida", "terminado",
// "cancelado" or "abortado"; empty when the print system does not answer.
std::string EstadoDeTrabajo(const std::string& impresora, int trabajo);

}  // namespace bultera
