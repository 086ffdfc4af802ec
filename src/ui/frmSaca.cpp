/*
 * Edits the bag held in the shared objects: its seal, country, dangerous-goods flag and packages.
 * The caller either resets the bag before showing the dialog (a new bag) or calls Cargo_Form() (an
 * existing one). Enter in the tracking or seal box reaches trackingnumberKeyPress() through
 * eventFilter(). That scans one number with Escaneo_Paquete and appends its row. Picking from the
 * list of packages without a bag, and deleting, rebuild the whole list with listo_paquetes(),
 * which also refreshes the weights. "Aceptar" checks the bag with Verifico_Saca, copies the form's
 * fields in, and saves in a transaction. Each scan result goes to a status line announced as an
 * accessibility alert.
 */
#include "ui/frmSaca.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/guardar_en_transaccion.h"
#include "records/paises.h"
#include "records/paquete.h"
#include "records/saca_checks.h"
#include "shell/Funciones.h"
#include "ui/frmPaquetesSinSaca.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

namespace {

// The scan's result line is an alert for a screen reader: each result is
// announced as it comes, while the operator's eyes are on the scanner.
class LineaDeAlerta : public QAccessibleWidget {
public:
    // Same as the default widget interface but with the alert role, so screen readers speak
    // changes as they happen.
    explicit LineaDeAlerta(QWidget* w) : QAccessibleWidget(w, QAccessible::AlertMessage) {}
};

// Only widgets carrying the "bulteraAlerta" property get the alert interface. For any other object
// null is returned, and Qt's usual interfaces apply.
QAccessibleInterface* FabricaDeAlertas(const QString&, QObject* objeto) {
    auto* w = qobject_cast<QWidget*>(objeto);
    if (w != nullptr && w->property("bulteraAlerta").toBool()) return new LineaDeAlerta(w);
    return nullptr;
}

}  // namespace

