/*
 * The main window: a toolbar and an Archivo menu, each entry bound to a member-function pointer.
 * Every entry runs through comando(), which ignores it until setObjetos() has supplied the shared
 * objects. Each handler builds its dialog on the stack over those shared objects, and several
 * first reset the shared package, bag or dispatch record. The handler calls the dialog's loader
 * when it has one and then exec(), so the dialog is destroyed when the handler returns. Respaldar
 * writes a database copy to a chosen file. The window centres itself on its first show only.
 */
#include "ui/frmPrincipal.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "data/respaldo.h"
#include "records/Despacho.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/paquete.h"
#include "records/remitente_habitual.h"
#include "shell/version.h"
#include "ui/frmConfig.h"
#include "ui/frmDespacho.h"
#include "ui/frmImportar.h"
#include "ui/frmListado.h"
#include "ui/frmListadoDespachos.h"
#include "ui/frmListadoSacas.h"
#include "ui/frmNumerarDespacho.h"
#include "ui/frmNumerarPaquetes.h"
#include "ui/frmNumerarSacas.h"
#include "ui/frmPaquete.h"
#include "ui/frmSaca.h"
#include "ui/ui_comun.h"

namespace bultera {

TformPrincipal::TformPrincipal(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("formPrincipal"));
    setWindowTitle(QStringLiteral("Bultera"));
    setWindowIcon(QIcon(QStringLiteral(":/iconos/bultera.svg")));

    auto* barra = new QToolBar(QStringLiteral("Herramientas"), this);
    barra->setObjectName(QStringLiteral("ToolBar1"));
    barra->setMovable(false);
    barra->setIconSize(QSize(32, 32));
    barra->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(barra);

    // One toolbar entry. An entry whose name is null stands for a separator, which keeps the three
    // groups apart.
    struct Boton {
        const char* nombre;
        const char* texto;
        const char* icono;
        void (TformPrincipal::*accion)();
    };
    const Boton botones[] = {
        {"btnGeneral", "Nuevo Paquete", "nuevo_paquete", &TformPrincipal::menNuevoPaqueteClick},
        {"btnParticular", "Paquetes", "paquetes", &TformPrincipal::btnParticularClick},
        {"btnEnviar", "Enviar", "enviar", &TformPrincipal::btnEnviarClick},
        {nullptr, nullptr, nullptr, nullptr},
        {"ToolButton4", "Nueva Saca", "nueva_saca", &TformPrincipal::ToolButton4Click},
        {"ToolButton7", "Sacas", "paquetes", &TformPrincipal::ToolButton7Click},
        {"ToolButton6", "Enviar Saca", "enviar_saca", &TformPrincipal::ToolButton6Click},
        {nullptr, nullptr, nullptr, nullptr},
        {"ToolButton3", "Nuevo Despacho", "nuevo_despacho", &TformPrincipal::ToolButton3Click},
        {"ToolButton8", "Despachos", "despachos", &TformPrincipal::ToolButton8Click},
        {"ToolButton9", "Enviar Despacho", "enviar_despacho", &TformPrincipal::ToolButton9Click},
    };
    // A separator also comes before the first button.
    barra->addSeparator();
    for (const Boton& b : botones) {
        // Only nombre is tested; the separator entries are all-null.
        if (b.nombre == nullptr) {
            barra->addSeparator();
            continue;
        }
        QAction* accion =
            barra->addAction(QIcon(QStringLiteral(":/iconos/%1.svg").arg(QLatin1String(b.icono))),
                             QString::fromUtf8(b.texto));
        accion->setObjectName(QString::fromLatin1(b.nombre));
        // The pointer is copied out of the entry because botones is a local array that is gone
        // once the constructor returns. Capturing b by reference would leave the lambda pointing
        // at it.
        const auto metodo = b.accion;
        connect(accion, &QAction::triggered, this, [this, metodo] { comando(metodo); });
        // The toolbar's own button gets the action's name, a minimum size that fits text under a
        // 32-pixel icon, and the button text as its accessible name.
        if (auto* boton = qobject_cast<QToolButton*>(barra->widgetForAction(accion))) {
            boton->setObjectName(QString::fromLatin1(b.nombre));
            boton->setMinimumSize(88, 52);
            boton->setAccessibleName(QString::fromUtf8(b.texto));
        }
    }

