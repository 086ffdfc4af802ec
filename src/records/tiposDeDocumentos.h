#pragma once

#include "records/catalogo.h"

namespace bultera {

// Recipient document types (table BUL00007).
class TTiposDeDocumentos : public TCatalogo {
public:
    explicit TTiposDeDocumentos(DBConn& Db);

    // Type codes in code order, "- Seleccionar -" first.
    void cargoCombo(TComboBox& combo);

    using TCatalogo::doy_codigo;
};

}  // namespace bultera
