#pragma once

#include <string>

namespace bultera {

// Field `i` (counting from 1) of `s`, fields being separated by `del` wherever
// it stands outside double quotes, and also by every "|" already in the text,
// quoted or not. All double quote characters are dropped from the result.
// A field number past the last field gives an empty text. With `cortar` the
// result is trimmed. `escape` is kept for the callers' sake and has no effect.
std::string saco_campo(const std::string& s, int i, char del, char escape, bool cortar);

}  // namespace bultera
