/*
 * Maps one level's reply files in the state folder to record ids and carries them through their
 * life. Reservar creates the "<name>.xml.tmp" file before the request goes out. Conservar writes
 * the reply there and gives it its ".xml" name, while GuardarRecibido puts raw text under
 * ".recibido" instead. Listar finds this database's and level's files, whole or ".tmp", and sets
 * other databases' files apart. Leer turns a file back into lines, cutting a ".tmp" down to what
 * was written. Quitar removes a stored reply, and Apartar moves an unusable one aside without
 * overwriting anything.
 */
#include "numbering/respuestas_conservadas.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>

#include "platform/archivo_reservado.h"
#include "shell/Funciones.h"
#include "shell/bultera_error.h"

namespace bultera::numeracion {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInicio = "respuesta-";
constexpr const char* kFinal = ".xml";
constexpr const char* kTemporal = ".xml.tmp";
// A ".recibido" name ends in neither ".xml" nor ".xml.tmp", so Listar never takes it for a reply
// to store.
constexpr const char* kRecibido = ".recibido";

// An empty id is rejected, and stoi is only ever given digits.
bool solo_digitos(const std::string& t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

RespuestasConservadas::RespuestasConservadas(fs::path carpeta, std::string identidad,
                                             std::string nivel)
    : carpeta_(std::move(carpeta)), identidad_(std::move(identidad)), nivel_(std::move(nivel)) {}

fs::path RespuestasConservadas::ruta(int id) const {
    // The name starts with the same identity and level prefix that Listar tests, so every file
    // made here is listed as this level's.
    return carpeta_ / (kInicio + identidad_ + "-" + nivel_ + "-" + pongo_ceros_id(id, 8) + kFinal);
}

RespuestasConservadas::Listado RespuestasConservadas::Listar() const {
    Listado l;
    std::error_code ec;
    // A missing or unreadable folder gives empty lists, not an error; the iterator below also ends
    // at once on failure, since it is given `ec`.
    if (!fs::is_directory(carpeta_, ec)) return l;
    const std::string propio = kInicio + identidad_ + "-";
    const std::string nivel = propio + nivel_ + "-";
    for (const auto& entrada : fs::directory_iterator(carpeta_, ec)) {
        const std::string nombre = entrada.path().filename().string();
        if (!nombre.starts_with(kInicio)) continue;
        const bool temporal = nombre.ends_with(kTemporal);
        if (!temporal && !nombre.ends_with(kFinal)) continue;
        // Any "respuesta-" file without this identity's prefix is kept apart, including names an
        // alias produced, and is never read or removed.
        if (!nombre.starts_with(propio)) {
            l.ajenas.push_back(entrada.path());
            continue;
        }
        // Same identity, other level: left out of both lists.
        if (!nombre.starts_with(nivel)) continue;  // this database's, another level's
        // 8 and 4 are the lengths of ".xml.tmp" and ".xml". For a name that is the level prefix,
        // then "17", then ".xml.tmp", the id is "17". A name with nothing between prefix and
        // suffix yields "", which solo_digitos rejects.
        const std::size_t fin = nombre.size() - (temporal ? 8 : 4);
        const std::string id = nombre.substr(nivel.size(), fin - nivel.size());
        if (!solo_digitos(id)) continue;
        l.propias.push_back({std::stoi(id), entrada.path()});
    }
    // A whole ".xml" before the ".tmp" of the same record.
    std::sort(l.propias.begin(), l.propias.end(), [](const Conservada& a, const Conservada& b) {
        return a.id != b.id ? a.id < b.id : a.ruta.extension() < b.ruta.extension();
    });
    // Sorted so that the listing, and the operator's notice built from it, come out in a steady
    // order.
    std::sort(l.ajenas.begin(), l.ajenas.end());
    return l;
}

std::unique_ptr<ArchivoReservado> RespuestasConservadas::Reservar(int id) const {
    return std::make_unique<ArchivoReservado>(ruta(id).string() + ".tmp", kLugarParaRespuesta);
}

fs::path RespuestasConservadas::Conservar(ArchivoReservado& archivo, int id,
                                          const std::vector<std::string>& resp) const {
    std::string texto;
    // Each line gets a newline, so Leer's getline hands back the same lines.
    for (const std::string& linea : resp) texto += linea + "\n";
    archivo.Terminar(texto, ruta(id));
    return ruta(id);
}

fs::path RespuestasConservadas::GuardarRecibido(ArchivoReservado& archivo, int id,
                                                const std::string& crudo) const {
    fs::path destino = ruta(id);
    destino += kRecibido;
    archivo.Terminar(crudo, destino);
    return destino;
}

std::optional<std::vector<std::string>> RespuestasConservadas::Leer(const fs::path& ruta) {
    std::ifstream in(ruta, std::ios::binary);
    if (!in) throw BulteraError("No se pudo leer la respuesta guardada en " + ruta.string());
    std::string texto;
    // Only a ".tmp" can still hold reserved zeros; a ".xml" is read whole.
    if (ruta.string().ends_with(kTemporal)) {
        // Its room was reserved as zeros: what the pass wrote comes before
        // them, and the rest is not read.
        char bloque[64 * 1024];
        bool ceros = false;
        // Reads 64 KB blocks until the first zero byte or the end. Example: a 3,072-byte reply
        // followed by zeros stops in the first block, with texto 3,072 bytes long and ceros true.
        while (!ceros && in.read(bloque, sizeof bloque).gcount() > 0) {
            const std::size_t n = static_cast<std::size_t>(in.gcount());
            const char* cero = std::find(bloque, bloque + n, '\0');
            texto.append(bloque, static_cast<std::size_t>(cero - bloque));
            ceros = cero != bloque + n;
        }
        in.close();
        // Cut to what it holds, so that no later pass reads the room again.
        std::error_code ec;
        // Only when zeros were found; a failed cut is ignored, and a later read stops at the zeros
        // again.
        if (ceros) fs::resize_file(ruta, texto.size(), ec);
        // Whole only when it parses to its last closing tag.
        pugi::xml_document xml;
        // Empty text, text that pugixml cannot parse, or text with no root element counts as a
        // reply that was not written whole.
        if (texto.empty() || !xml.load_buffer(texto.data(), texto.size()) ||
            !xml.document_element())
            return std::nullopt;
    } else {
        texto.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> lineas;
    std::istringstream lector(texto);
    for (std::string linea; std::getline(lector, linea);) lineas.push_back(linea);
    return lineas;
}

fs::path RespuestasConservadas::Apartar(const fs::path& ruta, const std::string& aparte) {
    const fs::path carpeta = ruta.parent_path() / aparte;
    fs::create_directories(carpeta);
    fs::path destino = carpeta / ruta.filename();
    // Never overwrites. If "a.xml" is already there, "a.xml.2" is tried, then "a.xml.3", until a
    // free name turns up.
    for (int n = 2; fs::exists(destino); ++n)
        destino = carpeta / (ruta.filename().string() + "." + std::to_string(n));
    // create_directories and rename are called without an error_code, so any failure throws a
    // filesystem_error to the caller.
    fs::rename(ruta, destino);
    return destino;
}

void RespuestasConservadas::Quitar(const fs::path& ruta) {
    std::error_code ec;
    // The error is ignored: a missing file means another pass already removed it.
    fs::remove(ruta, ec);  // a pass that found it stored may have removed it first
}

}  // namespace bultera::numeracion
