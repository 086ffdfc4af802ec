#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace bultera {

struct Objetos;

// The settings: service credentials and address, printers, bag-label
// orientation, the traffic files switch and how the link to the service is
// secured on this workstation.
class TFormConfig : public QDialog {
    Q_OBJECT
public:
    TFormConfig(Objetos& objetos, QWidget* parent = nullptr);

    void cargoForm();
    void BitBtn1Click();  // "Aceptar"

private:
    void FormCreate();

    Objetos& fObjetos;
    QLineEdit* usuario;
    QLineEdit* password;
    QLineEdit* account;
    QLineEdit* subaccount;
    QLineEdit* host;
    QComboBox* impresoraetiquetas;
    QComboBox* impresoraSacas;
    QCheckBox* apaisada;
    QCheckBox* debug;
    QLineEdit* caFile;
    QComboBox* tlsMin;
    QCheckBox* aceptarCualquierCertificado;
    QComboBox* formatoImpresion;  // [Impresion] Formato of this workstation
};

}  // namespace bultera
