#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bultera {

// Writes rows of text cells as a spreadsheet the import reads back: an
// .xlsx workbook of one sheet (cells as inline strings) when the name ends
// in ".xlsx", an OpenDocument spreadsheet of one table when it ends in
// ".ods", tab-separated UTF-8 text when it ends in ".tsv" or ".txt".
// Raises BulteraError for another ending or a file that cannot be written.
void EscribirHoja(const std::string& ruta, const std::vector<std::vector<std::string>>& filas);

// A cell of a sheet of data: text, a number, or a date (kept as yyyyMMdd).
struct Celda {
    enum class Clase { Texto, Numero, Fecha };
    Clase clase = Clase::Texto;
    std::string texto;  // Texto: the text; Fecha: yyyyMMdd
    double numero = 0;

    static Celda DeTexto(std::string t) { return {Clase::Texto, std::move(t), 0}; }
    static Celda DeNumero(double n) { return {Clase::Numero, {}, n}; }
    // A date that is not a valid yyyyMMdd is written as the text it is.
    static Celda DeFecha(std::string yyyymmdd) { return {Clase::Fecha, std::move(yyyymmdd), 0}; }
};

// Writes rows of cells for another program to read: numbers as numbers and
// dates as dates in an .xlsx or .ods, and comma-separated UTF-8 text (dates
// as yyyy-mm-dd) for a name ending in ".csv". Raises BulteraError for
// another ending or a file that cannot be written.
void EscribirHojaDeDatos(const std::string& ruta, const std::vector<std::vector<Celda>>& filas);

}  // namespace bultera
