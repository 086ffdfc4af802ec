#pragma once

#include <QDialog>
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

}  // namespace bultera
