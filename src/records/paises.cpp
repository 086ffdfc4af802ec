#include "records/paises.h"

#include "data/def_tablas.h"

namespace bultera {

TPaises::TPaises(DBConn& Db) : TCatalogo(Db, Tabla_paises) {}

void TPaises::cargoComboPais(TComboBox& combo) {
    cargoComboColumna(combo, "pais", "pais", Seleccionar);
}

void TPaises::cargoComboCodigo(TComboBox& combo) { cargoComboColumna(combo, "codigo", "pais", ""); }

}  // namespace bultera
