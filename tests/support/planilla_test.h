#pragma once

#include <map>
#include <string>
#include <vector>

namespace bultera::test {

// One spreadsheet row of the import layout as cell values: a complete
// package (recipient, one merchandise line, measures) with the cells of
// `celdas` (column numbers from 1) replacing the defaults.
using Celdas = std::vector<std::string>;
Celdas FilaPlanilla(const std::map<int, std::string>& celdas = {});

// A file as a new user brings it: the column titles on line 1, then eight
// good rows ("Buena 1" to "Buena 8"; line 6 has a CEP of another state, a
// warning) and three bad ones: line 4 a word in the number columns, line 8
// no recipient name, line 11 the state "Narnia".
std::vector<Celdas> PlanillaConTitulos();
// What the import reports for it, by line.
// Every check a row fails, not only the first.
inline constexpr const char* kMensajeLinea4 =
    "Línea 4: Falta ingresar el peso del paquete; Falta ingresar la cantidad; Falta ingresar el "
    "valor; La columna 16 (Cantidad) no tiene un número: \"dos\"";
inline constexpr const char* kMensajeLinea8 = "Línea 8: Falta ingresar el nombre del receptor";
inline constexpr const char* kMensajeLinea11 = "Línea 11: Falta seleccionar el estado brasileño";
inline constexpr const char* kAvisoLinea6 =
    "Línea 6: aviso: El código postal 20040020 no corresponde al estado SP";
inline constexpr const char* kTitulosLinea1 = "Línea 1: fila de títulos, no se importó";

// The rows as a spreadsheet copies them (tabs, CR LF), a cell holding a tab
// enclosed in quotes.
std::string ComoTsv(const std::vector<Celdas>& filas);
// The rows as CSV with that separator, quoting as RFC 4180 asks.
std::string ComoCsv(const std::vector<Celdas>& filas, char sep);
// Writes the rows as an .xlsx workbook with Python's openpyxl: cells that look
// like numbers become number cells. Fails the test when it cannot.
void EscribirXlsx(const std::string& ruta, const std::vector<Celdas>& filas);

void EscribirArchivo(const std::string& ruta, const std::string& contenido);

}  // namespace bultera::test
