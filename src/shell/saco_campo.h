#pragma once

#include <string>
#include <vector>

namespace bultera {

// Field `i` (counting from 1) of `s`, fields being separated by `del` wherever
// it stands outside double quotes, and also by every "|" already in the text,
// quoted or not. All double quote characters are dropped from the result.
// A field number past the last field gives an empty text. With `cortar` the
// result is trimmed. `escape` is kept for the callers' sake and has no effect.
std::string saco_campo(const std::string& s, int i, char del, char escape, bool cortar);

// Every field of `s` as saco_campo cuts them, in order: fields 1 to the last.
// An empty text gives no field. Cuts a long row once instead of once per field.
std::vector<std::string> saco_campos(const std::string& s, char del, bool cortar);

}  // namespace bultera
