#pragma once

#include <memory>

#include "ui/frmNumerar.h"

namespace bultera {

class TImpQuery;

// "Numeracion de Paquetes": the pending packages, numbered in one pass; a
// failed one can be mended in the editor and sent again.
class TformNumerarPaquetes : public TformNumerar {
    Q_OBJECT
public:
    TformNumerarPaquetes(Objetos& objetos, QWidget* parent = nullptr);
    ~TformNumerarPaquetes() override;

    void cargo_form();
    void cargo_pendientes();
    void MarcarTodos1Click();
    void DesmarcarTodos1Click();
    void Modificar1Click();

private:
    void marcar(bool marcado);

    std::unique_ptr<TImpQuery> Cons;
};

}  // namespace bultera
