// The field splitter on any text: the first two bytes choose the field and
// the delimiter, the rest is the row.

#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/saco_campo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int campo = static_cast<int>(data[0] % 40) - 2;  // past both ends too
    const char del = static_cast<char>(data[1]);
    const std::string fila(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t total = 0;
    for (bool cortar : {false, true}) {
        const std::string f = bultera::saco_campo(fila, campo, del, '\\', cortar);
        // A field is made of the row's own bytes, without quotes.
        if (f.size() > fila.size() || f.find('"') != std::string::npos) __builtin_trap();
        total += f.size();
    }
    return static_cast<int>(total & 0);
}
