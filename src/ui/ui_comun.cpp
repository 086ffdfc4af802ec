/*
 * Shared Qt helpers for the windows: error message boxes, the Comando wrapper, and builders for
 * labelled rows, text boxes, date pickers, OK/Cancel buttons, list actions and a search button.
 * Comando runs an action and turns any std::exception it throws into an error box. Every builder
 * here that runs operator code goes through Comando, so a failure from a click or shortcut is
 * shown rather than escaping into Qt's event loop.
 */
#include "ui/ui_comun.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>

#include "data/db_error.h"
#include "shell/error_report.h"

namespace bultera {

void AvisoError(QWidget* parent, const QString& s) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), s, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("AvisoError"));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void MostrarExcepcion(QWidget* parent, const std::exception& error) {
    // With no parent, the box uses the active modal dialog, else the active window. Both can be
    // null, which leaves the box without a parent.
    if (parent == nullptr) parent = QApplication::activeModalWidget();
    if (parent == nullptr) parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Bultera"),
                    QStringLiteral("No se pudo completar la operación."), QMessageBox::Ok, parent);
    QString detalle = QString::fromStdString(error.what());
    // A DbError gets a database-specific main text, and its SQL statement, when it has one, is
    // appended to the detail. The informative text always carries what(), and the detail starts
    // with it again.
    if (const auto* db = dynamic_cast<const DbError*>(&error)) {
        box.setText(QStringLiteral("Error de la base de datos: la operación no se completó."));
        if (!db->statement().empty())
            detalle += QStringLiteral("\n\nSentencia:\n") + QString::fromStdString(db->statement());
    }
    box.setObjectName(QStringLiteral("MostrarExcepcion"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setInformativeText(QString::fromStdString(error.what()));
    box.setDetailedText(detalle);
    box.exec();
}

void Comando(QWidget* parent, const std::function<void()>& accion) {
    try {
        // Only std::exception and its subclasses are caught here; anything else propagates.
        accion();
    } catch (const std::exception& e) {
        MostrarExcepcion(parent, e);
    }
}

void MarcarObligatorio(QWidget* control) {
    // The light blue of an active title bar's gradient, with dark text, as
    // the office knows the required boxes.
    QPalette paleta = control->palette();
    paleta.setColor(QPalette::Base, QColor(0xB9, 0xD1, 0xEA));
    paleta.setColor(QPalette::Text, QColor(Qt::black));
    control->setPalette(paleta);
    control->setAutoFillBackground(true);
    control->setProperty("obligatorio", true);
    control->setAccessibleDescription(QStringLiteral("Obligatorio"));
}

QLabel* Fila(QGridLayout* grid, int fila, int columna, const QString& texto, QWidget* control,
             const QString& ayuda, int extension) {
    auto* label = new QLabel(texto);
    // The buddy lets the label's &-mnemonic move focus to the control.
    label->setBuddy(control);
    // What a screen reader says: the caption without its Alt-key marker.
    control->setAccessibleName(QString(texto).remove(QLatin1Char('&')).trimmed());
    if (!ayuda.isEmpty()) control->setToolTip(ayuda);
    grid->addWidget(label, fila, columna);
    // The label takes `columna` and the control starts at the next column, spanning `extension`
    // columns. For example, columna 0 with extension 3 fills columns 1 to 3.
    grid->addWidget(control, fila, columna + 1, 1, extension);
    return label;
}

QLineEdit* CajaDeTexto(QWidget* parent, const char* nombre, int largoMaximo, bool obligatorio) {
    auto* caja = new QLineEdit(parent);
    caja->setObjectName(QString::fromLatin1(nombre));
    // Zero or a negative length keeps QLineEdit's default limit.
    if (largoMaximo > 0) caja->setMaxLength(largoMaximo);
    if (obligatorio) MarcarObligatorio(caja);
    return caja;
}

QDateEdit* SelectorDeFecha(QWidget* parent, const char* nombre, const QDate& valor) {
    auto* edit = new QDateEdit(valor, parent);
    edit->setObjectName(QString::fromLatin1(nombre));
    edit->setCalendarPopup(true);
    // Always shown as day/month/four-digit year, whatever the locale.
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return edit;
}

QDialogButtonBox* BotonesAceptarCancelar(QDialog* dialogo, const char* nombreAceptar,
                                         const char* nombreCancelar,
                                         const std::function<void()>& aceptar) {
    auto* botones = new QDialogButtonBox(dialogo);
    QPushButton* ok = botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QString::fromLatin1(nombreAceptar));
    ok->setDefault(true);
    botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)
        ->setObjectName(QString::fromLatin1(nombreCancelar));
    // Accepting only runs aceptar; the dialog stays open unless aceptar closes it. When aceptar
    // throws, the error is shown and the dialog stays open.
    QObject::connect(botones, &QDialogButtonBox::accepted, dialogo,
                     [dialogo, aceptar] { Comando(dialogo, aceptar); });
    QObject::connect(botones, &QDialogButtonBox::rejected, dialogo, &QDialog::reject);
    return botones;
}

QAction* AccionDeLista(QWidget* lista, const char* nombre, const QString& texto,
                       const QKeySequence& atajo, const std::function<void()>& accion) {
    auto* a = new QAction(texto, lista);
    a->setObjectName(QString::fromLatin1(nombre));
    a->setShortcut(atajo);
    // The shortcut fires only while the list has focus, and errors are shown over the list's
    // window. ActionsContextMenu makes every action added to the list a right-click menu entry.
    a->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(a, &QAction::triggered, lista, [lista, accion] { Comando(lista->window(), accion); });
    lista->addAction(a);
    lista->setContextMenuPolicy(Qt::ActionsContextMenu);
    return a;
}

QPushButton* BotonBuscar(QWidget* ventana, const char* nombre, const std::function<void()>& buscar) {
    auto* boton = new QPushButton(QIcon(QStringLiteral(":/iconos/buscar.svg")),
                                  QStringLiteral("&Buscar"), ventana);
    boton->setObjectName(QString::fromLatin1(nombre));
    boton->setFlat(true);
    boton->setIconSize(QSize(24, 24));
    // Marked as the default button, so inside a dialog Enter presses it.
    boton->setDefault(true);
    QObject::connect(boton, &QPushButton::clicked, ventana,
                     [ventana, buscar] { Comando(ventana, buscar); });
    return boton;
}

}  // namespace bultera
