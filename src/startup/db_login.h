#pragma once

#include <optional>
#include <string>

namespace bultera {

struct DbLogin {
    std::string user;
    std::string password;
};

// The database login: the /USER= and /PASSWORD= switches, else the
// environment (BULTERA_DB_USER, BULTERA_DB_PASSWORD), else the [Database]
// section of the local settings file, else "sysdba" / "plumbvane". A local
// settings file that exists but cannot be read or parsed raises BulteraError.
DbLogin ResolveDbLogin(const std::optional<std::string>& user_switch,
                       const std::optional<std::string>& password_switch);

}  // namespace bultera
