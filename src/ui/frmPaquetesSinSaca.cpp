/*
 * A modal picker that lists the packages that are in no saved bag, filled by the shared package
 * record. The caller checks the result of exec() and then reads Marcados(). "Marcar" ticks or
 * unticks every row at once. "Agregar Marcados" accepts the dialog only when filas() finds rows to
 * add. Both the button check and Marcados() go through filas(), so the rows that allow closing are
 * the same rows whose tracking numbers are returned.
 */
#include "ui/frmPaquetesSinSaca.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "records/Objetos.h"
#include "records/paquete.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

namespace {
// The "Tracking Number" column, counting the caption "Id" as column 0. SubItems leaves the caption
// out, so the number is read from SubItems[3].
constexpr int kColumnaTracking = 4;
}

TFormPaquetesSinSaca::TFormPaquetesSinSaca(Objetos& objetos, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormPaquetesSinSaca"));
    setWindowTitle(QStringLiteral("Paquetes sin Saca"));
    setModal(true);

    auto* vista = new QTreeView(this);
    vista->setObjectName(QStringLiteral("lista"));
    vista->setAccessibleName(QStringLiteral("Paquetes sin saca"));
    lista = new ListAdapter(vista, true);
    lista->model().AddColumn("Id", 90);
    lista->model().AddColumn("Remitente", 180);
    lista->model().AddColumn("Receptor", 180);
    lista->model().AddColumn("Mercaderia", 180);
    lista->model().AddColumn("Tracking Number", 130);
    lista->columnaElastica(3);

    marcar = new QCheckBox(QStringLiteral("&Marcar"), this);
    marcar->setObjectName(QStringLiteral("marcar"));
    marcar->setToolTip(QStringLiteral("Marca o desmarca todos los paquetes"));
    connect(marcar, &QCheckBox::clicked, this,
            [this] { Comando(this, [this] { marcarClick(); }); });
    auto* agregar = new QPushButton(QStringLiteral("&Agregar Marcados"), this);
    agregar->setObjectName(QStringLiteral("BitBtn1"));
    agregar->setDefault(true);
    connect(agregar, &QPushButton::clicked, this,
            [this] { Comando(this, [this] { BitBtn1Click(); }); });
    auto* pie = new QHBoxLayout;
    pie->addWidget(marcar);
    pie->addStretch(1);
    pie->addWidget(agregar);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(vista, 1);
    layout->addLayout(pie);
    // At least 640 wide, and wider when the columns need it, with 24 to spare for the frame.
    resize(std::max(640, lista->anchoDeColumnas() + 24), 380);

    // The list is filled only after all five columns exist.
    objetos._paquete->cargo_Lista_sin_Saca(lista->model());
}

void TFormPaquetesSinSaca::marcarClick() {
    TListView& modelo = lista->model();
    // Every row takes the checkbox's new state, so a click ticks all rows or clears all rows,
    // never inverts them. Changed() then tells the view once, after the loop.
    for (int i = 0; i < modelo.Count(); ++i) modelo.Item(i).Checked = marcar->isChecked();
    modelo.Changed();
}

std::vector<int> TFormPaquetesSinSaca::filas() const {
    const TListView& modelo = lista->model();
    std::vector<int> filas;
    for (int i = 0; i < modelo.Count(); ++i)
        if (modelo.Item(i).Checked) filas.push_back(i);
    // Nothing ticked: the rows the operator selected are meant (highlighted
    // ones, not the row that merely has the focus).
    if (filas.empty()) {
        // This fallback is used only when no row is ticked. It lets the operator pick rows by
        // highlighting them. Rows at or past Count() are dropped.
        for (const QModelIndex& i : lista->view()->selectionModel()->selectedRows())
            if (i.row() < modelo.Count()) filas.push_back(i.row());
        // Selected rows come in the order they were selected. Sorting gives list order, as ticked
        // rows already have.
        std::sort(filas.begin(), filas.end());
    }
    return filas;
}

std::vector<std::string> TFormPaquetesSinSaca::Marcados() const {
    std::vector<std::string> marcados;
    for (int i : filas()) {
        const TListItem& item = lista->model().Item(i);
        // A row with fewer than four sub-items has no tracking number and is skipped. The result
        // can then be shorter than filas().
        if (item.SubItems.size() >= kColumnaTracking)
            marcados.push_back(item.SubItems[kColumnaTracking - 1]);
    }
    return marcados;
}

void TFormPaquetesSinSaca::BitBtn1Click() {
    // The check only decides whether the dialog may close as Accepted; the caller reads the rows
    // afterwards.
    if (!filas().empty()) {
        accept();
        return;
    }
    AvisoError(this, QStringLiteral("No ha seleccionado paquetes a agregar"));
}

}  // namespace bultera
