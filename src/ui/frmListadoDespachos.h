#pragma once

#include <QDialog>

class QDateEdit;
class QLineEdit;

namespace bultera {

struct Objetos;
class ListAdapter;

// "Listado de Despachos": find dispatches by tracking number, else by
// flight, else by departure day; open one, print or view its CN 38 invoice.
class TFormListadoDespachos : public QDialog {
    Q_OBJECT
public:
    TFormListadoDespachos(Objetos& objetos, QWidget* parent = nullptr);

    // Both date pickers on today.
    void cargo_form();

    void btnBuscarClick();
    void Modificar1Click();
    void ImprimirManifiesto1Click();  // "Imprimir Factura  CN 38"
    void VerFactura1Click();

private:
    Objetos& fObjetos;
    QDateEdit* desde;
    QDateEdit* hasta;
    QLineEdit* txtTracking;
    QLineEdit* txtVuelo;
    ListAdapter* lista;
};

}  // namespace bultera
