/*
 * Reads workbooks from a ZIP container, with XML parts parsed as they inflate. LibroZip opens the
 * container from memory or from a path, and refuses one with more members than the limit. Its Leer
 * inflates a part in 64 KB pieces and feeds each to an XmlEnStreaming. XmlEnStreaming routes
 * expat's C callbacks to its Abre, Cierra and Texto. An exception or a Rechazo inside a callback
 * is stored and stops the parser; Leer then rethrows it once XML_Parse returns, so nothing is
 * thrown through expat. ColectorFilas gathers rows reported through Fila, Celda and FinFila, in
 * that order for each row, under the row, column, text and memory caps.
 */
#include "shell/libro_zip_xml.h"

#include <expat.h>

#include <algorithm>

#include "shell/bultera_error.h"
#include "shell/text_utils.h"

namespace bultera::libro {

namespace {

// Integer division: 256 MiB prints "256 MB", and anything under 1 MiB prints "0 MB".
std::string megas(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

// Text cut at `n` bytes or fewer, never inside a UTF-8 sequence.
std::size_t corte_utf8(std::string_view s, std::size_t n) {
    if (n >= s.size()) return s.size();
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace

// The parser is not namespace-aware, so names arrive as written; everything up to the first colon
// is dropped, and "x:row" gives "row".
std::string_view NombreLocal(const char* nombre) {
    std::string_view n(nombre);
    const auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

std::string_view Atributo(const char** atributos, std::string_view nombre) {
    // expat passes attributes as name and value pairs ended by a null. A missing attribute returns
    // an empty view, the same as an empty value.
    for (int i = 0; atributos[i] && atributos[i + 1]; i += 2)
        if (NombreLocal(atributos[i]) == nombre) return atributos[i + 1];
    return {};
}

// ---- Streaming XML ----------------------------------------------------------

void XmlEnStreaming::LiberoParser::operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }

XmlEnStreaming::XmlEnStreaming(std::string parte, int max_profundidad)
    : parte_(std::move(parte)),
      max_profundidad_(max_profundidad),
      parser_(XML_ParserCreate(nullptr)) {
    if (!parser_) throw BulteraError("No hay memoria para leer el libro");
    // The object itself is the user data, so the static callbacks find it again.
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &XmlEnStreaming::abre, &XmlEnStreaming::cierra);
    XML_SetCharacterDataHandler(parser_.get(), &XmlEnStreaming::texto);
    XML_SetStartDoctypeDeclHandler(parser_.get(), &XmlEnStreaming::doctype);
}

XmlEnStreaming::~XmlEnStreaming() = default;

// The first failure wins and later ones are dropped. XML_FALSE makes the stop final, so XML_Parse
// returns once the current callback ends.
void XmlEnStreaming::detengo(std::exception_ptr fallo) {
    if (fallo_) return;
    fallo_ = std::move(fallo);
    XML_StopParser(parser_.get(), XML_FALSE);
}

void XmlEnStreaming::Rechazo(std::string mensaje) {
    // Lets a handler refuse the part with a message; the BulteraError comes out of Leer, not out
    // of the callback.
    detengo(std::make_exception_ptr(BulteraError(std::move(mensaje))));
}

// Runs a handler unless the reading was already stopped; what it throws stops it.
template <typename F>
void XmlEnStreaming::sin_excepciones(void* yo, F&& handler) {
    auto* x = static_cast<XmlEnStreaming*>(yo);
    // Once a failure is stored, no handler runs, even for events expat still delivers.
    if (x->fallo_) return;
    try {
        handler(*x);
    } catch (...) {
        x->detengo(std::current_exception());
    }
}

void XmlEnStreaming::abre(void* yo, const char* nombre, const char** atributos) {
    sin_excepciones(yo, [&](XmlEnStreaming& x) {
        // With a limit of 64, the 65th nested opening tag is refused before Abre sees it.
        if (++x.profundidad_ > x.max_profundidad_) {
            x.Rechazo("La parte " + x.parte_ + " del libro anida más de " +
                      std::to_string(x.max_profundidad_) +
                      " elementos: no es una planilla que se pueda importar.");
            return;
        }
        x.Abre(NombreLocal(nombre), atributos);
    });
}

void XmlEnStreaming::cierra(void* yo, const char* nombre) {
    sin_excepciones(yo, [&](XmlEnStreaming& x) {
        --x.profundidad_;
        x.Cierra(NombreLocal(nombre));
    });
}

// expat may split one text node across several calls, and `s` is not null-terminated: n gives its
// length.
void XmlEnStreaming::texto(void* yo, const char* s, int n) {
    sin_excepciones(
        yo, [&](XmlEnStreaming& x) { x.Texto(std::string_view(s, static_cast<std::size_t>(n))); });
}

void XmlEnStreaming::doctype(void* yo, const char*, const char*, const char*, int) {
    // Entities are declared there; a workbook part has none.
    sin_excepciones(yo, [](XmlEnStreaming& x) {
        x.Rechazo("La parte " + x.parte_ +
                  " del libro trae una declaración de tipo de documento: no es una planilla que "
                  "se pueda importar.");
    });
}

void XmlEnStreaming::Leer(std::string_view datos, bool final) {
    // The check before parsing keeps a stopped parser from being fed again; the check after
    // surfaces what a callback stored during this piece.
    if (fallo_) std::rethrow_exception(fallo_);
    const XML_Status estado =
        XML_Parse(parser_.get(), datos.data(), static_cast<int>(datos.size()), final ? 1 : 0);
    if (fallo_) std::rethrow_exception(fallo_);
    if (estado == XML_STATUS_OK) return;
    // A genuine syntax error is reported with expat's message and the line it reached.
    throw BulteraError("La parte " + parte_ + " del libro es ilegible: " +
                       XML_ErrorString(XML_GetErrorCode(parser_.get())) + " (línea " +
                       std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ")");
}

// ---- The ZIP container ------------------------------------------------------

LibroZip::LibroZip(std::string_view bytes, const TLimitesHoja& limites) : limites_(limites) {
    zip_error_t error;
    zip_error_init(&error);
    // Failures of both the source and the open leave their reason in `error`.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (src) {
        zip_.reset(zip_open_from_source(src, ZIP_RDONLY, &error));
        // When the open fails, the source is still ours and is freed; on success the archive owns
        // it.
        if (!zip_) zip_source_free(src);
    }
    // The message is read unconditionally but used only when the open failed.
    const std::string msg = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (!zip_) throw BulteraError("El archivo no es un libro legible: " + msg);
    abierto("libro");
}

LibroZip::LibroZip(const std::string& ruta, const TLimitesHoja& limites) : limites_(limites) {
    int codigo = 0;
    zip_.reset(zip_open(ruta.c_str(), ZIP_RDONLY, &codigo));
    if (!zip_) {
        zip_error_t error;
        zip_error_init_with_code(&error, codigo);
        const std::string msg = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw BulteraError("El archivo " + ruta + " no es un libro legible: " + msg);
    }
    abierto(ruta.c_str());
}

LibroZip::~LibroZip() = default;

void LibroZip::abierto(const char*) {
    // Each member costs memory in the container's directory; a workbook has a handful.
    if (zip_get_num_entries(zip_.get(), 0) > limites_.max_partes)
        throw BulteraError("El libro tiene más de " + std::to_string(limites_.max_partes) +
                           " partes: no es una planilla que se pueda importar.");
}

bool LibroZip::Tiene(const std::string& parte) const {
    // The lookup with flags 0 matches the exact name, case included.
    return zip_name_locate(zip_.get(), parte.c_str(), 0) >= 0;
}

void LibroZip::Leer(const std::string& parte, XmlEnStreaming& lector) const {
    struct CierreArchivo {
        void operator()(zip_file_t* f) const { zip_fclose(f); }
    };
    // CierreArchivo closes the member on every way out, throws included.
    std::unique_ptr<zip_file_t, CierreArchivo> f(zip_fopen(zip_.get(), parte.c_str(), 0));
    if (!f)
        throw BulteraError("No se pudo leer la parte " + parte + " del libro: " +
                           zip_strerror(zip_.get()));
    std::vector<char> trozo(64 * 1024);
    std::size_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), trozo.data(), trozo.size());
        if (n < 0)
            throw BulteraError("No se pudo leer la parte " + parte + " del libro: " +
                               zip_file_strerror(f.get()));
        if (n == 0) break;
        // The count is of bytes actually inflated, so a member that declares a small size but
        // inflates past the cap is still stopped.
        total += static_cast<std::size_t>(n);
        // The cap is checked before the piece is parsed: at 512 MB in full 64 KB pieces, the
        // 8193rd piece is refused.
        if (total > limites_.max_bytes_parte)
            throw BulteraError("La parte " + parte + " del libro pasa de " +
                               megas(limites_.max_bytes_parte) +
                               " descomprimida: no es una planilla que se pueda importar.");
        lector.Leer(std::string_view(trozo.data(), static_cast<std::size_t>(n)), false);
    }
    // The empty final call tells expat the document ended, so an unclosed element is reported.
    lector.Leer({}, true);
}

