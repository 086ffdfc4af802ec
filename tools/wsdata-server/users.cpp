/*
 * Loads the alias file into memory and decides logins against it. Passwords are kept as
 * "pbkdf2-sha256$iter$salt$hash" lines, made by HashPassword and checked by VerifyPassword with a
 * constant-time compare. Check runs the slow hash; on success it caches a fast SHA-256 digest of
 * stored hash and password under "ALIAS/user", which Proved then matches without the slow hash.
 * SetUser is an offline writer: it rereads the file, changes one user and replaces the file
 * through a temporary copy. A per-thread counter adds up PBKDF2 iterations so a caller can measure
 * what one check cost.
 */
#include "wsdata-server/users.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace bultera::wsdata {

namespace {

constexpr int kIterations = 20000;

// Per thread: a caller must read IteracionesDeHash before and after the check on the same thread,
// which is why Handle reads both inside the thread that runs Check.
thread_local std::uint64_t iteraciones_de_hash = 0;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Two lowercase digits per byte, high nibble first: 0xA5 gives "a5", so 32 bytes give 64
// characters.
std::string to_hex(const unsigned char* p, std::size_t n) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += hex[p[i] >> 4];
        out += hex[p[i] & 15];
    }
    return out;
}

std::string pbkdf2(const std::string& password, const std::string& salt, int iterations) {
    unsigned char out[32];
    // Counted before the hash runs, so a PBKDF2 failure that throws is still counted.
    iteraciones_de_hash += static_cast<std::uint64_t>(iterations);
    // The salt passed in is the hex text, not the raw bytes; HashPassword and VerifyPassword both
    // pass the text, so they agree.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out,
                          out) != 1)
        throw std::runtime_error("wsdata-server: PBKDF2 failed");
    return to_hex(out, sizeof out);
}

std::string sha256(const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), out, &len, EVP_sha256(), nullptr);
    return to_hex(out, len);
}

// getline yields no trailing empty part: "a$b$" splits into two parts, not three.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

// Section names are upper-cased, and any case of [Limites] is skipped. A header alone creates an
// empty alias. Keys before any section are ignored, and a repeated key keeps its last value. The
// text after "Usuario." is the user name, case kept.
std::map<std::string, AliasEntry> read_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("wsdata-server: cannot read " + path);
    std::map<std::string, AliasEntry> aliases;
    std::string line, section;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = upper(trim(line.substr(1, line.size() - 2)));
            if (section != "LIMITES") aliases[section];
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || section.empty() || section == "LIMITES") continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (key == "Conexion") aliases[section].conexion = value;
        if (key.rfind("Usuario.", 0) == 0) aliases[section].usuarios[key.substr(8)] = value;
    }
    return aliases;
}

}  // namespace

// Sixteen random bytes give a 32-character hex salt, which is both stored and hashed as text.
std::string HashPassword(const std::string& password) {
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("wsdata-server: no salt");
    const std::string salt_hex = to_hex(salt, sizeof salt);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + salt_hex + "$" +
           pbkdf2(password, salt_hex, kIterations);
}

std::uint64_t IteracionesDeHash() { return iteraciones_de_hash; }

bool VerifyPassword(const std::string& stored, const std::string& password) {
    const auto parts = split(stored, '$');
    // A stored value that is not exactly four '$'-separated parts with this tag never matches any
    // password.
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256") return false;
    int iterations = 0;
    try {
        // stoi stops at the first non-digit, so "20000x" reads as 20000; only text with no leading
        // number throws.
        iterations = std::stoi(parts[1]);
    } catch (const std::exception&) {
        return false;
    }
    if (iterations < 1) return false;
    const std::string got = pbkdf2(password, parts[2], iterations);
    // The lengths are compared first because CRYPTO_memcmp reads got.size() bytes from both
    // buffers.
    return got.size() == parts[3].size() &&
           CRYPTO_memcmp(got.data(), parts[3].data(), got.size()) == 0;
}

// An unreadable file gives an empty map rather than an error.
std::map<std::string, std::string> ReadSection(const std::string& path, const std::string& wanted) {
    std::ifstream in(path);
    std::map<std::string, std::string> values;
    std::string line, section;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = upper(trim(line.substr(1, line.size() - 2)));
            continue;
        }
        const auto eq = line.find('=');
        if (eq != std::string::npos && section == upper(wanted))
            values[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return values;
}

