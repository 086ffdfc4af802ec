/*
 * Builds spreadsheet rows for import tests and writes them out as TSV, CSV, xlsx or ods.
 * FilaPlanilla gives a 38-cell row of valid values with chosen columns replaced, and
 * PlanillaConTitulos puts titles and eleven such rows together. The writers turn rows into text,
 * or hand them to Python's openpyxl or to the office program for the binary formats.
 */
#include "planilla_test.h"
#include "planilla_office.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "records/importacion_columnas.h"
#include "run_process.h"

namespace bultera::test {

// Keys are 1-based columns: {6, "Buena 1"} replaces c[5], the "Ana Souza" default. A key outside
// 1..38 makes at() throw std::out_of_range.
Celdas FilaPlanilla(const std::map<int, std::string>& celdas) {
    Celdas c(38);
    c[1] = "VENTA-1";
    c[5] = "Ana Souza";
    c[6] = "São Paulo";
    c[7] = "Campinas";
    c[8] = "Rua das Flores, 120, apto 3";
    c[9] = "11 5555-0101";
    c[10] = "13083970";
    c[14] = "52998224725";  // a CPF with its check digits right
    c[15] = "2";
    c[16] = "1.25";
    c[18] = "Libros";
    c[22] = "4.5";
    c[23] = "490199";
    c[24] = "30";
    c[25] = "20";
    c[26] = "10";
    c[27] = "7";
    c[28] = "3";
    c[29] = "ana@example.com";
    for (const auto& [k, v] : celdas) c.at(static_cast<std::size_t>(k - 1)) = v;
    return c;
}

std::vector<Celdas> PlanillaConTitulos() {
    std::vector<Celdas> filas{TitulosDeColumnas()};
    int buena = 0;
    for (int linea = 2; linea <= 12; ++linea) {
        if (linea == 4)
            filas.push_back(FilaPlanilla({{6, "Con palabras"}, {16, "dos"}, {17, "uno"}}));
        else if (linea == 8)
            filas.push_back(FilaPlanilla({{6, ""}}));
        else if (linea == 11)
            filas.push_back(FilaPlanilla({{6, "De Narnia"}, {7, "Narnia"}}));
        else if (linea == 6)
            filas.push_back(FilaPlanilla({{6, "Buena " + std::to_string(++buena)}, {11, "20040-020"}}));
        else
            filas.push_back(FilaPlanilla({{6, "Buena " + std::to_string(++buena)}}));
    }
    return filas;
}

std::string ComoTsv(const std::vector<Celdas>& filas) {
    std::string out;
    for (const Celdas& f : filas) {
        for (std::size_t i = 0; i < f.size(); ++i) {
            if (i) out += '\t';
            // A cell containing a tab is wrapped in double quotes; rows end in CRLF.
            out += f[i].find('\t') != std::string::npos ? "\"" + f[i] + "\"" : f[i];
        }
        out += "\r\n";
    }
    return out;
}

std::string ComoCsv(const std::vector<Celdas>& filas, char sep) {
    std::string out;
    for (const Celdas& f : filas) {
        for (std::size_t i = 0; i < f.size(); ++i) {
            if (i) out += sep;
            // Cells without a quote, CR, LF or the separator go out bare. Otherwise inner quotes
            // are doubled: a"b becomes "a""b".
            if (f[i].find_first_of(std::string("\"\r\n") + sep) == std::string::npos) {
                out += f[i];
                continue;
            }
            out += '"';
            for (char c : f[i]) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

void EscribirArchivo(const std::string& ruta, const std::string& contenido) {
    // Binary mode writes "\r\n" exactly as given.
    std::ofstream out(ruta, std::ios::binary);
    out << contenido;
    ASSERT_TRUE(out.good()) << ruta;
}

void EscribirXlsx(const std::string& ruta, const std::vector<Celdas>& filas) {
    // Cells travel to Python separated by ASCII unit and record separators.
    std::string datos;
    for (const Celdas& f : filas) {
        for (std::size_t i = 0; i < f.size(); ++i) {
            if (i) datos += '\x1f';
            datos += f[i];
        }
        datos += '\x1e';
    }
    // In the script, digit strings shorter than 15 characters become integers, so the 11-digit CPF
    // becomes a number. Decimals become floats, empty cells are left blank, and [:-1] drops the
    // empty piece after the final record separator.
    static const char* kScript = R"PY(
import re, sys
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
data = sys.stdin.buffer.read().decode('utf-8')
for fila in data.split('\x1e')[:-1]:
    celdas = []
    for v in fila.split('\x1f'):
        if re.fullmatch(r'-?[0-9]+', v) and len(v) < 15:
            celdas.append(int(v))
        elif re.fullmatch(r'-?[0-9]+\.[0-9]+', v):
            celdas.append(float(v))
        else:
            celdas.append(v if v != '' else None)
    ws.append(celdas)
wb.save(sys.argv[1])
)PY";
    // Debian's interpreter, where python3-openpyxl is installed, whatever
    // other python3 comes first on the PATH.
    const RunResult r =
        RunCommand("/usr/bin/python3 -c " + ShellQuote(kScript) + " " + ShellQuote(ruta), datos);
    // The rows reach the script on standard input, and a nonzero exit fails the test with its
    // stderr.
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string ProgramaOffice() {
    // Returns the first of the two paths that exists.
    for (const char* p : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"})
        if (std::filesystem::exists(p)) return p;
    return {};
}

void ConvertirAOdsConOffice(const std::string& tsv, const std::string& ruta) {
    const std::filesystem::path destino(ruta);
    const std::filesystem::path trabajo =
        destino.parent_path() / ("office-" + destino.stem().string());
    std::filesystem::create_directories(trabajo);
    // The input named .tsv with the spreadsheet's text filter: tab, double
    // quote, UTF-8 (76), from line 1. A profile of its own, so that no other
    // instance of the suite is reused.
    const std::filesystem::path entrada = trabajo / (destino.stem().string() + ".tsv");
    std::filesystem::copy_file(tsv, entrada, std::filesystem::copy_options::overwrite_existing);
    const RunResult r = RunCommand(
        ShellQuote(ProgramaOffice()) + " -env:UserInstallation=file://" +
        (trabajo / "perfil").string() +
        " --headless --norestore --infilter='Text - txt - csv (StarCalc):9,34,76,1'"
        " --convert-to ods --outdir " +
        ShellQuote(trabajo.string()) + " " + ShellQuote(entrada.string()));
    const std::filesystem::path hecho = trabajo / (destino.stem().string() + ".ods");
    // On failure the test stops here and the work directory is left in place.
    ASSERT_TRUE(r.status == 0 && std::filesystem::exists(hecho)) << r.out << r.err;
    // The result is moved to ruta, then the work directory, profile included, is removed.
    std::filesystem::rename(hecho, destino);
    std::filesystem::remove_all(trabajo);
}

}  // namespace bultera::test
