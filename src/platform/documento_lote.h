#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bultera {

// How the pages of a batch are laid out in the merged document.
enum class FormatoLote {
    Original,    // "original": the pages as the service sent them
    Rollo10x15,  // "10x15": each page fitted to 100x150 mm, turned when it fits better turned
    A4x4,        // "a4-4": four pages to an A4 sheet, 2x2, with thin cut lines
};

// The name used in Bultera.ini and on the command line; nothing for an unknown name.
std::optional<FormatoLote> FormatoDeNombre(const std::string& nombre);
const char* NombreDeFormato(FormatoLote formato);

// One stored document of a batch: its PDF bytes, and whether its pages print
// turned by 180 degrees.
struct DocumentoDeLote {
    std::vector<unsigned char> pdf;
    bool girar180 = false;
};

struct DocumentoUnido {
    std::vector<unsigned char> pdf;      // empty when no document could be read
    int paginas = 0;                     // pages of the merged document
    int etiquetas = 0;                   // pages taken from the documents
    std::vector<std::size_t> ilegibles;  // indexes of the documents that are not PDFs
};

// Merges the documents, in the order given, into one PDF. The pages are
// copied, or placed scaled on new pages as form XObjects, so their text and
// lines stay vectors. A document that cannot be read is left out and named
// in `ilegibles`.
DocumentoUnido UnirDocumentos(const std::vector<DocumentoDeLote>& documentos, FormatoLote formato);

}  // namespace bultera