TFormSaca::TFormSaca(Objetos& objetos, QWidget* parent) : QDialog(parent), fObjetos(objetos) {
    setObjectName(QStringLiteral("FormSaca"));
    setWindowTitle(QStringLiteral("Paquetes en Saca"));
    setModal(true);

    auto* datos = new QGridLayout;
    trackingnumber = CajaDeTexto(this, "trackingnumber");
    Fila(datos, 0, 0, QStringLiteral("&Tracking Number:"), trackingnumber,
         QStringLiteral("Escanee o escriba el número y pulse Intro"), 3);
    pesoSaca = new QLabel(this);
    pesoSaca->setObjectName(QStringLiteral("pesoSaca"));
    pesoSaca->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pesoSaca->setAutoFillBackground(true);
    QPalette blanco = pesoSaca->palette();
    blanco.setColor(QPalette::Window, Qt::white);
    blanco.setColor(QPalette::WindowText, Qt::black);
    pesoSaca->setPalette(blanco);
    pesoSaca->setFrameShape(QFrame::StyledPanel);
    // Wide enough for a weight like "0000.00", plus 12 for the frame and padding.
    pesoSaca->setMinimumWidth(pesoSaca->fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) +
                              12);
    Fila(datos, 0, 4, QStringLiteral("Peso Saca:"), pesoSaca);
    cmbRemPaisCod = new QComboBox(this);
    cmbRemPaisCod->setObjectName(QStringLiteral("cmbRemPaisCod"));
    pais = new ComboAdapter(cmbRemPaisCod);
    Fila(datos, 1, 0, QStringLiteral("&Pais:"), cmbRemPaisCod);
    precinto = CajaDeTexto(this, "precinto");
    Fila(datos, 1, 2, QStringLiteral("P&recinto:"), precinto);
    datos->setColumnStretch(3, 1);

    auto* grupo = new QGroupBox(QStringLiteral("Modo de Distribucion"), this);
    grupo->setObjectName(QStringLiteral("ModoDistribucion"));
    auto* radios = new QHBoxLayout(grupo);
    ModoDistribucion = new QButtonGroup(this);
    const QString modos[] = {QStringLiteral("Standar"), QStringLiteral("Express")};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(modos[i], grupo);
        r->setObjectName(i == 0 ? QStringLiteral("Standar") : QStringLiteral("Express"));
        // The ids 0 and 1 are what Modo() returns and SetModo() takes.
        ModoDistribucion->addButton(r, i);
        radios->addWidget(r);
    }
    // It shows the mode of the bag's packages; the operator does not choose it.
    grupo->setEnabled(false);
    datos->addWidget(grupo, 2, 0, 1, 6);

    vista = new QTreeView(this);
    vista->setObjectName(QStringLiteral("lista"));
    vista->setAccessibleName(QStringLiteral("Paquetes de la saca"));
    lista = new ListAdapter(vista);
    lista->model().AddColumn("Nro. Tracking", 120);
    lista->model().AddColumn("Id", 80);
    lista->model().AddColumn("Remitente", 180);
    lista->model().AddColumn("Destinatario", 180);
    lista->model().AddColumn("Peso", 70);
    lista->alinearDerecha({4});
    lista->columnaElastica(3);
    // The list's own actions, added below, make up its right-click menu. Cargo_Form() disables
    // them through vista->actions().
    vista->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto accion = [this](const char* nombre, const QString& texto,
                               void (TFormSaca::*metodo)(), const QKeySequence& atajo) {
        AccionDeLista(vista, nombre, texto, atajo, [this, metodo] { (this->*metodo)(); });
    };
    accion("AgregarPaquetes1", QStringLiteral("Agregar Paquetes"),
           &TFormSaca::AgregarPaquetes1Click, QKeySequence(Qt::Key_Insert));
    accion("Eliminar1", QStringLiteral("Eliminar"), &TFormSaca::Eliminar1Click,
           QKeySequence(QKeySequence::Delete));

    // Marked before anything asks for its accessible side, which is made
    // once (joining the window is the first time): made without a parent.
    static const bool fabrica = (QAccessible::installFactory(FabricaDeAlertas), true);
    Q_UNUSED(fabrica);
    status = new QLabel;
    status->setProperty("bulteraAlerta", true);
    status->setParent(this);
    status->setObjectName(QStringLiteral("status"));
    status->setAccessibleName(QStringLiteral("Resultado del escaneo"));
    status->setMinimumHeight(status->fontMetrics().height() + 4);
    peligrosa = new QCheckBox(QStringLiteral("&Mercaderia Peligrosa"), this);
    peligrosa->setObjectName(QStringLiteral("peligrosa"));

    auto* botones = new QDialogButtonBox(this);
    auto* boton1 = botones->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    boton1->setObjectName(QStringLiteral("boton1"));
    auto* boton2 = botones->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    boton2->setObjectName(QStringLiteral("boton2"));
    // Enter belongs to the scanner: it must never press a button.
    boton1->setAutoDefault(false);
    boton2->setAutoDefault(false);
    connect(boton1, &QPushButton::clicked, this,
            [this] { Comando(this, [this] { boton1Click(); }); });
    // Cancelar closes at once, without the checks or the save that Aceptar runs.
    connect(boton2, &QPushButton::clicked, this, &QDialog::reject);

    auto* pie = new QHBoxLayout;
    pie->addWidget(peligrosa);
    pie->addStretch(1);
    pie->addWidget(botones);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(datos);
    layout->addWidget(vista, 1);
    layout->addWidget(status);
    layout->addLayout(pie);
    resize(std::max(680, lista->anchoDeColumnas() + 24), 420);

    // Both boxes are filtered, so Enter in the seal box also scans whatever the tracking box
    // holds.
    trackingnumber->installEventFilter(this);
    precinto->installEventFilter(this);

    // FormCreate
    pongo_peso();
    pais->model().SetSorted(true);
    fObjetos._paises->cargoComboCodigo(pais->model());
    // The default country is "UY" when the sorted list has it. Cargo_Form() overrides this for an
    // existing bag.
    for (int i = 0; i < pais->model().Count(); ++i)
        if (pais->model().Items(i).Text == "UY") pais->model().SetItemIndex(i);
}

void TFormSaca::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A new bag is reset after the window was made: show its weight as it is now.
    pongo_peso();
}

void TFormSaca::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // On each activation, for instance after the picker or an error box closes, the cursor returns
    // to the tracking box, ready to scan.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        trackingnumber->setFocus();  // FormActivate
}

