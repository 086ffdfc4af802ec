// The settings-file reader on any text: it reads the text or refuses it with
// BulteraError, and what it reads survives being saved and read again.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/db_error.h"
#include "platform/ini_file.h"

namespace {

std::string carpeta() {
    // In memory when the system has a memory file system: every input is
    // written and read back.
    static const std::string dir = [] {
        char en_memoria[] = "/dev/shm/fuzz_ini.XXXXXX";
        char en_disco[] = "/tmp/fuzz_ini.XXXXXX";
        const char* d = ::mkdtemp(en_memoria);
        if (!d) d = ::mkdtemp(en_disco);
        if (!d) std::abort();
        return std::string(d);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using bultera::IniFile;
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini(carpeta() + "/Bultera.ini");
    try {
        ini.Parse(text, "entrada");
    } catch (const bultera::BulteraError&) {
        return 0;
    }
    // Every value read can be written back and read again unchanged.
    static const char* const claves[][2] = {{"Proxy", "HOST"},         {"Proxy", "PASS"},
                                           {"Database", "Password"}, {"Transporte", "CAFile"},
                                           {"", ""},                 {"Transporte", "TimeoutMs"}};
    ini.Save();
    IniFile otra(ini.path());
    otra.Load();
    for (const auto& c : claves) {
        if (ini.Has(c[0], c[1]) != otra.Has(c[0], c[1])) __builtin_trap();
        if (ini.Get(c[0], c[1]) != otra.Get(c[0], c[1])) __builtin_trap();
        (void)ini.GetInt(c[0], c[1], 7);
    }
    return 0;
}
