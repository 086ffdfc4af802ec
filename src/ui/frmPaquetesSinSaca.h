#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;

namespace bultera {

struct Objetos;
class ListAdapter;

// "Paquetes sin Saca": the numbered packages that no saved bag holds, to
// tick and add to a bag.
class TFormPaquetesSinSaca : public QDialog {
    Q_OBJECT
public:
    TFormPaquetesSinSaca(Objetos& objetos, QWidget* parent = nullptr);

    void marcarClick();
    void BitBtn1Click();  // "Agregar Marcados"
    // The tracking numbers of the ticked rows, in list order; with none
    // ticked, that of the selected row.
    std::vector<std::string> Marcados() const;

private:
    // The ticked rows, or the selected one when none is ticked.
    std::vector<int> filas() const;

    ListAdapter* lista;
    QCheckBox* marcar;
};

}  // namespace bultera
