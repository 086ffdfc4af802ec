#include "app/cli/cli_options.h"

#include <iostream>
#include <sstream>

#include "data/db_error.h"
#include "platform/list_model.h"
#include "shell/text_utils.h"

namespace bultera::cli {

bool Options::Parse(const std::vector<std::string>& words, const std::set<std::string>& valued,
                    const std::set<std::string>& flags) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (!w.starts_with("--")) {
            positional_.push_back(w);
        } else if (valued.count(w)) {
            if (i + 1 >= words.size()) {
                error_ = std::string("Falta el valor de ").append(w);
                return false;
            }
            values_[w] = words[++i];
        } else if (flags.count(w)) {
            values_.insert_or_assign(w, std::string(1, '1'));
        } else {
            error_ = std::string("Opción desconocida: ").append(w);
            return false;
        }
    }
    return true;
}

std::string Options::Get(const std::string& name, const std::string& fallback) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

std::optional<TDate> Options::Date(const std::string& name) const {
    if (!Has(name)) return std::nullopt;
    const std::string text = Get(name);
    const TDate date = strYYYYMMDDtodate(text);
    if (text.size() != 8 || date == ZeroDate)
        throw ErrorDeUso("Fecha no válida en " + name + ": \"" + text +
                           "\" (se espera AAAAMMDD)");
    return date;
}

std::string TextoDeLinea(const std::string& texto) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    out.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        switch (c) {
            case '\t':
                out += "\\t";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7f) {
            out.append("\\x").append(1, kHex[c >> 4]).append(1, kHex[c & 15]);
        } else if (c == 0xc2 && i + 1 < texto.size() &&
                   static_cast<unsigned char>(texto[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(texto[i + 1]) <= 0x9f) {
            // C1 controls (U+0080 to U+009F): CSI among them starts escape
            // sequences on many terminals.
            const auto code = static_cast<unsigned char>(texto[++i]);
            out.append("\\u00").append(1, kHex[code >> 4]).append(1, kHex[code & 15]);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void PrintList(const TListView& lista) {
    for (int i = 0; i < lista.Count(); ++i) {
        const TListItem& item = lista.Item(i);
        std::string line = TextoDeLinea(item.Caption);
        for (const auto& sub : item.SubItems) line.append("\t").append(TextoDeLinea(sub));
        std::cout << line << "\n";
    }
}

bool ParseIds(const std::string& text, std::vector<int>& ids) {
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = Trim(item);
        try {
            std::size_t used = 0;
            const int id = std::stoi(item, &used);
            if (used != item.size() || id <= 0) return false;
            ids.push_back(id);
        } catch (const std::exception&) {
            return false;
        }
    }
    return !ids.empty();
}

std::string NoExiste(const std::string& nivel, int id) {
    return "No existe " + std::string(nivel == "saca" ? "la " : "el ") + nivel + " " +
           std::to_string(id);
}

}  // namespace bultera::cli
