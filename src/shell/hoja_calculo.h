#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bultera {

// One line of a spreadsheet as text cells, before the import reads it.
struct TFilaHoja {
    int linea = 0;                      // where it stands in the source, from 1
    std::vector<std::string> columnas;  // column 1 first, each trimmed; empty for a blank line
};

using TFilasHoja = std::vector<TFilaHoja>;

// What a spreadsheet file may make the reader do. A file from outside (a
// client, a web shop) is refused past these, or read in part with a notice,
// before it can take the machine's memory or time.
struct TLimitesHoja {
    int max_filas = 200000;                            // rows of a file, blank ones included
    int max_columnas = 64;                             // cells past it are left out
    std::size_t max_texto_celda = 32 * 1024;           // a cell's text past it is cut
    std::size_t max_bytes_filas = 256u * 1024 * 1024;  // the rows kept, in memory
    // Workbooks (ZIP containers of XML parts):
    std::size_t max_bytes_parte = 512u * 1024 * 1024;  // inflated from one part, whatever it declares
    std::size_t max_bytes_textos = 64u * 1024 * 1024;  // the shared strings, in memory
    int max_profundidad = 64;                          // nesting of XML elements
    long max_partes = 10000;                           // members of the container
};

// Notices of a reading that went on (cells left out, texts cut), each given once.
using TAvisosHoja = std::vector<std::string>;

// Text as UTF-8: UTF-16 with its byte-order mark converted; kept when it is
// valid UTF-8 (a leading byte-order mark dropped), otherwise read as Windows-1252, what spreadsheets on the office's
// Windows machines write.
std::string TextoUtf8(std::string_view bytes);

// Tab-separated text as a spreadsheet copies it to the clipboard: one row a
// line (CR LF, LF or CR), cut as saco_campos cuts on tabs. The line is cut
// before it is trimmed, so an empty first cell keeps every column in its
// place. The caps apply as the text is read (see LeerArchivoHoja).
TFilasHoja LeerTextoTabulado(std::string_view texto, TAvisosHoja* avisos = nullptr,
                             const TLimitesHoja& limites = {});

// CSV (RFC 4180): the separator is ";" or ",", whichever the first line holds
// more of outside quotes (";" on a tie, as Spanish-locale spreadsheets write).
// Quoted fields may hold separators, doubled quotes and line breaks; a row's
// `linea` is the line it starts on. The caps apply as the text is read.
TFilasHoja LeerCsv(std::string_view bytes, TAvisosHoja* avisos = nullptr,
                   const TLimitesHoja& limites = {});

// The first sheet of an .xlsx workbook: shared and inline strings, numbers
// written as text (integers without a decimal point), empty cells keeping
// their column, a row's `linea` its row number in the sheet. The sheet is
// streamed: memory follows the rows kept, not the size of its XML. Raises
// BulteraError when the bytes are not a readable workbook or go past the limits.
TFilasHoja LeerXlsx(std::string_view bytes, TAvisosHoja* avisos = nullptr,
                    const TLimitesHoja& limites = {});

// A spreadsheet file by its content: an .xlsx workbook (a ZIP container), a
// .csv file by its name, otherwise tab-separated text. Every format is read
// as it streams, under the caps: memory follows the rows kept, not the size
// of the file. Raises BulteraError when the file cannot be read or goes past
// the limits; cells past the last column kept and texts cut are said in
// `avisos`, once each.
TFilasHoja LeerArchivoHoja(const std::string& ruta, TAvisosHoja* avisos = nullptr,
                           const TLimitesHoja& limites = {});

}  // namespace bultera
