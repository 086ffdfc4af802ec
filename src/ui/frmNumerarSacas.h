#pragma once

#include "ui/frmNumerar.h"

namespace bultera {

// "Numerar Sacas": the bags without a number, all ticked, numbered in one pass.
class TFormNumerarSacas : public TformNumerar {
    Q_OBJECT
public:
    TFormNumerarSacas(Objetos& objetos, QWidget* parent = nullptr);
};

}  // namespace bultera
