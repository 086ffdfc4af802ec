/*
 * Builds the tab for the Brazil rules: a list of the rules in force today, and a form with key,
 * value and start date. cargoReglas fills the list from LeoReglas through ListoReglasVigentes. The
 * Guardar button stores the form through GuardoRegla, then reloads the list. Picking a row copies
 * its key and value into the form, so a listed rule can be stored again with a new value from
 * another date.
 */
#include "ui/pestana_reglas.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "records/Objetos.h"
#include "records/reglas_brasil.h"
#include "shell/Funciones.h"
#include "shell/bultera_error.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

TPestanaReglas::TPestanaReglas(Objetos& objetos, QWidget* parent)
    : QWidget(parent), fObjetos(objetos) {
    setObjectName(QStringLiteral("tabReglas"));
    auto* vista = new QTreeView(this);
    vista->setObjectName(QStringLiteral("listaReglas"));
    vista->setAccessibleName(QStringLiteral("Reglas en vigor"));
    listaReglas = new ListAdapter(vista);
    // Column 1, Valor, takes the width left over instead of the last column. It is set before the
    // columns exist; the stretch is applied when AddColumn reports the column change.
    listaReglas->columnaElastica(1);
    TListView& columnas = listaReglas->model();
    columnas.AddColumn("Regla", 150);
    columnas.AddColumn("Valor", 250);
    columnas.AddColumn("Válida desde", 90);
    connect(vista->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& actual) {
                // Skips an invalid index, as when the list is emptied, and a row past the model's
                // count. SubItems.at(0) is the Valor column.
                if (!actual.isValid() || actual.row() >= listaReglas->model().Count()) return;
                const TListItem& item = listaReglas->model().Item(actual.row());
                cmbClave->setCurrentText(aQ(item.Caption));
                txtValor->setText(aQ(item.SubItems.at(0)));
            });

    auto* grid = new QGridLayout;
    cmbClave = new QComboBox(this);
    cmbClave->setObjectName(QStringLiteral("cmbClave"));
    // Rates are one key per currency: the list offers the known keys, the
    // operator types tasa-usd-XXX.
    cmbClave->setEditable(true);
    for (const char* clave :
         {kReglaValorMaximo, kReglaPesoMaximo, kReglaNcmProhibidos, kReglaDescripcionesVagas,
          kReglaImpuestoTramos, kReglaIcms, kReglaRemessaConforme, "tasa-usd-BRL", "tasa-usd-EUR"})
        cmbClave->addItem(QString::fromLatin1(clave));
    // The value box takes at most 1000 characters. The date starts at today.
    txtValor = CajaDeTexto(this, "txtValor", 1000);
    fchDesde = SelectorDeFecha(this, "fchDesde", QDate::currentDate());
    Fila(grid, 0, 0, QStringLiteral("&Regla:"), cmbClave);
    Fila(grid, 0, 2, QStringLiteral("Válida &desde:"), fchDesde);
    // The value box spans three grid columns (1 to 3), under both the key and the date.
    Fila(grid, 1, 0, QStringLiteral("&Valor:"), txtValor, {}, 3);
    auto* guardar = new QPushButton(QStringLiteral("&Guardar regla"), this);
    guardar->setObjectName(QStringLiteral("btnGuardarRegla"));
    // Comando shows any other std::exception the click lets through. A BulteraError is handled
    // inside btnGuardarReglaClick.
    connect(guardar, &QPushButton::clicked, this,
            [this] { Comando(this, [this] { btnGuardarReglaClick(); }); });
    grid->addWidget(guardar, 2, 3);
    grid->setColumnStretch(1, 1);

    auto* nota = new QLabel(
        QStringLiteral("Los límites, los códigos prohibidos y los tramos del impuesto los fija la "
                       "ley de Brasil: cámbielos aquí cuando cambie, desde el día en que rija. "
                       "Valen para todos los puestos."),
        this);
    nota->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(vista, 1);
    layout->addLayout(grid);
    layout->addWidget(nota);
    cargoReglas();
}

void TPestanaReglas::cargoReglas() {
    // The listing is filtered against today's date as YYYYMMDD, so what shows depends on the day
    // the tab is opened.
    ListoReglasVigentes(LeoReglas(fObjetos.dbBultera), HoyYYYYMMDD(), listaReglas->model());
}

void TPestanaReglas::btnGuardarReglaClick() {
    try {
        // The key is trimmed, but the value is passed exactly as typed. The picker's date is
        // converted with DateToYYYYMMDD.
        GuardoRegla(fObjetos.dbBultera, deQ(cmbClave->currentText().trimmed()),
                    deQ(txtValor->text()), DateToYYYYMMDD(aTDate(fchDesde->date())));
    } catch (const BulteraError& e) {
        AvisoError(this, aQ(e.what()));
        txtValor->setFocus(Qt::OtherFocusReason);
        return;
    }
    cargoReglas();
}

}  // namespace bultera