// ---- Rows under the caps ----------------------------------------------------

ColectorFilas::ColectorFilas(const TLimitesHoja& limites, std::vector<std::string>* avisos)
    : limites_(limites), avisos_(avisos) {}

void ColectorFilas::aviso(bool& dado, std::string texto) {
    // Each flag gives at most one notice per collector; without `avisos_` the flag is still set.
    if (dado) return;
    dado = true;
    if (avisos_) avisos_->push_back(std::move(texto));
}

void ColectorFilas::Fila(int linea) {
    // The cap counts the rows kept, blank ones included: with 200000, the 200001st call throws.
    if (static_cast<int>(filas_.size()) >= limites_.max_filas)
        throw BulteraError("El archivo tiene más de " + std::to_string(limites_.max_filas) +
                           " filas: divídalo en archivos más chicos.");
    TFilaHoja& f = filas_.emplace_back();
    f.linea = linea;
    ultima_linea_ = linea;
    tiene_texto_ = false;
    bytes_ += sizeof(TFilaHoja);
}

void ColectorFilas::Agrego(std::string& valor, std::string_view texto) {
    // `valor` must already be within the cap.
    if (valor.size() + texto.size() <= limites_.max_texto_celda) {
        valor += texto;
        return;
    }
    // Appends only the room left, backed off to a UTF-8 boundary. At a cap of 32768 with 32760
    // bytes held, at most 8 more bytes are kept.
    valor.append(texto.substr(0, corte_utf8(texto, limites_.max_texto_celda - valor.size())));
    aviso(avisado_texto_, "Una celda de la línea " + std::to_string(ultima_linea_) +
                              " tiene más de " + std::to_string(limites_.max_texto_celda / 1024) +
                              " KB de texto: se leyó solo su comienzo (y así en las demás).");
}