    QMenu* archivo = menuBar()->addMenu(QStringLiteral("&Archivo"));
    archivo->setObjectName(QStringLiteral("Archivo1"));
    QMenu* paquetes = archivo->addMenu(QStringLiteral("&Paquetes"));
    paquetes->setObjectName(QStringLiteral("Paquetes1"));
    // Helper for menu entries. The default empty key sequence leaves an entry with no shortcut.
    const auto item = [this](QMenu* menu, const char* nombre, const QString& texto,
                             void (TformPrincipal::*accion)(), const QKeySequence& atajo = {}) {
        QAction* a = menu->addAction(texto);
        a->setObjectName(QString::fromLatin1(nombre));
        a->setShortcut(atajo);
        connect(a, &QAction::triggered, this, [this, accion] { comando(accion); });
    };
    item(paquetes, "menNuevoPaquete", QStringLiteral("&Nuevo"),
         &TformPrincipal::menNuevoPaqueteClick);
    // Menu and toolbar share handlers: "Nuevo" runs what "Nuevo Paquete" runs, and "Lista" runs
    // what "Paquetes" runs.
    item(paquetes, "Lista1", QStringLiteral("&Lista"), &TformPrincipal::btnParticularClick);
    item(paquetes, "ImportarXLS1", QStringLiteral("&Importar XLS"),
         &TformPrincipal::ImportarXLS1Click, QKeySequence(Qt::CTRL | Qt::Key_I));
    archivo->addSeparator();
    item(archivo, "Configuracion1", QStringLiteral("&Configuracion"),
         &TformPrincipal::Configuracion1Click, QKeySequence(Qt::Key_F4));
    item(archivo, "Respaldar1", QStringLiteral("&Respaldar…"), &TformPrincipal::Respaldar1Click);
    archivo->addSeparator();
    QAction* salir = archivo->addAction(QStringLiteral("&Salir"));
    salir->setObjectName(QStringLiteral("Salir1"));
    salir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    salir->setMenuRole(QAction::QuitRole);
    // Salir closes the window directly, not through comando(), so it works even before the shared
    // objects are set.
    connect(salir, &QAction::triggered, this, &QWidget::close);

    auto* version = new QLabel(QString::fromStdString(doy_version(4)));
    version->setObjectName(QStringLiteral("version"));
    version->setMinimumWidth(50);
    version->setAccessibleName(QStringLiteral("Versión"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(version);

    // The work happens in the modal windows; the main window is the toolbar.
    auto* centro = new QWidget(this);
    centro->setObjectName(QStringLiteral("centro"));
    setCentralWidget(centro);
    // Wide enough for every toolbar button at the font in use.
    resize(std::max(824, barra->sizeHint().width() + 16), 388);
}

void TformPrincipal::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Centring happens only on the first show; a window shown again stays where the operator left
    // it.
    if (fCentrada) return;
    fCentrada = true;
    // The window's top-left is chosen so both centres meet. On an available area of 1920×1040 at
    // the origin, with an 824×388 window, QRect centres are (959,519) and (411,193), so the move
    // is to (548,326).
    if (const QScreen* pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());
}

void TformPrincipal::comando(void (TformPrincipal::*accion)()) {
    // Every handler dereferences fObjetos, so before setObjetos() a command is silently dropped.
    if (fObjetos == nullptr) return;
    Comando(this, [&] { (this->*accion)(); });
}

void TformPrincipal::menNuevoPaqueteClick() {
    // The shared package record is cleared and given the last sender before the form reads it in
    // cargoForm().
    fObjetos->_paquete->inicializar();
    PongoUltimoRemitente(*fObjetos->_paquete);
    TformPaquete ventana(*fObjetos, this);
    ventana.cargoForm();
    ventana.exec();
}

void TformPrincipal::btnParticularClick() {
    TformListado ventana(*fObjetos, this);
    ventana.exec();
}

void TformPrincipal::btnEnviarClick() {
    TformNumerarPaquetes ventana(*fObjetos, this);
    ventana.cargo_form();
    ventana.exec();
}

void TformPrincipal::ToolButton4Click() {
    // The bag dialog is built before the bag is reset, so its constructor shows the old weight.
    // Its showEvent shows the weight again once the bag is reset.
    TFormSaca ventana(*fObjetos, this);
    fObjetos->_Saca->Inicializo();
    ventana.exec();
}

void TformPrincipal::ToolButton7Click() {
    TformListadoSacas ventana(*fObjetos, this);
    ventana.exec();
}

void TformPrincipal::ToolButton6Click() {
    TFormNumerarSacas ventana(*fObjetos, this);
    ventana.exec();
}

void TformPrincipal::ToolButton3Click() {
    // Unlike the bag, the dispatch record is reset before its window is built.
    fObjetos->_Despacho->Inicializo();
    TFormDespacho ventana(*fObjetos, this);
    ventana.cargo_form();
    ventana.exec();
}

void TformPrincipal::ToolButton8Click() {
    TFormListadoDespachos ventana(*fObjetos, this);
    ventana.cargo_form();
    ventana.exec();
}

void TformPrincipal::ToolButton9Click() {
    TformNumerarDespacho ventana(*fObjetos, this);
    ventana.Cargo_Form();
    ventana.exec();
}

void TformPrincipal::ImportarXLS1Click() {
    TFormImportar ventana(*fObjetos, this);
    ventana.exec();
}

void TformPrincipal::Respaldar1Click() {
    // The suggested file is in the home folder, named after today's date as yyyyMMdd.
    const QString destino = QFileDialog::getSaveFileName(
        this, QStringLiteral("Respaldar la base de datos"),
        QDir::home().filePath(QStringLiteral("bultera-%1.db")
                                  .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))),
        QStringLiteral("Base de datos SQLite (*.db)"));
    // An empty name means the dialog was cancelled: nothing is written.
    if (destino.isEmpty()) return;
    // The file dialog has asked before a file that is there: a yes means replace it.
    RespaldarBase(fObjetos->dbBultera, destino.toStdString(), QFileInfo::exists(destino));
    // Reached only when RespaldarBase returns; the message names the file written.
    QMessageBox::information(this, QStringLiteral("Bultera"),
                             QStringLiteral("Respaldo escrito en %1").arg(destino));
}

void TformPrincipal::Configuracion1Click() {
    TFormConfig ventana(*fObjetos, this);
    ventana.cargoForm();
    ventana.exec();
}

}  // namespace bultera
