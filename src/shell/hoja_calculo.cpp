#include "shell/hoja_calculo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

#include "shell/bultera_error.h"
#include "shell/libro_zip_xml.h"
#include "shell/saco_campo.h"
#include "shell/text_utils.h"
#include "shell/texto_utf16.h"

namespace bultera {

namespace {

// ---- Text encodings ---------------------------------------------------------

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Windows-1252 bytes 0x80-0x9F; the five it leaves undefined keep their value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ---- Lines ------------------------------------------------------------------

// The lines of a text, cut at CR LF, LF or CR. A final line break does not
// start another line.
std::vector<std::string_view> lines_of(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\n' && s[i] != '\r') continue;
        lines.push_back(s.substr(start, i - start));
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

// ---- XLSX -------------------------------------------------------------------

// The first sheet's relationship id in workbook.xml.
class LectorLibro : public libro::XmlEnStreaming {
public:
    using XmlEnStreaming::XmlEnStreaming;
    std::string rid;

private:
    void Abre(std::string_view nombre, const char** atributos) override {
        if (nombre == "sheet" && !visto_) {
            rid = libro::Atributo(atributos, "id");
            visto_ = true;
        }
    }
    void Cierra(std::string_view) override {}
    bool visto_ = false;
};

// The first sheet and the shared strings through the workbook's relationships.
class LectorRelaciones : public libro::XmlEnStreaming {
public:
    LectorRelaciones(std::string parte, int profundidad, std::string rid)
        : XmlEnStreaming(std::move(parte), profundidad), rid_(std::move(rid)) {}
    // The usual names when a generator left them out.
    std::string hoja = "xl/worksheets/sheet1.xml";
    std::string textos = "xl/sharedStrings.xml";

private:
    void Abre(std::string_view nombre, const char** atributos) override {
        if (nombre != "Relationship") return;
        const std::string_view target = libro::Atributo(atributos, "Target");
        if (!rid_.empty() && rid_ == libro::Atributo(atributos, "Id")) hoja = member_path(target);
        if (libro::Atributo(atributos, "Type").ends_with("/sharedStrings"))
            textos = member_path(target);
    }
    void Cierra(std::string_view) override {}
    // "xl/" + a target relative to the workbook, or the absolute target without its "/".
    static std::string member_path(std::string_view target) {
        if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
        return "xl/" + std::string(target);
    }
    std::string rid_;
};

// The shared strings, kept in one block of text (a string of its own for
// each would cost more than most of them hold). The text of every <t> of an
// <si>, leaving out phonetic runs (<rPh>).
class LectorTextos : public libro::XmlEnStreaming {
public:
    LectorTextos(std::string parte, const TLimitesHoja& limites)
        : XmlEnStreaming(std::move(parte), limites.max_profundidad), limites_(limites) {}
    std::size_t Cantidad() const { return fin_.size(); }
    std::string_view Cadena(std::size_t k) const {
        const std::size_t desde = k == 0 ? 0 : fin_[k - 1];
        return std::string_view(texto_).substr(desde, fin_[k] - desde);
    }

private:
    void Abre(std::string_view nombre, const char**) override {
        if (nombre == "si") {
            en_si_ = true;
            inicio_ = texto_.size();
        } else if (nombre == "rPh") {
            ++fonetico_;
        } else if (nombre == "t" && en_si_ && fonetico_ == 0) {
            en_t_ = true;
        }
    }
    void Cierra(std::string_view nombre) override {
        if (nombre == "t") {
            en_t_ = false;
        } else if (nombre == "rPh") {
            if (fonetico_ > 0) --fonetico_;
        } else if (nombre == "si" && en_si_) {
            en_si_ = false;
            fin_.push_back(texto_.size());
            if (texto_.size() + fin_.size() * sizeof(std::size_t) > limites_.max_bytes_textos)
                Rechazo("Los textos compartidos del libro pasan de " +
                        std::to_string(limites_.max_bytes_textos / (1024 * 1024)) +
                        " MB: divídalo en archivos más chicos.");
        }
    }
    void Texto(std::string_view s) override {
        if (!en_t_) return;
        const std::size_t cabe = limites_.max_texto_celda - std::min(limites_.max_texto_celda, texto_.size() - inicio_);
        texto_.append(s.substr(0, std::min(cabe, s.size())));
    }
    const TLimitesHoja& limites_;
    std::string texto_;
    std::vector<std::size_t> fin_;
    std::size_t inicio_ = 0;
    bool en_si_ = false, en_t_ = false;
    int fonetico_ = 0;
};

int column_of(std::string_view ref);
std::string number_text(std::string_view v);

// The rows of a sheet, element by element into the collector.
class LectorHojaXlsx : public libro::XmlEnStreaming {
public:
    LectorHojaXlsx(std::string parte, const TLimitesHoja& limites, const LectorTextos& textos,
                   libro::ColectorFilas& filas)
        : XmlEnStreaming(std::move(parte), limites.max_profundidad), textos_(textos), filas_(filas) {}

private:
    void Abre(std::string_view nombre, const char** atributos) override {
        if (nombre == "sheetData") {
            en_datos_ = true;
        } else if (en_datos_ && !en_fila_ && nombre == "row") {
            en_fila_ = true;
            int linea = 0;
            const std::string_view r = libro::Atributo(atributos, "r");
            const auto [fin, ec] = std::from_chars(r.data(), r.data() + r.size(), linea);
            // The last row a sheet can have is 1048576.
            if (ec != std::errc() || fin != r.data() + r.size() || linea < 1 || linea > 1048576)
                linea = filas_.UltimaLinea() + 1;
            filas_.Fila(linea);
            ultima_columna_ = 0;
        } else if (en_fila_ && !en_celda_ && nombre == "c") {
            en_celda_ = true;
            columna_ = column_of(libro::Atributo(atributos, "r"));
            if (columna_ <= ultima_columna_) columna_ = ultima_columna_ + 1;
            ultima_columna_ = columna_;
            tipo_ = libro::Atributo(atributos, "t");
            v_.clear();
            en_linea_.clear();
        } else if (en_celda_) {
            if (nombre == "v")
                en_v_ = true;
            else if (nombre == "is")
                en_is_ = true;
            else if (nombre == "rPh")
                ++fonetico_;
            else if (nombre == "t" && en_is_ && fonetico_ == 0)
                en_t_ = true;
        }
    }
    void Cierra(std::string_view nombre) override {
        if (nombre == "v") {
            en_v_ = false;
        } else if (nombre == "t") {
            en_t_ = false;
        } else if (nombre == "rPh") {
            if (fonetico_ > 0) --fonetico_;
        } else if (nombre == "is") {
            en_is_ = false;
        } else if (nombre == "c" && en_celda_) {
            en_celda_ = false;
            filas_.Celda(columna_, valor());
        } else if (nombre == "row" && en_fila_) {
            en_fila_ = false;
            filas_.FinFila();
        } else if (nombre == "sheetData") {
            en_datos_ = false;
        }
    }
    void Texto(std::string_view s) override {
        if (en_v_) filas_.Agrego(v_, s);
        if (en_t_) filas_.Agrego(en_linea_, s);
    }
    // The cell's text; a view into the shared strings, the cell's own text
    // or the number's text, valid until the next cell.
    std::string_view valor() {
        if (tipo_ == "s") {
            std::size_t k = 0;
            const std::string_view v = recorto(v_);
            const auto [fin, ec] = std::from_chars(v.data(), v.data() + v.size(), k);
            if (ec != std::errc() || fin != v.data() + v.size() || k >= textos_.Cantidad()) return {};
            return textos_.Cadena(k);
        }
        if (tipo_ == "inlineStr") return en_linea_;
        if (tipo_ == "str" || tipo_ == "b" || tipo_ == "e") return v_;
        numero_ = number_text(v_);
        return numero_;
    }
    static std::string_view recorto(std::string_view v) {
        while (!v.empty() && static_cast<unsigned char>(v.front()) <= ' ') v.remove_prefix(1);
        while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ') v.remove_suffix(1);
        return v;
    }

    const LectorTextos& textos_;
    libro::ColectorFilas& filas_;
    bool en_datos_ = false, en_fila_ = false, en_celda_ = false;
    bool en_v_ = false, en_is_ = false, en_t_ = false;
    int fonetico_ = 0;
    int columna_ = 0, ultima_columna_ = 0;
    std::string tipo_, v_, en_linea_, numero_;
};

TFilasHoja leer_xlsx(const libro::LibroZip& z, TAvisosHoja* avisos, const TLimitesHoja& limites) {
    LectorLibro libro_xml("xl/workbook.xml", limites.max_profundidad);
    z.Leer("xl/workbook.xml", libro_xml);
    LectorRelaciones rels("xl/_rels/workbook.xml.rels", limites.max_profundidad, libro_xml.rid);
    if (z.Tiene(rels.Parte())) z.Leer(rels.Parte(), rels);

    LectorTextos textos(rels.textos, limites);
    if (z.Tiene(rels.textos)) z.Leer(rels.textos, textos);

    if (!z.Tiene(rels.hoja)) throw BulteraError("El libro no tiene la hoja " + rels.hoja);
    libro::ColectorFilas filas(limites, avisos);
    LectorHojaXlsx hoja(rels.hoja, limites, textos, filas);
    z.Leer(rels.hoja, hoja);
    return filas.Filas();
}

// The first table of an OpenDocument spreadsheet's content.xml. Its rows and
// cells carry repeat counts instead of being written out: a repeated row or
// cell with something in it is expanded under the collector's caps; empty
// ones only move the row and column on, so that the million blank rows and
// thousand blank columns a sheet's end is written as cost nothing. Blank rows
// are kept only when a row with text follows them, as in the other formats.
// A covered cell (under a merged one) is an empty cell; numbers come from
// office:value, everything else from the cell's paragraphs, notes left out.
class LectorHojaOds : public libro::XmlEnStreaming {
public:
    LectorHojaOds(const TLimitesHoja& limites, libro::ColectorFilas& filas)
        : XmlEnStreaming("content.xml", limites.max_profundidad), limites_(limites), filas_(filas) {}

private:
    // A repeat count; a missing or unreadable one is 1, a huge one is held
    // to what any cap could let through.
    static long repeticiones(const char** atributos, std::string_view nombre) {
        const std::string_view r = libro::Atributo(atributos, nombre);
        long n = 1;
        const auto [fin, ec] = std::from_chars(r.data(), r.data() + r.size(), n);
        if (r.empty() || ec != std::errc() || fin != r.data() + r.size() || n < 1) return 1;
        return std::min(n, 1L << 24);
    }
    void Abre(std::string_view nombre, const char** atributos) override {
        if (nota_ > 0) {
            ++nota_;
        } else if (nombre == "table" && !visto_tabla_) {
            visto_tabla_ = en_tabla_ = true;
            profundidad_tabla_ = 0;
        } else if (!en_tabla_) {
            return;
        } else if (nombre == "table") {
            ++profundidad_tabla_;  // a table inside a cell: its text joins the cell
        } else if (nombre == "table-row" && !en_fila_ && profundidad_tabla_ == 0) {
            en_fila_ = true;
            repite_fila_ = repeticiones(atributos, "number-rows-repeated");
            celdas_.clear();
            columna_ = 0;
        } else if (en_fila_ && !en_celda_ && profundidad_tabla_ == 0 &&
                   (nombre == "table-cell" || nombre == "covered-table-cell")) {
            en_celda_ = true;
            repite_celda_ = repeticiones(atributos, "number-columns-repeated");
            const std::string_view tipo = libro::Atributo(atributos, "value-type");
            numero_ = tipo == "float" || tipo == "percentage" || tipo == "currency";
            texto_.clear();
            parrafos_ = 0;
            if (numero_) texto_ = number_text(libro::Atributo(atributos, "value"));
        } else if (en_celda_) {
            if (nombre == "annotation") {
                nota_ = 1;
            } else if (nombre == "p" && !numero_) {
                if (parrafos_++ > 0) filas_.Agrego(texto_, "\n");
            } else if (nombre == "s" && !numero_) {
                const long n = repeticiones(atributos, "c");
                filas_.Agrego(texto_, std::string(static_cast<std::size_t>(
                                          std::min<long>(n, static_cast<long>(limites_.max_texto_celda))), ' '));
            } else if (nombre == "tab" && !numero_) {
                filas_.Agrego(texto_, "\t");
            } else if (nombre == "line-break" && !numero_) {
                filas_.Agrego(texto_, "\n");
            }
        }
    }
    void Cierra(std::string_view nombre) override {
        if (nota_ > 0) {
            --nota_;
        } else if (!en_tabla_) {
            return;
        } else if (nombre == "table") {
            if (profundidad_tabla_ == 0) {
                en_tabla_ = false;  // blank rows left pending at its end are dropped
            } else {
                --profundidad_tabla_;
            }
        } else if (en_celda_ && profundidad_tabla_ == 0 &&
                   (nombre == "table-cell" || nombre == "covered-table-cell")) {
            en_celda_ = false;
            if (nombre == "covered-table-cell") texto_.clear();
            if (!Trim(texto_).empty()) {
                // Past the last column kept one copy is enough for the notice.
                const long hasta = std::min<long>(columna_ + repite_celda_,
                                                  limites_.max_columnas + 1L);
                for (long c = columna_ + 1; c <= hasta; ++c)
                    celdas_.push_back({static_cast<int>(c), texto_});
            }
            columna_ = std::min<long>(columna_ + repite_celda_, 1L << 24);
        } else if (en_fila_ && nombre == "table-row" && profundidad_tabla_ == 0) {
            en_fila_ = false;
            fin_de_fila();
        }
    }
    void Texto(std::string_view s) override {
        if (en_celda_ && nota_ == 0 && !numero_ && parrafos_ > 0) filas_.Agrego(texto_, s);
    }
    void fin_de_fila() {
        if (celdas_.empty()) {
            blancas_ += repite_fila_;
            return;
        }
        for (long k = 0; k < blancas_; ++k) {
            filas_.Fila(static_cast<int>(++linea_));
            filas_.FinFila();
        }
        blancas_ = 0;
        for (long k = 0; k < repite_fila_; ++k) {
            filas_.Fila(static_cast<int>(++linea_));
            for (const auto& [columna, valor] : celdas_) filas_.Celda(columna, valor);
            filas_.FinFila();
        }
    }

    const TLimitesHoja& limites_;
    libro::ColectorFilas& filas_;
    bool visto_tabla_ = false, en_tabla_ = false, en_fila_ = false, en_celda_ = false;
    bool numero_ = false;
    int profundidad_tabla_ = 0, nota_ = 0, parrafos_ = 0;
    long repite_fila_ = 1, repite_celda_ = 1, columna_ = 0, linea_ = 0, blancas_ = 0;
    std::string texto_;
    std::vector<std::pair<int, std::string>> celdas_;
};

TFilasHoja leer_ods(const libro::LibroZip& z, TAvisosHoja* avisos, const TLimitesHoja& limites) {
    libro::ColectorFilas filas(limites, avisos);
    LectorHojaOds hoja(limites, filas);
    z.Leer("content.xml", hoja);
    return filas.Filas();
}

// A workbook by what its container holds. Another ZIP-of-XML format plugs in
// here with its own handler of the sheet's elements.
TFilasHoja leer_libro(const libro::LibroZip& z, TAvisosHoja* avisos, const TLimitesHoja& limites) {
    if (z.Tiene("xl/workbook.xml")) return leer_xlsx(z, avisos, limites);
    if (z.Tiene("content.xml")) return leer_ods(z, avisos, limites);
    throw BulteraError(
        "El archivo no es un libro .xlsx ni .ods: le falta xl/workbook.xml o content.xml");
}

// Rows of a text format under the caps on rows and columns.
void acoto(TFilasHoja& filas, TAvisosHoja* avisos, const TLimitesHoja& limites) {
    if (static_cast<long long>(filas.size()) > limites.max_filas)
        throw BulteraError("El archivo tiene más de " + std::to_string(limites.max_filas) +
                           " filas: divídalo en archivos más chicos.");
    const auto max = static_cast<std::size_t>(limites.max_columnas);
    for (TFilaHoja& f : filas) {
        if (f.columnas.size() <= max) continue;
        bool algo = false;
        for (std::size_t i = max; i < f.columnas.size() && !algo; ++i) algo = !f.columnas[i].empty();
        f.columnas.resize(max);
        if (algo && avisos && avisos->empty())
            avisos->push_back("Hay celdas más allá de la columna " + std::to_string(max) +
                              " (la primera en la línea " + std::to_string(f.linea) +
                              "): se dejaron de lado.");
    }
}

// The column of a cell reference ("AB12" is column 28), 0 when it has none.
int column_of(std::string_view ref) {
    int col = 0;
    for (char c : ref) {
        if (c >= 'A' && c <= 'Z')
            col = col * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            col = col * 26 + (c - 'a' + 1);
        else
            break;
        if (col > 16384) return 0;  // past the last column a sheet can have
    }
    return col;
}

// A number cell as the sheet shows it in a text field: whole numbers without
// a decimal point (a postal code or a phone stored as a number), others in
// the shortest form that reads back as the same number ("0.1" where the
// file holds "0.10000000000000001").
std::string number_text(std::string_view v) {
    // Whole numbers as most cells hold them need no round trip.
    if (v == "-0") return "0";
    const std::size_t signo = !v.empty() && v[0] == '-' ? 1 : 0;
    if (v.size() > signo && v.size() - signo < 16 && (v[signo] != '0' || v.size() - signo == 1) &&
        v.find_first_not_of("0123456789", signo) == std::string_view::npos)
        return std::string(v);
    double x = 0.0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(x)) return std::string(v);
    char buf[64];
    if (x == std::trunc(x) && std::fabs(x) < 1e15) {
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(x));
        return std::string(buf, r.ptr);
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

}  // namespace

std::string TextoUtf8(std::string_view bytes) {
    if (auto utf16 = TextoUtf16ConBom(bytes)) return *utf16;
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            AppendUtf8(out, kCp1252High[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

TFilasHoja LeerTextoTabulado(std::string_view texto) {
    TFilasHoja filas;
    int linea = 0;
    for (std::string_view l : lines_of(texto)) {
        TFilaHoja& f = filas.emplace_back();
        f.linea = ++linea;
        const std::string s(l);
        if (!Trim(s).empty()) f.columnas = saco_campos(s, '\t', true);
    }
    return filas;
}

TFilasHoja LeerCsv(std::string_view bytes) {
    const std::string text = TextoUtf8(bytes);

    // The separator: whichever of ";" and "," the first line holds more of.
    int semicolons = 0, commas = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') break;
        if (c == ';') ++semicolons;
        if (c == ',') ++commas;
    }
    const char sep = commas > semicolons ? ',' : ';';

    TFilasHoja filas;
    TFilaHoja row;
    std::string field;
    int linea = 1;
    row.linea = 1;
    bool in_quotes = false;
    bool field_started = false;  // a quote opens a quoted field only at its start
    bool row_has_text = false;
    const auto end_field = [&] {
        field = Trim(field);
        if (!field.empty()) row_has_text = true;
        row.columnas.push_back(std::move(field));
        field.clear();
        field_started = false;
    };
    const auto end_row = [&] {
        end_field();
        if (!row_has_text) row.columnas.clear();  // a blank line, as in the other formats
        filas.push_back(std::move(row));
        row = TFilaHoja{};
        row.linea = linea;
        row_has_text = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_quotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                if (c == '\n' || (c == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n')))
                    ++linea;
                field += c;
            }
            continue;
        }
        if (c == '"' && !field_started) {
            in_quotes = true;
            field_started = true;
        } else if (c == sep) {
            end_field();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++linea;
            end_row();
        } else {
            field += c;
            if (c != ' ' && c != '\t') field_started = true;
        }
    }
    if (!field.empty() || !row.columnas.empty() || in_quotes) end_row();
    return filas;
}

TFilasHoja LeerXlsx(std::string_view bytes, TAvisosHoja* avisos, const TLimitesHoja& limites) {
    const libro::LibroZip z(bytes, limites);
    return leer_libro(z, avisos, limites);
}

TFilasHoja LeerOds(std::string_view bytes, TAvisosHoja* avisos, const TLimitesHoja& limites) {
    const libro::LibroZip z(bytes, limites);
    return leer_libro(z, avisos, limites);
}

TFilasHoja LeerArchivoHoja(const std::string& ruta, TAvisosHoja* avisos, const TLimitesHoja& limites) {
    std::ifstream in(ruta, std::ios::binary);
    if (!in) throw BulteraError("No se pudo abrir el archivo " + ruta + ": " + std::strerror(errno));
    char firma[4] = {};
    in.read(firma, sizeof firma);
    if (in.gcount() == 4 && std::string_view(firma, 4) == std::string_view("PK\x03\x04", 4)) {
        // A workbook is read part by part from the file, never whole.
        in.close();
        const libro::LibroZip z(ruta, limites);
        return leer_libro(z, avisos, limites);
    }
    in.clear();
    in.seekg(0, std::ios::end);
    const auto tamano = static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg()));
    if (tamano > limites.max_bytes_parte)
        throw BulteraError("El archivo " + ruta + " pasa de " +
                           std::to_string(limites.max_bytes_parte / (1024 * 1024)) +
                           " MB: divídalo en archivos más chicos.");
    in.seekg(0);
    std::string bytes(tamano, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(tamano));
    if (in.bad() || static_cast<std::size_t>(in.gcount()) != tamano)
        throw BulteraError("No se pudo leer el archivo " + ruta);
    std::string lower = LowerCase(ruta);
    TFilasHoja filas = lower.ends_with(".csv") ? LeerCsv(bytes) : LeerTextoTabulado(TextoUtf8(bytes));
    acoto(filas, avisos, limites);
    return filas;
}

}  // namespace bultera
