#pragma once

// What the workbook formats that are a ZIP container of XML parts share: the
// container read part by part with a cap on the bytes it inflates, an XML
// reader that streams (events, no document tree, no recursion) and the row
// collector that keeps the caps on rows, columns, cell text and memory. A
// format adds its own handler of XML events that feeds the collector.

#include <zip.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/hoja_calculo.h"

struct XML_ParserStruct;

namespace bultera::libro {

// An element's or attribute's name without its namespace prefix: generators
// differ in the prefixes they bind.
std::string_view NombreLocal(const char* nombre);

// The value of an attribute, compared by local name; empty when it is missing.
std::string_view Atributo(const char** atributos, std::string_view nombre);

// A streaming XML reader: the parts of a workbook are read in chunks and each
// element reaches the handler as it opens and closes. A document type
// declaration (and with it every entity) is refused, and so is nesting deeper
// than the limit: no workbook part needs either.
class XmlEnStreaming {
public:
    XmlEnStreaming(std::string parte, int max_profundidad);
    virtual ~XmlEnStreaming();
    XmlEnStreaming(const XmlEnStreaming&) = delete;
    XmlEnStreaming& operator=(const XmlEnStreaming&) = delete;

    // Parses the next chunk; `final` with the last. Raises BulteraError with
    // the part's name when the XML is not readable or the handler refused it.
    void Leer(std::string_view datos, bool final);

    const std::string& Parte() const { return parte_; }

protected:
    virtual void Abre(std::string_view nombre, const char** atributos) = 0;
    virtual void Cierra(std::string_view nombre) = 0;
    virtual void Texto(std::string_view) {}
    // Ends the reading with this message. A handler may also throw: the
    // exception is held while the parser stops and raised by Leer.
    void Rechazo(std::string mensaje);

private:
    // The parser is C: an exception must never unwind through it (expat
    // then refuses to free a parser it believes is still inside a handler).
    void detengo(std::exception_ptr fallo);
    template <typename F>
    static void sin_excepciones(void* yo, F&& handler);
    static void abre(void* yo, const char* nombre, const char** atributos);
    static void cierra(void* yo, const char* nombre);
    static void texto(void* yo, const char* s, int n);
    static void doctype(void* yo, const char*, const char*, const char*, int);

    struct LiberoParser {
        void operator()(XML_ParserStruct* p) const;
    };
    std::string parte_;
    int max_profundidad_;
    int profundidad_ = 0;
    std::exception_ptr fallo_;  // the first refusal or exception of a handler
    std::unique_ptr<XML_ParserStruct, LiberoParser> parser_;
};

// The ZIP container of a workbook, from memory or from a file (a file is read
// as its parts are, never whole).
class LibroZip {
public:
    LibroZip(std::string_view bytes, const TLimitesHoja& limites);
    LibroZip(const std::string& ruta, const TLimitesHoja& limites);
    ~LibroZip();
    LibroZip(const LibroZip&) = delete;
    LibroZip& operator=(const LibroZip&) = delete;

    bool Tiene(const std::string& parte) const;
    // Inflates the part chunk by chunk into the reader, whatever size the
    // container declares for it, and refuses it past max_bytes_parte.
    void Leer(const std::string& parte, XmlEnStreaming& lector) const;

private:
    void abierto(const char* que);
    struct Cierre {
        void operator()(zip_t* z) const { zip_discard(z); }
    };
    std::unique_ptr<zip_t, Cierre> zip_;
    const TLimitesHoja& limites_;
};

// Collects a sheet's rows under the caps: cells past max_columnas are left
// out, a cell's text past max_texto_celda is cut (each said once in the
// notices); more than max_filas rows or more kept data than max_bytes_filas
// refuse the file.
class ColectorFilas {
public:
    ColectorFilas(const TLimitesHoja& limites, std::vector<std::string>* avisos);

    void Fila(int linea);
    // A cell of the open row (columns from 1). The value is trimmed; an empty
    // one keeps nothing.
    void Celda(int columna, std::string_view valor);
    void FinFila();
    // Appends text to a cell's value under the cap on a cell's text.
    void Agrego(std::string& valor, std::string_view texto);

    // The line a row being read will have, for the notices given before the
    // row is opened (a format that opens a row once its cells are read).
    void Leyendo(int linea) { ultima_linea_ = linea; }
    int UltimaLinea() const { return ultima_linea_; }
    TFilasHoja Filas() { return std::move(filas_); }

private:
    void aviso(bool& dado, std::string texto);
    const TLimitesHoja& limites_;
    std::vector<std::string>* avisos_;
    TFilasHoja filas_;
    std::size_t bytes_ = 0;
    std::size_t ancho_ = 0;  // cells of the widest row so far
    int ultima_linea_ = 0;
    bool tiene_texto_ = false;
    bool avisado_columnas_ = false, avisado_texto_ = false;
};

}  // namespace bultera::libro
