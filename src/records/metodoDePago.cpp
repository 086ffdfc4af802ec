#include "records/metodoDePago.h"

#include "data/def_tablas.h"

namespace bultera {

TMetodoDePago::TMetodoDePago(DBConn& Db) : TCatalogo(Db, Tabla_metodoDePago) {}

void TMetodoDePago::cargoCombo(TComboBox& combo) {
    cargoComboColumna(combo, "codigo", "codigo", "");
}

}  // namespace bultera