void ColectorFilas::Celda(int columna, std::string_view valor) {
    // A cell before the first Fila has no row to go to and is dropped.
    if (filas_.empty()) return;
    if (columna > limites_.max_columnas) {
        aviso(avisado_columnas_,
              "Hay celdas más allá de la columna " + std::to_string(limites_.max_columnas) +
                  " (la primera en la línea " + std::to_string(ultima_linea_) +
                  "): se dejaron de lado.");
        return;
    }
    while (!valor.empty() && static_cast<unsigned char>(valor.front()) <= ' ') valor.remove_prefix(1);
    while (!valor.empty() && static_cast<unsigned char>(valor.back()) <= ' ') valor.remove_suffix(1);
    // An empty cell stores nothing, and the row keeps no trailing empty columns for it.
    if (valor.empty() || columna < 1) return;
    std::string v(valor);
    TFilaHoja& f = filas_.back();
    const auto c = static_cast<std::size_t>(columna);
    if (f.columnas.size() < c) {
        // Room for as many cells as the widest row so far has, at once: rows
        // of a sheet are mostly alike. The memory counted is the room taken.
        const std::size_t antes = f.columnas.capacity();
        // For a row's first cell at column 3 when ancho_ is 5, capacity 5 is reserved and size 3
        // is used. Earlier columns stay empty strings, so every cell keeps its position.
        if (f.columnas.empty()) f.columnas.reserve(std::max(ancho_, c));
        f.columnas.resize(c);
        ancho_ = std::max(ancho_, c);
        bytes_ += (f.columnas.capacity() - antes) * sizeof(std::string);
    }
    // Texts shorter than a std::string object are counted as held inside it; longer ones add their
    // bytes and the terminator.
    if (v.size() >= sizeof(std::string)) bytes_ += v.size() + 1;
    if (bytes_ > limites_.max_bytes_filas)
        throw BulteraError("El archivo tiene más datos de los que se importan de una vez (" +
                           megas(limites_.max_bytes_filas) +
                           "): divídalo en archivos más chicos.");
    // A second value for the same column replaces the first.
    f.columnas[c - 1] = std::move(v);
    tiene_texto_ = true;
}

void ColectorFilas::FinFila() {
    // A row whose cells were all empty ends with no columns, which marks a blank line.
    if (!filas_.empty() && !tiene_texto_) filas_.back().columnas.clear();
}

}  // namespace bultera::libro
