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
            filas_.Leyendo(static_cast<int>(std::min<long>(linea_ + blancas_ + 1, 1L << 30)));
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

// ---- Text ------------------------------------------------------------------

// Rows of CSV or tab-separated text, chunk by chunk as the text arrives, into
// the collector that keeps the caps: a file past them is refused, or its
// extra cells left out, before the rest of it is read. A cell's text is kept
// up to its cap however long it runs, so memory follows what is kept, not
// the file.
class LectorTexto {
public:
    LectorTexto(bool csv, const TLimitesHoja& limites, libro::ColectorFilas& filas)
        : csv_(csv), limites_(limites), filas_(filas) {}

    void Trozo(std::string_view s) {
        if (csv_ && sep_ == 0) {
            // The separator: whichever of ";" and "," the first line holds
            // more of outside quotes. A first line past 64 KB is judged on
            // what came of it.
            inicio_.append(s);
            if (!separador(inicio_.size() > 64 * 1024)) return;
            const std::string inicio = std::move(inicio_);
            inicio_.clear();
            return Trozo(inicio);
        }
        for (const char c : s) csv_ ? csv(c) : tabulado(c);
    }

    void Fin() {
        if (csv_ && sep_ == 0) {
            separador(true);
            const std::string inicio = std::move(inicio_);
            inicio_.clear();
            for (const char c : inicio) csv(c);
        }
        if (comilla_) {
            comilla_ = false;
            en_comillas_ = false;
        }
        if (fila_abierta_ || !campo_.empty() || en_comillas_) fin_fila();
    }

private:
    // True once the separator is known.
    bool separador(bool al_fin) {
        int puntos_y_comas = 0, comas = 0;
        bool entre = false, linea = false;
        for (const char c : inicio_) {
            if (c == '"') entre = !entre;
            if (entre) continue;
            if (c == '\n' || c == '\r') {
                linea = true;
                break;
            }
            if (c == ';') ++puntos_y_comas;
            if (c == ',') ++comas;
        }
        if (!linea && !al_fin) return false;
        sep_ = comas > puntos_y_comas ? ',' : ';';
        return true;
    }

    void agrego(char c) {
        // A few bytes past the cap, so that the cut falls between characters.
        if (campo_.size() < limites_.max_texto_celda + 4) campo_ += c;
    }

    void fin_campo() {
        if (!fila_abierta_) {
            filas_.Fila(linea_fila_);
            fila_abierta_ = true;
        }
        const int max = limites_.max_columnas;
        columna_ = std::min(columna_ + 1, max + 1);
        if (columna_ <= max) {
            if (campo_.size() > limites_.max_texto_celda) {
                std::string cortado;
                filas_.Agrego(cortado, campo_);
                filas_.Celda(columna_, cortado);
            } else {
                filas_.Celda(columna_, campo_);
            }
        } else if (!pasadas_ && !Trim(campo_).empty()) {
            pasadas_ = true;
            filas_.Celda(columna_, campo_);  // said once; nothing kept
        }
        campo_.clear();
        empezado_ = false;
    }

    void fin_fila() {
        fin_campo();
        filas_.FinFila();
        fila_abierta_ = false;
        columna_ = 0;
        linea_fila_ = linea_;
    }

    // RFC 4180: quoted fields may hold separators, doubled quotes and line
    // breaks; a quote opens a quoted field only at its start; a row's line
    // is the one it starts on.
    void csv(char c) {
        if (cr_) {
            cr_ = false;
            if (c == '\n') {
                if (en_comillas_) agrego(c);
                return;
            }
        }
        if (comilla_) {
            comilla_ = false;
            if (c == '"') {
                agrego('"');
                return;
            }
            en_comillas_ = false;
        }
        if (en_comillas_) {
            if (c == '"') {
                comilla_ = true;
                return;
            }
            if (c == '\n' || c == '\r') {
                ++linea_;
                cr_ = c == '\r';
            }
            agrego(c);
            return;
        }
        if (c == '"' && !empezado_) {
            en_comillas_ = true;
            empezado_ = true;
        } else if (c == sep_) {
            fin_campo();
        } else if (c == '\n' || c == '\r') {
            cr_ = c == '\r';
            ++linea_;
            fin_fila();
        } else {
            agrego(c);
            if (c != ' ' && c != '\t') empezado_ = true;
        }
    }

    // A line a row (CR LF, LF or CR), cut on tabs outside quotes and on "|"
    // anywhere, as saco_campos cuts; quotes only group and are dropped.
    void tabulado(char c) {
        if (cr_) {
            cr_ = false;
            if (c == '\n') return;
        }
        if (c == '\n' || c == '\r') {
            cr_ = c == '\r';
            ++linea_;
            fin_fila();
            en_comillas_ = false;
            return;
        }
        if (!fila_abierta_) {
            filas_.Fila(linea_fila_);
            fila_abierta_ = true;
        }
        if (c == '"') {
            en_comillas_ = !en_comillas_;
        } else if (c == '|' || (c == '\t' && !en_comillas_)) {
            fin_campo();
        } else {
            agrego(c);
        }
    }

    const bool csv_;
    const TLimitesHoja& limites_;
    libro::ColectorFilas& filas_;
    char sep_ = 0;
    std::string inicio_;  // the first line of a CSV, until its separator is known
    std::string campo_;
    int linea_ = 1, linea_fila_ = 1, columna_ = 0;
    bool fila_abierta_ = false, pasadas_ = false;
    bool en_comillas_ = false, empezado_ = false;
    bool comilla_ = false;  // a quote inside quotes: closes, or a doubled quote
    bool cr_ = false;       // a CR: an LF right after it is part of the same break
};

