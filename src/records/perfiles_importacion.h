#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/importacion_titulos.h"

namespace bultera {

class DBConn;

// The saved sheet profiles of the office, in the database so that every
// workstation has them. A profile is rows of (name, setting, value): the
// title or column letter of each field ("columna:6"), the fixed value of a
// field ("valor:28"), the weight unit and the distribution mode.

// The profile of that name (any case), or nothing.
std::optional<TPerfilHoja> CargarPerfil(DBConn& db, const std::string& nombre);
// Writes the profile whole, in place of one of the same name.
void GuardarPerfil(DBConn& db, const TPerfilHoja& perfil);
// False when there was none of that name.
bool BorrarPerfil(DBConn& db, const std::string& nombre);
// Every profile's name, in order.
std::vector<std::string> NombresDePerfiles(DBConn& db);

// A profile as `perfil ver` prints it: one line per field, "CAMPO = TÍTULO"
// or "CAMPO: VALOR", then the weight unit and the mode.
std::vector<std::string> LineasDePerfil(const TPerfilHoja& perfil);

// "CAMPO=TEXTO" as the command line gives it: the field (a template title,
// "Número", "Complemento", or for values also "Unidad de peso" and "Modo")
// and the text. Raises BulteraError naming the field it does not know.
struct TAjustePerfil {
    int campo = 0;       // 0 for the two settings
    std::string ajuste;  // "Unidad de peso" or "Modo" when campo is 0
    std::string texto;
};
TAjustePerfil LeerAjustePerfil(const std::string& campo_igual_texto, bool valor);

// Applies a value setting to a profile ("Unidad de peso=g", "Modo=33170",
// "Flete=5"); an empty text takes the value away.
void AplicarValor(TPerfilHoja& perfil, const TAjustePerfil& ajuste);

}  // namespace bultera
