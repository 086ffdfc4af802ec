#pragma once

#include "ui/frmNumerar.h"

namespace bultera {

// "Numerar Despacho": the dispatches without a number, numbered in one pass.
class TformNumerarDespacho : public TformNumerar {
    Q_OBJECT
public:
    TformNumerarDespacho(Objetos& objetos, QWidget* parent = nullptr);

    void Cargo_Form();
};

}  // namespace bultera
