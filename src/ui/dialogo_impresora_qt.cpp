#include "ui/dialogo_impresora_qt.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace bultera {

DialogoImpresoraQt::DialogoImpresoraQt() { SetDialogoImpresora(this); }

DialogoImpresoraQt::~DialogoImpresoraQt() { SetDialogoImpresora(nullptr); }

std::optional<std::string> DialogoImpresoraQt::ElegirImpresora(const std::string& titulo) {
    // Screen resolution: the dialog only picks the queue, and a high
    // resolution printer object costs memory for nothing.
    QPrinter printer(QPrinter::ScreenResolution);
    QWidget* parent = QApplication::activeModalWidget();
    if (parent == nullptr) parent = QApplication::activeWindow();
    QPrintDialog dialogo(&printer, parent);
    dialogo.setWindowTitle(QStringLiteral("Imprimir: ") + QString::fromStdString(titulo));
    dialogo.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    if (dialogo.exec() != QDialog::Accepted || printer.printerName().isEmpty()) return std::nullopt;
    return printer.printerName().toStdString();
}

}  // namespace bultera
