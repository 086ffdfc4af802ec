#pragma once

#include <string>
#include <vector>

namespace bultera {

// The bytes of a Base64 text (RFC 4648 alphabet, "=" padding), as the postal
// service sends its PDF documents. Line breaks anywhere and spaces at the end
// are skipped: a document joined from stored pieces ends in single spaces on
// the engine that stores an empty text as one space. Any other character
// outside the alphabet, padding in the wrong place or a missing one makes the
// text unreadable: the result is then empty, like the result of an empty text.
std::vector<unsigned char> DecodeBase64(const std::string& texto);

// The Base64 text of `bytes`, padded with "=", on one line.
std::string EncodeBase64(const std::vector<unsigned char>& bytes);

}  // namespace bultera
