/*
 * Describes the fixed 38-column import layout and checks raw rows against it. TitulosDeColumnas
 * builds the titles once, and ColumnasLeidas derives the read columns from them, so a title added
 * to the table makes its column read, checked for title lines and written into the template. The
 * row checks address cells by column number from 1 through celda, which gives an empty string past
 * the row's end, so a short row reads as having empty trailing cells instead of failing.
 */
#include "records/importacion_columnas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "records/importacion.h"
#include "shell/hoja_escrita.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

// Cell k counted from 1, as the layout numbers columns. A row shorter than k gives the shared
// empty string, e.g. k = 30 on a 20-cell row, so missing trailing cells behave as blank ones.
const std::string& celda(const std::vector<std::string>& c, int k) {
    static const std::string vacia;
    return static_cast<std::size_t>(k) <= c.size() ? c[static_cast<std::size_t>(k - 1)] : vacia;
}

}  // namespace

const std::vector<std::string>& TitulosDeColumnas() {
    static const std::vector<std::string> titulos = [] {
        // Every column starts as unread and only the listed ones get a title, so the vector always
        // has 38 entries though only 27 of them are read.
        std::vector<std::string> t(38, "No se lee");
        const std::pair<int, const char*> leidas[] = {
            {2, "Pedido"},
            {6, "Destinatario"},
            {7, "Estado"},
            {8, "Ciudad"},
            {9, "Dirección (calle, número, otros datos)"},
            {10, "Teléfono"},
            {11, "Código postal"},
            {15, "Documento"},
            {16, "Cantidad"},
            {17, "Peso (kg)"},
            {19, "Mercadería"},
            {23, "Valor unitario"},
            {24, "Código arancelario"},
            {25, "Largo"},
            {26, "Ancho"},
            {27, "Alto"},
            {28, "Flete"},
            {29, "Seguro"},
            {30, "E-mail destinatario"},
            {31, "Remitente"},
            {32, "Dirección remitente"},
            {33, "Ciudad remitente"},
            {34, "País remitente"},
            {35, "E-mail remitente"},
            {36, "Código postal remitente"},
            {37, "Web remitente"},
            {38, "Estado remitente"},
        };
        // Column k lands at index k-1.
        for (const auto& [k, titulo] : leidas) t[static_cast<std::size_t>(k - 1)] = titulo;
        return t;
    }();
    return titulos;
}

const std::vector<int>& ColumnasLeidas() {
    static const std::vector<int> leidas = [] {
        std::vector<int> k;
        // Derived from the titles instead of listed by hand, so it stays in step with the table
        // and comes out in ascending order.
        for (int i = 1; i <= static_cast<int>(TitulosDeColumnas().size()); ++i)
            if (TitulosDeColumnas()[static_cast<std::size_t>(i - 1)] != "No se lee") k.push_back(i);
        return k;
    }();
    return leidas;
}

const std::vector<int>& ColumnasNumericas() {
    static const std::vector<int> numericas = {16, 17, 23, 25, 26, 27, 28, 29};
    return numericas;
}

bool EsFilaDeTitulos(const std::vector<std::string>& columnas) {
    // First test: a read column whose trimmed cell equals its own title, ignoring case, marks the
    // line. An empty cell never matches.
    for (int k : ColumnasLeidas()) {
        const std::string valor = LowerCase(Trim(celda(columnas, k)));
        if (!valor.empty() && valor == LowerCase(TitulosDeColumnas()[static_cast<std::size_t>(k - 1)]))
            return true;
    }
    // Fallback: a line whose numeric columns hold no number at all is also taken as titles,
    // including a row where all of them are empty.
    return std::none_of(ColumnasNumericas().begin(), ColumnasNumericas().end(),
                        [&](int k) { return EsNumeroImportado(celda(columnas, k)); });
}

std::optional<std::string> ColumnaConControl(const std::vector<std::string>& columnas) {
    // Any cell: a NUL would reach the engine and stop the whole file there.
    for (std::size_t i = 0; i < columnas.size(); ++i)
        for (char ch : columnas[i]) {
            const auto c = static_cast<unsigned char>(ch);
            // Only bytes below 0x20 and DEL are refused; bytes from 0x80 up, as in UTF-8 text,
            // pass.
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
                const std::string& titulo =
                    i < TitulosDeColumnas().size() ? TitulosDeColumnas()[i] : std::string{};
                return "carácter de control en " + (titulo.empty() || titulo == "No se lee"
                                                        ? "la columna " + std::to_string(i + 1)
                                                        : titulo);
            }
        }
    // A cell can parse as a number and still overflow to infinity ("1e999"). Such a value is
    // refused with its column number and title.
    for (int k : ColumnasNumericas()) {
        const std::string& valor = celda(columnas, k);
        if (EsNumeroImportado(valor) && !std::isfinite(NumeroImportado(valor)))
            return "La columna " + std::to_string(k) + " (" +
                   TitulosDeColumnas()[static_cast<std::size_t>(k - 1)] +
                   ") tiene un número que no cabe en la base de datos: \"" + Trim(valor) + "\"";
    }
    return std::nullopt;
}

std::optional<std::string> ColumnaNoNumerica(const std::vector<std::string>& columnas) {
    // Cells are trimmed first, so a cell holding only blanks counts as empty and passes. The first
    // non-number found is reported and later columns are not checked.
    for (int k : ColumnasNumericas()) {
        const std::string valor = Trim(celda(columnas, k));
        if (!valor.empty() && !EsNumeroImportado(valor))
            return "La columna " + std::to_string(k) + " (" +
                   TitulosDeColumnas()[static_cast<std::size_t>(k - 1)] + ") no tiene un número: \"" +
                   valor + "\"";
    }
    return std::nullopt;
}

// The template is a single row of all 38 titles, unread columns included, so its positions match
// the fixed layout.
void EscribirPlantilla(const std::string& ruta) { EscribirHoja(ruta, {TitulosDeColumnas()}); }

}  // namespace bultera
