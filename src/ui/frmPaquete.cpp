/*
 * Runs the modal package editor over the package shared in fObjetos._paquete. The constructor lays
 * out four tabs, pairs description and code combos, loads the catalogs and snapshots what the
 * controls show. cargoForm copies the package in and snapshots again, and reject compares against
 * that snapshot. boton1Click reads the controls into a TEntradaPaquete, stops on a blocking check
 * and lets the operator override warnings. Only then does it copy the entry into the shared
 * package and save it. Merchandise lines are edited in place in the package's list, and each
 * change redraws the list and the value and tax label.
 */
#include "ui/frmPaquete.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "records/Objetos.h"
#include "records/estadosBrasileros.h"
#include "records/metodoDePago.h"
#include "records/modoDeDistribucion.h"
#include "records/monedas.h"
#include "records/paises.h"
#include "records/paquete.h"
#include "records/paquete_checks.h"
#include "records/remitente_habitual.h"
#include "records/tiposDeDocumentos.h"
#include "records/verificaciones.h"
#include "records/verificaciones_brasil.h"
#include "shell/Funciones.h"
#include "ui/frmMercaderia.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

namespace {

// Hints of several lines are given line by line.
QString lineas(std::initializer_list<const char*> partes) {
    // Each part is read as UTF-8 and the parts are joined by newlines, so {"Informar el pago de
    // impuestos", "método"} gives a two-line hint.
    QStringList l;
    for (const char* p : partes) l << QString::fromUtf8(p);
    return l.join(QLatin1Char('\n'));
}

// Wraps a list-only combo in a ComboAdapter; the object name is what enfoco later looks up when a
// check names this control.
ComboAdapter* combo(QWidget* parent, const char* nombre) {
    auto* view = new QComboBox(parent);
    view->setObjectName(QString::fromLatin1(nombre));
    view->setEditable(false);  // list-only
    // With this policy the width hint comes from the four-character minimum rather than the
    // longest entry, so long catalog texts do not widen the grid.
    view->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    view->setMinimumContentsLength(4);
    return new ComboAdapter(view);
}

// A text box for figures: made by CajaDeTexto with 0 as its third argument and aligned right.
QLineEdit* numero(QWidget* parent, const char* nombre, bool obligatorio) {
    QLineEdit* caja = CajaDeTexto(parent, nombre, 0, obligatorio);
    caja->setAlignment(Qt::AlignRight);
    return caja;
}

// The grid is created with the box as its parent, which installs it as the box's layout. It is
// handed back through the reference so the caller can add rows.
QGroupBox* grupo(QWidget* parent, const QString& titulo, QGridLayout*& grid) {
    auto* g = new QGroupBox(titulo, parent);
    grid = new QGridLayout(g);
    return g;
}

}  // namespace

