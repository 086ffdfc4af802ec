#pragma once

#include <QDialog>

class QLineEdit;

namespace bultera {

class TMercaderia;

// One merchandise line of the package being edited.
class TformMercaderia : public QDialog {
    Q_OBJECT
public:
    explicit TformMercaderia(QWidget* parent = nullptr);

    // The line edited; set by the caller before the window is shown.
    TMercaderia* _mercaderia = nullptr;

    // Shows the values of _mercaderia.
    void cargoForm();
    // "Aceptar": checks, copies into _mercaderia and closes with OK.
    void boton1Click();

private:
    QLineEdit* txtDescripcion;
    QLineEdit* txtCodigoHs;
    QLineEdit* txtCantidad;
    QLineEdit* txtValor;
};

}  // namespace bultera
