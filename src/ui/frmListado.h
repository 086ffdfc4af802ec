#pragma once

#include <QDialog>

class QDateEdit;
class QLineEdit;

namespace bultera {

struct Objetos;
class ListAdapter;

// The package list: find packages by date, recipient and tracking number,
// then edit, print, view or duplicate one of them.
class TformListado : public QDialog {
    Q_OBJECT
public:
    TformListado(Objetos& objetos, QWidget* parent = nullptr);

    void SpeedButton1Click();  // "Buscar"
    void Modificar1Click();
    void ImprimirEtiqueta1Click();
    void ImprimirEtiquetaDevolucion1Click();
    void Duplicar1Click();
    void VerEtiqueta1Click();

private:
    // The id of the selected row, 0 when none is selected.
    int idSeleccionado() const;

    Objetos& fObjetos;
    QDateEdit* desde;
    QDateEdit* hasta;
    QLineEdit* txtTracking;
    QLineEdit* txtDestinatario;
    ListAdapter* lista;
};

}  // namespace bultera
