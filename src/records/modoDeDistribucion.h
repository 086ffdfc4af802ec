#pragma once

#include "records/catalogo.h"

namespace bultera {

// Distribution modes: id 1 standard, id 2 express (table BUL00005).
class TModoDeDistribucion : public TCatalogo {
public:
    explicit TModoDeDistribucion(DBConn& Db);

    // Mode names, "- Seleccionar -" first.
    void cargoComboDescripcion(TComboBox& combo);
    // Mode codes in the order of their names, an empty item first.
    void cargoComboCodigo(TComboBox& combo);

    using TCatalogo::doy_codigo;
    using TCatalogo::doy_id_por_codigo;
};

}  // namespace bultera
