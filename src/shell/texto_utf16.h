#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bultera {

// Text that begins with a UTF-16 byte-order mark (FF FE little-endian, FE FF
// big-endian), as some spreadsheets save "Unicode text", in UTF-8 without
// the mark; an unpaired surrogate or an odd last byte gives U+FFFD. Nothing
// when the bytes do not begin with such a mark.
std::optional<std::string> TextoUtf16ConBom(std::string_view bytes);

}  // namespace bultera
