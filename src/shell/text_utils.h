#pragma once

#include <string>
#include <string_view>

namespace bultera {

// Removes every leading and trailing character whose code is 32 or less
// (blanks and control characters). Bytes of multi-byte UTF-8 sequences are
// all above 127, so they are never cut.
std::string Trim(std::string_view s);

// ASCII letters only; every other byte, UTF-8 sequences included, is kept as is.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Equality with ASCII letter case ignored.
bool SameText(std::string_view a, std::string_view b);

// Equality with the case of every letter ignored, accented and other
// non-ASCII letters included ("ESTÁNDAR" equals "Estándar"). Texts are
// UTF-8; a byte that starts no valid sequence compares as itself.
bool SameTextUnicode(std::string_view a, std::string_view b);

// The code point of the UTF-8 sequence starting at s[i], moving i past it. A
// byte that starts no valid sequence is returned alone (i moves by one), as a
// value above the Unicode range, so that it only ever equals itself.
char32_t NextCodePoint(std::string_view s, std::size_t& i);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace bultera
