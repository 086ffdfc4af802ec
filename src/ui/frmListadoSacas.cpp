/*
 * Shows the bag list dialog. With casillas it also serves as the dispatch's bag picker: the list
 * rows get check boxes, the search passes fPicker to cargo_listview, and the list fills as soon as
 * the dialog opens. Marcados gives the caller the chosen ids, taken from the ticked rows or, when
 * none are ticked, from the selected rows. The single-bag actions load the selected bag into the
 * shared fObjetos._Saca record. Printing and viewing pick labels or manifest by the number 1 or 2.
 */
#include "ui/frmListadoSacas.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "records/Objetos.h"
#include "records/Saca.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"
#include "ui/frmSaca.h"
#include "ui/frmVisorPdf.h"
#include "ui/impresion_lote.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

TformListadoSacas::TformListadoSacas(Objetos& objetos, QWidget* parent, bool casillas)
    : QDialog(parent), fObjetos(objetos), fPicker(casillas) {
    setObjectName(QStringLiteral("formListadoSacas"));
    setWindowTitle(QStringLiteral("Listado Sacas"));
    setModal(true);

    auto* filtros = new QGridLayout;
    txtPrecinto = CajaDeTexto(this, "txtPrecinto");
    txtTracking = CajaDeTexto(this, "txtTracking");
    Fila(filtros, 0, 0, QStringLiteral("&Precinto: "), txtPrecinto);
    Fila(filtros, 0, 2, QStringLiteral("&Tracking: "), txtTracking);
    auto* buscar = BotonBuscar(this, "SpeedButton1", [this] { SpeedButton1Click(); });
    filtros->addWidget(buscar, 0, 4);
    filtros->setColumnStretch(1, 1);
    filtros->setColumnStretch(3, 1);

    auto* vista = new QTreeView(this);
    vista->setObjectName(QStringLiteral("lista"));
    vista->setAccessibleName(QStringLiteral("Sacas"));
    // casillas goes to the adapter, which gives the rows the check boxes that Marcados reads.
    lista = new ListAdapter(vista, casillas);
    lista->model().AddColumn("Id", 90);
    lista->model().AddColumn("Pais", 50);
    lista->model().AddColumn("Precinto", 120);
    lista->model().AddColumn("Tracking", 250);
    lista->model().AddColumn("Peso", 80);
    lista->model().AddColumn("Tipo", 50);
    // Column 4, counting from 0, is "Peso", so the weights line up on the right.
    lista->alinearDerecha({4});

    vista->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The shortcut defaults to none, so "Imprimir Manifiesto" gets no key.
    const auto accion = [this, vista](const char* nombre, const QString& texto,
                                      void (TformListadoSacas::*metodo)(),
                                      const QKeySequence& atajo = {}) {
        AccionDeLista(vista, nombre, texto, atajo, [this, metodo] { (this->*metodo)(); });
    };
    accion("Modificar1", QStringLiteral("Modificar"), &TformListadoSacas::Modificar1Click,
           QKeySequence(Qt::Key_F2));
    accion("ImprimirEtiqueta1", QStringLiteral("Imprimir Etiqueta"),
           &TformListadoSacas::ImprimirEtiqueta1Click, QKeySequence(QKeySequence::Print));
    accion("ImprimirManifiesto1", QStringLiteral("Imprimir Manifiesto"),
           &TformListadoSacas::ImprimirManifiesto1Click);
    // Several bags selected: their labels and manifests as one job.
    vista->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AccionDeLista(vista, "ImprimirSeleccion1", QStringLiteral("Imprimir etiquetas y manifiestos"),
                  {}, [this] {
                      ImprimirSeleccion(this, fObjetos, TipoLote::Sacas, IdsSeleccionados(*lista));
                  });
    accion("VerEtiquetas1", QStringLiteral("Ver Etiquetas"), &TformListadoSacas::VerEtiquetas1Click,
           QKeySequence(Qt::Key_F3));
    // Shift+F3 shows the manifest, pairing with F3 for the labels.
    accion("VerManifiesto1", QStringLiteral("Ver Manifiesto"),
           &TformListadoSacas::VerManifiesto1Click, QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(vista, &QTreeView::doubleClicked, this,
            [this] { Comando(this, [this] { Modificar1Click(); }); });

    auto* botones = new QDialogButtonBox(this);
    auto* aceptar = botones->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    aceptar->setObjectName(QStringLiteral("boton1"));
    // Neither button is auto-default, so Enter typed in a filter box does not close the dialog.
    aceptar->setAutoDefault(false);
    auto* cancelar = botones->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("boton2"));
    cancelar->setAutoDefault(false);
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filtros);
    layout->addWidget(vista, 1);
    layout->addWidget(botones);
    resize(std::max(600, lista->anchoDeColumnas() + 24), 380);
    // The dispatch's picker shows at once what it can take.
    if (casillas) SpeedButton1Click();
}

