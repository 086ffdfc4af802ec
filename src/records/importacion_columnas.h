#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bultera {

// The columns of an import row, numbered from 1 as the spreadsheet counts
// them: the title of each (column k at [k-1]; columns the import does not
// read are titled "No se lee"), for the template file, the window and the
// README.
const std::vector<std::string>& TitulosDeColumnas();

// The columns the import reads, and of them those that hold numbers.
const std::vector<int>& ColumnasLeidas();
const std::vector<int>& ColumnasNumericas();

// Whether a line is a title line rather than a row: one of the columns the
// import reads repeats its title (any case), or none of the number columns
// holds a number.
bool EsFilaDeTitulos(const std::vector<std::string>& columnas);

// The refusal of a row with a control character (NUL, ...; a tab and line
// breaks, which a spreadsheet cell may hold, are taken) in any cell, named
// by its column's title ("carácter de control en Estado"), or with a number too large for any
// database ("1e999"), which no box of the editor could show; nothing when there is none.
std::optional<std::string> ColumnaConControl(const std::vector<std::string>& columnas);

// The refusal of a row whose number column holds something that is not a
// number ("uno"); nothing when every one is empty or a number.
std::optional<std::string> ColumnaNoNumerica(const std::vector<std::string>& columnas);

// How the reports name a title line that was passed over.
inline constexpr const char* kFilaDeTitulos = "fila de títulos, no se importó";

// An empty import file: the column titles alone, as .tsv or .xlsx by the
// name's ending. Raises BulteraError when it cannot be written.
void EscribirPlantilla(const std::string& ruta);

}  // namespace bultera
