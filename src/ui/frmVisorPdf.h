#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QBuffer;
class QPdfDocument;

namespace bultera {

// A stored document on screen, before it is printed.
class TformVisorPdf : public QDialog {
    Q_OBJECT
public:
    // `pdf` is copied: the document reads it while the window is open.
    TformVisorPdf(const QString& titulo, const std::vector<unsigned char>& pdf,
                  QWidget* parent = nullptr);
    ~TformVisorPdf() override;

    // False when the bytes are no readable PDF.
    bool cargado() const;
    int paginas() const;

private:
    QByteArray fBytes;
    QBuffer* fBuffer;
    QPdfDocument* fDocumento;
};

// Shows a stored document (Base64 text of a PDF) in the viewer. When there
// is none, or it is no readable PDF, tells the operator instead: `falta`
// says what is missing ("La saca 00000007 no tiene etiquetas guardadas").
void VerDocumento(QWidget* parent, const QString& titulo, const std::string& base64,
                  const QString& falta);

}  // namespace bultera
