#pragma once

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;

namespace bultera {

class ListAdapter;
struct Objetos;

// The settings dialog's "Reglas de Brasil" tab: the rules in force today,
// and a new value for one from a given day, stored through the same core
// call as `bultera-cli reglas CLAVE=VALOR --desde`. A value is stored when
// "Guardar regla" is pressed; a malformed one is refused with its reason.
class TPestanaReglas : public QWidget {
    Q_OBJECT
public:
    explicit TPestanaReglas(Objetos& objetos, QWidget* parent = nullptr);

    void cargoReglas();
    void btnGuardarReglaClick();

private:
    Objetos& fObjetos;
    ListAdapter* listaReglas;
    QComboBox* cmbClave;
    QLineEdit* txtValor;
    QDateEdit* fchDesde;
};

}  // namespace bultera
