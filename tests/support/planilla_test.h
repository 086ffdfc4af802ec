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
