#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace bultera::wsdata {

// One alias the service answers for: the ODBC connection string it opens
// and the users allowed in, each with the salted hash of their password.
struct AliasEntry {
    std::string conexion;
    std::map<std::string, std::string> usuarios;  // user -> "pbkdf2-sha256$iter$salt$hash"
};

// The service's configuration file, an INI file of one section per alias:
//
//   [BULTERA]
//   Conexion=DSN=bultera;UID=sysdba;PWD=...
//   Usuario.sysdba=pbkdf2-sha256$20000$<salt hex>$<hash hex>
//
// Aliases compare upper-cased, as the client sends them. The section
// [Limites] is not an alias: it holds the service's limits (see README.md).
// A connection string without "PWD=" takes WSDATA_DB_PASSWORD from the
// environment when it is set, so that the engine's password need appear
// neither on a command line nor in the file.
class Users {
public:
    // Reads the file; throws std::runtime_error when it cannot be read, or
    // when anyone but its owner may read it (the connection strings can
    // hold engine passwords).
    explicit Users(const std::string& path);

    // Adds or replaces a user (and, when `conexion` is not empty, the
    // alias's connection string), then writes the file with mode 0600.
    static void SetUser(const std::string& path, const std::string& alias,
                        const std::string& user, const std::string& password,
                        const std::string& conexion);

    // The alias's connection string when the user and password are right.
    // An unknown alias or user costs the same hash as a known one, so that
    // the time of the answer does not tell them apart.
    // The same, for a login already proved since the start, without the
    // slow hash; nothing when it was not proved.
    std::optional<std::string> Proved(const std::string& alias, const std::string& user,
                                      const std::string& password) const;
    std::optional<std::string> Check(const std::string& alias, const std::string& user,
                                     const std::string& password) const;

private:
    std::map<std::string, AliasEntry> aliases_;
    std::string dummy_;  // a hash no password matches, for unknown users
    // Logins already proved, by a fast digest of salt and password, so that
    // the slow hash runs once per user and not on every request.
    mutable std::map<std::string, std::string> proved_;
    mutable std::mutex mutex_;
};

// The settings of one section of the configuration file (keys as written).
std::map<std::string, std::string> ReadSection(const std::string& path, const std::string& section);

// "pbkdf2-sha256$ITER$SALT$HASH" for a new random salt.
std::string HashPassword(const std::string& password);
bool VerifyPassword(const std::string& stored, const std::string& password);

// The PBKDF2 iterations this thread has run so far. The log of a refused
// login tells from it what the check cost, so that an unknown alias or user
// can be seen to cost what a known one does.
std::uint64_t IteracionesDeHash();

}  // namespace bultera::wsdata
