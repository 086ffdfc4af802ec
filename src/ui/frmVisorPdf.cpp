#include "ui/frmVisorPdf.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QVBoxLayout>

#include "postal/base64.h"
#include "ui/ui_comun.h"

namespace bultera {

TformVisorPdf::TformVisorPdf(const QString& titulo, const std::vector<unsigned char>& pdf,
                             QWidget* parent)
    : QDialog(parent),
      fBytes(reinterpret_cast<const char*>(pdf.data()), static_cast<qsizetype>(pdf.size())),
      fBuffer(new QBuffer(&fBytes, this)),
      fDocumento(new QPdfDocument(this)) {
    setObjectName(QStringLiteral("formVisorPdf"));
    setWindowTitle(titulo);
    setModal(true);
    fBuffer->open(QIODevice::ReadOnly);
    fDocumento->load(fBuffer);

    auto* vista = new QPdfView(this);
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

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(vista, 1);
    layout->addWidget(botones);
    resize(520, 640);
}

TformVisorPdf::~TformVisorPdf() { fDocumento->close(); }

bool TformVisorPdf::cargado() const { return fDocumento->status() == QPdfDocument::Status::Ready; }

int TformVisorPdf::paginas() const { return fDocumento->pageCount(); }

void VerDocumento(QWidget* parent, const QString& titulo, const std::string& base64,
                  const QString& falta) {
    const std::vector<unsigned char> pdf = DecodeBase64(base64);
    if (pdf.empty()) {
        AvisoError(parent, falta + QStringLiteral(": numérelo primero."));
        return;
    }
    TformVisorPdf visor(titulo, pdf, parent);
    if (!visor.cargado()) {
        AvisoError(parent,
                   QStringLiteral("%1: el documento guardado no es un PDF legible.").arg(titulo));
        return;
    }
    visor.exec();
}

}  // namespace bultera
