#include "platform/proxy_settings.h"

#include <exception>
#include <utility>

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace bultera {

namespace {
constexpr const char* kSection = "Proxy";
}  // namespace

ProxySettings LoadProxySettings() { return LoadProxySettings(ProxySettingsPath()); }

ProxySettings LoadProxySettings(const std::string& path) {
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
    if (missing) {
        // Like an unwritable registry key: the client just works without a proxy.
        try {
            ini.Save();
        } catch (const std::exception&) {
        }
    }

    ProxySettings s;
    s.host = ini.Get(kSection, "HOST");
    s.port = ini.GetInt(kSection, "PORT", 0);
    s.autentication = ini.GetInt(kSection, "AUTENTICATION", 0);
    s.user = ini.Get(kSection, "USER");
    s.pass = ini.Get(kSection, "PASS");
    return s;
}

}  // namespace bultera
