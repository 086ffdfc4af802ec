#include "platform/ini_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "shell/bultera_error.h"

namespace bultera {

namespace {
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
}  // namespace

bool IniFile::Less::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

void IniFile::Load() {
    sections_.clear();
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        throw BulteraError("No se pudo leer " + path_ + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) throw BulteraError("No se pudo leer " + path_ + ": no es un archivo");
    std::ifstream in(path_, std::ios::binary);
    if (!in) throw BulteraError("No se pudo leer " + path_ + ": " + std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw BulteraError("No se pudo leer " + path_ + ": " + std::strerror(errno));
    Parse(text, path_);
}

void IniFile::Parse(const std::string& text, const std::string& origen) {
    sections_.clear();
    if (text.find('\0') != std::string::npos)
        throw BulteraError("El archivo " + origen + " no es un archivo de configuración válido");
    std::string section;
    // A byte-order mark, as some editors write one, is not part of the first line.
    std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (int number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string t = trim(text.substr(start, end - start));
        start = end + 1;
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            section = trim(t.substr(1, t.size() - 2));
            sections_[section];
            continue;
        }
        auto eq = t.find('=');
        if (eq == std::string::npos || t[0] == '[')
            throw BulteraError("El archivo " + origen + " no se puede interpretar: línea " +
                               std::to_string(number) + " no es \"[Sección]\" ni \"Clave=Valor\"");
        sections_[section][trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
    }
}

void IniFile::Save() const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(path_);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    const std::string temp = path_ + ".tmp";
    {
        // Created private before anything is written into it.
        std::FILE* f = std::fopen(temp.c_str(), "w");
        if (!f) throw BulteraError("No se pudo escribir " + temp + ": " + std::strerror(errno));
        ::chmod(temp.c_str(), 0600);
        std::string text;
        for (const auto& [section, values] : sections_) {
            text += "[" + section + "]\n";
            for (const auto& [key, value] : values) text += key + "=" + value + "\n";
            text += "\n";
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        const bool closed = std::fclose(f) == 0;
        if (!written || !closed) {
            std::remove(temp.c_str());
            throw BulteraError("No se pudo escribir " + path_ + ": " + std::strerror(errno));
        }
    }
    fs::rename(temp, p, ec);
    if (ec) throw BulteraError("No se pudo escribir " + path_ + ": " + ec.message());
}

bool IniFile::Has(const std::string& section, const std::string& key) const {
    auto s = sections_.find(section);
    return s != sections_.end() && s->second.count(key) > 0;
}

std::string IniFile::Get(const std::string& section, const std::string& key,
                         const std::string& fallback) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) return fallback;
    auto v = s->second.find(key);
    return v == s->second.end() ? fallback : v->second;
}

int IniFile::GetInt(const std::string& section, const std::string& key, int fallback) const {
    const std::string v = Get(section, key);
    if (v.empty()) return fallback;
    try {
        std::size_t used = 0;
        int n = std::stoi(v, &used);
        return used == v.size() ? n : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    for (const std::string* text : {&section, &key, &value})
        if (text->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw BulteraError("Un valor de " + path_ +
                               " no puede tener saltos de línea ni caracteres nulos");
    sections_[section][key] = value;
}

}  // namespace bultera
