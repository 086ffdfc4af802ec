#pragma once

#include "records/catalogo.h"

namespace bultera {

// Currencies (table BUL00011).
class TMonedas : public TCatalogo {
public:
    explicit TMonedas(DBConn& Db);

    // Currency names, "- Seleccionar -" first.
    void cargoComboDescripcion(TComboBox& combo);
    // Currency codes in the order of their names, an empty item first.
    void cargoComboCodigo(TComboBox& combo);

    using TCatalogo::doy_id_por_codigo;
};

}  // namespace bultera