// dummy_ uses a fresh random salt on each start, so unknown users cost one full hash at
// kIterations.
Users::Users(const std::string& path) : dummy_(HashPassword("-")) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw std::runtime_error("wsdata-server: no file " + path);
    // Any group or other bit rejects the file: 0640 and 0604 both fail, only 0600 or stricter
    // passes.
    if ((st.st_mode & 077) != 0)
        throw std::runtime_error("wsdata-server: " + path +
                                 " may be read by others; make it mode 0600");
    aliases_ = read_file(path);
    if (const char* pwd = std::getenv("WSDATA_DB_PASSWORD"); pwd && *pwd)
        for (auto& [name, entry] : aliases_)
            if (upper(entry.conexion).find("PWD=") == std::string::npos) {
                if (!entry.conexion.empty() && entry.conexion.back() != ';') entry.conexion += ';';
                entry.conexion += "PWD={";
                entry.conexion += pwd;
                entry.conexion += '}';
            }
}

void Users::SetUser(const std::string& path, const std::string& alias, const std::string& user,
                    const std::string& password, const std::string& conexion) {
    std::map<std::string, AliasEntry> aliases;
    struct stat st {};
    // A missing file starts an empty alias map, so the first SetUser creates the file.
    if (stat(path.c_str(), &st) == 0) aliases = read_file(path);
    AliasEntry& entry = aliases[upper(alias)];
    if (!conexion.empty()) entry.conexion = conexion;
    entry.usuarios[user] = HashPassword(password);

    const std::string tmp = path + ".new";
    {
        // Made unreadable by others before a byte is written.
        const mode_t old = umask(077);
        std::ofstream out(tmp, std::ios::trunc);
        umask(old);
        if (!out) throw std::runtime_error("wsdata-server: cannot write " + tmp);
        out << "# wsdata-server: aliases and users. Passwords are salted hashes.\n";
        for (const auto& [name, e] : aliases) {
            out << "\n[" << name << "]\nConexion=" << e.conexion << "\n";
            for (const auto& [u, h] : e.usuarios) out << "Usuario." << u << "=" << h << "\n";
        }
        if (!out.flush()) throw std::runtime_error("wsdata-server: cannot write " + tmp);
    }
    chmod(tmp.c_str(), 0600);
    // rename replaces the old file with the finished one in a single step, so readers see either
    // the old contents or the whole new ones.
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        throw std::runtime_error("wsdata-server: cannot replace " + path);
}

std::optional<std::string> Users::Proved(const std::string& alias, const std::string& user,
                                         const std::string& password) const {
    const auto a = aliases_.find(upper(alias));
    if (a == aliases_.end()) return std::nullopt;
    const auto u = a->second.usuarios.find(user);
    if (u == a->second.usuarios.end()) return std::nullopt;
    // The digest is computed before the lock, so the mutex guards only the map lookup.
    const std::string quick = sha256(u->second + "\n" + password);
    std::lock_guard lock(mutex_);
    // a->first is the upper-cased alias, matching the key that Check stores.
    const auto p = proved_.find(a->first + "/" + user);
    if (p != proved_.end() && p->second == quick) return a->second.conexion;
    return std::nullopt;
}

std::optional<std::string> Users::Check(const std::string& alias, const std::string& user,
                                        const std::string& password) const {
    const auto a = aliases_.find(upper(alias));
    const bool known = a != aliases_.end() && a->second.usuarios.count(user) > 0;
    if (!known) {
        // The result is discarded: the call only spends the same PBKDF2 work as a known user.
        VerifyPassword(dummy_, password);  // the same work as for a known user
        return std::nullopt;
    }
    const auto u = a->second.usuarios.find(user);
    const std::string key = a->first + "/" + user;
    // The digest covers the stored hash, whose salt makes it differ per user even when passwords
    // match.
    const std::string quick = sha256(u->second + "\n" + password);
    {
        std::lock_guard lock(mutex_);
        const auto p = proved_.find(key);
        if (p != proved_.end() && p->second == quick) return a->second.conexion;
    }
    if (!VerifyPassword(u->second, password)) return std::nullopt;
    std::lock_guard lock(mutex_);
    // Two threads may verify the same user at once; each writes the same digest, so the later
    // write changes nothing.
    proved_[key] = quick;
    return a->second.conexion;
}

}  // namespace bultera::wsdata
