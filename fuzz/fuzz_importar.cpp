// The import's file readers on any bytes: a workbook (a ZIP container of XML
// parts) when the input is one, and the same bytes as CSV and as
// tab-separated text. Smaller caps than a real file's keep each run short;
// what they bound is the same.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/bultera_error.h"
#include "shell/hoja_calculo.h"

namespace {

void check(const bultera::TFilasHoja& filas, const bultera::TLimitesHoja& limites) {
    // Every cap holds in what comes back.
    if (static_cast<long long>(filas.size()) > limites.max_filas) __builtin_trap();
    for (const auto& f : filas)
        if (f.columnas.size() > static_cast<std::size_t>(limites.max_columnas) ||
            (f.linea < 1))
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bultera::TLimitesHoja limites;
    limites.max_filas = 2000;
    limites.max_bytes_parte = 4u * 1024 * 1024;
    limites.max_bytes_filas = 8u * 1024 * 1024;
    limites.max_bytes_textos = 2u * 1024 * 1024;
    bultera::TAvisosHoja avisos;
    try {
        check(bultera::LeerXlsx(bytes, &avisos, limites), limites);
    } catch (const bultera::BulteraError&) {
        // A refusal with its message is what a bad workbook should get.
    }
    if (avisos.size() > 2) __builtin_trap();  // each notice is given once
    check(bultera::LeerCsv(bytes), {.max_filas = 1 << 30, .max_columnas = 1 << 30});
    bultera::LeerTextoTabulado(bultera::TextoUtf8(bytes));
    return 0;
}
