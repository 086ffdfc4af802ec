#pragma once

#include <QDialog>
#include <vector>

class QLineEdit;

namespace bultera {

struct Objetos;
class ListAdapter;

// "Listado Sacas": find bags by seal and tracking number, open one, print or
// view its labels and manifest. With check boxes it is the dispatch
// window's bag picker.
class TformListadoSacas : public QDialog {
    Q_OBJECT
public:
    TformListadoSacas(Objetos& objetos, QWidget* parent = nullptr, bool casillas = false);

    void SpeedButton1Click();  // "Buscar"
    void Modificar1Click();
    void ImprimirEtiqueta1Click();
    void ImprimirManifiesto1Click();
    void VerEtiquetas1Click();
    void VerManifiesto1Click();
    // The bag ids of the ticked rows, in list order; with none ticked, those
    // of the selected rows.
    std::vector<int> Marcados() const;

private:
    void ver(int tipo);

    Objetos& fObjetos;
    // The dispatch's picker: numbered bags that no dispatch holds.
    bool fPicker;
    QLineEdit* txtPrecinto;
    QLineEdit* txtTracking;
    ListAdapter* lista;
};

}  // namespace bultera
