#pragma once

#include <string>

namespace bultera {

// $XDG_CONFIG_HOME or ~/.config
std::string ConfigHome();
// $XDG_DATA_HOME or ~/.local/share
std::string DataHome();
// $XDG_STATE_HOME or ~/.local/state
std::string StateHome();
// Where received replies of the postal service wait until they are stored:
// <state>/bultera
std::string ReplyFolderPath();
// The local settings file: <config>/Quenlor/Bultera.ini
std::string LocalSettingsPath();
// The proxy settings file: <config>/Quenlor/Proxy.ini
std::string ProxySettingsPath();
// The embedded database file: <data>/bultera/bultera.db
std::string DefaultDatabasePath();

}  // namespace bultera
