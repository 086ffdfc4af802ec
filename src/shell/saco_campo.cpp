#include "shell/saco_campo.h"

#include "shell/text_utils.h"

namespace bultera {

std::string saco_campo(const std::string& s, int i, char del, [[maybe_unused]] char escape,
                       bool cortar) {
    // "|" is the field mark the delimiters are turned into, so a "|" that the
    // text holds already separates fields as well, even between quotes.
    constexpr char kFieldMark = '|';
    std::string field;
    int current = 1;
    bool inside_quotes = false;
    for (char c : s) {
        if (c == '"') {
            inside_quotes = !inside_quotes;
            continue;
        }
        if (c == kFieldMark || (c == del && !inside_quotes)) {
            if (++current > i) break;
            continue;
        }
        if (current == i) field += c;
    }
    return cortar ? Trim(field) : field;
}

std::vector<std::string> saco_campos(const std::string& s, char del, bool cortar) {
    constexpr char kFieldMark = '|';  // separates fields as in saco_campo
    std::vector<std::string> fields;
    if (s.empty()) return fields;
    fields.emplace_back();
    bool inside_quotes = false;
    for (char c : s) {
        if (c == '"') {
            inside_quotes = !inside_quotes;
            continue;
        }
        if (c == kFieldMark || (c == del && !inside_quotes)) {
            fields.emplace_back();
            continue;
        }
        fields.back() += c;
    }
    if (cortar)
        for (std::string& f : fields) f = Trim(f);
    return fields;
}

}  // namespace bultera
