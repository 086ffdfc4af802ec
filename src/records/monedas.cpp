#include "records/monedas.h"

#include "data/def_tablas.h"

namespace bultera {

TMonedas::TMonedas(DBConn& Db) : TCatalogo(Db, Tabla_monedas) {}

void TMonedas::cargoComboDescripcion(TComboBox& combo) {
    cargoComboColumna(combo, "descripcion", "descripcion", Seleccionar);
}

void TMonedas::cargoComboCodigo(TComboBox& combo) {
    cargoComboColumna(combo, "codigo", "descripcion", "");
}

}  // namespace bultera