bool TFormSaca::eventFilter(QObject* objeto, QEvent* evento) {
    // Only key presses in the two boxes are looked at; every other event goes the normal way.
    if ((objeto == trackingnumber || objeto == precinto) && evento->type() == QEvent::KeyPress) {
        bool hecho = false;
        // hecho stays false unless the handler returns true, and then the key reaches the box as
        // usual.
        Comando(this,
                [&] { hecho = trackingnumberKeyPress(static_cast<QKeyEvent*>(evento)->key()); });
        // An Enter handled here is consumed, so it is never typed into the box nor passed on to
        // the dialog.
        if (hecho) return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

// checkedId() is -1 when neither radio is checked.
int TFormSaca::Modo() const { return ModoDistribucion->checkedId(); }

void TFormSaca::SetModo(int posicion) {
    if (posicion == kSinModo) {
        // An exclusive group cannot be emptied by unchecking its button.
        ModoDistribucion->setExclusive(false);
        for (QAbstractButton* b : ModoDistribucion->buttons()) b->setChecked(false);
        ModoDistribucion->setExclusive(true);
        return;
    }
    // An id with no button leaves the radios unchanged.
    if (QAbstractButton* b = ModoDistribucion->button(posicion)) b->setChecked(true);
}

void TFormSaca::pongo_status(const QString& texto, bool error) {
    status->setText(texto);
    // A screen reader speaks the label by its name: each scan's result is it.
    status->setAccessibleName(texto.isEmpty() ? QStringLiteral("Resultado del escaneo") : texto);
    status->setAccessibleDescription(texto);
    QPalette p = status->palette();
    // Errors show in red. Any other text, and the cleared line, shows in black.
    p.setColor(QPalette::WindowText, error ? Qt::red : Qt::black);
    status->setPalette(p);
    // Clearing sends no alert, so blanking the line at each key press stays silent.
    if (!texto.isEmpty()) {
        QAccessibleEvent alerta(status, QAccessible::Alert);
        QAccessible::updateAccessibility(&alerta);
    }
}

void TFormSaca::pongo_peso() {
    // The total of the bag's package list, formatted to width 6.
    pesoSaca->setText(aQ(FormatoPeso(fObjetos._Saca->Paquetes().Peso(), 6)));
}

void TFormSaca::Cargo_Form() {
    const TSaca& saca = *fObjetos._Saca;
    precinto->setText(aQ(saca.NroPrecinto()));
    // Cleared first, so a country missing from the list leaves the combo empty instead of keeping
    // "UY".
    pais->model().SetItemIndex(-1);
    for (int i = 0; i < pais->model().Count(); ++i)
        if (pais->model().Items(i).Text == saca.CountryOfOrigin()) pais->model().SetItemIndex(i);
    // The box is ticked when the stored bag content is 0, and the same box is passed back in
    // boton1Click().
    peligrosa->setChecked(saca.BagContent() == 0);
    const int posicion = Posicion_de_SubClase(saca.ServiceSubClass());
    // An unknown subclass leaves the radios as they are. listo_paquetes() below may still set them
    // from the packages.
    if (posicion != kSinModo) SetModo(posicion);
    listo_paquetes();
    // A bag with a request out is the pass's; a numbered one keeps its packages.
    if (fObjetos._Saca->ConPedidoEnCurso()) {
        // Scanning, the seal, the dangerous-goods box, Aceptar and the list actions are turned
        // off, and the reason is shown in black.
        for (QWidget* w : {static_cast<QWidget*>(trackingnumber), static_cast<QWidget*>(precinto),
                           static_cast<QWidget*>(peligrosa)})
            w->setEnabled(false);
        if (auto* boton1 = findChild<QPushButton*>(QStringLiteral("boton1")))
            boton1->setEnabled(false);
        for (QAction* a : vista->actions()) a->setEnabled(false);
        pongo_status(aQ(AvisoSoloLectura("la saca", saca.Id())), false);
    } else if (const auto fija = Verifico_Paquetes_Modificables(saca)) {
        trackingnumber->setEnabled(false);
        for (QAction* a : vista->actions()) a->setEnabled(false);
        pongo_status(aQ(*fija), false);
    }
}

void TFormSaca::listo_paquetes() {
    TSaca& saca = *fObjetos._Saca;
    TPaquete& paquete = *fObjetos._paquete;
    TListView& modelo = lista->model();
    {
        ScopedListUpdate update(modelo);
        // The list is rebuilt from scratch, in the order of the bag's package list.
        modelo.Clear();
        for (int i = 0; i < saca.Paquetes().Count(); ++i) {
            TSacaPaquete& entrada = saca.Paquetes().get_item(i);
            TListItem& fila = modelo.Add();
            fila.Caption = entrada.TRackingNumber;
            // A package that no longer exists lists as the emptied record.
            paquete.cargo(entrada.TRackingNumber, false);
            fila.SubItems = {pongo_ceros_id(paquete.Id, 8), paquete.remitenteNombre,
                             paquete.receptorNombre, FormatoPeso(paquete.peso, 8)};
            // Each entry's weight is refreshed from the package record, so the pongo_peso() after
            // the loop sums current weights.
            entrada.Peso = paquete.peso;
            // A mode the window does not know leaves the group as it is.
            const int posicion = Posicion_de_Modo(paquete.idModo);
            // When several packages have a known mode, the last one decides which radio shows.
            if (posicion != kSinModo) SetModo(posicion);
        }
    }
    pongo_peso();
}

bool TFormSaca::trackingnumberKeyPress(int tecla) {
    // Every key clears the line, so a result stays only until the next key.
    pongo_status({}, false);
    // Other keys return false and are typed normally.
    if (tecla != Qt::Key_Return && tecla != Qt::Key_Enter) return false;
    // A bag with fixed packages refuses the scan and leaves the text in the box.
    if (const auto fija = Verifico_Paquetes_Modificables(*fObjetos._Saca)) {
        pongo_status(aQ(*fija), true);
        return true;
    }
    const std::string tracking = NumeroEscaneado(deQ(trackingnumber->text()));
    // An empty number skips the scan and only clears the box.
    if (!tracking.empty()) {
        const TEscaneo e = Escaneo_Paquete(fObjetos, tracking, Modo());
        // Only an accepted package adds a row. It is appended directly, with its fields read from
        // the shared package record right after the scan, rather than rebuilding the list.
        if (e.Resultado == TResultadoEscaneo::Ingresado) {
            const TPaquete& paquete = *fObjetos._paquete;
            TListItem& fila = lista->model().Add();
            fila.Caption = tracking;
            fila.SubItems = {pongo_ceros_id(paquete.Id, 8), paquete.remitenteNombre,
                             paquete.receptorNombre, FormatoPeso(paquete.peso, 8)};
            lista->model().Changed();
            const int posicion = Posicion_de_Modo(paquete.idModo);
            if (posicion != kSinModo) SetModo(posicion);
        }
        // Every result is reported, successful or not, with error colouring when e.Error is set.
        pongo_status(aQ(e.Mensaje), e.Error);
        if (e.Error) {
            // A refused number stays in view, selected: a typo can be seen, and
            // the next scan replaces it.
            trackingnumber->selectAll();
            trackingnumber->setFocus(Qt::OtherFocusReason);
            pongo_peso();
            return true;
        }
    }
    // Reached after a successful scan or an empty box; the box is cleared for the next one.
    trackingnumber->clear();
    trackingnumber->setFocus(Qt::OtherFocusReason);  // ready for the next scan
    pongo_peso();
    return true;
}

void TFormSaca::AgregarPaquetes1Click() {
    // The check comes before the picker opens, so a fixed bag never shows it.
    if (const auto fija = Verifico_Paquetes_Modificables(*fObjetos._Saca))
        return pongo_status(aQ(*fija), true);
    TFormPaquetesSinSaca picker(fObjetos, this);
    // A cancelled picker changes nothing.
    if (picker.exec() != QDialog::Accepted) return;
    // The group is not changed while picking: a new bag may take both modes at once.
    const int posicion = Modo();
    // Each picked number goes through the same scan as a typed one, with the same mode. The
    // messages are dropped, and the rebuilt list shows what went in.
    for (const std::string& tracking : picker.Marcados())
        Escaneo_Paquete(fObjetos, tracking, posicion);
    listo_paquetes();
}

void TFormSaca::Eliminar1Click() {
    // The row index is used as the index into the bag's list, which listo_paquetes() lays out in
    // the same order.
    const int fila = lista->model().Selected();
    TSacaPaquetes& paquetes = fObjetos._Saca->Paquetes();
    // With no selection (-1), or a row past the bag's list, nothing happens.
    if (fila < 0 || fila >= paquetes.Count()) return;
    if (const auto fija = Verifico_Paquetes_Modificables(*fObjetos._Saca))
        return pongo_status(aQ(*fija), true);
    paquetes.Delete(fila);
    listo_paquetes();
}

void TFormSaca::boton1Click() {
    TSaca& saca = *fObjetos._Saca;
    // The bag is checked as it stands, before the form's fields are copied into it.
    if (const auto falta = Verifico_Saca(saca)) {
        AvisoError(this, aQ(*falta));
        trackingnumber->setFocus();
        return;
    }
    // The text of the current combo item, which is empty when no country is chosen.
    const std::string codigo = pais->model().Text();
    Asigno_Datos_Saca(saca, deQ(precinto->text()), codigo, peligrosa->isChecked(), Modo());
    try {
        GuardarEnTransaccion(fObjetos.dbBultera, [&saca] { saca.salvo(); });
    } catch (const GuardadoRechazado& e) {
        // Nothing was written: what is stored now is what counts.
        AvisoError(this, aQ(e.what()));
        // The dialog closes as rejected once the refusal has been shown.
        QDialog::reject();
        return;
    }
    accept();
}

}  // namespace bultera
