/*
 * Edits one merchandise line. cargoForm copies the _mercaderia record into four text boxes, and
 * boton1Click checks the typed text with ChequeoMercaderia before writing it back and accepting.
 * Both dereference _mercaderia, so it must point at a record before either one runs.
 */
#include "ui/frmMercaderia.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "records/paquete.h"
#include "records/paquete_checks.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

TformMercaderia::TformMercaderia(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formMercaderia"));
    setWindowTitle(QStringLiteral("Mercadería"));
    setModal(true);

    auto* grid = new QGridLayout;
    txtDescripcion = CajaDeTexto(this, "txtDescripcion", 200);
    txtCodigoHs = CajaDeTexto(this, "txtCodigoHs", 6);
    txtCantidad = CajaDeTexto(this, "txtCantidad");
    txtValor = CajaDeTexto(this, "txtValor");
    for (QLineEdit* numero : {txtCantidad, txtValor}) numero->setAlignment(Qt::AlignRight);
    // The description spans three grid columns, across the width of the two rows below it.
    Fila(grid, 0, 0, QStringLiteral("&Descripción: "), txtDescripcion, {}, 3);
    Fila(grid, 1, 0, QStringLiteral("Código &HS: "), txtCodigoHs);
    Fila(grid, 2, 0, QStringLiteral("&Cantidad: "), txtCantidad);
    Fila(grid, 2, 2, QStringLiteral("&Valor: "), txtValor);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    QDialogButtonBox* botones =
        BotonesAceptarCancelar(this, "boton1", "boton2", [this] { boton1Click(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(botones);
    resize(409, 145);
}

void TformMercaderia::cargoForm() {
    txtDescripcion->setText(aQ(_mercaderia->descripcion));
    txtCodigoHs->setText(aQ(_mercaderia->codigoHs));
    // The quantity and the value are shown as text through TextoGeneral, so they can be checked
    // again as typed text on save.
    txtCantidad->setText(aQ(TextoGeneral(_mercaderia->cantidad)));
    txtValor->setText(aQ(TextoGeneral(_mercaderia->valor)));
}

void TformMercaderia::boton1Click() {
    // The entry holds the raw text of each box in the order description, HS code, quantity and
    // value. Turning the numbers from text is left to ChequeoMercaderia and CopioEntrada.
    const TEntradaMercaderia entrada{deQ(txtDescripcion->text()), deQ(txtCodigoHs->text()),
                                     deQ(txtCantidad->text()), deQ(txtValor->text())};
    // On a failed check the message is shown and focus moves to the widget whose object name
    // equals fallo->control. That name must match a box's name, such as "txtValor"; if nothing
    // matches, focus stays where it was. The dialog stays open.
    if (const auto fallo = ChequeoMercaderia(entrada)) {
        AvisoError(this, aQ(fallo->mensaje));
        if (auto* control = findChild<QWidget*>(aQ(fallo->control))) control->setFocus();
        return;
    }
    // The record is overwritten only after the check passes, so a refused entry or Cancel leaves
    // it unchanged.
    CopioEntrada(entrada, *_mercaderia);
    accept();
}

}  // namespace bultera
