// The import's file readers on any bytes: a workbook (a ZIP container of XML
// parts) when the input is one, and the same bytes as CSV and as
// tab-separated text, from memory and from a file (read in chunks: the two
// must give the same rows). Smaller caps than a real file's keep each run
// short; what they bound is the same.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "shell/bultera_error.h"
#include "shell/hoja_calculo.h"

namespace {

void check(const bultera::TFilasHoja& filas, const bultera::TLimitesHoja& limites) {
    // Every cap holds in what comes back.
    if (static_cast<long long>(filas.size()) > limites.max_filas) __builtin_trap();
    for (const auto& f : filas) {
        if (f.columnas.size() > static_cast<std::size_t>(limites.max_columnas) || f.linea < 1)
            __builtin_trap();
        for (const auto& c : f.columnas)
            if (c.size() > limites.max_texto_celda) __builtin_trap();
    }
}

struct Lectura {
    bultera::TFilasHoja filas;
    bultera::TAvisosHoja avisos;
    std::string rechazo;
};

template <typename Leer>
Lectura leo(const bultera::TLimitesHoja& limites, Leer&& leer) {
    Lectura l;
    try {
        l.filas = leer(&l.avisos);
        check(l.filas, limites);
    } catch (const bultera::BulteraError& e) {
        // A refusal with its message is what a file past the caps should get.
        l.rechazo = e.what();
    }
    if (l.avisos.size() > 2) __builtin_trap();  // each notice is given once
    return l;
}

bool iguales(const Lectura& a, const Lectura& b) {
    if (a.rechazo != b.rechazo || a.avisos != b.avisos || a.filas.size() != b.filas.size())
        return false;
    for (std::size_t k = 0; k < a.filas.size(); ++k)
        if (a.filas[k].linea != b.filas[k].linea || a.filas[k].columnas != b.filas[k].columnas)
            return false;
    return true;
}

std::string archivo(const char* extension, std::string_view bytes) {
    const std::string ruta = "/tmp/fuzz_importar-" + std::to_string(getpid()) + extension;
    std::FILE* f = std::fopen(ruta.c_str(), "wb");
    if (!f) __builtin_trap();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return ruta;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bultera::TLimitesHoja limites;
    limites.max_filas = 2000;
    limites.max_columnas = 16;
    limites.max_texto_celda = 512;
    limites.max_bytes_parte = 128u * 1024;
    limites.max_bytes_filas = 8u * 1024 * 1024;
    limites.max_bytes_textos = 2u * 1024 * 1024;
    leo(limites, [&](bultera::TAvisosHoja* a) { return bultera::LeerXlsx(bytes, a, limites); });
    const Lectura csv =
        leo(limites, [&](bultera::TAvisosHoja* a) { return bultera::LeerCsv(bytes, a, limites); });
    const Lectura tsv = leo(limites, [&](bultera::TAvisosHoja* a) {
        return bultera::LeerTextoTabulado(bultera::TextoUtf8(bytes), a, limites);
    });
    if (bytes.starts_with(std::string_view("PK\x03\x04", 4))) return 0;
    for (const auto& [extension, en_memoria] : {std::pair{".csv", &csv}, std::pair{".txt", &tsv}}) {
        const std::string ruta = archivo(extension, bytes);
        const Lectura leida = leo(limites, [&](bultera::TAvisosHoja* a) {
            return bultera::LeerArchivoHoja(ruta, a, limites);
        });
        std::remove(ruta.c_str());
        if (!iguales(leida, *en_memoria)) __builtin_trap();
    }
    return 0;
}
