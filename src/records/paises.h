#pragma once

#include "records/catalogo.h"

namespace bultera {

// Countries: short codes and names (table BUL00009).
class TPaises : public TCatalogo {
public:
    explicit TPaises(DBConn& Db);

    // Country names, "- Seleccionar -" first.
    void cargoComboPais(TComboBox& combo);
    // Country codes in the order of their names, an empty item first.
    void cargoComboCodigo(TComboBox& combo);

    using TCatalogo::doy_codigo;
    using TCatalogo::doy_id_por_codigo;
};

}  // namespace bultera