void TformListadoSacas::SpeedButton1Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The same search serves both uses. fPicker tells cargo_listview whether it is filling the
    // picker.
    fObjetos._Saca->cargo_listview(lista->model(), Trim(deQ(txtPrecinto->text())),
                                   Trim(deQ(txtTracking->text())), fPicker);
}

// The ticked rows are scanned in model order, so their ids follow the list from top to bottom.
std::vector<int> TformListadoSacas::Marcados() const {
    const TListView& modelo = lista->model();
    std::vector<int> filas;
    for (int i = 0; i < modelo.Count(); ++i)
        if (modelo.Item(i).Checked) filas.push_back(i);
    // Nothing ticked: the rows the operator selected are meant.
    if (filas.empty()) {
        for (const QModelIndex& i : lista->view()->selectionModel()->selectedRows())
            if (i.row() < modelo.Count()) filas.push_back(i.row());
        std::sort(filas.begin(), filas.end());
    }
    std::vector<int> ids;
    // Each row's Data holds its bag id. With nothing ticked and nothing selected, the result is
    // empty.
    for (int i : filas) ids.push_back(modelo.Item(i).Data);
    return ids;
}

void TformListadoSacas::Modificar1Click() {
    const int id = lista->idSeleccionado();
    // The load runs only when a row is selected. No refresh follows the editor.
    if (id == 0 || !fObjetos._Saca->cargo(id, false)) return;
    TFormSaca ventana(fObjetos, this);
    ventana.Cargo_Form();
    ventana.exec();
}

void TformListadoSacas::ImprimirEtiqueta1Click() {
    const int id = lista->idSeleccionado();
    // Kind 1 prints the labels here. ImprimirManifiesto1Click passes 2 for the manifest, the same
    // numbering ver uses.
    if (id != 0 && fObjetos._Saca->cargo(id, true)) fObjetos._Saca->imprimir_Etiqueta(1);
}

void TformListadoSacas::ImprimirManifiesto1Click() {
    const int id = lista->idSeleccionado();
    if (id != 0 && fObjetos._Saca->cargo(id, true)) fObjetos._Saca->imprimir_Etiqueta(2);
}

// tipo 1 shows the stored labels. Any other value shows the manifest.
void TformListadoSacas::ver(int tipo) {
    const int id = lista->idSeleccionado();
    TSaca& saca = *fObjetos._Saca;
    if (id == 0 || !saca.cargo(id, true)) return;
    // The same number text goes into the viewer's title and into the message shown when nothing is
    // stored.
    const QString numero = aQ(pongo_ceros_id(id, 8));
    if (tipo == 1)
        VerDocumento(this, QStringLiteral("Etiquetas de la saca %1").arg(numero), saca.Etiquetas(),
                     QStringLiteral("La saca %1 no tiene etiquetas guardadas").arg(numero));
    else
        VerDocumento(this, QStringLiteral("Manifiesto de la saca %1").arg(numero),
                     saca.Manifiesto(),
                     QStringLiteral("La saca %1 no tiene manifiesto guardado").arg(numero));
}

void TformListadoSacas::VerEtiquetas1Click() { ver(1); }
void TformListadoSacas::VerManifiesto1Click() { ver(2); }

}  // namespace bultera
