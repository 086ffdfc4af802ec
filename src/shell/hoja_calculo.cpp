#include "shell/hoja_calculo.h"

#include <zip.h>

#include <pugixml.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "shell/bultera_error.h"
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

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Reads one member of the workbook's ZIP container into `out`; false when
// the container has no such member.
bool read_member(zip_t* z, const std::string& name, std::string& out) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen(z, name.c_str(), 0));
    if (!f) throw BulteraError("No se pudo leer " + name + " del libro: " + zip_strerror(z));
    out.resize(static_cast<std::size_t>(st.size));
    zip_int64_t got = 0;
    while (static_cast<zip_uint64_t>(got) < st.size) {
        const zip_int64_t n = zip_fread(f.get(), out.data() + got, st.size - static_cast<zip_uint64_t>(got));
        if (n <= 0) throw BulteraError("No se pudo leer " + name + " del libro");
        got += n;
    }
    return true;
}

// Element and attribute names compared without their namespace prefix:
// generators differ in the prefixes they bind.
std::string_view local_name(const char* name) {
    std::string_view n(name);
    const auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node child_named(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node c : parent.children())
        if (c.type() == pugi::node_element && local_name(c.name()) == name) return c;
    return {};
}

pugi::xml_attribute attribute_named(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_attribute a : node.attributes())
        if (local_name(a.name()) == name) return a;
    return {};
}

// The text of every <t> under a node, leaving out phonetic runs (<rPh>).
void collect_text(pugi::xml_node node, std::string& out) {
    for (pugi::xml_node c : node.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view n = local_name(c.name());
        if (n == "t")
            out += c.text().get();
        else if (n != "rPh")
            collect_text(c, out);
    }
}

pugi::xml_document parse_member(const std::string& name, const std::string& xml) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size());
    if (!r) throw BulteraError("El libro tiene un " + name + " ilegible: " + r.description());
    return doc;
}

// "xl/" + a target relative to the workbook, or the absolute target without its "/".
std::string member_path(const std::string& target) {
    if (!target.empty() && target.front() == '/') return target.substr(1);
    return "xl/" + target;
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

TFilasHoja LeerXlsx(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!src) {
        const std::string msg = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw BulteraError("No se pudo leer el libro: " + msg);
    }
    std::unique_ptr<zip_t, ZipCloser> z(zip_open_from_source(src, ZIP_RDONLY, &error));
    if (!z) {
        zip_source_free(src);
        const std::string msg = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw BulteraError("El archivo no es un libro .xlsx legible: " + msg);
    }
    zip_error_fini(&error);

    // The first sheet of the workbook and the shared strings, through the
    // workbook's relationships; the usual names when a generator left them out.
    std::string sheet_path = "xl/worksheets/sheet1.xml";
    std::string strings_path = "xl/sharedStrings.xml";
    std::string xml;
    if (read_member(z.get(), "xl/workbook.xml", xml)) {
        const pugi::xml_document wb = parse_member("workbook.xml", xml);
        const pugi::xml_node sheet =
            child_named(child_named(child_named(wb, "workbook"), "sheets"), "sheet");
        const std::string rid = attribute_named(sheet, "id").value();
        if (read_member(z.get(), "xl/_rels/workbook.xml.rels", xml)) {
            const pugi::xml_document rels = parse_member("workbook.xml.rels", xml);
            for (pugi::xml_node r : child_named(rels, "Relationships").children()) {
                const std::string type = r.attribute("Type").value();
                const std::string target = r.attribute("Target").value();
                if (!rid.empty() && rid == r.attribute("Id").value()) sheet_path = member_path(target);
                if (type.ends_with("/sharedStrings")) strings_path = member_path(target);
            }
        }
    } else {
        throw BulteraError("El archivo no es un libro .xlsx: le falta xl/workbook.xml");
    }

    std::vector<std::string> shared;
    if (read_member(z.get(), strings_path, xml)) {
        const pugi::xml_document doc = parse_member("sharedStrings.xml", xml);
        for (pugi::xml_node si : child_named(doc, "sst").children()) {
            if (si.type() != pugi::node_element || local_name(si.name()) != "si") continue;
            std::string s;
            collect_text(si, s);
            shared.push_back(std::move(s));
        }
    }

    if (!read_member(z.get(), sheet_path, xml))
        throw BulteraError("El libro no tiene la hoja " + sheet_path);
    const pugi::xml_document doc = parse_member("la hoja", xml);
    TFilasHoja filas;
    int last_row = 0;
    for (pugi::xml_node r : child_named(child_named(doc, "worksheet"), "sheetData").children()) {
        if (r.type() != pugi::node_element || local_name(r.name()) != "row") continue;
        TFilaHoja& fila = filas.emplace_back();
        fila.linea = r.attribute("r").as_int(last_row + 1);
        last_row = fila.linea;
        int last_col = 0;
        bool has_text = false;
        for (pugi::xml_node c : r.children()) {
            if (c.type() != pugi::node_element || local_name(c.name()) != "c") continue;
            int col = column_of(c.attribute("r").value());
            if (col <= last_col) col = last_col + 1;
            last_col = col;
            const std::string_view t = c.attribute("t").value();
            const char* v = child_named(c, "v").text().get();
            std::string value;
            if (t == "s") {
                const std::size_t k = static_cast<std::size_t>(child_named(c, "v").text().as_ullong(shared.size()));
                if (k < shared.size()) value = shared[k];
            } else if (t == "inlineStr") {
                collect_text(child_named(c, "is"), value);
            } else if (t == "str" || t == "b" || t == "e") {
                value = v;
            } else {
                value = number_text(v);
            }
            value = Trim(value);
            if (value.empty()) continue;
            has_text = true;
            fila.columnas.resize(static_cast<std::size_t>(col));
            fila.columnas[static_cast<std::size_t>(col - 1)] = std::move(value);
        }
        if (!has_text) fila.columnas.clear();
    }
    return filas;
}

TFilasHoja LeerArchivoHoja(const std::string& ruta) {
    std::ifstream in(ruta, std::ios::binary);
    if (!in) throw BulteraError("No se pudo abrir el archivo " + ruta + ": " + std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw BulteraError("No se pudo leer el archivo " + ruta);
    if (bytes.starts_with(std::string_view("PK\x03\x04", 4))) return LeerXlsx(bytes);
    std::string lower = LowerCase(ruta);
    if (lower.ends_with(".csv")) return LeerCsv(bytes);
    return LeerTextoTabulado(TextoUtf8(bytes));
}

}  // namespace bultera
