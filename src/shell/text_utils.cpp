#include "shell/text_utils.h"

#include "shell/busqueda.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace bultera {

namespace {

bool is_trimmed_away(char c) { return static_cast<unsigned char>(c) <= 32; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Lower case of one code point by the Unicode tables of the C.UTF-8 locale,
// whatever locale the process runs under.
char32_t fold(char32_t cp) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (cp < 0x80) return static_cast<char32_t>(ascii_lower(static_cast<char>(cp)));
    if (utf8 == static_cast<locale_t>(0) || cp >= 0x110000) return cp;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
}

// Base letters of U+00C0..U+017F; upper case marks a letter spelled with two
// ("A" ae, "T" th, "S" ss, "J" ij, "O" oe), '*' a sign that is kept.
constexpr std::string_view kLatinas =
    "aaaaaaAceeeeiiiidnooooo*ouuuuyTS"
    "aaaaaaAceeeeiiiidnooooo*ouuuuyTy"
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiJJjjkkkllllllllll"
    "nnnnnnnnnooooooOOrrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(kLatinas.size() == 0x180 - 0xC0);

}  // namespace

std::string NormalizoParaBusqueda(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t cp = NextCodePoint(s, i);
        if (cp >= 0x300 && cp <= 0x36F) continue;  // combining marks
        if (cp < 0xC0 || cp >= 0x180) {
            if (cp >= 0x110000)
                out += static_cast<char>(cp - 0x110000);  // a stray byte stays itself
            else
                AppendUtf8(out, fold(cp));
            continue;
        }
        switch (const char base = kLatinas[cp - 0xC0]) {
            case 'A': out += "ae"; break;
            case 'T': out += "th"; break;
            case 'S': out += "ss"; break;
            case 'J': out += "ij"; break;
            case 'O': out += "oe"; break;
            case '*': AppendUtf8(out, cp); break;
            default: out += base;
        }
    }
    return out;
}

bool SameTextUnicode(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (fold(NextCodePoint(a, i)) != fold(NextCodePoint(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

std::string Trim(std::string_view s) {
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && is_trimmed_away(s[first])) ++first;
    while (last > first && is_trimmed_away(s[last - 1])) --last;
    return std::string(s.substr(first, last - first));
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), ascii_upper);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), ascii_lower);
    return r;
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_upper(x) == ascii_upper(y);
           });
}

char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                               : (lead >> 3) == 0x1E ? 4 : 0;
    if (length > 1 && i + static_cast<std::size_t>(length) <= s.size()) {
        char32_t cp = lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length && valid; ++k) {
            const unsigned char b = byte(i + static_cast<std::size_t>(k));
            valid = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (valid) {
            i += static_cast<std::size_t>(length);
            return cp;
        }
    }
    ++i;
    return length == 1 ? lead : 0x110000 + lead;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace bultera
