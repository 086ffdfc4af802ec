// The package list: filters, editing, duplicating and viewing a label.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "data/ImpQuery.h"
#include "objetos_test.h"
#include "records/Config.h"
#include "records/numeracion.h"
#include "records/paquete.h"
#include "run_process.h"
#include "shell/Funciones.h"
#include "ui/dialogo_impresora_qt.h"
#include "ui/frmListado.h"
#include "ui/frmVisorPdf.h"
#include "ui_helpers.h"

namespace bultera::test {
namespace {

// Fixture for the package list window: it inserts three packages and opens the window on them.
// Package 1 is dated six days ago, package 2 five days ago with a tracking number and one goods
// line, and package 3 today.
class FrmListadoTest : public ObjetosTest {
protected:
    // The dates are counted back from today, so the window's default range of today minus five
    // through today always holds packages 2 and 3 and leaves out package 1.
    void SetUp() override {
        BULTERA_SETUP_BASE(ObjetosTest);
        const std::string hoy = HoyYYYYMMDD();
        const std::string haceSeis = DateToYYYYMMDD(
            std::chrono::sys_days(Hoy()) - std::chrono::days(6));
        const std::string haceCinco = DateToYYYYMMDD(
            std::chrono::sys_days(Hoy()) - std::chrono::days(5));
        Exec("insert into BUL00001 (id, fecha, remitentenombre, receptornombre, trackingnumber) "
             "values (1, '" + haceSeis + "', 'Tienda', 'Ana Silva', '')");
        Exec("insert into BUL00001 (id, fecha, remitentenombre, receptornombre, trackingnumber) "
             "values (2, '" + haceCinco + "', 'Tienda', 'Bruno Silva', 'LX000000019UY')");
        Exec("insert into BUL00001 (id, fecha, remitentenombre, receptornombre, trackingnumber) "
             "values (3, '" + hoy + "', 'Casa Sur', 'Carla Souza', '')");
        // Only package 2 gets a goods line, so the list can show both a description and the "no
        // goods" text.
        Exec("insert into BUL00002 (id, orden, descripcion, codigohs, cantidad, valor) "
             "values (2, 0, 'Zapatos', '640399', 1, 10)");
        dialogo_ = std::make_unique<DialogoImpresoraQt>();
        ventana_ = std::make_unique<TformListado>(*o_);
        ventana_->show();
        // If the window is never exposed, the fixture stops here, before any test touches its
        // widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana_.get()));
    }
    void TearDown() override {
        // The window is destroyed first and the printer dialog next. Any modal window a test
        // leaves open is then counted by VentanasAbiertas and fails the test.
        ventana_.reset();
        dialogo_.reset();
        EXPECT_EQ(VentanasAbiertas(), 0) << "una ventana quedó abierta";
        ObjetosTest::TearDown();
    }

    // The tree view is looked up by object name on every call, so these helpers follow the widget
    // the window holds at that moment.
    QTreeView* lista() { return ventana_->findChild<QTreeView*>(QStringLiteral("lista")); }
    QLineEdit* caja(const char* n) { return ventana_->findChild<QLineEdit*>(QString::fromLatin1(n)); }
    // Reads the display text of column c for every model row, top to bottom. For example,
    // columna(0) gives ids padded to eight digits, such as "00000002".
    std::vector<std::string> columna(int c) {
        std::vector<std::string> valores;
        for (int r = 0; r < lista()->model()->rowCount(); ++r)
            valores.push_back(lista()->model()->index(r, c).data().toString().toStdString());
        return valores;
    }
    // The commands act on the current row, so column 0 of the row is enough to select it.
    void seleccionar(int fila) { lista()->setCurrentIndex(lista()->model()->index(fila, 0)); }
    void menu(const char* accion) {
        auto* a = ventana_->findChild<QAction*>(QString::fromLatin1(accion));
        // A failed ASSERT here returns from this helper only. The test then goes on, with the
        // failure already recorded.
        ASSERT_NE(a, nullptr) << accion;
        a->trigger();
    }

