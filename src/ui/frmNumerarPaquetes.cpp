/*
 * Sets up the package numbering window on the shared numbering form and adds actions of its own:
 * tick or untick every row, and open a listed package in the editor. Rows come from
 * bultera::cargo_pendientes through the query Cons. After an accepted edit, the package's row is
 * reset so it can be sent again.
 */
#include "ui/frmNumerarPaquetes.h"

#include "data/ImpQuery.h"
#include "records/Objetos.h"
#include "records/paquete.h"
#include "records/paquetes_pendientes.h"
#include "ui/frmPaquete.h"
#include "ui/qt_adapters.h"

namespace bultera {

// The 4 and 5 match the zero-based places of Tracking Number and Error in the column list.
TformNumerarPaquetes::TformNumerarPaquetes(Objetos& objetos, QWidget* parent)
    : TformNumerar(objetos, *objetos._paquete,
                   [&objetos] { return std::make_unique<TPaquete>(objetos); }, "formNumerarPaquetes",
                   QStringLiteral("Numeracion de Paquetes"), QStringLiteral("&Numerar Paquetes"),
                   {{"Id", 90},
                    {"Remitente", 200},
                    {"Destinatario", 200},
                    {"Mercaderia", 200},
                    {"Tracking Number", 150},
                    {"Error", 200}},
                   4, 5, true, parent),
      Cons(std::make_unique<TImpQuery>(objetos.dbBultera, true)) {
    // Each handler of this class is cast to a TformNumerar member pointer, the type accion takes.
    accion("Modificar1", QStringLiteral("Modificar"),
           static_cast<void (TformNumerar::*)()>(&TformNumerarPaquetes::Modificar1Click),
           QKeySequence(Qt::Key_F2));
    separador();
    accion("MarcarTodos1", QStringLiteral("Marcar Todos"),
           static_cast<void (TformNumerar::*)()>(&TformNumerarPaquetes::MarcarTodos1Click),
           QKeySequence(Qt::CTRL | Qt::Key_A));
    accion("DesmarcarTodos1", QStringLiteral("Desmarcar Todos"),
           static_cast<void (TformNumerar::*)()>(&TformNumerarPaquetes::DesmarcarTodos1Click),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    separador();
    accion("Errores1", QStringLiteral("Errores"), &TformNumerar::Errores1Click,
           QKeySequence(Qt::Key_F3));
    accionEnviarSinVerificar();
}

// Defined here, where ImpQuery.h is included, because the unique_ptr member needs the complete
// TImpQuery to destroy it.
TformNumerarPaquetes::~TformNumerarPaquetes() = default;

void TformNumerarPaquetes::cargo_form() { cargo_pendientes(); }

void TformNumerarPaquetes::cargo_pendientes() {
    // The bultera:: prefix reaches the free function, which this member's own name would otherwise
    // hide.
    bultera::cargo_pendientes(*Cons, *fObjetos._paquete, lista().model());
    listado();
}

void TformNumerarPaquetes::marcar(bool marcado) {
    TListView& modelo = lista().model();
    // Every row is set first, and Changed is raised once at the end.
    for (int i = 0; i < modelo.Count(); ++i) modelo.Item(i).Checked = marcado;
    modelo.Changed();
}

void TformNumerarPaquetes::MarcarTodos1Click() { marcar(true); }
void TformNumerarPaquetes::DesmarcarTodos1Click() { marcar(false); }

void TformNumerarPaquetes::Modificar1Click() {
    const int id = lista().idSeleccionado();
    // A record the pass has not finished with is the pass's until it has.
    if (id == 0 || EnCurso(id)) return;
    TPaquete& paquete = *fObjetos._paquete;
    paquete.inicializar();
    if (!paquete.cargo(id, false)) return;
    // The row is read before the editor opens; with fila below 0 the list is left as it is, even
    // after an accepted edit.
    const int fila = lista().model().Selected();
    TformPaquete editor(fObjetos, this);
    editor.cargoForm();
    if (editor.exec() != QDialog::Accepted || fila < 0) return;
    // Mended: ready to go again. The other columns keep what was listed.
    TListItem& item = lista().model().Item(fila);
    item.ImageIndex = kIconoNeutro;
    item.Checked = true;
    // The size check keeps a row with fewer subitems from being indexed past its end.
    if (item.SubItems.size() >= 5) item.SubItems[4].clear();
    lista().model().Changed();
}

}  // namespace bultera
