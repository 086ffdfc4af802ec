/*
 * Writes rows of cells to a spreadsheet file whose kind is chosen by the ending of its name.
 * EscribirHoja takes rows of plain strings and either writes them as tab-separated text or wraps
 * them as text cells through de_textos. EscribirHojaDeDatos takes typed cells and sends them to
 * the .xlsx, .ods or CSV writer. The two workbook writers build every XML part as one string in
 * memory, then pass the parts to escribo_zip, which adds them in order to a new archive and throws
 * BulteraError at the first failure. Dates travel as yyyyMMdd text and are checked by fecha_de
 * before a writer picks a date form; one that does not parse is written as its text.
 */
#include "shell/hoja_escrita.h"

#include <zip.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "shell/bultera_error.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

// Escapes the characters that would break XML element text; the single quote is left alone, since
// every call here puts the result between tags.
std::string xml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// "A", "B", ..., "Z", "AA", ...: the column letters of a cell reference.
std::string letras(std::size_t columna) {
    std::string s;
    // Bijective base 26, built from the last letter back: columna 25 gives n=26, which yields 'Z'
    // and then n=0, so "Z". Columna 26 gives n=27, which yields 'A' and n=1, then 'A' again, so
    // "AA".
    for (std::size_t n = columna + 1; n > 0; n = (n - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s;
}

// The date of a yyyyMMdd text, when it is a valid one.
std::optional<std::chrono::year_month_day> fecha_de(const std::string& t) {
    // The text must be exactly 8 characters, split as year 4, month 2 and day 2; anything else is
    // not a date here.
    if (t.size() != 8) return std::nullopt;
    int y = 0;
    unsigned m = 0, d = 0;
    // Reads `largo` characters from `desde` into v. It is true only when from_chars reports no
    // error and consumed the whole span, so "2025-1-3" fails at the month. The auto& lets one
    // lambda fill both the int year and the unsigned month and day.
    auto leo = [&](std::size_t desde, std::size_t largo, auto& v) {
        const char* a = t.data() + desde;
        auto [fin, ec] = std::from_chars(a, a + largo, v);
        return ec == std::errc{} && fin == a + largo;
    };
    if (!leo(0, 4, y) || !leo(4, 2, m) || !leo(6, 2, d)) return std::nullopt;
    const std::chrono::year_month_day f{std::chrono::year{y}, std::chrono::month{m},
                                        std::chrono::day{d}};
    // ok() catches dates that are well formed but impossible: "20250229" and "20250431" both come
    // back empty.
    if (!f.ok()) return std::nullopt;
    return f;
}

// "2026-12-14"
std::string iso(const std::chrono::year_month_day& f) {
    char b[16];
    // The largest year a chrono year holds still fits the buffer with the dashes and the
    // terminator; snprintf would cut rather than overrun.
    std::snprintf(b, sizeof b, "%04d-%02u-%02u", static_cast<int>(f.year()),
                  static_cast<unsigned>(f.month()), static_cast<unsigned>(f.day()));
    return b;
}

// The shortest text that reads back as the same double, with a point.
std::string numero(double n) {
    char b[32];
    // to_chars without a format gives the shortest text that parses back to the same double. It
    // ignores the locale, so the separator is always '.'. Whole values come out without a point
    // ("3"), and large magnitudes may come out in exponent form ("1e+20").
    auto [fin, ec] = std::to_chars(b, b + sizeof b, n);
    return ec == std::errc{} ? std::string(b, fin) : "0";
}

// Every string becomes a Texto cell, so a workbook written through EscribirHoja holds only inline
// strings, never numbers or dates.
std::vector<std::vector<Celda>> de_textos(const std::vector<std::vector<std::string>>& filas) {
    std::vector<std::vector<Celda>> celdas;
    celdas.reserve(filas.size());
    for (const auto& fila : filas) {
        auto& c = celdas.emplace_back();
        c.reserve(fila.size());
        for (const auto& t : fila) c.push_back(Celda::DeTexto(t));
    }
    return celdas;
}

void escribo_texto(const std::string& ruta, const std::vector<std::vector<std::string>>& filas) {
    // Binary mode keeps the "\r\n" below exactly as written on every platform; trunc replaces an
    // existing file.
    std::ofstream out(ruta, std::ios::binary | std::ios::trunc);
    if (!out) throw BulteraError("No se pudo crear el archivo " + ruta + ": " + std::strerror(errno));
    for (const auto& fila : filas) {
        // Cells are joined by tabs and written byte for byte, with no quoting.
        for (std::size_t i = 0; i < fila.size(); ++i) out << (i ? "\t" : "") << fila[i];
        out << "\r\n";
    }
    // Buffered data is flushed at close, so an error such as a full disk only shows in the stream
    // state after it; hence the second check.
    out.close();
    if (!out) throw BulteraError("No se pudo escribir el archivo " + ruta);
}

// Comma-separated, every field that needs it between double quotes (and its
// quotes doubled), lines ended by CR LF.
void escribo_csv(const std::string& ruta, const std::vector<std::vector<Celda>>& filas) {
    std::ofstream out(ruta, std::ios::binary | std::ios::trunc);
    if (!out)
        throw BulteraError("No se pudo crear el archivo " + ruta + ": " + std::strerror(errno));
    for (const auto& fila : filas) {
        for (std::size_t i = 0; i < fila.size(); ++i) {
            const Celda& celda = fila[i];
            std::string t = celda.texto;
            if (celda.clase == Celda::Clase::Numero) {
                t = numero(celda.numero);
            } else if (celda.clase == Celda::Clase::Fecha) {
                // A Fecha cell that does not parse keeps its raw text, which is then quoted like
                // any other.
                if (const auto f = fecha_de(celda.texto)) t = iso(*f);
            }
            // Only a field holding a comma, a quote or a line break is quoted. For example, say
            // "hi" becomes "say ""hi""" with outer quotes added.
            if (t.find_first_of(",\"\r\n") != std::string::npos) {
                std::string q = "\"";
                for (char c : t) q += c == '"' ? std::string("\"\"") : std::string(1, c);
                t = q + "\"";
            }
            out << (i ? "," : "") << t;
        }
        out << "\r\n";
    }
    out.close();
    if (!out) throw BulteraError("No se pudo escribir el archivo " + ruta);
}

// Writes the members, in their order, as a new ZIP archive at `ruta`;
// `primero_sin_comprimir`: the first member is stored, not compressed.
template <std::size_t N>
void escribo_zip(const std::string& ruta, const std::pair<const char*, std::string> (&miembros)[N],
                 bool primero_sin_comprimir = false) {
    int error = 0;
    // ZIP_TRUNCATE makes an existing file at `ruta` be replaced rather than added to.
    zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) {
        zip_error_t e;
        // zip_open reports only an error code; it is turned into text through a zip_error_t that
        // must be finalized after use.
        zip_error_init_with_code(&e, error);
        const std::string msg = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw BulteraError("No se pudo crear el archivo " + ruta + ": " + msg);
    }
    for (const auto& [nombre, texto] : miembros) {
        // With freep 0, libzip does not free the string's bytes; it reads them when the archive is
        // closed.
        zip_source_t* src = zip_source_buffer(z, texto.data(), texto.size(), 0);
        const zip_int64_t indice =
            src ? zip_file_add(z, nombre, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        // Only member 0 is set to ZIP_CM_STORE, and only when asked; every other member keeps
        // libzip's default compression.
        const bool guardado =
            indice >= 0 && (!primero_sin_comprimir || indice != 0 ||
                            zip_set_file_compression(z, static_cast<zip_uint64_t>(indice),
                                                     ZIP_CM_STORE, 0) == 0);
        if (!guardado) {
            // A source that zip_file_add refused is still ours to free; once added, the archive
            // owns it and zip_discard releases it.
            if (src && indice < 0) zip_source_free(src);
            // The message is copied before zip_discard, because it lives in the archive that the
            // discard frees.
            const std::string msg = zip_strerror(z);
            zip_discard(z);
            throw BulteraError("No se pudo escribir el archivo " + ruta + ": " + msg);
        }
    }
    // The buffers are read when the archive is closed: they outlive it here.
    if (zip_close(z) != 0) {
        // A failed zip_close leaves the archive open, so it must still be discarded.
        const std::string msg = zip_strerror(z);
        zip_discard(z);
        throw BulteraError("No se pudo escribir el archivo " + ruta + ": " + msg);
    }
}

// Cells are written in one of three forms. Numbers go as a bare value and valid dates as a day
// serial with style 1. Everything else goes as an inline string, so the workbook needs no
// shared-strings part.
void escribo_xlsx(const std::string& ruta, const std::vector<std::vector<Celda>>& filas) {
    std::string hoja =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (std::size_t r = 0; r < filas.size(); ++r) {
        const std::string n = std::to_string(r + 1);
        hoja += "<row r=\"" + n + "\">";
        for (std::size_t c = 0; c < filas[r].size(); ++c) {
            const Celda& celda = filas[r][c];
            // Letters for the column and the 1-based row number: r=2, c=1 gives "B3".
            const std::string ref = letras(c) + n;
            const auto fecha =
                celda.clase == Celda::Clase::Fecha ? fecha_de(celda.texto) : std::nullopt;
            if (celda.clase == Celda::Clase::Numero) {
                hoja += "<c r=\"" + ref + "\"><v>" + numero(celda.numero) + "</v></c>";
            } else if (fecha) {
                // Days since 1899-12-30, shown through the built-in date format.
                using namespace std::chrono;
                // A day count from the 1899-12-30 epoch; for example, 1900-01-01 gives 2.
                const auto dias = (sys_days{*fecha} - sys_days{1899y / December / 30}).count();
                // s="1" points to the second xf of cellXfs in styles.xml, the one with numFmtId
                // 14.
                hoja += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(dias) + "</v></c>";
            } else {
                hoja += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + xml(celda.texto) +
                        "</t></is></c>";
            }
        }
        hoja += "</row>";
    }
    hoja += "</sheetData></worksheet>";
    // The workbook's rId1 resolves through xl/_rels/workbook.xml.rels to sheet1.xml, and rId2 to
    // styles.xml. The root .rels points at the workbook, and [Content_Types].xml declares each
    // part's type.
    const std::pair<const char*, std::string> miembros[] = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "</Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"Paquetes\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/></Relationships>"},
        // Style 1: the built-in date format (14), for date cells.
        {"xl/styles.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<fonts count=\"1\"><font/></fonts>"
         "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
         "<borders count=\"1\"><border/></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"2\"><xf numFmtId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"14\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
         "</styleSheet>"},
        {"xl/worksheets/sheet1.xml", hoja},
    };
    // No member is stored uncompressed here.
    escribo_zip(ruta, miembros);
}

// An OpenDocument spreadsheet of one table, text cells.
void escribo_ods(const std::string& ruta, const std::vector<std::vector<Celda>>& filas) {
    // Numbers carry a float value and valid dates an ISO date value with the "fecha" style, which
    // shows them through the "fechaN" date style. Other cells are strings. The table is named as
    // the .xlsx sheet is.
    std::string tabla =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "office:version=\"1.2\">"
        // Date cells shown as dd/mm/yyyy.
        "<office:automatic-styles><number:date-style style:name=\"fechaN\">"
        "<number:day number:style=\"long\"/><number:text>/</number:text>"
        "<number:month number:style=\"long\"/><number:text>/</number:text>"
        "<number:year number:style=\"long\"/></number:date-style>"
        "<style:style style:name=\"fecha\" style:family=\"table-cell\" "
        "style:data-style-name=\"fechaN\"/></office:automatic-styles>"
        "<office:body><office:spreadsheet><table:table table:name=\"Paquetes\">";
    for (const auto& fila : filas) {
        tabla += "<table:table-row>";
        for (const Celda& celda : fila) {
            const auto fecha =
                celda.clase == Celda::Clase::Fecha ? fecha_de(celda.texto) : std::nullopt;
            if (celda.clase == Celda::Clase::Numero) {
                const std::string n = numero(celda.numero);
                // office:value is what a reader computes with; the text:p copy is the text shown.
                tabla += "<table:table-cell office:value-type=\"float\" office:value=\"" + n +
                         "\"><text:p>" + n + "</text:p></table:table-cell>";
            } else if (fecha) {
                // The same ISO text fills both the value and the paragraph; the dd/mm/yyyy display
                // comes from the style.
                const std::string f = iso(*fecha);
                tabla +=
                    "<table:table-cell table:style-name=\"fecha\" "
                    "office:value-type=\"date\" office:date-value=\"" +
                    f + "\"><text:p>" + f + "</text:p></table:table-cell>";
            } else {
                tabla += "<table:table-cell office:value-type=\"string\"><text:p>" +
                         xml(celda.texto) + "</text:p></table:table-cell>";
            }
        }
        tabla += "</table:table-row>";
    }
    tabla += "</table:table></office:spreadsheet></office:body></office:document-content>";
    const std::pair<const char*, std::string> miembros[] = {
        // First and stored as it is: that is how a reader knows the format.
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"META-INF/manifest.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
         "manifest:version=\"1.2\">"
         "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
         "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
         "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
         "</manifest:manifest>"},
        {"content.xml", tabla},
    };
    // true makes the first member, "mimetype", stored uncompressed.
    escribo_zip(ruta, miembros, true);
}

}  // namespace

