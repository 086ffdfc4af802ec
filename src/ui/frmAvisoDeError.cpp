/*
 * Builds the modal window that shows an error report as read-only, selectable text, and installs a
 * handler that opens it over the active modal dialog or, when there is none, over the active
 * window.
 */
#include "ui/frmAvisoDeError.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace bultera {

TformAvisoDeError::TformAvisoDeError(const ErrorReport& report, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TformAvisoDeError"));
    setWindowTitle(QString());
    setModal(true);
    resize(612, 335);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texto = new QPlainTextEdit(this);
    texto->setObjectName(QStringLiteral("memo"));
    texto->setReadOnly(true);
    texto->setPlainText(QString::fromStdString(TextoDelAviso(report)));
    texto->setAccessibleName(QStringLiteral("Detalle del error"));
    layout->addWidget(texto, 1);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    // An empty strip of at least 41 pixels below the text; it holds no controls.
    panel->setMinimumHeight(41);
    layout->addWidget(panel);
}

void InstalarAvisoDeErrorQt() {
    SetErrorReportHandler([](const ErrorReport& report) {
        QWidget* parent = QApplication::activeModalWidget();
        if (parent == nullptr) parent = QApplication::activeWindow();
        TformAvisoDeError ventana(report, parent);
        // exec runs the dialog's own event loop, so the code that sent the report waits until the
        // operator closes the window.
        ventana.exec();
    });
}

}  // namespace bultera