    // Declared before ventana_, so it is destroyed after the window even without TearDown's
    // explicit order.
    std::unique_ptr<DialogoImpresoraQt> dialogo_;
    std::unique_ptr<TformListado> ventana_;
};
BULTERA_ON_EVERY_ENGINE(FrmListadoTest);

TEST_P(FrmListadoTest, OpensShowingTheLastSixDaysAndFilters) {
    const QDate hoy = QDate::currentDate();
    // A start date of today minus five covers six calendar days including today, which is why
    // package 1, six days back, is missing.
    EXPECT_EQ(ventana_->findChild<QDateEdit*>(QStringLiteral("desde"))->date(), hoy.addDays(-5));
    EXPECT_EQ(ventana_->findChild<QDateEdit*>(QStringLiteral("hasta"))->date(), hoy);
    EXPECT_THAT(columna(0), ::testing::ElementsAre("00000002", "00000003"))
        << "the range is shown without pressing Buscar";

    Pulsar(ventana_.get(), "SpeedButton1");
    EXPECT_THAT(columna(0), ::testing::ElementsAre("00000002", "00000003"));
    // A package with no goods lines shows "-- Sin Mercaderias --" instead of a description.
    EXPECT_THAT(columna(3), ::testing::ElementsAre("Zapatos", "-- Sin Mercaderias --"));
    // UserRole holds the package id as a number: row 0 is package 2.
    EXPECT_EQ(lista()->model()->index(0, 0).data(Qt::UserRole).toInt(), 2);
    Captura(ventana_.get(), "listado");

    // Ana Silva also matches " Silva ", but she falls outside the date range. The surrounding
    // spaces still let Bruno Silva through, so only package 2 is left.
    caja("txtDestinatario")->setText(QStringLiteral(" Silva "));
    Pulsar(ventana_.get(), "SpeedButton1");
    EXPECT_THAT(columna(0), ::testing::ElementsAre("00000002"));
    caja("txtDestinatario")->clear();
    // The destination filter is cleared first, so only the tracking filter applies. Package 2 is
    // the only one with a number, so only it matches "LX".
    caja("txtTracking")->setText(QStringLiteral("LX"));
    Pulsar(ventana_.get(), "SpeedButton1");
    EXPECT_THAT(columna(4), ::testing::ElementsAre("LX000000019UY"));
}

TEST_P(FrmListadoTest, CommandsWithoutSelectionDoNothing) {
    Pulsar(ventana_.get(), "SpeedButton1");
    // Nothing is selected, so every one of these commands must return without opening a window or
    // changing a row.
    for (const char* accion : {"Modificar1", "ImprimirEtiqueta1", "ImprimirEtiquetaDevolucion1",
                               "Duplicar1", "VerEtiqueta1"})
        menu(accion);  // a modal window would stay open and fail the tear-down
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "3");
}

TEST_P(FrmListadoTest, ModifyCancelledRefreshesAndDuplicateAddsTodaysCopy) {
    Pulsar(ventana_.get(), "SpeedButton1");
    seleccionar(0);
    QString receptor;
    AlAbrirseModal([&receptor](QWidget* editor) {
        receptor = editor->findChild<QLineEdit*>(QStringLiteral("txtRecNombre"))->text();
        Captura(editor, "listado_modificar");
        // boton2 closes the editor without saving. The list is still reloaded and keeps its two
        // rows.
        Pulsar(editor, "boton2");
    });
    menu("Modificar1");
    EXPECT_EQ(receptor, QStringLiteral("Bruno Silva"));
    EXPECT_EQ(lista()->model()->rowCount(), 2);

    seleccionar(0);
    // The copy of package 2 gets id 4, today's date, the same receiver and goods, and no tracking
    // number. It lands last because its date is today.
    menu("Duplicar1");
    EXPECT_THAT(columna(0), ::testing::ElementsAre("00000002", "00000003", "00000004"));
    EXPECT_THAT(columna(2), ::testing::ElementsAre("Bruno Silva", "Carla Souza", "Bruno Silva"));
    EXPECT_THAT(columna(3), ::testing::ElementsAre("Zapatos", "-- Sin Mercaderias --", "Zapatos"));
    EXPECT_EQ(columna(4).back(), "") << "a copy has no tracking number";
    EXPECT_EQ(Scalar("select fecha from BUL00001 where id=4"), HoyYYYYMMDD());
}

TEST_P(FrmListadoTest, ViewLabelShowsTheStoredPdfOrSaysThereIsNone) {
    Pulsar(ventana_.get(), "SpeedButton1");
    // Rows are ordered 2, 3, so row 1 is package 3.
    seleccionar(1);  // package 3 has no label
    QString aviso;
    ResponderMensaje(&aviso);
    menu("VerEtiqueta1");
    EXPECT_THAT(aviso.toStdString(), ::testing::HasSubstr("no tiene etiqueta"));

    {
        // The braces end the query's life before the window's commands read the stored label.
        TImpQuery q(db(), true);
        // Stores a one-page label PDF for package 3, the selected row, so the print and view
        // commands below have a document.
        numeracion::SalvarDocumento(q, 1, 1, 3, DocumentoPdfBase64("Etiqueta LX000000019UY"));
    }
    // Printing on a label printer that is not installed asks which one to use.
    o_->_Configuracion->ImpresoraEtiquetas = "NoInstalada";
    // Saved so that the print command reads the uninstalled printer name from the configuration.
    o_->_Configuracion->Salvo();
    QString titulo;
    AlAbrirseModal([&titulo](QWidget* w) {
        titulo = w->windowTitle();
        Captura(w, "dialogo_impresora");
        // Rejecting closes the printer choice without printing.
        qobject_cast<QDialog*>(w)->reject();
    });
    menu("ImprimirEtiqueta1");
    EXPECT_THAT(titulo.toStdString(), ::testing::StartsWith("Imprimir"));

    // Starts at -1 so that a viewer that never opens fails the check below.
    int paginas = -1;
    AlAbrirseModal([&paginas](QWidget* w) {
        auto* visor = qobject_cast<TformVisorPdf*>(w);
        ASSERT_NE(visor, nullptr);
        paginas = visor->paginas();
        Captura(visor, "visor_etiqueta");
        visor->close();
    });
    menu("VerEtiqueta1");
    EXPECT_EQ(paginas, 1);
}

TEST_P(FrmListadoTest, SeveralRowsSelectedPrintAsOneJob) {
    const char* out = std::getenv("BULTERA_TEST_CUPS_OUT");
    if (!out || !std::getenv("CUPS_SERVER")) GTEST_SKIP() << "CUPS is not running";
    namespace fs = std::filesystem;
    const fs::path cola = fs::path(out) / "Etiquetas";
    // The queue folder is emptied so that only the job sent by this test is counted.
    if (fs::exists(cola))
        for (const auto& entry : fs::directory_iterator(cola)) fs::remove(entry.path());
    // Packages 4 to 8 are dated today and each gets a label. With packages 2 and 3 this gives the
    // seven rows checked below.
    for (int id = 4; id <= 8; ++id) {
        Exec("insert into BUL00001 (id, fecha, remitentenombre, receptornombre, trackingnumber) "
             "values (" + std::to_string(id) + ", '" + HoyYYYYMMDD() + "', 'Tienda', 'Cliente " +
             std::to_string(id) + "', 'LX00000000" + std::to_string(id) + "UY')");
        TImpQuery q(db(), true);
        numeracion::SalvarDocumento(q, 1, 1, id,
                                    DocumentoPdfBase64("Etiqueta " + std::to_string(id)));
    }
    o_->_Configuracion->ImpresoraEtiquetas = "Etiquetas";
    o_->_Configuracion->Salvo();
    Pulsar(ventana_.get(), "SpeedButton1");
    ASSERT_EQ(lista()->model()->rowCount(), 7);
    // Rows 2 to 6: packages 4 to 8.
    for (int fila = 2; fila <= 6; ++fila)
        lista()->selectionModel()->select(lista()->model()->index(fila, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Captura(ventana_.get(), "listado_cinco_seleccionados");

    QString aviso;
    AlAbrirseModal([&aviso](QWidget* caja) {
        aviso = qobject_cast<QMessageBox*>(caja)->text();
        Captura(caja, "listado_impresion_enviada");
        qobject_cast<QMessageBox*>(caja)->accept();
    });
    menu("ImprimirEtiquetas1");
    EXPECT_THAT(aviso.toStdString(),
                ::testing::StartsWith("Enviado a Etiquetas: 1 trabajo, 5 páginas"));

    std::vector<fs::path> impresos;
    // Polls for up to 600 × 100 ms, which is 60 s, until a non-empty file exists and lpstat lists
    // no pending jobs on the queue.
    for (int i = 0; i < 600; ++i) {
        impresos.clear();
        if (fs::exists(cola))
            for (const auto& entry : fs::directory_iterator(cola))
                if (fs::file_size(entry.path()) > 0) impresos.push_back(entry.path());
        if (!impresos.empty() && RunCommand("lpstat -o Etiquetas").out.empty()) break;
        QTest::qWait(100);
    }
    QTest::qWait(300);  // the writer may still be closing it
    ASSERT_EQ(impresos.size(), 1u) << "one job for the selection";
    EXPECT_THAT(RunCommand("pdfinfo " + ShellQuote(impresos[0].string())).out,
                ::testing::HasSubstr("Pages:           5"));
    const std::string texto = RunCommand("pdftotext " + ShellQuote(impresos[0].string()) + " -").out;
    // Pages follow the selection order. If "Etiqueta 4" is missing, find returns npos, the largest
    // value, so the check fails.
    EXPECT_LT(texto.find("Etiqueta 4"), texto.find("Etiqueta 8"));
}

}  // namespace
}  // namespace bultera::test
