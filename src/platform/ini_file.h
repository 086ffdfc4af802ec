#pragma once

#include <map>
#include <string>

namespace bultera {

// A small INI store: "[Section]" headers and "Key=Value" lines. Keys and
// sections keep their case but match without regard to it. Saved files are
// private to the user (mode 0600): they may hold passwords.
class IniFile {
public:
    explicit IniFile(std::string path);

    // Reads the file; a missing file leaves the store empty.
    void Load();
    // Writes the file, creating its folder; raises BulteraError on failure.
    void Save() const;

    bool Has(const std::string& section, const std::string& key) const;
    std::string Get(const std::string& section, const std::string& key,
                    const std::string& fallback = {}) const;
    int GetInt(const std::string& section, const std::string& key, int fallback) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);
    const std::string& path() const { return path_; }

private:
    struct Less {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::string path_;
    std::map<std::string, std::map<std::string, std::string, Less>, Less> sections_;
};

}  // namespace bultera
