#include "platform/proxy_settings.h"

#include <charconv>
#include <filesystem>
#include <exception>
#include <utility>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/bultera_error.h"

namespace bultera {

namespace {
constexpr const char* kSection = "Proxy";
}  // namespace

ProxySettings LoadProxySettings() { return LoadProxySettings(ProxySettingsPath()); }

ProxySettings LoadProxySettings(const std::string& path) {
    // A file that is there is the operator's: it is read, never rewritten
    // (its comments and order stay); only a missing one is made.
    std::error_code fallo;
    const bool existe = std::filesystem::exists(path, fallo) || fallo;
    IniFile ini(path);
    ini.Load();

    bool missing = false;
    for (const auto& [key, fallback] :
         {std::pair{"HOST", ""}, std::pair{"PORT", "0"}, std::pair{"AUTENTICATION", "0"},
          std::pair{"USER", ""}, std::pair{"PASS", ""}}) {
        if (!ini.Has(kSection, key)) {
            ini.Set(kSection, key, fallback);
            missing = true;
        }
    }
    if (missing && !existe) {
        // Like an unwritable registry key: the client just works without a proxy.
        try {
            ini.Save();
        } catch (const std::exception&) {
        }
    }

    ProxySettings s;
    s.host = ini.Get(kSection, "HOST");
    const std::string port = ini.Get(kSection, "PORT");
    int value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (!port.empty() && (ec != std::errc() || end != port.data() + port.size() || value < 0 ||
                          value > 65535))
        throw BulteraError("El PORT del proxy en " + path + " no es un número de puerto (0 a 65535): \"" +
                           port + "\"");
    s.port = value;
    s.autentication = ini.GetInt(kSection, "AUTENTICATION", 0);
    s.user = ini.Get(kSection, "USER");
    s.pass = ini.Get(kSection, "PASS");
    return s;
}

}  // namespace bultera
