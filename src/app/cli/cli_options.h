#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/Funciones.h"

namespace bultera {
class TListView;
}

namespace bultera::cli {

// Wrong usage found after the words were parsed (a malformed date): the tool
// ends with the usage status.
class ErrorDeUso : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The "--name value" and "--flag" words of one command.
class Options {
public:
    // Parses words; names in `valued` take the next word as their value.
    // Returns false (with a message in error()) for an unknown or incomplete option.
    bool Parse(const std::vector<std::string>& words, const std::set<std::string>& valued,
               const std::set<std::string>& flags);

    bool Has(const std::string& name) const { return values_.count(name) > 0; }
    std::string Get(const std::string& name, const std::string& fallback = {}) const;
    // A yyyyMMdd option as a date; nullopt when absent; raises ErrorDeUso
    // when it is not a valid date.
    std::optional<TDate> Date(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }
    const std::string& error() const { return error_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
    std::string error_;
};

// `texto` fit for one line of a terminal: tab, line breaks, backslash and
// every other control character (C0, DEL, C1) written as escapes (\t, \n,
// \r, \\, \xHH, \u0085), so a field cannot split a row or send
// escape sequences to the terminal. Other text is kept as is.
std::string TextoDeLinea(const std::string& texto);

// One tab-separated line per row: the caption, then the sub-items, each
// through TextoDeLinea.
void PrintList(const TListView& lista);

// Reads "ID,ID,..." of positive ids into `ids`; false when any is not one.
bool ParseIds(const std::string& text, std::vector<int>& ids);

// "No existe el paquete 42", "No existe la saca 7": `nivel` is the singular.
std::string NoExiste(const std::string& nivel, int id);

}  // namespace bultera::cli
