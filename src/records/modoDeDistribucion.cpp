#include "records/modoDeDistribucion.h"

#include "data/def_tablas.h"

namespace bultera {

TModoDeDistribucion::TModoDeDistribucion(DBConn& Db) : TCatalogo(Db, Tabla_modoDeDistribucion) {}

void TModoDeDistribucion::cargoComboDescripcion(TComboBox& combo) {
    cargoComboColumna(combo, "descripcion", "descripcion", Seleccionar);
}

void TModoDeDistribucion::cargoComboCodigo(TComboBox& combo) {
    cargoComboColumna(combo, "codigo", "descripcion", "");
}

}  // namespace bultera
