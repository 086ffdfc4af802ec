#pragma once

#include <functional>

#include "data/transaccion.h"

namespace bultera {

// Runs a save as one transaction: a record and its lines are stored whole or
// not at all. Inside a transaction that is already open it only joins it.
inline void GuardarEnTransaccion(DBConn& db, const std::function<void()>& guardar) {
    Transaccion transaccion(db);
    guardar();
    transaccion.Confirmar();
}

}  // namespace bultera
