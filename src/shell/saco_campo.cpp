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

}  // namespace bultera
