/*
 * Helpers shared by the window tests: a polling timer that acts on the next modal window, a
 * message-box responder built on it, button presses by object name, screenshots that first wait
 * for PDF pages to be drawn, a small generated PDF, and a count of visible top-level windows.
 * AlAbrirseModal must be armed before the call that opens the modal. That call blocks inside the
 * modal's own event loop, and only the timer, firing inside that loop, can act on the window.
 * ResponderMensaje is AlAbrirseModal with a fixed action, and Captura runs the page wait before it
 * grabs the window.
 */
#include "ui_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPdfView>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "postal/base64.h"

namespace bultera::test {

QPointer<QTimer> AlAbrirseModal(std::function<void(QWidget*)> accion) {
    // The modal already active, if any, is remembered so that a window open before the call is not
    // taken for the new one.
    QPointer<QWidget> antes = QApplication::activeModalWidget();
    // The timer has no parent. It deletes itself with deleteLater when it fires the action or
    // gives up; until then the caller can delete it through the returned QPointer.
    auto* reloj = new QTimer;
    // Shared so that every copy of the lambda reads the same clock started here.
    auto espera = std::make_shared<QElapsedTimer>();
    espera->start();
    QObject::connect(reloj, &QTimer::timeout, reloj, [reloj, espera, antes, accion] {
        QWidget* modal = QApplication::activeModalWidget();
        // The modal must also be visible, so `accion` never runs on a window that is still being
        // set up.
        if (modal != nullptr && modal != antes.data() && modal->isVisible()) {
            // The timer is stopped before `accion` runs, because `accion` may enter nested event
            // loops during which the timer would otherwise fire again.
            reloj->stop();
            reloj->deleteLater();
            accion(modal);
            return;
        }
        // The timer gives up after 10000 ms (10 s) without a new modal.
        if (espera->elapsed() > 10000) {
            reloj->stop();
            reloj->deleteLater();
            ADD_FAILURE() << "no se abrió ninguna ventana modal";
        }
    });
    // The timer polls every 10 ms.
    reloj->start(10);
    return reloj;
}

void ResponderMensaje(QString* texto) {
    AlAbrirseModal([texto](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr) {
            ADD_FAILURE() << "se esperaba un mensaje y se abrió " << w->objectName().toStdString();
            w->close();
            return;
        }
        if (texto) {
            *texto = box->text();
            // The informative text, when there is any, goes after a line break. A box with "A" and
            // informative "B" yields "A\nB".
            if (!box->informativeText().isEmpty()) *texto += QLatin1Char('\n') + box->informativeText();
        }
        // The button is chosen in this order: the default button, then the Escape button, then the
        // first button in the box.
        if (box->defaultButton() != nullptr)
            box->defaultButton()->click();
        else if (box->escapeButton() != nullptr)
            box->escapeButton()->click();
        else
            box->buttons().first()->click();
    });
}

void Pulsar(QWidget* ventana, const char* boton) {
    auto* b = ventana->findChild<QAbstractButton*>(QString::fromLatin1(boton));
    // ASSERT in a void function only returns from Pulsar, so the test goes on with the failure
    // recorded.
    ASSERT_NE(b, nullptr) << boton;
    b->click();
}

namespace {

// Anything darker than the page and the grey around it: the page's text.
bool ConTinta(const QImage& imagen) {
    // Only every second pixel in both directions is read, a quarter of the image. A gray level
    // below 100 counts as ink.
    for (int y = 0; y < imagen.height(); y += 2)
        for (int x = 0; x < imagen.width(); x += 2)
            if (qGray(imagen.pixel(x, y)) < 100) return true;
    return false;
}

// A PDF view draws its pages on a thread of its own: a picture taken at once
// shows a blank page. Waits until the text is drawn (at most 5 s).
void EsperarPaginasDibujadas(QWidget* ventana) {
    for (QPdfView* vista : ventana->findChildren<QPdfView*>()) {
        // Views with no document or no pages are skipped, since they would never show ink.
        if (vista->document() == nullptr || vista->document()->pageCount() == 0) continue;
        QElapsedTimer reloj;
        reloj.start();
        // The loop polls every 20 ms for up to 5000 ms. If no ink appears by then, the picture is
        // taken anyway and no failure is recorded.
        while (reloj.elapsed() < 5000 && !ConTinta(vista->viewport()->grab().toImage()))
            QTest::qWait(20);
    }
}

}  // namespace

void Captura(QWidget* ventana, const std::string& nombre) {
    EsperarPaginasDibujadas(ventana);
    // mkpath creates the whole screenshots path if it is missing; it succeeds when the path
    // already exists.
    QDir().mkpath(QStringLiteral(BULTERA_SCREENSHOTS));
    const QString archivo =
        QStringLiteral(BULTERA_SCREENSHOTS "/%1.png").arg(QString::fromStdString(nombre));
    EXPECT_TRUE(ventana->grab().save(archivo)) << archivo.toStdString();
}

std::string DocumentoPdfBase64(const std::string& texto) {
    // The content stream strokes a rectangle and writes `texto` in Helvetica at 16 points.
    const std::string contenido = "2 w 14 14 255 397 re S BT /F1 16 Tf 28 380 Td (" + texto +
                                  ") Tj ET\n";
    // There are five objects: catalog, page tree, one page, font and content. The content's Length
    // is computed from `contenido` so the stream length always matches whatever `texto` is.
    const std::string pdf =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 283 425]"
        "/Resources<</Font<</F1 4 0 R>>>>/Contents 5 0 R>>endobj\n"
        "4 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
        "5 0 obj<</Length " +
        std::to_string(contenido.size()) + ">>stream\n" + contenido +
        "endstream\nendobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
    return EncodeBase64(std::vector<unsigned char>(pdf.begin(), pdf.end()));
}

// Only visible top-level widgets count; hidden or deleted-later windows do not.
int VentanasAbiertas() {
    int abiertas = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) ++abiertas;
    return abiertas;
}

}  // namespace bultera::test
