/*
 * A modal viewer for a PDF held in memory. The constructor copies the bytes into fBytes, reads
 * them through a QBuffer into a QPdfDocument, and shows that in a QPdfView. The toolbar buttons
 * for zoom, print and save each run through Comando. VerDocumento() is the way in: it decodes
 * base64, warns when there is nothing or nothing readable, and otherwise runs the viewer modally.
 */
#include "ui/frmVisorPdf.h"

#include <QAction>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QSaveFile>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/printing.h"
#include "postal/base64.h"
#include "shell/bultera_error.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

TformVisorPdf::TformVisorPdf(const QString& titulo, const std::vector<unsigned char>& pdf,
                             QWidget* parent)
    : QDialog(parent),
      fBytes(reinterpret_cast<const char*>(pdf.data()), static_cast<qsizetype>(pdf.size())),
      fTitulo(titulo),
      fBuffer(new QBuffer(&fBytes, this)),
      fDocumento(new QPdfDocument(this)) {
    setObjectName(QStringLiteral("formVisorPdf"));
    setWindowTitle(titulo);
    setModal(true);
    // The buffer is opened read-only before load(), which reads the document from it.
    fBuffer->open(QIODevice::ReadOnly);
    fDocumento->load(fBuffer);

    auto* vista = fVista = new QPdfView(this);
    vista->setObjectName(QStringLiteral("visor"));
    vista->setAccessibleName(titulo);
    vista->setDocument(fDocumento);
    // One page fits the window whole; several are scrolled through.
    vista->setPageMode(fDocumento->pageCount() > 1 ? QPdfView::PageMode::MultiPage
                                                   : QPdfView::PageMode::SinglePage);
    vista->setZoomMode(QPdfView::ZoomMode::FitInView);
    // Fitting leaves the top and bottom margins out of its sums: without
    // them a page fits whole instead of ending under the window's edge.
    vista->setDocumentMargins(QMargins(6, 0, 6, 0));
    vista->setPageSpacing(0);

    auto* botones = new QDialogButtonBox(this);
    botones->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCerrar"));
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* barra = new QToolBar(this);
    barra->setObjectName(QStringLiteral("barraVisor"));
    barra->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto boton = [this, barra](const char* nombre, const QString& texto,
                                     void (TformVisorPdf::*metodo)(), const QKeySequence& atajo) {
        QAction* a = barra->addAction(texto);
        a->setObjectName(QString::fromLatin1(nombre));
        a->setShortcut(atajo);
        // The tooltip carries the shortcut, for instance "Ajustar al ancho (Ctrl+0)" in the
        // platform's notation, with any & removed.
        if (!atajo.isEmpty())
            a->setToolTip(QStringLiteral("%1 (%2)").arg(QString(texto).remove(QLatin1Char('&')),
                                                         atajo.toString(QKeySequence::NativeText)));
        connect(a, &QAction::triggered, this, [this, metodo] { Comando(this, [&] { (this->*metodo)(); }); });
    };
    boton("btnAjustarAncho", QStringLiteral("Ajustar al ancho"), &TformVisorPdf::AjustarAncho,
          QKeySequence(Qt::CTRL | Qt::Key_0));
    boton("btnTamanoReal", QStringLiteral("100 %"), &TformVisorPdf::TamanoReal,
          QKeySequence(Qt::CTRL | Qt::Key_1));
    boton("btnAcercar", QStringLiteral("+"), &TformVisorPdf::Acercar, QKeySequence::ZoomIn);
    boton("btnAlejar", QStringLiteral("−"), &TformVisorPdf::Alejar, QKeySequence::ZoomOut);
    barra->addSeparator();
    boton("btnImprimir", QStringLiteral("&Imprimir…"), &TformVisorPdf::Imprimir, QKeySequence::Print);
    boton("btnGuardarComo", QStringLiteral("&Guardar como…"), &TformVisorPdf::GuardarComo,
          QKeySequence::Save);
    // Accessible names are the button texts without the & that marks their mnemonic.
    for (QAction* a : barra->actions())
        if (QWidget* w = barra->widgetForAction(a))
            w->setAccessibleName(a->text().remove(QLatin1Char('&')));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(barra);
    layout->addWidget(vista, 1);
    layout->addWidget(botones);
    resize(520, 640);
}

// The document is closed in the body, while fBytes still exists. fBytes is destroyed after the
// body, but the buffer and the document, being children, go only later in the QObject destructor.
TformVisorPdf::~TformVisorPdf() { fDocumento->close(); }

