#pragma once

#include <string>
#include <string_view>

namespace bultera {

// The form a name is searched by: lower case, without accents or other marks
// ("Ñandú Peña" -> "nandu pena", "JOÃO" -> "joao", "Straße" -> "strasse").
// Latin letters lose their marks and ligatures are spelled out; other
// letters are only lowered; combining marks are dropped; a byte that starts
// no valid UTF-8 sequence stays itself. Stored beside the name and applied to
// what the operator types, so that every engine compares the same plain bytes.
std::string NormalizoParaBusqueda(std::string_view s);

}  // namespace bultera
