#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace bultera {

namespace {
std::string home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

std::string from_env(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}
}  // namespace

std::string ConfigHome() { return from_env("XDG_CONFIG_HOME", home() + "/.config"); }
std::string DataHome() { return from_env("XDG_DATA_HOME", home() + "/.local/share"); }
std::string StateHome() { return from_env("XDG_STATE_HOME", home() + "/.local/state"); }
std::string ReplyFolderPath() { return StateHome() + "/bultera"; }
std::string LocalSettingsPath() { return ConfigHome() + "/Quenlor/Bultera.ini"; }
std::string ProxySettingsPath() { return ConfigHome() + "/Quenlor/Proxy.ini"; }
std::string DefaultDatabasePath() { return DataHome() + "/bultera/bultera.db"; }

}  // namespace bultera
