#include "records/estadosBrasileros.h"

#include "data/def_tablas.h"

namespace bultera {

TEstadosBrasileros::TEstadosBrasileros(DBConn& Db) : TCatalogo(Db, Tabla_estadosBasileros) {}

void TEstadosBrasileros::cargoComboDescripcion(TComboBox& combo) {
    cargoComboColumna(combo, "descripcion", "descripcion", Seleccionar);
}

void TEstadosBrasileros::cargoComboCodigo(TComboBox& combo) {
    cargoComboColumna(combo, "codigo", "descripcion", "");
}

std::string TEstadosBrasileros::doy_codigo_por_Nombre(const std::string& Nombre) {
    return primerValor("codigo", "descripcion=" + Quoted(Nombre)).AsString();
}

}  // namespace bultera
