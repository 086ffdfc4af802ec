#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QBuffer;
class QPdfDocument;
class QPdfView;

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

    // The tool bar's commands.
    void AjustarAncho();
    void TamanoReal();
    void Acercar();
    void Alejar();
    // Sends the bytes, unchanged, to a printer the operator picks.
    void Imprimir();
    // Writes the bytes, unchanged, to a file the operator names.
    void GuardarComo();

private:
    void escala(double factor);

    QByteArray fBytes;
    QString fTitulo;
    QBuffer* fBuffer;
    QPdfDocument* fDocumento;
    QPdfView* fVista;
};

// Shows a stored document (Base64 text of a PDF) in the viewer. When there
// is none, or it is no readable PDF, tells the operator instead: `falta`
// says what is missing ("La saca 00000007 no tiene etiquetas guardadas").
void VerDocumento(QWidget* parent, const QString& titulo, const std::string& base64,
                  const QString& falta);

}  // namespace bultera
