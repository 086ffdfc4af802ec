// The document preview: zoom, print and save from its tool bar.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QFileDialog>
#include <QPdfView>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/printing.h"
#include "postal/base64.h"
#include "ui/frmVisorPdf.h"
#include "ui_helpers.h"

namespace bultera::test {
namespace {

// The operator cancels the print dialog, and says which document it was.
class DialogoQueCancela : public TDialogoImpresora {
public:
    // Records the title and returns nullopt, which is what cancelling the dialog looks like.
    std::optional<std::string> ElegirImpresora(const std::string& titulo) override {
        titulos.push_back(titulo);
        return std::nullopt;
    }
    std::vector<std::string> titulos;
};

// A label PDF is built and shown; each tool bar action is then triggered and its effect checked.
TEST(VisorPdf, ZoomsPrintsAndSavesFromItsToolBar) {
    const std::vector<unsigned char> pdf = DecodeBase64(DocumentoPdfBase64("Etiqueta 00000001"));
    TformVisorPdf visor(QStringLiteral("Etiqueta del paquete 00000001"), pdf);
    visor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&visor));
    auto* barra = visor.findChild<QToolBar*>(QStringLiteral("barraVisor"));
    ASSERT_NE(barra, nullptr);
    auto* vista = visor.findChild<QPdfView*>(QStringLiteral("visor"));
    const auto accion = [&](const char* nombre) {
        auto* a = visor.findChild<QAction*>(QString::fromLatin1(nombre));
        EXPECT_NE(a, nullptr) << nombre;
        // Each action must also have a visible button on the tool bar.
        EXPECT_TRUE(barra->widgetForAction(a)->isVisible()) << nombre;
        return a;
    };
    Captura(barra, "visor_barra");

    // Real size sets Custom mode at 1.0. Zooming in multiplies by 1.25, and two zoom-outs divide
    // by 1.25 twice: 1.25 → 1.0 → 0.8.
    accion("btnTamanoReal")->trigger();
    EXPECT_EQ(vista->zoomMode(), QPdfView::ZoomMode::Custom);
    EXPECT_DOUBLE_EQ(vista->zoomFactor(), 1.0);
    accion("btnAcercar")->trigger();
    EXPECT_DOUBLE_EQ(vista->zoomFactor(), 1.25);
    accion("btnAlejar")->trigger();
    accion("btnAlejar")->trigger();
    EXPECT_DOUBLE_EQ(vista->zoomFactor(), 0.8);
    accion("btnAjustarAncho")->trigger();
    EXPECT_EQ(vista->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    // From a fitted page "+" starts at the size shown, not at 100 %.
    accion("btnAcercar")->trigger();
    EXPECT_EQ(vista->zoomMode(), QPdfView::ZoomMode::Custom);
    // The fitted factor depends on the window's width, so only a lower bound is checked.
    EXPECT_GT(vista->zoomFactor(), 0.1);
    Captura(&visor, "visor_acercado");

    DialogoQueCancela dialogo;
    TDialogoImpresora* antes = DialogoImpresora();
    // The global printer dialog is swapped for the one that cancels and is restored right after
    // the print, before any check can stop the test.
    SetDialogoImpresora(&dialogo);
    accion("btnImprimir")->trigger();
    SetDialogoImpresora(antes);
    EXPECT_EQ(dialogo.titulos, std::vector<std::string>{"Etiqueta del paquete 00000001"});

    // The process id in the name keeps concurrent runs from sharing one file.
    const std::string destino = (std::filesystem::temp_directory_path() /
                                 ("bultera-visor-" + std::to_string(::getpid()) + ".pdf"))
                                    .string();
    // Removed first so that a leftover file cannot pass the byte comparison.
    std::filesystem::remove(destino);
    // The watcher is not kept because it deletes itself once the dialog opens. accept is queued so
    // it runs after this callback, inside the dialog's own loop.
    AlAbrirseModal([&](QWidget* w) {
        auto* archivo = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(archivo, nullptr);
        archivo->selectFile(QString::fromStdString(destino));
        QMetaObject::invokeMethod(archivo, "accept", Qt::QueuedConnection);
    });
    accion("btnGuardarComo")->trigger();
    std::ifstream in(destino, std::ios::binary);
    const std::vector<unsigned char> escrito{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(escrito, pdf) << "the stored bytes, unchanged";
    std::filesystem::remove(destino);
    visor.close();
}

}  // namespace
}  // namespace bultera::test
