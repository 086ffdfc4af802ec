#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/Funciones.h"

namespace bultera {
class TListView;
}

namespace bultera::cli {

// The "--name value" and "--flag" words of one command.
class Options {
public:
    // Parses words; names in `valued` take the next word as their value.
    // Returns false (with a message in error()) for an unknown or incomplete option.
    bool Parse(const std::vector<std::string>& words, const std::set<std::string>& valued,
               const std::set<std::string>& flags);

    bool Has(const std::string& name) const { return values_.count(name) > 0; }
    std::string Get(const std::string& name, const std::string& fallback = {}) const;
    // A yyyyMMdd option as a date; nullopt when absent; raises
    // BulteraError when it is not a valid date.
    std::optional<TDate> Date(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }
    const std::string& error() const { return error_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
    std::string error_;
};

// One tab-separated line per row: the caption, then the sub-items.
void PrintList(const TListView& lista);

// Reads "ID,ID,..." of positive ids into `ids`; false when any is not one.
bool ParseIds(const std::string& text, std::vector<int>& ids);

// "No existe el paquete 42", "No existe la saca 7": `nivel` is the singular.
std::string NoExiste(const std::string& nivel, int id);

}  // namespace bultera::cli
