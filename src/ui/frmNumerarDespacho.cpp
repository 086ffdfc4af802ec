/*
 * Sets up the dispatch numbering window on the shared numbering form, with an eight-column list
 * and an F3 error action; Cargo_Form fills it.
 */
#include "ui/frmNumerarDespacho.h"

#include "records/Despacho.h"
#include "records/Objetos.h"
#include "ui/qt_adapters.h"

namespace bultera {

// The 6 and 7 given to the base match the zero-based places of Tracking Number and Errores in the
// column list.
TformNumerarDespacho::TformNumerarDespacho(Objetos& objetos, QWidget* parent)
    : TformNumerar(objetos, *objetos._Despacho,
                   [&objetos] { return std::make_unique<TDespacho>(objetos); },
                   "formNumerarDespacho",
                   QStringLiteral("Numerar Despacho"), QStringLiteral("&Numerar Despachos"),
                   {{"Id", 95},
                    {"Origen", 60},
                    {"Destino", 60},
                    {"Aerolinea", 70},
                    {"Vuelo", 70},
                    {"Fecha Salida", 140},
                    {"Tracking Number", 175},
                    {"Errores", 200}},
                   6, 7, false, parent) {
    accion("Errores1", QStringLiteral("Errores"), &TformNumerar::Errores1Click,
           QKeySequence(Qt::Key_F3));
    accionEnviarSinVerificar();
}

void TformNumerarDespacho::Cargo_Form() {
    // Nothing is listed until Cargo_Form runs, and listado is called only after the rows are
    // loaded.
    fObjetos._Despacho->cargo_listview_Para_Numerar(lista().model());
    listado();
}

}  // namespace bultera
