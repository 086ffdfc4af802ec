/*
 * Shows the dispatch list dialog: departure-date, tracking and flight filters, a result list, and
 * actions that load the selected dispatch into the shared fObjetos._Despacho record to edit it,
 * print it or view its CN 38 invoice. Unlike the package list, the constructor does not search.
 * cargo_form resets both dates to today and then searches. The precedence of tracking over flight,
 * and of flight over dates, is left to cargo_listview, which always receives all four filter
 * values.
 */
#include "ui/frmListadoDespachos.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "records/Despacho.h"
#include "records/Objetos.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"
#include "ui/frmDespacho.h"
#include "ui/frmVisorPdf.h"
#include "ui/impresion_lote.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

TFormListadoDespachos::TFormListadoDespachos(Objetos& objetos, QWidget* parent)
    : QDialog(parent), fObjetos(objetos) {
    setObjectName(QStringLiteral("FormListadoDespachos"));
    setWindowTitle(QStringLiteral("Listado de Despachos"));
    setModal(true);

    auto* filtros = new QGridLayout;
    // Both pickers start on today, here and again in cargo_form.
    desde = SelectorDeFecha(this, "desde", QDate::currentDate());
    hasta = SelectorDeFecha(this, "hasta", QDate::currentDate());
    txtTracking = CajaDeTexto(this, "txtTracking");
    txtVuelo = CajaDeTexto(this, "txtVuelo");
    Fila(filtros, 0, 0, QStringLiteral("&Desde:"), desde);
    Fila(filtros, 0, 2, QStringLiteral("&Hasta:"), hasta);
    // These hints only describe the precedence. This window still passes the dates and the flight
    // along with the tracking number.
    Fila(filtros, 1, 0, QStringLiteral("&Tracking"), txtTracking,
         QStringLiteral("Si se escribe, no se miran el vuelo ni las fechas"));
    Fila(filtros, 1, 2, QStringLiteral("&Vuelo"), txtVuelo,
         QStringLiteral("Si se escribe, no se miran las fechas"));
    auto* buscar = BotonBuscar(this, "btnBuscar", [this] { btnBuscarClick(); });
    filtros->addWidget(buscar, 0, 4, 2, 1);
    filtros->setColumnStretch(1, 1);
    filtros->setColumnStretch(3, 1);

    auto* vista = new QTreeView(this);
    vista->setObjectName(QStringLiteral("lista"));
    vista->setAccessibleName(QStringLiteral("Despachos"));
    lista = new ListAdapter(vista);
    lista->model().AddColumn("Id", 80);
    lista->model().AddColumn("Origen", 55);
    lista->model().AddColumn("Destino", 55);
    lista->model().AddColumn("Aerolinea", 90);
    lista->model().AddColumn("Vuelo", 70);
    lista->model().AddColumn("Fecha Salida", 140);
    lista->model().AddColumn("Tracking Number", 140);

    // With ActionsContextMenu, the actions added to the view make up its right-click menu.
    vista->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The helper binds a member-function pointer, so each single-dispatch action becomes a plain
    // call on this window.
    const auto accion = [this, vista](const char* nombre, const QString& texto,
                                      void (TFormListadoDespachos::*metodo)(),
                                      const QKeySequence& atajo) {
        AccionDeLista(vista, nombre, texto, atajo, [this, metodo] { (this->*metodo)(); });
    };
    accion("Modificar1", QStringLiteral("Modificar"), &TFormListadoDespachos::Modificar1Click,
           QKeySequence(Qt::Key_F2));
    // The print shortcut prints the invoice of the single selected dispatch. A batch of several
    // dispatches goes through ImprimirSeleccion1.
    accion("ImprimirManifiesto1", QStringLiteral("Imprimir Factura  CN 38"),
           &TFormListadoDespachos::ImprimirManifiesto1Click, QKeySequence(QKeySequence::Print));
    // Several dispatches selected: their CN 38 invoices as one job.
    vista->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AccionDeLista(vista, "ImprimirSeleccion1", QStringLiteral("Imprimir facturas CN 38"), {},
                  [this] {
                      ImprimirSeleccion(this, fObjetos, TipoLote::Despachos,
                                        IdsSeleccionados(*lista));
                  });
    accion("VerFactura1", QStringLiteral("Ver Factura CN 38"),
           &TFormListadoDespachos::VerFactura1Click, QKeySequence(Qt::Key_F3));
    // A double-click does the same as "Modificar".
    connect(vista, &QTreeView::doubleClicked, this,
            [this] { Comando(this, [this] { Modificar1Click(); }); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filtros);
    layout->addWidget(vista, 1);
    // The window is at least 640 wide, or the column width plus a 24-pixel margin. If
    // anchoDeColumnas sums the widths set above, 630, the window opens 654 wide.
    resize(std::max(640, lista->anchoDeColumnas() + 24), 380);
}

void TFormListadoDespachos::cargo_form() {
    // The dates are reset even if the operator changed them before. The tracking and flight boxes
    // keep their text, so they still apply to this search.
    desde->setDate(QDate::currentDate());
    hasta->setDate(QDate::currentDate());
    // Today's dispatches are shown at once.
    btnBuscarClick();
}

void TFormListadoDespachos::btnBuscarClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The dates go first here, then the trimmed tracking and flight text, which is a different
    // order from the package list's search.
    fObjetos._Despacho->cargo_listview(lista->model(), aTDate(desde->date()), aTDate(hasta->date()),
                                       Trim(deQ(txtTracking->text())), Trim(deQ(txtVuelo->text())));
}

// No refresh follows the editor and the record is not reset before loading, unlike the package
// list's "Modificar".
void TFormListadoDespachos::Modificar1Click() {
    const int id = lista->idSeleccionado();
    // The load runs only when a row is selected, because of short-circuit evaluation.
    if (id == 0 || !fObjetos._Despacho->cargo(id, false)) return;
    TFormDespacho ventana(fObjetos, this);
    ventana.cargo_form();
    ventana.exec();
}

void TFormListadoDespachos::ImprimirManifiesto1Click() {
    const int id = lista->idSeleccionado();
    // The CN 38 invoice is printed through imprimir_Etiqueta once the dispatch has loaded with
    // true.
    if (id != 0 && fObjetos._Despacho->cargo(id, true)) fObjetos._Despacho->imprimir_Etiqueta();
}

void TFormListadoDespachos::VerFactura1Click() {
    const int id = lista->idSeleccionado();
    TDespacho& despacho = *fObjetos._Despacho;
    if (id == 0 || !despacho.cargo(id, true)) return;
    // The same number text goes into the viewer's title and into the message shown when no invoice
    // is stored.
    const QString numero = aQ(pongo_ceros_id(id, 8));
    VerDocumento(this, QStringLiteral("Factura CN 38 del despacho %1").arg(numero),
                 despacho.facturaCN38(),
                 QStringLiteral("El despacho %1 no tiene factura CN 38 guardada").arg(numero));
}

}  // namespace bultera
