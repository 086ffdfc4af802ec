#pragma once

#include <QDialog>

class QDateEdit;
class QLineEdit;

namespace bultera {

struct Objetos;
class ListAdapter;

// "Despacho de Sacas": the flight data and the bags of the shared dispatch;
// "Aceptar" checks the required entries (despacho_checks.h) and saves it.
class TFormDespacho : public QDialog {
    Q_OBJECT
public:
    TFormDespacho(Objetos& objetos, QWidget* parent = nullptr);

    // Shows the dispatch the shared record holds, new or saved.
    void cargo_form();
    void listo_sacas();

    void boton1Click();
    void AgregarSaca1Click();
    void EliminarSaca1Click();

private:
    Objetos& fObjetos;
    QDateEdit* fecha;
    QLineEdit* hora;
    QLineEdit* aerolinea;
    QLineEdit* nrovuelo;
    QLineEdit* aerop_origen;
    QLineEdit* aerop_trasb;
    QLineEdit* aerop_destino;
    ListAdapter* lista;
};

}  // namespace bultera