// Whether bytes that come in chunks are UTF-8: a sequence cut by a chunk's
// end is kept for the next one.
class ValidadorUtf8 {
public:
    void Trozo(std::string_view s) {
        if (!valido_) return;
        resto_.append(s);
        std::size_t corte = resto_.size();
        for (std::size_t k = 1; k <= 3 && k <= resto_.size(); ++k) {
            const auto c = static_cast<unsigned char>(resto_[resto_.size() - k]);
            if ((c & 0xC0) == 0x80) continue;
            const std::size_t largo = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (largo > k) corte = resto_.size() - k;
            break;
        }
        valido_ = valid_utf8(std::string_view(resto_).substr(0, corte));
        resto_.erase(0, corte);
    }
    bool Fin() const { return valido_ && valid_utf8(resto_); }

private:
    std::string resto_;
    bool valido_ = true;
};

// Text bytes that come in chunks as UTF-8, by the encoding TextoUtf8 would
// find for the whole: UTF-16 with its mark, UTF-8, or Windows-1252.
class DecodificadorTexto {
public:
    enum class Tipo { Utf8, Utf16, Windows1252 };
    explicit DecodificadorTexto(Tipo tipo) : tipo_(tipo) {}

    std::string Trozo(std::string_view s, bool final) {
        if (tipo_ == Tipo::Utf16) {
            resto_.append(s);
            if (primero_) {
                if (resto_.size() < 2 && !final) return {};
                marca_ = resto_.substr(0, std::min<std::size_t>(2, resto_.size()));
                resto_.erase(0, marca_.size());
                primero_ = false;
            }
            // Whole units only, and never half of a surrogate pair.
            std::size_t corte = final ? resto_.size() : resto_.size() & ~std::size_t{1};
            if (!final && corte >= 2) {
                const bool little = marca_ == "\xFF\xFE";
                const auto a = static_cast<unsigned char>(resto_[corte - 2]);
                const auto b = static_cast<unsigned char>(resto_[corte - 1]);
                const unsigned u = little ? (a | (b << 8)) : ((a << 8) | b);
                if (u >= 0xD800 && u <= 0xDBFF) corte -= 2;
            }
            std::string pieza = marca_ + resto_.substr(0, corte);
            resto_.erase(0, corte);
            return TextoUtf16ConBom(pieza).value_or(std::string{});
        }
        if (primero_) {
            // A UTF-8 byte-order mark goes, whatever the rest turns out to
            // be; it may come cut across chunks.
            resto_.append(s);
            if (resto_.size() < 3 && !final && std::string_view("\xEF\xBB\xBF").starts_with(resto_))
                return {};
            primero_ = false;
            std::string texto = std::move(resto_);
            resto_.clear();
            if (texto.starts_with("\xEF\xBB\xBF")) texto.erase(0, 3);
            return tipo_ == Tipo::Utf8 ? texto : windows_1252(texto);
        }
        return tipo_ == Tipo::Utf8 ? std::string(s) : windows_1252(s);
    }

private:
    static std::string windows_1252(std::string_view s) {
        std::string out;
        out.reserve(s.size() + s.size() / 8);
        for (const char ch : s) {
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

    Tipo tipo_;
    bool primero_ = true;
    std::string marca_, resto_;
};

TFilasHoja leer_texto(std::string_view texto, bool csv, TAvisosHoja* avisos,
                      const TLimitesHoja& limites) {
    libro::ColectorFilas filas(limites, avisos);
    LectorTexto lector(csv, limites, filas);
    lector.Trozo(texto);
    lector.Fin();
    return filas.Filas();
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

TFilasHoja LeerTextoTabulado(std::string_view texto, TAvisosHoja* avisos,
                             const TLimitesHoja& limites) {
    return leer_texto(texto, false, avisos, limites);
}

TFilasHoja LeerCsv(std::string_view bytes, TAvisosHoja* avisos, const TLimitesHoja& limites) {
    return leer_texto(TextoUtf8(bytes), true, avisos, limites);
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
    const auto leidos = in.gcount();
    if (leidos == 4 && std::string_view(firma, 4) == std::string_view("PK\x03\x04", 4)) {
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
    // Read in chunks, twice when it is not UTF-16: whether it is UTF-8 or
    // Windows-1252 depends on all of it, and keeping it whole would cost its size.
    std::vector<char> trozo(64 * 1024);
    const auto leo = [&](auto&& cada) {
        in.clear();
        in.seekg(0);
        std::size_t total = 0;
        while (in) {
            in.read(trozo.data(), static_cast<std::streamsize>(trozo.size()));
            const auto n = static_cast<std::size_t>(in.gcount());
            if (n == 0) break;
            total += n;
            cada(std::string_view(trozo.data(), n));
        }
        if (in.bad() || total != tamano) throw BulteraError("No se pudo leer el archivo " + ruta);
    };
    using Tipo = DecodificadorTexto::Tipo;
    Tipo tipo = Tipo::Utf16;
    if (!(leidos >= 2 && ((firma[0] == '\xFF' && firma[1] == '\xFE') ||
                          (firma[0] == '\xFE' && firma[1] == '\xFF')))) {
        ValidadorUtf8 utf8;
        leo([&](std::string_view s) { utf8.Trozo(s); });
        tipo = utf8.Fin() ? Tipo::Utf8 : Tipo::Windows1252;
    }
    libro::ColectorFilas filas(limites, avisos);
    LectorTexto lector(LowerCase(ruta).ends_with(".csv"), limites, filas);
    DecodificadorTexto texto(tipo);
    leo([&](std::string_view s) { lector.Trozo(texto.Trozo(s, false)); });
    lector.Trozo(texto.Trozo({}, true));
    lector.Fin();
    return filas.Filas();
}

}  // namespace bultera