// Ready only after a successful load, so this is false for bytes that are not a readable PDF.
bool TformVisorPdf::cargado() const { return fDocumento->status() == QPdfDocument::Status::Ready; }

int TformVisorPdf::paginas() const { return fDocumento->pageCount(); }

void TformVisorPdf::AjustarAncho() { fVista->setZoomMode(QPdfView::ZoomMode::FitToWidth); }

void TformVisorPdf::TamanoReal() {
    fVista->setZoomMode(QPdfView::ZoomMode::Custom);
    // Custom mode is needed for the factor to apply; 1.0 is natural size.
    fVista->setZoomFactor(1.0);
}

void TformVisorPdf::Acercar() { escala(1.25); }
// Dividing by the same step makes zooming in and out exact inverses.
void TformVisorPdf::Alejar() { escala(1 / 1.25); }

void TformVisorPdf::escala(double factor) {
    // From a fitted page the steps start at the size it is shown at.
    double actual = fVista->zoomFactor();
    // In a fit mode the step starts from the scale the fit gives the first page. Example: an A4
    // page, 595×842 points at 96 dpi, is 793.3×1122.7 pixels. In a 500×540 viewport the width
    // gives 488/793.3≈0.615 and the height 540/1122.7≈0.481. FitInView takes 0.481, and "+" then
    // gives 0.601.
    if (fVista->zoomMode() != QPdfView::ZoomMode::Custom && fDocumento->pageCount() > 0) {
        const QSizeF pagina = fDocumento->pagePointSize(0);
        // The 12 pixels are the 6-pixel side margins set in the constructor.
        const double ancho = fVista->viewport()->width() - 12;
        // Points at 72 per inch, the screen at its own resolution.
        const double puntos = pagina.width() * logicalDpiX() / 72.0;
        if (puntos > 0) actual = ancho / puntos;
        if (fVista->zoomMode() == QPdfView::ZoomMode::FitInView) {
            const double alto = fVista->viewport()->height();
            const double puntosAlto = pagina.height() * logicalDpiY() / 72.0;
            if (puntosAlto > 0) actual = std::min(actual, alto / puntosAlto);
        }
    }
    fVista->setZoomMode(QPdfView::ZoomMode::Custom);
    // The result is kept between 10 % and 800 %.
    fVista->setZoomFactor(std::clamp(actual * factor, 0.1, 8.0));
}

void TformVisorPdf::Imprimir() {
    TDialogoImpresora* dialogo = DialogoImpresora();
    // With no printer dialog available, the command fails with an error instead of printing.
    if (dialogo == nullptr) throw BulteraError("No hay a quién preguntar la impresora.");
    const auto impresora = dialogo->ElegirImpresora(deQ(fTitulo));
    // A cancelled choice prints nothing.
    if (!impresora) return;
    const std::vector<unsigned char> bytes(fBytes.begin(), fBytes.end());
    ImprimirPdf(*impresora, bytes, false, deQ(fTitulo));
}

void TformVisorPdf::GuardarComo() {
    QString nombre = fTitulo;
    // Spaces become hyphens in the suggested name, so "Guia Saca" is offered as "Guia-Saca.pdf" in
    // the home folder.
    nombre.replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString destino = QFileDialog::getSaveFileName(
        this, QStringLiteral("Guardar como"), QDir::home().filePath(nombre + QStringLiteral(".pdf")),
        QStringLiteral("Documento PDF (*.pdf)"));
    if (destino.isEmpty()) return;
    // Written whole beside the old file and then put in its place.
    QSaveFile archivo(destino);
    // Open, write and commit must each succeed, or an error names the file and Qt's reason. A
    // QSaveFile that is not committed leaves any old file untouched.
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(fBytes) != fBytes.size() ||
        !archivo.commit())
        throw BulteraError("No se pudo guardar " + deQ(destino) + ": " +
                           deQ(archivo.errorString()));
}

void VerDocumento(QWidget* parent, const QString& titulo, const std::string& base64,
                  const QString& falta) {
    const std::vector<unsigned char> pdf = DecodeBase64(base64);
    // An empty decode is taken as a document not yet made, and the caller's text heads the
    // warning.
    if (pdf.empty()) {
        AvisoError(parent, falta + QStringLiteral(": numérelo primero."));
        return;
    }
    TformVisorPdf visor(titulo, pdf, parent);
    // Bytes that decode but do not load as a PDF get their own warning, and the viewer is not
    // shown.
    if (!visor.cargado()) {
        AvisoError(parent,
                   QStringLiteral("%1: el documento guardado no es un PDF legible.").arg(titulo));
        return;
    }
    visor.exec();
}

}  // namespace bultera
