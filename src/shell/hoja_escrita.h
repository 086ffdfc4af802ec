#pragma once

#include <string>
#include <vector>

namespace bultera {

// Writes rows of text cells as a spreadsheet the import reads back: an
// .xlsx workbook of one sheet (cells as inline strings) when the name ends
// in ".xlsx", an OpenDocument spreadsheet of one table when it ends in
// ".ods", tab-separated UTF-8 text when it ends in ".tsv" or ".txt".
// Raises BulteraError for another ending or a file that cannot be written.
void EscribirHoja(const std::string& ruta, const std::vector<std::vector<std::string>>& filas);

}  // namespace bultera
