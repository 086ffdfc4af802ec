#pragma once

#include <memory>

#include "records/Objetos.h"

namespace bultera {

// Creates the ten shared objects, in their fixed order, each from Db. A
// database without an identity gets one first (IdentidadDeLaBase).
std::unique_ptr<Objetos> Inicializo_Objetos(DBConn& Db);

}  // namespace bultera