void EscribirHoja(const std::string& ruta, const std::vector<std::vector<std::string>>& filas) {
    // The ending is matched on LowerCase(ruta), while the file is written at `ruta` as given.
    // ".csv" is not accepted here.
    const std::string nombre = LowerCase(ruta);
    if (nombre.ends_with(".xlsx"))
        escribo_xlsx(ruta, de_textos(filas));
    else if (nombre.ends_with(".ods"))
        escribo_ods(ruta, de_textos(filas));
    else if (nombre.ends_with(".tsv") || nombre.ends_with(".txt"))
        escribo_texto(ruta, filas);
    else
        throw BulteraError("El archivo " + ruta + " debe terminar en .tsv, .xlsx u .ods");
}

void EscribirHojaDeDatos(const std::string& ruta, const std::vector<std::vector<Celda>>& filas) {
    // The same dispatch as EscribirHoja, except that CSV takes the place of tab-separated text.
    const std::string nombre = LowerCase(ruta);
    if (nombre.ends_with(".xlsx"))
        escribo_xlsx(ruta, filas);
    else if (nombre.ends_with(".ods"))
        escribo_ods(ruta, filas);
    else if (nombre.ends_with(".csv"))
        escribo_csv(ruta, filas);
    else
        throw BulteraError("El archivo " + ruta + " debe terminar en .xlsx, .ods o .csv");
}

}  // namespace bultera
