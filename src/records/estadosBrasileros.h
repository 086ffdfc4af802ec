#pragma once

#include <string>

#include "records/catalogo.h"

namespace bultera {

// Brazilian states: `codigo` goes to the service, `descripcion` is the full name (table BUL00008).
class TEstadosBrasileros : public TCatalogo {
public:
    explicit TEstadosBrasileros(DBConn& Db);

    // State names, "- Seleccionar -" first.
    void cargoComboDescripcion(TComboBox& combo);
    // State codes in the order of their names, an empty item first.
    void cargoComboCodigo(TComboBox& combo);

    using TCatalogo::doy_codigo;
    using TCatalogo::doy_id_por_codigo;
    // The code of the state whose full name equals `Nombre` as the engine
    // compares text; empty when there is none.
    std::string doy_codigo_por_Nombre(const std::string& Nombre);
};

}  // namespace bultera
