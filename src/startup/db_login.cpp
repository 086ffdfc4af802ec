#include "startup/db_login.h"

#include <cstdlib>

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace bultera {

namespace {
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (v && *v) return std::string(v);
    return std::nullopt;
}
}  // namespace

DbLogin ResolveDbLogin(const std::optional<std::string>& user_switch,
                       const std::optional<std::string>& password_switch) {
    IniFile ini(LocalSettingsPath());
    ini.Load();
    DbLogin login;
    login.user = user_switch.value_or(
        env("BULTERA_DB_USER").value_or(ini.Get("Database", "User", "sysdba")));
    login.password = password_switch.value_or(
        env("BULTERA_DB_PASSWORD").value_or(ini.Get("Database", "Password", "plumbvane")));
    return login;
}

}  // namespace bultera
