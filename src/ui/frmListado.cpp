/*
 * Shows the package list dialog. The constructor lays out the date, tracking and recipient
 * filters, the result list and its context actions, and then runs the search once. Each single-row
 * action takes the selected row's id and loads that package into the shared fObjetos._paquete
 * record before using it, because every action works on that one record. Editing and duplicating
 * search again afterwards, so the list shows their effect.
 */
#include "ui/frmListado.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "records/Objetos.h"
#include "records/paquete.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"
#include "ui/acciones_anulacion.h"
#include "ui/frmPaquete.h"
#include "ui/frmVisorPdf.h"
#include "ui/impresion_lote.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

TformListado::TformListado(Objetos& objetos, QWidget* parent)
    : QDialog(parent), fObjetos(objetos) {
    setObjectName(QStringLiteral("formListado"));
    setWindowTitle(QStringLiteral("Listado de Paquetes"));
    setModal(true);

    const QDate hoy = QDate::currentDate();
    auto* filtros = new QGridLayout;
    desde = SelectorDeFecha(this, "desde", hoy.addDays(-5));
    hasta = SelectorDeFecha(this, "hasta", hoy);
    txtTracking = CajaDeTexto(this, "txtTracking");
    txtDestinatario = CajaDeTexto(this, "txtDestinatario");
    Fila(filtros, 0, 0, QStringLiteral("&Desde:"), desde);
    Fila(filtros, 0, 2, QStringLiteral("&Hasta:"), hasta);
    Fila(filtros, 1, 0, QStringLiteral("&Tracking: "), txtTracking);
    Fila(filtros, 1, 2, QStringLiteral("D&estinatario:"), txtDestinatario);
    auto* buscar = BotonBuscar(this, "SpeedButton1", [this] { SpeedButton1Click(); });
    // The Buscar button spans both filter rows in column 4.
    filtros->addWidget(buscar, 0, 4, 2, 1);
    filtros->setColumnStretch(1, 1);
    // The recipient box stretches twice as much as the date column beside the tracking box.
    filtros->setColumnStretch(3, 2);

    auto* vista = new QTreeView(this);
    vista->setObjectName(QStringLiteral("lista"));
    vista->setAccessibleName(QStringLiteral("Paquetes"));
    lista = new ListAdapter(vista);
    TListView& columnas = lista->model();
    columnas.AddColumn("Id", 80);
    columnas.AddColumn("Remitente", 200);
    columnas.AddColumn("Destinatario", 200);
    columnas.AddColumn("Mercaderia", 200);
    columnas.AddColumn("Tracking Number", 120);
    columnas.AddColumn("Impuesto estimado", 130);
    columnas.AddColumn("Anulado", 200);

    // These actions hang on the list view with F2, F3 and the platform's print shortcut. The ones
    // below have no shortcut.
    AccionDeLista(vista, "Modificar1", QStringLiteral("Modificar"), QKeySequence(Qt::Key_F2),
                  [this] { Modificar1Click(); });
    AccionDeLista(vista, "VerEtiqueta1", QStringLiteral("Ver Etiqueta"), QKeySequence(Qt::Key_F3),
                  [this] { VerEtiqueta1Click(); });
    AccionDeLista(vista, "ImprimirEtiqueta1", QStringLiteral("Imprimir Etiqueta"),
                  QKeySequence(QKeySequence::Print), [this] { ImprimirEtiqueta1Click(); });
    // Several rows selected print as one job.
    vista->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Batch printing takes the ids of every selected row. The single-row actions use only
    // idSeleccionado.
    AccionDeLista(vista, "ImprimirEtiquetas1", QStringLiteral("Imprimir etiquetas"), {}, [this] {
        ImprimirSeleccion(this, fObjetos, TipoLote::Paquetes, IdsSeleccionados(*lista));
    });
    AccionDeLista(vista, "ImprimirEtiquetaDevolucion1", QStringLiteral("Imprimir Etiqueta Devolucion"),
                  {}, [this] { ImprimirEtiquetaDevolucion1Click(); });
    AccionDeLista(vista, "Duplicar1", QStringLiteral("Duplicar"), {}, [this] { Duplicar1Click(); });
    // The cancel action is given the search as its callback, so it can reload the list.
    AgregoAnulacion(vista, lista, fObjetos, [this] { SpeedButton1Click(); });
    // A double-click does the same as "Modificar".
    connect(vista, &QTreeView::doubleClicked, this,
            [this] { Comando(this, [this] { Modificar1Click(); }); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filtros);
    layout->addWidget(vista, 1);
    // The window is at least 851 wide, or the column width plus a 24-pixel margin when that is
    // larger. If anchoDeColumnas sums the widths set above, 1130, the window opens 1154 wide.
    resize(std::max(851, lista->anchoDeColumnas() + 24), 405);
    // It opens showing its range, the last five days, as "Buscar" would.
    SpeedButton1Click();
}

int TformListado::idSeleccionado() const { return lista->idSeleccionado(); }

void TformListado::SpeedButton1Click() {
    // The local struct's destructor restores the cursor on every exit, including an exception from
    // cargo_Lista.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The recipient and tracking filters are trimmed before the search. The picker dates are
    // converted with aTDate.
    fObjetos._paquete->cargo_Lista(lista->model(), Trim(deQ(txtDestinatario->text())),
                                   Trim(deQ(txtTracking->text())), aTDate(desde->date()),
                                   aTDate(hasta->date()));
}

void TformListado::Modificar1Click() {
    const int id = idSeleccionado();
    if (id == 0) return;
    TPaquete& paquete = *fObjetos._paquete;
    // The shared record is reset before loading, so fields of a package handled earlier cannot
    // carry into the editor.
    paquete.inicializar();
    // When the load fails, no editor opens and the list is not searched again.
    if (!paquete.cargo(id, false)) return;
    {
        TformPaquete editor(fObjetos, this);
        editor.cargoForm();
        editor.exec();
    }
    SpeedButton1Click();
}

void TformListado::ImprimirEtiqueta1Click() {
    const int id = idSeleccionado();
    if (id == 0) return;
    // This is the same load as ImprimirEtiquetaDevolucion1Click. Only the number passed to
    // imprimir_Etiqueta differs: 2 here, 1 there.
    if (fObjetos._paquete->cargo(id, true)) fObjetos._paquete->imprimir_Etiqueta(2);
}

void TformListado::ImprimirEtiquetaDevolucion1Click() {
    const int id = idSeleccionado();
    if (id == 0) return;
    if (fObjetos._paquete->cargo(id, true)) fObjetos._paquete->imprimir_Etiqueta(1);
}

void TformListado::Duplicar1Click() {
    const int id = idSeleccionado();
    if (id == 0) return;
    // A failed save has shown its report; the list is refreshed all the same.
    fObjetos._paquete->duplico(id);
    SpeedButton1Click();
}

void TformListado::VerEtiqueta1Click() {
    const int id = idSeleccionado();
    if (id == 0) return;
    TPaquete& paquete = *fObjetos._paquete;
    if (!paquete.cargo(id, true)) return;
    // The same number text goes into the viewer's title and into the message shown when the
    // package has no stored label.
    const QString numero = aQ(pongo_ceros_id(id, 8));
    VerDocumento(this, QStringLiteral("Etiqueta del paquete %1").arg(numero), paquete.Etiqueta,
                 QStringLiteral("El paquete %1 no tiene etiqueta guardada").arg(numero));
}

}  // namespace bultera
