#pragma once

#include "records/catalogo.h"

namespace bultera {

// Payment-of-taxes methods (DDU, DDP) (table BUL00006).
class TMetodoDePago : public TCatalogo {
public:
    explicit TMetodoDePago(DBConn& Db);

    // Method codes in code order, an empty item first.
    void cargoCombo(TComboBox& combo);

    using TCatalogo::doy_codigo;
    using TCatalogo::doy_id_por_codigo;
};

}  // namespace bultera
