#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeView;

namespace bultera {

struct Objetos;
class ComboAdapter;
class ListAdapter;

// "Paquetes en Saca": packages go into the shared bag by scanning their
// tracking numbers or by picking them; "Aceptar" saves the bag. The rules
// are the core's (saca_checks.h).
class TFormSaca : public QDialog {
    Q_OBJECT
public:
    TFormSaca(Objetos& objetos, QWidget* parent = nullptr);

    // Shows the bag the shared record holds (an existing one).
    void Cargo_Form();

    void boton1Click();
    void AgregarPaquetes1Click();
    void Eliminar1Click();
    // A key pressed in the tracking box or the seal box; true when it was
    // Enter, which scans the tracking box's number.
    bool trackingnumberKeyPress(int tecla);

    // The radio position shown: 0 "Standar", 1 "Express", -1 none.
    int Modo() const;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void listo_paquetes();
    void pongo_peso();
    void SetModo(int posicion);
    void pongo_status(const QString& texto, bool error);

    Objetos& fObjetos;
    QLineEdit* trackingnumber;
    QLabel* pesoSaca;
    QComboBox* cmbRemPaisCod;
    ComboAdapter* pais;
    QLineEdit* precinto;
    QButtonGroup* ModoDistribucion;
    QTreeView* vista;
    ListAdapter* lista;
    QLabel* status;
    QCheckBox* peligrosa;
};

}  // namespace bultera
