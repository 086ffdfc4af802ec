#include "records/tiposDeDocumentos.h"

#include "data/def_tablas.h"

namespace bultera {

TTiposDeDocumentos::TTiposDeDocumentos(DBConn& Db) : TCatalogo(Db, Tabla_tiposDeDocumentos) {}

void TTiposDeDocumentos::cargoCombo(TComboBox& combo) {
    cargoComboColumna(combo, "codigo", "codigo", Seleccionar);
}

}  // namespace bultera