// The order matters: controls first, then the pairings, then FormCreate fills the catalogs, and
// only after that is the first snapshot taken, so a filled but untouched form does not count as
// changed.
TformPaquete::TformPaquete(Objetos& objetos, QWidget* parent)
    : QDialog(parent), fObjetos(objetos) {
    setObjectName(QStringLiteral("formPaquete"));
    setWindowTitle(QStringLiteral("Paquete"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("PageControl1"));

    // ---- Datos
    auto* datos = new QWidget;
    datos->setObjectName(QStringLiteral("tabDatos"));
    auto* gDatos = new QGridLayout(datos);
    cmbModoDistribucionDescripcion = combo(datos, "cmbModoDistribucionDescripcion");
    cmbModoDistribucionCodigo = combo(datos, "cmbModoDistribucionCodigo");
    // The description combo goes in through Fila with its caption; the code combo is added by hand
    // at column 3 of the same row and kept in step by emparejar.
    Fila(gDatos, 0, 0, QStringLiteral("&Distribución:"), cmbModoDistribucionDescripcion->view(),
         QStringLiteral("Informar a la distribución "), 2);
    gDatos->addWidget(cmbModoDistribucionCodigo->view(), 0, 3);
    // The code combo has no caption of its own, so its accessible name is set here.
    cmbModoDistribucionCodigo->view()->setAccessibleName(QStringLiteral("Distribución: código"));

    cmbMoneda = combo(datos, "cmbMoneda");
    cmbMonedaCod = combo(datos, "cmbMonedaCod");
    Fila(gDatos, 1, 0, QStringLiteral("&Moneda:"), cmbMoneda->view(),
         QStringLiteral("Informar la moneda de la transacción "), 2);
    gDatos->addWidget(cmbMonedaCod->view(), 1, 3);
    cmbMonedaCod->view()->setAccessibleName(QStringLiteral("Moneda: código"));
    // The tooltip is set by hand because this combo does not go through Fila.
    cmbMonedaCod->view()->setToolTip(QStringLiteral("Informar la moneda de la transacción "));

    // Flete is required and Seguro is not, as the last argument to numero says.
    txtFlete = numero(datos, "txtFlete", true);
    Fila(gDatos, 2, 0, QStringLiteral("&Flete: "), txtFlete,
         QStringLiteral("Informar el valor del flete pagado por "));
    txtSeguro = numero(datos, "txtSeguro", false);
    Fila(gDatos, 2, 2, QStringLiteral("&Seguro: "), txtSeguro,
         QStringLiteral("Informar al seguro valor pagado por el receptor."));

    cmbMetodoDePago = combo(datos, "cmbMetodoDePago");
    Fila(gDatos, 3, 0, QStringLiteral("&Pago: "), cmbMetodoDePago->view(),
         lineas({"Informar el pago de impuestos", "método"}), 2);

    // Filled in by grupo through the reference.
    QGridLayout* gMedidas = nullptr;
    QGroupBox* medidas = grupo(datos, QStringLiteral("  Medidas"), gMedidas);
    medidas->setObjectName(QStringLiteral("grpMedidas"));
    txtAlto = numero(medidas, "txtAlto", true);
    txtLargo = numero(medidas, "txtLargo", true);
    txtPeso = numero(medidas, "txtPeso", true);
    txtAncho = numero(medidas, "txtAncho", true);
    Fila(gMedidas, 0, 0, QStringLiteral("&Alto: "), txtAlto,
         QStringLiteral("Informar al empaque altura. Debería estar en centímetros (cm)"));
    Fila(gMedidas, 0, 2, QStringLiteral("&Largo: "), txtLargo,
         QStringLiteral("Informar al empaque longitud. debería estar en centímetros (cm)."));
    Fila(gMedidas, 1, 0, QStringLiteral("P&eso: "), txtPeso,
         lineas({"Informar el peso del artículo", "(incluyendo el embalaje", "peso). debería estar en",
                 "gramos (g)."}));
    Fila(gMedidas, 1, 2, QStringLiteral("A&ncho: "), txtAncho,
         lineas({"Informar al empaque", "ancho. debería estar en", "centímetros (cm)."}));
    // The measures group spans one row and all four columns under the fields.
    gDatos->addWidget(medidas, 4, 0, 1, 4);
    // Only the field columns 1 and 3 stretch, and the empty row 5 takes the spare height so the
    // rows stay at the top.
    gDatos->setColumnStretch(1, 1);
    gDatos->setColumnStretch(3, 1);
    gDatos->setRowStretch(5, 1);
    // Tab pages are made without a parent; addTab reparents each one into the tab widget.
    pageControl->addTab(datos, QStringLiteral("Datos"));

    // ---- Receptor
    auto* receptor = new QWidget;
    receptor->setObjectName(QStringLiteral("tabReceptor"));
    auto* gRec = new QGridLayout(receptor);
    txtRecNombre = CajaDeTexto(receptor, "txtRecNombre", 70, true);
    Fila(gRec, 0, 0, QStringLiteral("&Nombre:"), txtRecNombre,
         QStringLiteral("Nombre del receptor"), 3);
    txtRecDocumento = CajaDeTexto(receptor, "txtRecDocumento", 14, true);
    Fila(gRec, 1, 0, QStringLiteral("&Documento: "), txtRecDocumento,
         QStringLiteral("Número de Documento del receptor"));
    cmbRecTipoDoc = combo(receptor, "cmbRecTipoDoc");
    // A caption of its own, so a screen reader names the document type too.
    Fila(gRec, 1, 2, QStringLiteral("Ti&po:"), cmbRecTipoDoc->view(),
         QStringLiteral("Tipo de documento del receptor"));

    QGridLayout* gDir = nullptr;
    QGroupBox* direccion = grupo(receptor, QStringLiteral(" Dirección"), gDir);
    direccion->setObjectName(QStringLiteral("grpRecDireccion"));
    cmbEstadosBraDescripcion = combo(direccion, "cmbEstadosBraDescripcion");
    cmbEstadosBraCodigo = combo(direccion, "cmbEstadosBraCodigo");
    Fila(gDir, 0, 0, QStringLiteral("&Estados BR: "), cmbEstadosBraDescripcion->view(),
         QStringLiteral("Estados Brasileños"), 2);
    // As with distribution and currency, the code combo sits beside the description in column 3,
    // named for screen readers and given the same tooltip.
    gDir->addWidget(cmbEstadosBraCodigo->view(), 0, 3);
    cmbEstadosBraCodigo->view()->setAccessibleName(QStringLiteral("Estados BR: código"));
    cmbEstadosBraCodigo->view()->setToolTip(QStringLiteral("Estados Brasileños"));
    txtRecDireccion = CajaDeTexto(direccion, "txtRecDireccion", 170, true);
    Fila(gDir, 1, 0, QStringLiteral("&Calle:"), txtRecDireccion,
         lineas({"Informar al receptor", "dirección, que debe ser", "el mismo que está impreso en",
                 "la etiqueta del artículo"}),
         3);
    txtRecDireccionNumero = CajaDeTexto(direccion, "txtRecDireccionNumero", 10, true);
    Fila(gDir, 2, 0, QStringLiteral("Nú&mero:"), txtRecDireccionNumero,
         QStringLiteral("Número de la dirección."));
    txtRecCodPostal = CajaDeTexto(direccion, "txtRecCodPostal", 8, true);
    Fila(gDir, 2, 2, QStringLiteral("Codi&go Postal: "), txtRecCodPostal,
         QStringLiteral("Informar al código postal del receptor"));
    txtRecDireccionOtrosDatos = CajaDeTexto(direccion, "txtRecDireccionOtrosDatos", 50);
    Fila(gDir, 3, 0, QStringLiteral("&Otros datos:"), txtRecDireccionOtrosDatos,
         QStringLiteral("Complemento de la dirección del receptor"), 3);
    txtRecCiudad = CajaDeTexto(direccion, "txtRecCiudad", 100, true);
    Fila(gDir, 4, 0, QStringLiteral("C&iudad: "), txtRecCiudad,
         QStringLiteral("Ciudad del receptor"), 3);
    gDir->setColumnStretch(1, 1);
    gDir->setColumnStretch(3, 1);
    // The address group sits between the document row and the phone row, across all four columns.
    gRec->addWidget(direccion, 2, 0, 1, 4);
    txtRecTelefono = CajaDeTexto(receptor, "txtRecTelefono", 11);
    Fila(gRec, 3, 0, QStringLiteral("&Teléfono:"), txtRecTelefono,
         QStringLiteral("Télefono del receptor"));
    txtRecEMail = CajaDeTexto(receptor, "txtRecEMail", 50);
    Fila(gRec, 3, 2, QStringLiteral("EMai&l: "), txtRecEMail, QStringLiteral("Emial del receptor"));
    gRec->setColumnStretch(1, 1);
    gRec->setColumnStretch(3, 1);
    gRec->setRowStretch(4, 1);
    pageControl->addTab(receptor, QStringLiteral("Receptor"));

    // ---- Remitente
    auto* remitente = new QWidget;
    remitente->setObjectName(QStringLiteral("tabRemitente"));
    auto* gRem = new QGridLayout(remitente);
    txtRemNombre = CajaDeTexto(remitente, "txtRemNombre", 0, true);
    Fila(gRem, 0, 0, QStringLiteral("&Nombre:"), txtRemNombre,
         QStringLiteral("Nombre del remitente"), 3);
    QGridLayout* gRemDir = nullptr;
    QGroupBox* remDireccion = grupo(remitente, QStringLiteral(" Dirección"), gRemDir);
    remDireccion->setObjectName(QStringLiteral("grpRemDireccion"));
    txtRemDireccion = CajaDeTexto(remDireccion, "txtRemDireccion", 140, true);
    Fila(gRemDir, 0, 0, QStringLiteral("&Calle:"), txtRemDireccion,
         QStringLiteral("Dirección del remitente"), 3);
    txtRemDireccionNumero = CajaDeTexto(remDireccion, "txtRemDireccionNumero", 6, true);
    Fila(gRemDir, 1, 0, QStringLiteral("Nú&mero:"), txtRemDireccionNumero,
         QStringLiteral("Número de la dirección"));
    txtRemCodPostal = CajaDeTexto(remDireccion, "txtRemCodPostal", 20, true);
    // No hint is passed here, unlike the recipient's postal code.
    Fila(gRemDir, 1, 2, QStringLiteral("Codi&go Postal: "), txtRemCodPostal);
    txtRemDireccionOtrosDatos = CajaDeTexto(remDireccion, "txtRemDireccionOtrosDatos", 50);
    Fila(gRemDir, 2, 0, QStringLiteral("&Otros datos:"), txtRemDireccionOtrosDatos, {}, 3);
    cmbRemPais = combo(remDireccion, "cmbRemPais");
    cmbRemPaisCod = combo(remDireccion, "cmbRemPaisCod");
    // The country pair follows the same pattern, but cargoForm sets only the description combo.
    Fila(gRemDir, 3, 0, QStringLiteral("P&aís: "), cmbRemPais->view(), {}, 2);
    gRemDir->addWidget(cmbRemPaisCod->view(), 3, 3);
    cmbRemPaisCod->view()->setAccessibleName(QStringLiteral("País: código"));
    txtRemCiudad = CajaDeTexto(remDireccion, "txtRemCiudad", 50, true);
    Fila(gRemDir, 4, 0, QStringLiteral("C&iudad: "), txtRemCiudad, {}, 3);
    gRemDir->setColumnStretch(1, 1);
    gRemDir->setColumnStretch(3, 1);
    gRem->addWidget(remDireccion, 1, 0, 1, 4);
    txtRemEmail = CajaDeTexto(remitente, "txtRemEmail", 50);
    Fila(gRem, 2, 0, QStringLiteral("EMai&l: "), txtRemEmail);
    txtRemSitioWeb = CajaDeTexto(remitente, "txtRemSitioWeb", 30);
    Fila(gRem, 2, 2, QStringLiteral("Sitio &Web: "), txtRemSitioWeb);
    gRem->setColumnStretch(1, 1);
    gRem->setColumnStretch(3, 1);
    gRem->setRowStretch(3, 1);
    pageControl->addTab(remitente, QStringLiteral("Remitente"));

    // ---- Mercadería
    auto* mercaderia = new QWidget;
    mercaderia->setObjectName(QStringLiteral("tabMercaderia"));
    auto* lMer = new QVBoxLayout(mercaderia);
    auto* vista = new QTreeView(mercaderia);
    vista->setObjectName(QStringLiteral("listaMercaderia"));
    vista->setAccessibleName(QStringLiteral("Mercadería"));
    listaMercaderia = new ListAdapter(vista);
    // Columns 1 to 3 (Codigo HS, Cantidad, Valor) are handed to alinearDerecha and Descripción,
    // column 0, to columnaElastica; the numbers follow the AddColumn order below.
    listaMercaderia->alinearDerecha({1, 2, 3});
    listaMercaderia->columnaElastica(0);
    TListView& columnas = listaMercaderia->model();
    columnas.AddColumn("Descripción", 170);
    columnas.AddColumn("Codigo HS", 70);
    columnas.AddColumn("Cantidad", 70);
    columnas.AddColumn("Valor", 70);
    // Insert, F2 and Delete act on the list through these three actions.
    AccionDeLista(vista, "Ingresar1", QStringLiteral("Agregar"), QKeySequence(Qt::Key_Insert),
                  [this] { Ingresar1Click(); });
    AccionDeLista(vista, "Modificar1", QStringLiteral("Modificar"), QKeySequence(Qt::Key_F2),
                  [this] { Modificar1Click(); });
    AccionDeLista(vista, "Eliminar1", QStringLiteral("Eliminar"), QKeySequence(QKeySequence::Delete),
                  [this] { Eliminar1Click(); });
    // A double-click runs the same Modificar1Click as F2, through Comando.
    connect(vista, &QTreeView::doubleClicked, this,
            [this] { Comando(this, [this] { Modificar1Click(); }); });
    lMer->addWidget(vista);
    // Filled by muestroValorEImpuesto; word wrap keeps a long text inside the tab.
    lblValorEImpuesto = new QLabel(mercaderia);
    lblValorEImpuesto->setObjectName(QStringLiteral("lblValorEImpuesto"));
    lblValorEImpuesto->setWordWrap(true);
    lMer->addWidget(lblValorEImpuesto);
    pageControl->addTab(mercaderia, QStringLiteral("Mercadería"));

    // The accept button is named boton1; cargoForm finds it by that name to disable it for a
    // read-only package.
    QDialogButtonBox* botones =
        BotonesAceptarCancelar(this, "boton1", "boton2", [this] { boton1Click(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageControl, 1);
    layout->addWidget(botones);

    // Only these four pairs are linked; the payment method and document type combos have no code
    // partner.
    emparejar(cmbModoDistribucionDescripcion, cmbModoDistribucionCodigo);
    emparejar(cmbMoneda, cmbMonedaCod);
    emparejar(cmbEstadosBraDescripcion, cmbEstadosBraCodigo);
    emparejar(cmbRemPais, cmbRemPaisCod);
    // Both currency combos refresh the value and tax label. The pairing is connected first, and Qt
    // runs slots in connection order, so when the description changes the code combo has already
    // moved before muestroValorEImpuesto reads its text.
    for (ComboAdapter* c : {cmbMoneda, cmbMonedaCod})
        connect(c, &ComboAdapter::cambiadoPorOperador, this, [this] { muestroValorEImpuesto(); });

    FormCreate();
    // The window is never smaller than 409 by 393, however small the layout's hint.
    resize(sizeHint().expandedTo(QSize(409, 393)));
    estadoCargado = estado();
}

// Each pair is loaded from the same catalog, once as descriptions and once as codes, which lets
// emparejar match the two by code.
void TformPaquete::FormCreate() {
    fObjetos._modoDeDistribucion->cargoComboDescripcion(cmbModoDistribucionDescripcion->model());
    fObjetos._modoDeDistribucion->cargoComboCodigo(cmbModoDistribucionCodigo->model());
    fObjetos._tipoDeDocumentos->cargoCombo(cmbRecTipoDoc->model());
    fObjetos._estadosBrasileros->cargoComboDescripcion(cmbEstadosBraDescripcion->model());
    fObjetos._estadosBrasileros->cargoComboCodigo(cmbEstadosBraCodigo->model());
    fObjetos._paises->cargoComboPais(cmbRemPais->model());
    fObjetos._paises->cargoComboCodigo(cmbRemPaisCod->model());
    fObjetos._monedas->cargoComboDescripcion(cmbMoneda->model());
    fObjetos._monedas->cargoComboCodigo(cmbMonedaCod->model());
    fObjetos._metodoDePago->cargoCombo(cmbMetodoDePago->model());
}

// When the operator changes one combo, the code of its selected row selects the entry with that
// code in the other; for example, picking a currency by description moves the code combo to the
// same currency.
void TformPaquete::emparejar(ComboAdapter* a, ComboAdapter* b) {
    connect(a, &ComboAdapter::cambiadoPorOperador, this,
            [a, b] { SeleccionarItemDelCombo(ComboCodigo(a->model()), b->model()); });
    connect(b, &ComboAdapter::cambiadoPorOperador, this,
            [a, b] { SeleccionarItemDelCombo(ComboCodigo(b->model()), a->model()); });
}

// Reads the shared package into the controls, pairing by hand what emparejar only pairs for
// operator changes.
void TformPaquete::cargoForm() {
    const TPaquete& p = *fObjetos._paquete;
    // The mode is chosen by id in the description combo, and the code combo then follows by that
    // row's code.
    SeleccionarItemDelCombo(p.idModo, cmbModoDistribucionDescripcion->model());
    SeleccionarItemDelCombo(ComboCodigo(cmbModoDistribucionDescripcion->model()),
                            cmbModoDistribucionCodigo->model());
    // The currency is stored as text, so it is found by text in the code combo and the description
    // follows by code. It is set before listarMercaderias, whose label reads the code combo's
    // text.
    SeleccionarItemDelComboPorTexto(p.moneda, cmbMonedaCod->model());
    SeleccionarItemDelCombo(ComboCodigo(cmbMonedaCod->model()), cmbMoneda->model());
    SeleccionarItemDelCombo(p.idMetodoDePago, cmbMetodoDePago->model());
    txtRecNombre->setText(aQ(p.receptorNombre));
    txtRecDocumento->setText(aQ(p.receptorDocumento));
    SeleccionarItemDelCombo(p.receptorIdTipoDocumento, cmbRecTipoDoc->model());
    SeleccionarItemDelCombo(p.receptorIdEstado, cmbEstadosBraDescripcion->model());
    SeleccionarItemDelCombo(ComboCodigo(cmbEstadosBraDescripcion->model()),
                            cmbEstadosBraCodigo->model());
    txtRecDireccion->setText(aQ(p.receptorDireccion));
    txtRecDireccionNumero->setText(aQ(p.receptorDireccionNumero));
    txtRecDireccionOtrosDatos->setText(aQ(p.receptorDireccionOtrosDatos));
    txtRecCiudad->setText(aQ(p.receptorCiudad));
    txtRecTelefono->setText(aQ(p.receptorTelefono));
    txtRecEMail->setText(aQ(p.receptorEmail));
    txtRecCodPostal->setText(aQ(p.receptorCodigoPostal));
    // The code combo of the country is left as it is on purpose: it follows
    // only when the operator changes one of the two.
    SeleccionarItemDelCombo(p.remitenteIdPais, cmbRemPais->model());
    txtRemNombre->setText(aQ(p.remitenteNombre));
    txtRemDireccion->setText(aQ(p.remitenteDireccion));
    txtRemDireccionNumero->setText(aQ(p.remitenteDireccionNumero));
    txtRemDireccionOtrosDatos->setText(aQ(p.remitenteDireccionOtrosDatos));
    txtRemEmail->setText(aQ(p.remitenteEmail));
    txtRemCodPostal->setText(aQ(p.remitenteCodigoPostal));
    txtRemCiudad->setText(aQ(p.remitenteCiudad));
    txtRemSitioWeb->setText(aQ(p.remitenteDireccionWeb));
    // This also redraws the value and tax label, now with the package's currency.
    listarMercaderias();
    // Amounts and measures are shown through TextoDeImporte.
    txtFlete->setText(aQ(TextoDeImporte(p.valorDelFlete)));
    txtSeguro->setText(aQ(TextoDeImporte(p.valorSeguro)));
    txtAlto->setText(aQ(TextoDeImporte(p.altura)));
    txtLargo->setText(aQ(TextoDeImporte(p.largo)));
    txtAncho->setText(aQ(TextoDeImporte(p.ancho)));
    txtPeso->setText(aQ(TextoDeImporte(p.peso)));
    pageControl->setCurrentIndex(0);
    cmbModoDistribucionDescripcion->view()->setFocus(Qt::OtherFocusReason);  // its first box
    // An Id of 0 is a package not yet saved; otherwise the title shows the Id as pongo_ceros_id
    // formats it with 8.
    setWindowTitle(p.Id == 0 ? QStringLiteral("Paquete nuevo")
                             : QStringLiteral("Paquete ") + aQ(pongo_ceros_id(p.Id, 8)));
    // A package with a request out is the pass's until it ends: shown, not saved.
    if (fObjetos._paquete->ConPedidoEnCurso()) {
        const QString aviso = aQ(AvisoSoloLectura("el paquete", p.Id));
        // Found by the object name given in BotonesAceptarCancelar; if it is missing, only the
        // title and the accessible description mark the package read-only.
        if (auto* boton1 = findChild<QPushButton*>(QStringLiteral("boton1"))) {
            boton1->setEnabled(false);
            boton1->setToolTip(aviso);
        }
        setWindowTitle(windowTitle() + QStringLiteral(" (solo lectura)"));
        setAccessibleDescription(aviso);
    }
    // Taken last, so the values just loaded are the baseline reject compares with, not a change.
    estadoCargado = estado();
}

// Lists every line edit's text, every combo's current index and every cell of the merchandise
// list, in the order findChildren returns them, so two snapshots compare entry by entry. A
// currency moved from index 2 to 3 changes one entry and makes them differ.
QStringList TformPaquete::estado() const {
    QStringList e;
    for (const QLineEdit* t : findChildren<QLineEdit*>()) e << t->text();
    for (const QComboBox* c : findChildren<QComboBox*>()) e << QString::number(c->currentIndex());
    const QAbstractItemModel* lineas = listaMercaderia->view()->model();
    for (int r = 0; r < lineas->rowCount(); ++r)
        for (int c = 0; c < lineas->columnCount(); ++c)
            e << lineas->index(r, c).data().toString();
    return e;
}

// An unchanged form closes at once; a changed one asks, with No as the default, and only Yes
// closes it.
void TformPaquete::reject() {
    // Escape and the window's close button come here: a changed package is
    // not thrown away without asking.
    if (estado() != estadoCargado &&
        QMessageBox::question(this, windowTitle(), QStringLiteral("¿Descartar los cambios?"),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    QDialog::reject();
}

// Every control is read first, so the checks below see what is on screen and the shared package is
// untouched until they pass.
void TformPaquete::boton1Click() {
    TEntradaPaquete e;
    e.idModo = ComboCodigo(cmbModoDistribucionDescripcion->model());
    // The currency is taken twice: its id from the description combo and its text from the code
    // combo.
    e.idMoneda = ComboCodigo(cmbMoneda->model());
    e.moneda = cmbMonedaCod->model().Text();
    e.flete = deQ(txtFlete->text());
    e.seguro = deQ(txtSeguro->text());
    e.idMetodoDePago = ComboCodigo(cmbMetodoDePago->model());
    e.alto = deQ(txtAlto->text());
    e.largo = deQ(txtLargo->text());
    e.peso = deQ(txtPeso->text());
    e.ancho = deQ(txtAncho->text());
    e.recNombre = deQ(txtRecNombre->text());
    e.recDocumento = deQ(txtRecDocumento->text());
    e.recIdTipoDocumento = ComboCodigo(cmbRecTipoDoc->model());
    // The state is read from the description combo; its code partner is not read.
    e.recIdEstado = ComboCodigo(cmbEstadosBraDescripcion->model());
    e.recDireccion = deQ(txtRecDireccion->text());
    e.recDireccionNumero = deQ(txtRecDireccionNumero->text());
    e.recCodPostal = deQ(txtRecCodPostal->text());
    e.recDireccionOtrosDatos = deQ(txtRecDireccionOtrosDatos->text());
    e.recCiudad = deQ(txtRecCiudad->text());
    e.recTelefono = deQ(txtRecTelefono->text());
    e.recEMail = deQ(txtRecEMail->text());
    e.remNombre = deQ(txtRemNombre->text());
    e.remDireccion = deQ(txtRemDireccion->text());
    e.remDireccionNumero = deQ(txtRemDireccionNumero->text());
    e.remCodPostal = deQ(txtRemCodPostal->text());
    e.remDireccionOtrosDatos = deQ(txtRemDireccionOtrosDatos->text());
    // The country is read the same way, from the description combo, whose code partner cargoForm
    // never sets.
    e.remIdPais = ComboCodigo(cmbRemPais->model());
    e.remCiudad = deQ(txtRemCiudad->text());
    e.remEmail = deQ(txtRemEmail->text());
    e.remSitioWeb = deQ(txtRemSitioWeb->text());

    // A blocking failure shows its message and focuses the control named in it; the editor stays
    // open.
    if (const auto fallo = ChequeoPaquete(e)) {
        AvisoError(this, aQ(fallo->mensaje));
        enfoco(fallo->control);
        return;
    }
    // Warnings can be overridden; with Corregir the editor stays open on the first warning's
    // control.
    const auto avisos = AvisosAntesDeComprar(fObjetos, e, fObjetos._paquete->mercaderias);
    if (!avisos.empty() && !guardoIgual(avisos)) {
        enfoco(avisos.front().control);
        return;
    }
    // Only now is the shared package changed, after every check and warning has been passed.
    CopioEntrada(e, *fObjetos._paquete);
    // A failed save has shown its error report; the editor closes either way.
    try {
        fObjetos._paquete->salvo();
    } catch (const GuardadoRechazado& rechazo) {
        // Nothing was written: the number and the labels stored meanwhile stay.
        AvisoError(this, aQ(rechazo.what()));
        // QDialog::reject is called directly, skipping this class's reject and its discard
        // question.
        QDialog::reject();
        return;
    }
    // The next new package on this workstation starts with this sender.
    if (fObjetos._paquete->Id != 0) GuardoUltimoRemitente(*fObjetos._paquete);
    accept();
}

// Looks up the widget by object name, as given to CajaDeTexto and combo; for a combo that is the
// QComboBox itself. An unknown name does nothing. Otherwise the tab holding the widget is shown
// first (txtRecCiudad brings up Receptor, for example), and then the widget takes the focus.
void TformPaquete::enfoco(const std::string& nombre) {
    auto* control = findChild<QWidget*>(aQ(nombre));
    if (!control) return;
    for (int i = 0; i < pageControl->count(); ++i)
        if (pageControl->widget(i)->isAncestorOf(control)) pageControl->setCurrentIndex(i);
    control->setFocus(Qt::OtherFocusReason);
}

bool TformPaquete::guardoIgual(const std::vector<TFalloDeEntrada>& avisos) {
    QString lista;
    // Each warning becomes a bulleted line; trimmed drops the last newline.
    for (const TFalloDeEntrada& a : avisos) lista += QStringLiteral("• ") + aQ(a.mensaje) + u'\n';
    QMessageBox caja(QMessageBox::Warning, QStringLiteral("Avisos"),
                     QStringLiteral("Antes de comprar la etiqueta, revise:"), QMessageBox::NoButton,
                     this);
    caja.setObjectName(QStringLiteral("avisos"));
    caja.setInformativeText(lista.trimmed());
    auto* guardar = caja.addButton(QStringLiteral("&Guardar igual"), QMessageBox::AcceptRole);
    guardar->setObjectName(QStringLiteral("GuardarIgual"));
    auto* corregir = caja.addButton(QStringLiteral("&Corregir"), QMessageBox::RejectRole);
    corregir->setObjectName(QStringLiteral("Corregir"));
    // Corregir is both the default and the escape button, so Enter, Escape or closing the box all
    // mean correct; only a click on Guardar igual returns true.
    caja.setDefaultButton(corregir);
    caja.setEscapeButton(corregir);
    caja.exec();
    return caja.clickedButton() == guardar;
}

// Refills the list from the package's lines and then the label, so the two are redrawn together.
void TformPaquete::listarMercaderias() {
    fObjetos._paquete->mercaderias.listar(listaMercaderia->model());
    muestroValorEImpuesto();
}

// The text comes from ValorEImpuestoDelEditor, given the database, the package date, the currency
// code shown and the lines, so it follows an unsaved currency change.
void TformPaquete::muestroValorEImpuesto() {
    const TPaquete& p = *fObjetos._paquete;
    lblValorEImpuesto->setText(aQ(ValorEImpuestoDelEditor(fObjetos.dbBultera, p.Fecha,
                                                          cmbMonedaCod->model().Text(), p.mercaderias)));
}

int TformPaquete::filaMercaderia() const {
    return listaMercaderia->model().Selected();
}

// The line is added to the package before the editor opens, and the editor writes straight into
// it.
void TformPaquete::Ingresar1Click() {
    TMercaderias& lineas = fObjetos._paquete->mercaderias;
    TMercaderia& nueva = lineas.add();
    nueva.inicializar();
    TformMercaderia ventana(this);
    ventana._mercaderia = &nueva;
    if (ventana.exec() == QDialog::Accepted) {
        listarMercaderias();
    } else {
        // On cancel the line at Count() - 1 is deleted, taken to be the one add just made; the
        // list is not redrawn because it never showed that line.
        lineas.Delete(lineas.Count() - 1);
    }
}

void TformPaquete::Modificar1Click() {
    // The selected row number is used as the index of the line in the package's list.
    const int fila = filaMercaderia();
    if (fila < 0) return;
    TformMercaderia ventana(this);
    ventana._mercaderia = &fObjetos._paquete->mercaderias.get_item(fila);
    // Unlike a new line, an existing one is loaded into the editor before it opens.
    ventana.cargoForm();
    if (ventana.exec() == QDialog::Accepted) listarMercaderias();
}

void TformPaquete::Eliminar1Click() {
    const int fila = filaMercaderia();
    if (fila < 0) return;
    // The line is removed at once, without asking; the change still shows in estado, so closing
    // the editor asks first.
    fObjetos._paquete->mercaderias.Delete(fila);
    listarMercaderias();
}

}  // namespace bultera
