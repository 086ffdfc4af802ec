/*
 * Sets up the bag numbering window on the shared numbering form, with a five-column list and an F3
 * error action, and fills the list in the constructor itself.
 */
#include "ui/frmNumerarSacas.h"

#include "records/Objetos.h"
#include "records/Saca.h"
#include "ui/qt_adapters.h"

namespace bultera {

// The 3 and 4 match the zero-based places of Tracking Number and Errores in the column list.
TFormNumerarSacas::TFormNumerarSacas(Objetos& objetos, QWidget* parent)
    : TformNumerar(objetos, *objetos._Saca,
                   [&objetos] { return std::make_unique<TSaca>(objetos); }, "FormNumerarSacas", QStringLiteral("Numerar Sacas"),
                   QStringLiteral("&Numerar Sacas"),
                   {{"Id", 100},
                    {"Tipo", 50},
                    {"Precinto", 120},
                    {"Tracking Number", 250},
                    {"Errores", 250}},
                   3, 4, true, parent) {
    accion("Errores1", QStringLiteral("Errores"), &TformNumerar::Errores1Click,
           QKeySequence(Qt::Key_F3));
    accionEnviarSinVerificar();
    // The bag window fills itself on creation.
    objetos._Saca->cargo_listview_Numerar(lista().model());
    listado();
}

}  // namespace bultera
