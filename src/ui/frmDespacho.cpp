/*
 * Builds the dialog that edits the dispatch held in fObjetos: shipment date, hour, airline, flight
 * number and three airports, and a list of its bags. cargo_form copies the dispatch into the
 * controls and the list, and makes the form read-only while a request is out. The context actions
 * and the add button change the dispatch's bag collection in memory and redraw the list through
 * listo_sacas. boton1Click checks the fields in order, assigns them to the dispatch and saves it
 * inside one transaction.
 */
#include "ui/frmDespacho.h"

#include <QAction>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "records/Despacho.h"
#include "records/Objetos.h"
#include "records/despacho_checks.h"
#include "records/guardar_en_transaccion.h"
#include "ui/frmListadoSacas.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

namespace {

// Airport codes: upper case as they are typed.
class Mayusculas : public QValidator {
public:
    using QValidator::QValidator;
    // Every letter is turned to upper case and any text is accepted; the box's own length limit is
    // what bounds the input.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

QLineEdit* aeropuerto(QWidget* parent, const char* nombre, bool obligatorio) {
    QLineEdit* caja = CajaDeTexto(parent, nombre, static_cast<int>(kLargoAeropuerto), obligatorio);
    caja->setValidator(new Mayusculas(caja));
    // Room for about four wide letters plus 16 pixels, enough for a short code.
    caja->setMaximumWidth(caja->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 16);
    return caja;
}

}  // namespace

TFormDespacho::TFormDespacho(Objetos& objetos, QWidget* parent)
    : QDialog(parent), fObjetos(objetos) {
    setObjectName(QStringLiteral("FormDespacho"));
    setWindowTitle(QStringLiteral("Despacho de Sacas"));
    setModal(true);

    auto* datos = new QGridLayout;
    // Starts on today; cargo_form then sets the stored date.
    fecha = SelectorDeFecha(this, "fecha", QDate::currentDate());
    Fila(datos, 0, 0, QStringLiteral("&Embarque:"), fecha);
    hora = new QLineEdit(this);
    hora->setObjectName(QStringLiteral("hora"));
    // Hours with an optional first digit, a colon, two minute digits.
    hora->setInputMask(QStringLiteral("!90:00;_"));
    hora->setMaxLength(5);
    hora->setMaximumWidth(hora->fontMetrics().horizontalAdvance(QStringLiteral("00:000")) + 16);
    Fila(datos, 0, 2, QStringLiteral("&Hora:"), hora, QStringLiteral("hh:mm, de 00:00 a 23:59"));
    aerolinea = CajaDeTexto(this, "aerolinea", 0, true);
    Fila(datos, 1, 0, QStringLiteral("&Aerolinea:"), aerolinea);
    nrovuelo = CajaDeTexto(this, "nrovuelo", 0, true);
    Fila(datos, 1, 2, QStringLiteral("Nro &Vuelo:"), nrovuelo);
    aerop_origen = aeropuerto(this, "aerop_origen", true);
    Fila(datos, 2, 0, QStringLiteral("Aerop. &Origen:"), aerop_origen,
         QStringLiteral("Código de tres letras"));
    aerop_trasb = aeropuerto(this, "aerop_trasb", false);
    Fila(datos, 2, 2, QStringLiteral("Aerop. &Trasb.:"), aerop_trasb,
         QStringLiteral("Código de tres letras; puede quedar vacío"));
    aerop_destino = aeropuerto(this, "aerop_destino", true);
    Fila(datos, 2, 4, QStringLiteral("Aerop. &Destino:"), aerop_destino,
         QStringLiteral("Código de tres letras"));
    // The airport boxes keep their small width; the rest goes to the texts.
    datos->setColumnStretch(1, 1);
    datos->setColumnStretch(3, 1);

    auto* vista = new QTreeView(this);
    vista->setObjectName(QStringLiteral("lista"));
    lista = new ListAdapter(vista);
    lista->model().AddColumn("Id Saca", 80);
    lista->model().AddColumn("Tracking Number", 250);
    lista->model().AddColumn("Cant. Paquetes", 100);
    // Column 2, the parcel count, is right-aligned.
    lista->alinearDerecha({2});
    auto* rotulo = new QLabel(QStringLiteral("&Sacas"), this);
    rotulo->setBuddy(vista);
    vista->setAccessibleName(QStringLiteral("Sacas"));
    vista->setToolTip(
        QStringLiteral("Menú contextual: Agregar Saca (Insert), Eliminar Saca (Supr)"));
    // The actions added to the view make up its context menu.
    vista->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Wraps a member function so that AccionDeLista can attach it to the view with its object
    // name, text and shortcut.
    const auto accion = [this, vista](const char* nombre, const QString& texto,
                                      void (TFormDespacho::*metodo)(), const QKeySequence& atajo) {
        AccionDeLista(vista, nombre, texto, atajo, [this, metodo] { (this->*metodo)(); });
    };
    accion("AgregarSaca1", QStringLiteral("Agregar Saca"), &TFormDespacho::AgregarSaca1Click,
           QKeySequence(Qt::Key_Insert));
    accion("EliminarSaca1", QStringLiteral("Eliminar Saca"), &TFormDespacho::EliminarSaca1Click,
           QKeySequence(QKeySequence::Delete));

    auto* botones = new QDialogButtonBox(this);
    auto* agregar = new QPushButton(QStringLiteral("A&gregar sacas…"), this);
    agregar->setObjectName(QStringLiteral("btnAgregarSacas"));
    // Not an auto-default button, so it does not become the button that Enter presses.
    agregar->setAutoDefault(false);
    connect(agregar, &QPushButton::clicked, this,
            [this] { Comando(this, [this] { AgregarSaca1Click(); }); });
    auto* boton1 = botones->addButton(QStringLiteral("A&ceptar"), QDialogButtonBox::AcceptRole);
    boton1->setObjectName(QStringLiteral("boton1"));
    auto* boton2 = botones->addButton(QStringLiteral("Ca&ncelar"), QDialogButtonBox::RejectRole);
    boton2->setObjectName(QStringLiteral("boton2"));
    connect(boton1, &QPushButton::clicked, this,
            [this] { Comando(this, [this] { boton1Click(); }); });
    // Cancelar rejects at once; bags already added to or removed from the dispatch in memory are
    // not put back here.
    connect(boton2, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(datos);
    layout->addWidget(rotulo);
    layout->addWidget(vista, 1);
    auto* pie = new QHBoxLayout;
    pie->addWidget(agregar);
    pie->addStretch(1);
    pie->addWidget(botones);
    layout->addLayout(pie);
    // The width is whichever is larger: 720, or the list's column width plus 24.
    resize(std::max(720, lista->anchoDeColumnas() + 24), 400);
}

void TFormDespacho::cargo_form() {
    const TDespacho& d = *fObjetos._Despacho;
    fecha->setDate(aQDate(FechaDe(d.Fecha())));
    hora->setText(aQ(HoraDe(d.Fecha(), false)));
    aerolinea->setText(aQ(d.Airline()));
    nrovuelo->setText(aQ(d.FlightNumber()));
    aerop_origen->setText(aQ(d.AirportOrigin()));
    aerop_trasb->setText(aQ(d.AirportTransshipment()));
    aerop_destino->setText(aQ(d.AirportOfOffloading()));
    listo_sacas();
    // A dispatch with a request out is the pass's until it ends.
    if (fObjetos._Despacho->ConPedidoEnCurso()) {
        const QString aviso = aQ(AvisoSoloLectura("el despacho", d.Id()));
        // Found by the object name set in the constructor, so the two names must match.
        if (auto* boton1 = findChild<QPushButton*>(QStringLiteral("boton1"))) {
            boton1->setEnabled(false);
            boton1->setToolTip(aviso);
        }
        // Disables the list's context actions, Agregar Saca and Eliminar Saca, together with their
        // shortcuts.
        for (QAction* a : findChild<QWidget*>(QStringLiteral("lista"))->actions())
            a->setEnabled(false);
        setWindowTitle(windowTitle() + QStringLiteral(" (solo lectura)"));
        setAccessibleDescription(aviso);
    }
}

// The dispatch fills the list's model from its bag collection; each change to that collection
// calls this to redraw the list.
void TFormDespacho::listo_sacas() { fObjetos._Despacho->Listo_Sacas(lista->model()); }

void TFormDespacho::boton1Click() {
    const std::string origen = deQ(aerop_origen->text()), trasbordo = deQ(aerop_trasb->text()),
                      destino = deQ(aerop_destino->text());
    // The checks run in order (flight data, airports, bag count), and only the first failure is
    // reported.
    auto falta = Verifico_Despacho(deQ(aerolinea->text()), deQ(nrovuelo->text()), origen, destino);
    if (!falta) falta = Verifico_Aeropuertos(origen, trasbordo, destino);
    if (!falta) falta = Verifico_Sacas(fObjetos._Despacho->Sacas().Count());
    if (falta) {
        AvisoError(this, aQ(falta->Mensaje));
        QWidget* control = nullptr;
        // The field that the failed check names gets the focus; a failed bag check focuses the bag
        // list.
        switch (falta->Campo) {
            case TCampoDespacho::Aerolinea:
                control = aerolinea;
                break;
            case TCampoDespacho::Vuelo:
                control = nrovuelo;
                break;
            case TCampoDespacho::AeropuertoOrigen:
                control = aerop_origen;
                break;
            case TCampoDespacho::AeropuertoDestino:
                control = aerop_destino;
                break;
            case TCampoDespacho::AeropuertoTrasbordo:
                control = aerop_trasb;
                break;
            case TCampoDespacho::Sacas:
                control = findChild<QWidget*>(QStringLiteral("lista"));
                break;
        }
        if (control) control->setFocus();
        return;
    }
    TDespacho& despacho = *fObjetos._Despacho;
    try {
        // Assigning throws EConvertError for an hour it cannot read; the hour field then gets the
        // focus and nothing is saved.
        Asigno_Datos_Despacho(despacho, aTDate(fecha->date()), deQ(hora->text()),
                              deQ(aerolinea->text()), deQ(nrovuelo->text()),
                              deQ(aerop_origen->text()), deQ(aerop_trasb->text()),
                              deQ(aerop_destino->text()));
    } catch (const EConvertError&) {
        AvisoError(this, aQ(MensajeHoraInvalida(deQ(hora->text()))));
        hora->setFocus();
        return;
    }
    try {
        // salvo runs inside GuardarEnTransaccion on dbBultera; when GuardadoRechazado is thrown
        // the dialog closes with reject instead of accept.
        GuardarEnTransaccion(fObjetos.dbBultera, [&despacho] { despacho.salvo(); });
    } catch (const GuardadoRechazado& e) {
        // Nothing was written: what is stored now is what counts.
        AvisoError(this, aQ(e.what()));
        QDialog::reject();
        return;
    }
    accept();
}

void TFormDespacho::AgregarSaca1Click() {
    TformListadoSacas sacas(fObjetos, this, true);
    if (sacas.exec() != QDialog::Accepted) return;
    // No check on the bags picked: the operator sees the list and decides.
    for (int id : sacas.Marcados()) fObjetos._Despacho->Sacas().add().id = id;
    listo_sacas();
}

void TFormDespacho::EliminarSaca1Click() {
    // The selected row is taken as the bag's index in the collection; no selection, or a row
    // outside the collection, does nothing.
    const int fila = lista->model().Selected();
    TDespachoSacas& sacas = fObjetos._Despacho->Sacas();
    if (fila < 0 || fila >= sacas.Count()) return;
    sacas.Delete(fila);
    listo_sacas();
}

}  // namespace bultera
