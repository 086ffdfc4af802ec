/*
 * Builds the settings dialog. Its General tab has the service credentials, address, printers and
 * two switches, all kept in the configuration record, plus a secure-link group and a print-format
 * list, both kept in this workstation's settings file; a second tab holds the rules. The
 * constructor fills the printer lists, and cargoForm must run after it to load the stored values
 * into the controls. BitBtn1Click checks the host address, writes the record, then the transport
 * settings and the print format, and only then accepts.
 */
#include "ui/frmConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "https/direccion_servicio.h"
#include "https/transport_settings.h"
#include "platform/printing.h"
#include "records/Config.h"
#include "records/Objetos.h"
#include "records/lote_impresion.h"
#include "ui/pestana_reglas.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

namespace {

// A combo that allows only the listed items, named so it can be found by its object name.
QComboBox* lista(QWidget* parent, const char* nombre) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(nombre));
    c->setEditable(false);
    return c;
}

QCheckBox* casilla(QWidget* parent, const char* nombre, const QString& texto) {
    auto* c = new QCheckBox(texto, parent);
    c->setObjectName(QString::fromLatin1(nombre));
    return c;
}

}  // namespace

TFormConfig::TFormConfig(Objetos& objetos, QWidget* parent) : QDialog(parent), fObjetos(objetos) {
    setObjectName(QStringLiteral("FormConfig"));
    setWindowTitle(QStringLiteral("Configuracion"));
    setModal(true);

    auto* grid = new QGridLayout;
    usuario = CajaDeTexto(this, "usuario");
    password = CajaDeTexto(this, "password");
    password->setEchoMode(QLineEdit::Password);
    account = CajaDeTexto(this, "account");
    subaccount = CajaDeTexto(this, "subaccount");
    host = CajaDeTexto(this, "host");
    // Wide enough for about fifty average characters, so a full service address fits.
    host->setMinimumWidth(host->fontMetrics().averageCharWidth() * 50);
    impresoraetiquetas = lista(this, "impresoraetiquetas");
    impresoraSacas = lista(this, "impresoraSacas");
    Fila(grid, 0, 0, QStringLiteral("&Usuario:"), usuario);
    Fila(grid, 0, 2, QStringLiteral("&Password:"), password);
    Fila(grid, 1, 0, QStringLiteral("&Cuenta:"), account);
    Fila(grid, 1, 2, QStringLiteral("&Sub Cuenta:"), subaccount);
    Fila(grid, 2, 0, QStringLiteral("&Host:"), host, {}, 3);
    Fila(grid, 3, 0, QStringLiteral("Imp. &Etq.:"), impresoraetiquetas);
    Fila(grid, 3, 2, QStringLiteral("Imp. S&aca:"), impresoraSacas);
    apaisada = casilla(this, "apaisada", QStringLiteral("&Impresion de Saca Apaisada"));
    debug = casilla(this, "debug", QStringLiteral("&Debug de Envios"));
    grid->addWidget(apaisada, 4, 1);
    grid->addWidget(debug, 4, 3);
    // Columns 1 and 3 hold the fields and take the spare width; the label columns keep their
    // natural size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // What the settings row has no column for: kept in this workstation's
    // own settings file.
    auto* seguridad = new QGroupBox(QStringLiteral("Conexión segura (este puesto)"), this);
    seguridad->setObjectName(QStringLiteral("grpSeguridad"));
    auto* gSeg = new QGridLayout(seguridad);
    caFile = CajaDeTexto(seguridad, "caFile");
    auto* examinar = new QPushButton(QStringLiteral("E&xaminar…"), seguridad);
    examinar->setObjectName(QStringLiteral("btnCaFile"));
    // The file dialog opens at the current path; cancelling returns an empty string and leaves the
    // box as it was.
    connect(examinar, &QPushButton::clicked, this, [this] {
        const QString archivo = QFileDialog::getOpenFileName(
            this, QStringLiteral("Certificados de confianza"), caFile->text(),
            QStringLiteral("Certificados (*.pem *.crt);;Todos (*)"));
        if (!archivo.isEmpty()) caFile->setText(archivo);
    });
    Fila(gSeg, 0, 0, QStringLiteral("Certi&ficados CA:"), caFile,
         QStringLiteral("Archivo PEM con las autoridades que firman el certificado del servicio, "
                        "además de las del sistema"));
    gSeg->addWidget(examinar, 0, 2);
    tlsMin = lista(seguridad, "tlsMin");
    // These texts are matched exactly against the stored tls_min in cargoForm; a stored value that
    // is not among them selects nothing.
    for (const char* v : {"1.0", "1.1", "1.2", "1.3"}) tlsMin->addItem(QString::fromLatin1(v));
    Fila(gSeg, 1, 0, QStringLiteral("&TLS mínimo:"), tlsMin,
         QStringLiteral("Versión más antigua de TLS que se acepta del servicio"));
    aceptarCualquierCertificado = casilla(
        seguridad, "aceptarCualquierCertificado",
        QStringLiteral("Aceptar cualquier certificado (solo para pruebas: inseguro)"));
    gSeg->addWidget(aceptarCualquierCertificado, 2, 1, 1, 2);
    gSeg->setColumnStretch(1, 1);
    // How batches of documents are laid out for this workstation's printers
    // (kept in its own settings file).
    formatoImpresion = lista(this, "formatoImpresion");
    // The items are NombreDeFormato texts, and BitBtn1Click turns the chosen text back with
    // FormatoDeNombre, so the two must stay in step.
    for (FormatoLote f : {FormatoLote::Original, FormatoLote::Rollo10x15, FormatoLote::A4x4})
        formatoImpresion->addItem(QString::fromLatin1(NombreDeFormato(f)));
    Fila(grid, 5, 0, QStringLiteral("F&ormato de impresión:"), formatoImpresion,
         QStringLiteral("original: las páginas como las envía el servicio; 10x15: cada etiqueta "
                        "en 100×150 mm; a4-4: cuatro etiquetas por hoja A4"));

    // Aceptar runs BitBtn1Click, which accepts the dialog only when the address passes its check.
    QDialogButtonBox* botones =
        BotonesAceptarCancelar(this, "BitBtn1", "BitBtn2", [this] { BitBtn1Click(); });

    auto* general = new QWidget(this);
    general->setObjectName(QStringLiteral("tabGeneral"));
    auto* lGeneral = new QVBoxLayout(general);
    lGeneral->addLayout(grid);
    lGeneral->addWidget(seguridad);
    lGeneral->addStretch(1);
    auto* pestanas = new QTabWidget(this);
    pestanas->setObjectName(QStringLiteral("pestanas"));
    pestanas->addTab(general, QStringLiteral("General"));
    pestanas->addTab(new TPestanaReglas(objetos), QStringLiteral("Reglas de Brasil"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pestanas, 1);
    layout->addWidget(botones);
    // The printers are listed here, before cargoForm runs, so that it can find the saved printer
    // names among them.
    FormCreate();
}

void TFormConfig::FormCreate() {
    // Both lists get the same printers in the same order.
    for (const std::string& nombre : ImpresorasInstaladas()) {
        impresoraetiquetas->addItem(aQ(nombre));
        impresoraSacas->addItem(aQ(nombre));
    }
}

void TFormConfig::cargoForm() {
    TConfiguracion& c = *fObjetos._Configuracion;
    // The record's Cargo runs first, so the controls show its values as they stand after loading.
    c.Cargo();
    usuario->setText(aQ(c.User));
    password->setText(aQ(c.Password));
    account->setText(aQ(c.Account));
    subaccount->setText(aQ(c.SubAccount));
    host->setText(aQ(c.Host));
    // A printer that is no longer installed selects nothing.
    impresoraetiquetas->setCurrentIndex(impresoraetiquetas->findText(aQ(c.ImpresoraEtiquetas)));
    impresoraSacas->setCurrentIndex(impresoraSacas->findText(aQ(c.ImpresoraSacas)));
    apaisada->setChecked(c.ImpresionApaisada);
    debug->setChecked(c.Debug);

    const TransportSettings t = LoadTransportSettings();
    caFile->setText(aQ(t.ca_file));
    // findText returns -1 for a value not in the list, which leaves the combo with no selection.
    tlsMin->setCurrentIndex(tlsMin->findText(aQ(t.tls_min)));
    aceptarCualquierCertificado->setChecked(t.aceptar_cualquier_certificado);
    formatoImpresion->setCurrentIndex(formatoImpresion->findText(
        QString::fromLatin1(NombreDeFormato(LeerOpcionesDeImpresion().Formato))));
}

void TFormConfig::BitBtn1Click() {
    // The same check as `bultera-cli config host=`, before anything is saved.
    if (const std::string motivo =
            MotivoDireccionRechazada(deQ(host->text()), LoadTransportSettings().permitir_http);
        !motivo.empty()) {
        AvisoError(this, aQ(motivo));
        // The refused address is focused and selected, so the operator can type over it.
        host->setFocus();
        host->selectAll();
        return;
    }
    TConfiguracion& c = *fObjetos._Configuracion;
    c.User = deQ(usuario->text());
    c.Password = deQ(password->text());
    c.Account = deQ(account->text());
    c.SubAccount = deQ(subaccount->text());
    c.Host = deQ(host->text());
    c.ImpresoraEtiquetas = deQ(impresoraetiquetas->currentText());
    c.ImpresoraSacas = deQ(impresoraSacas->currentText());
    c.ImpresionApaisada = apaisada->isChecked();
    c.Debug = debug->isChecked();
    // Salvo runs before the workstation settings are written, so the record and those settings are
    // not saved as one step.
    c.Salvo();

    // Loaded again and changed only in three fields, so other stored transport settings such as
    // permitir_http keep their values.
    TransportSettings t = LoadTransportSettings();
    // Surrounding spaces are trimmed from the path; an empty box stores an empty path.
    t.ca_file = deQ(caFile->text().trimmed());
    // With no selection (index -1) the stored minimum version stays as it was.
    if (tlsMin->currentIndex() >= 0) t.tls_min = deQ(tlsMin->currentText());
    t.aceptar_cualquier_certificado = aceptarCualquierCertificado->isChecked();
    SaveTransportSettings(t);
    // A text that FormatoDeNombre does not recognise leaves the stored print format untouched.
    if (const auto formato = FormatoDeNombre(deQ(formatoImpresion->currentText())))
        GuardarFormatoDeImpresion(*formato);
    accept();
}

}  // namespace bultera
