#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bultera {

struct StartupArgs {
    std::string alias = "bultera";
    std::optional<std::string> user, password, host;
    std::vector<std::string> rest;  // everything that is not one of the switches, in order
};

// Reads the switches /ALIAS=, /USER=, /PASSWORD= and /HOST= out of the
// program's arguments (without the program name). Keys are compared
// upper-cased and may have blanks around the "="; the alias is upper-cased
// too, the other three values keep their case. The last of a kind wins.
// Switches are looked for only up to the first empty argument; the empty
// argument and all that follow it go to `rest` unread, since an empty text
// can be a command's value.
StartupArgs ParseStartupArgs(const std::vector<std::string>& args);

}  // namespace bultera

namespace bultera {

// The address the remote data mode posts to, from the /HOST= value: https
// when it names no scheme, since every request carries the login in its
// body; the service's path "/ws/wsdata.exe" when it names no path.
std::string WebDataHost(const std::string& host);

}  // namespace bultera
