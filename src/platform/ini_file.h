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

    // Reads the file; a missing file leaves the store empty. A file that
    // exists but cannot be read, or holds a line that is neither a section,
    // a "Key=Value" pair, a comment nor blank, raises BulteraError naming the
    // path: what it holds (a proxy password, the database login) must not be
    // taken for nothing and then written over.
    void Load();
    // Reads INI text as Load reads a file; `origen` names it in errors.
    void Parse(const std::string& text, const std::string& origen);
    // Writes the file, creating its folder; raises BulteraError on failure.
    void Save() const;

    bool Has(const std::string& section, const std::string& key) const;
    std::string Get(const std::string& section, const std::string& key,
                    const std::string& fallback = {}) const;
    int GetInt(const std::string& section, const std::string& key, int fallback) const;
    // A section, key or value holding a line break or NUL raises BulteraError:
    // saved, it would start lines (new sections, another password) of its own.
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
