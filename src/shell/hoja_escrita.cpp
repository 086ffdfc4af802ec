#include "shell/hoja_escrita.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "shell/bultera_error.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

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
    for (std::size_t n = columna + 1; n > 0; n = (n - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s;
}

void escribo_texto(const std::string& ruta, const std::vector<std::vector<std::string>>& filas) {
    std::ofstream out(ruta, std::ios::binary | std::ios::trunc);
    if (!out) throw BulteraError("No se pudo crear el archivo " + ruta + ": " + std::strerror(errno));
    for (const auto& fila : filas) {
        for (std::size_t i = 0; i < fila.size(); ++i) out << (i ? "\t" : "") << fila[i];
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
    zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const std::string msg = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw BulteraError("No se pudo crear el archivo " + ruta + ": " + msg);
    }
    for (const auto& [nombre, texto] : miembros) {
        zip_source_t* src = zip_source_buffer(z, texto.data(), texto.size(), 0);
        const zip_int64_t indice =
            src ? zip_file_add(z, nombre, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        const bool guardado =
            indice >= 0 && (!primero_sin_comprimir || indice != 0 ||
                            zip_set_file_compression(z, static_cast<zip_uint64_t>(indice),
                                                     ZIP_CM_STORE, 0) == 0);
        if (!guardado) {
            if (src && indice < 0) zip_source_free(src);
            const std::string msg = zip_strerror(z);
            zip_discard(z);
            throw BulteraError("No se pudo escribir el archivo " + ruta + ": " + msg);
        }
    }
    // The buffers are read when the archive is closed: they outlive it here.
    if (zip_close(z) != 0) {
        const std::string msg = zip_strerror(z);
        zip_discard(z);
        throw BulteraError("No se pudo escribir el archivo " + ruta + ": " + msg);
    }
}

void escribo_xlsx(const std::string& ruta, const std::vector<std::vector<std::string>>& filas) {
    std::string hoja =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (std::size_t r = 0; r < filas.size(); ++r) {
        const std::string n = std::to_string(r + 1);
        hoja += "<row r=\"" + n + "\">";
        for (std::size_t c = 0; c < filas[r].size(); ++c)
            hoja += "<c r=\"" + letras(c) + n + "\" t=\"inlineStr\"><is><t>" + xml(filas[r][c]) +
                    "</t></is></c>";
        hoja += "</row>";
    }
    hoja += "</sheetData></worksheet>";
    const std::pair<const char*, std::string> miembros[] = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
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
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", hoja},
    };
    escribo_zip(ruta, miembros);
}

// An OpenDocument spreadsheet of one table, text cells.
void escribo_ods(const std::string& ruta, const std::vector<std::vector<std::string>>& filas) {
    std::string tabla =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Paquetes\">";
    for (const auto& fila : filas) {
        tabla += "<table:table-row>";
        for (const std::string& celda : fila)
            tabla += "<table:table-cell office:value-type=\"string\"><text:p>" + xml(celda) +
                     "</text:p></table:table-cell>";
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
    escribo_zip(ruta, miembros, true);
}

}  // namespace

void EscribirHoja(const std::string& ruta, const std::vector<std::vector<std::string>>& filas) {
    const std::string nombre = LowerCase(ruta);
    if (nombre.ends_with(".xlsx"))
        escribo_xlsx(ruta, filas);
    else if (nombre.ends_with(".ods"))
        escribo_ods(ruta, filas);
    else if (nombre.ends_with(".tsv") || nombre.ends_with(".txt"))
        escribo_texto(ruta, filas);
    else
        throw BulteraError("El archivo " + ruta + " debe terminar en .tsv, .xlsx u .ods");
}

}  // namespace bultera
