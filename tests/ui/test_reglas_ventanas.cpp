// Brazil's rules and annulled parcels in the windows: the editor's warning
// for a vague description and its estimated tax, the bag window's red line
// for an annulled parcel, the list's greyed row, and the settings tab that
// changes a rule.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "objetos_test.h"
#include "records/anulacion.h"
#include "records/paquete.h"
#include "records/reglas_brasil.h"
#include "shell/Funciones.h"
#include "ui/frmConfig.h"
#include "ui/frmListado.h"
#include "ui/frmPaquete.h"
#include "ui/frmSaca.h"
#include "ui_helpers.h"

namespace bultera::test {
namespace {

using ::testing::HasSubstr;

// After each test, TearDown counts the top-level windows still visible before the base teardown
// runs. A test that leaves one open fails itself instead of leaving the window for the next test.
class ReglasVentanas : public ObjetosTest {
protected:
    void TearDown() override {
        EXPECT_EQ(VentanasAbiertas(), 0) << "una ventana quedó abierta";
        ObjetosTest::TearDown();
    }
    // Finds a child by object name and type. A missing child is recorded as a non-fatal failure
    // naming it, and the result, then nullptr, is still returned.
    template <class W = QWidget>
    static W* hijo(QWidget* en, const char* nombre) {
        W* w = en->findChild<W*>(QString::fromLatin1(nombre));
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
};
BULTERA_ON_EVERY_ENGINE(ReglasVentanas);

// Only the description is vague; every other entry the editor needs is filled below, so that the
// expected message list holds the description warning alone.
TEST_P(ReglasVentanas, TheEditorWarnsOfAVagueDescriptionAndShowsTheEstimatedTax) {
    o_->_paquete->inicializar();
    TMercaderia& m = o_->_paquete->mercaderias.add();
    m.descripcion = "Presente";
    m.codigoHs = "910211";
    m.cantidad = 1;
    m.valor = 100;
    o_->_paquete->moneda = "USD";
    TformPaquete editor(*o_);
    // cargoForm loads the parcel into the widgets before anything is set on them.
    editor.cargoForm();
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    for (const char* c : {"cmbModoDistribucionDescripcion", "cmbMetodoDePago", "cmbRemPais"})
        hijo<QComboBox>(&editor, c)->setCurrentIndex(1);
    auto* moneda = hijo<QComboBox>(&editor, "cmbMoneda");
    // If the caption were absent, findText would give -1 and the combo would be left with nothing
    // selected.
    moneda->setCurrentIndex(moneda->findText(QStringLiteral("Dólar estadounidense")));
    auto* estado = hijo<QComboBox>(&editor, "cmbEstadosBraDescripcion");
    estado->setCurrentIndex(estado->findText(QStringLiteral("São Paulo")));
    auto* tipo = hijo<QComboBox>(&editor, "cmbRecTipoDoc");
    tipo->setCurrentIndex(tipo->findText(QStringLiteral("CPF")));
    const std::pair<const char*, const char*> textos[] = {
        {"txtFlete", "10"},
        {"txtAlto", "10"},
        {"txtLargo", "10"},
        {"txtPeso", "2"},
        {"txtAncho", "10"},
        {"txtRecNombre", "Ana"},
        {"txtRecDocumento", "52998224725"},
        {"txtRecDireccion", "Rua"},
        {"txtRecDireccionNumero", "1"},
        {"txtRecCodPostal", "01310100"},
        {"txtRecCiudad", "São Paulo"},
        {"txtRemNombre", "Tienda"},
        {"txtRemDireccion", "18 de Julio"},
        {"txtRemDireccionNumero", "1"},
        {"txtRemCodPostal", "11100"},
        {"txtRemCiudad", "Montevideo"},
    };
    for (const auto& [n, v] : textos) hijo<QLineEdit>(&editor, n)->setText(QString::fromUtf8(v));
    auto* tabs = hijo<QTabWidget>(&editor, "PageControl1");
    // Page 3 holds the value-and-tax label. The same page is later expected to come forward when
    // the vague merchandise is reported.
    tabs->setCurrentIndex(3);
    // The two parts in the expected text add up to the total: 40.00 + 28.67 = 68.67.
    EXPECT_EQ(hijo<QLabel>(&editor, "lblValorEImpuesto")->text().toStdString(),
              "Valor total: 100.00 USD    Impuesto estimado en Brasil: US$ 68.67 (importación "
              "40.00 + ICMS 28.67; es una estimación)");
    Captura(&editor, "reglas_editor_impuesto");

    QString lista;
    // Armed before the save press, so the warning's modal loop is answered by the timer.
    // "Corregir" returns to the form.
    QPointer<QTimer> vigia = AlAbrirseModal([&lista](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        lista = box->informativeText();
        Captura(w, "reglas_editor_descripcion_vaga");
        Pulsar(w, "Corregir");
    });
    // The editor is moved off page 3 first, so the later check proves the editor itself brought
    // page 3 forward.
    tabs->setCurrentIndex(0);
    Pulsar(&editor, "boton1");
    // If the watcher already fired, it is deleting itself and the QPointer is null, so this
    // deletes nothing. Otherwise deleting it stops the 10 s failure.
    delete vigia.data();
    EXPECT_EQ(lista.toStdString(),
              "• La descripción de la mercadería 1, «Presente», es vaga: diga qué contiene "
              "(regla descripciones-vagas)");
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(tabs->currentIndex(), 3) << "the merchandise at fault comes forward";
    // Nothing may be stored after "Corregir".
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "0");

    // Described: nothing to warn, it is saved.
    o_->_paquete->mercaderias.get_item(0).descripcion = "Presente de cumpleaños — reloj";
    Pulsar(&editor, "boton1");
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "1");
}

// Two parcels are saved and the first is annulled. AnuloPaquete returns an empty string on
// success. The good parcel is scanned first to show the normal status, then the annulled one.
TEST_P(ReglasVentanas, TheBagWindowAnswersAnAnnulledParcelInRed) {
    const int id = GuardoPaquete(*o_, "Ana", 1, 1, "LX000000019UY");
    GuardoPaquete(*o_, "Beto", 1, 2, "LX000000022UY");
    ASSERT_EQ(AnuloPaquete(*o_, id, "El cliente canceló la compra"), "");
    TFormSaca saca(*o_);
    saca.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&saca));
    auto* caja = hijo<QLineEdit>(&saca, "trackingnumber");
    auto* status = hijo<QLabel>(&saca, "status");
    caja->setText(QStringLiteral("LX000000022UY"));
    // Return in the tracking box submits the scan.
    QTest::keyClick(caja, Qt::Key_Return);
    EXPECT_EQ(status->text(), QStringLiteral("Paquete Ingresado"));
    caja->setText(QStringLiteral("LX000000019UY"));
    QTest::keyClick(caja, Qt::Key_Return);
    EXPECT_EQ(status->text(), QStringLiteral("Paquete anulado: El cliente canceló la compra"));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::red));
    // Only the first, good parcel is in the list; the annulled scan added nothing.
    EXPECT_EQ(hijo<QTreeView>(&saca, "lista")->model()->rowCount(), 1) << "it was not added";
    Captura(&saca, "reglas_saca_paquete_anulado");
    // reject closes the window so the TearDown count is zero.
    saca.reject();
}

// Row 0 is the annulled parcel and row 1 the other one. Column 5 is the estimated tax and column 6
// the annulment note, which stays empty for a live parcel.
TEST_P(ReglasVentanas, TheListShowsAnAnnulledParcelGreyedWithItsReason) {
    const int anulado = GuardoPaquete(*o_, "Ana", 1, 1, "LX000000019UY");
    GuardoPaquete(*o_, "Beto", 1, 2, "LX000000022UY");
    ASSERT_EQ(AnuloPaquete(*o_, anulado, "Contenido rechazado en mostrador"), "");
    TformListado listado(*o_);
    listado.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&listado));
    // The row checks below expect the list to be filled after this call.
    listado.SpeedButton1Click();
    const QAbstractItemModel* modelo = hijo<QTreeView>(&listado, "lista")->model();
    ASSERT_EQ(modelo->rowCount(), 2);
    EXPECT_EQ(modelo->headerData(5, Qt::Horizontal).toString(),
              QStringLiteral("Impuesto estimado"));
    EXPECT_EQ(modelo->index(0, 5).data().toString(), QStringLiteral("US$ 4.46"));
    EXPECT_EQ(modelo->index(0, 6).data().toString(),
              QStringLiteral("Anulado: Contenido rechazado en mostrador"));
    EXPECT_EQ(modelo->index(1, 6).data().toString(), QString());
    const QPalette paleta = hijo<QTreeView>(&listado, "lista")->palette();
    // A greyed row means the foreground brush equals the view palette's disabled text colour. A
    // live row sets no foreground at all.
    EXPECT_EQ(modelo->index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(),
              paleta.color(QPalette::Disabled, QPalette::Text));
    EXPECT_FALSE(modelo->index(1, 1).data(Qt::ForegroundRole).isValid());
    Captura(&listado, "reglas_listado_anulado");

    // "Restituir" on the menu undoes it.
    hijo<QTreeView>(&listado, "lista")->setCurrentIndex(modelo->index(0, 0));
    hijo<QAction>(&listado, "Restituir1")->trigger();
    EXPECT_EQ(modelo->index(0, 6).data().toString(), QString());
    EXPECT_EQ(Scalar("select count(*) from BUL00026"), "0");
    listado.reject();
}

TEST_P(ReglasVentanas, TheSettingsTabChangesARuleAndRefusesAMalformedOne) {
    TFormConfig config(*o_);
    config.cargoForm();
    config.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&config));
    auto* pestanas = hijo<QTabWidget>(&config, "pestanas");
    pestanas->setCurrentIndex(1);
    EXPECT_EQ(pestanas->tabText(1), QStringLiteral("Reglas de Brasil"));
    auto* clave = hijo<QComboBox>(&config, "cmbClave");
    auto* valor = hijo<QLineEdit>(&config, "txtValor");
    clave->setCurrentText(QStringLiteral("valor-maximo-usd"));

    // "4.000,50" uses a dot to group thousands and a comma for decimals. The rule refuses it, and
    // the value read for today stays at 3000.
    valor->setText(QStringLiteral("4.000,50"));
    QString error;
    QPointer<QTimer> vigia = AlAbrirseModal([&error](QWidget* w) {
        error = qobject_cast<QMessageBox*>(w)->text();
        Captura(w, "reglas_config_valor_mal_formado");
        qobject_cast<QMessageBox*>(w)->accept();
    });
    Pulsar(&config, "btnGuardarRegla");
    // The QPointer makes this a no-op when the watcher has already deleted itself.
    delete vigia.data();
    EXPECT_THAT(error.toStdString(), HasSubstr("Valor no válido para la regla valor-maximo-usd"));
    EXPECT_EQ(ReglasEn(db(), HoyYYYYMMDD()).valorMaximoUsd, 3000);

    valor->setText(QStringLiteral("4000"));
    Pulsar(&config, "btnGuardarRegla");
    EXPECT_EQ(ReglasEn(db(), HoyYYYYMMDD()).valorMaximoUsd, 4000);
    const QAbstractItemModel* modelo = hijo<QTreeView>(&config, "listaReglas")->model();
    bool listada = false;
    // Each row with the rule's key overwrites `listada`, so the last such row decides.
    for (int r = 0; r < modelo->rowCount(); ++r)
        if (modelo->index(r, 0).data().toString() == QStringLiteral("valor-maximo-usd"))
            listada = modelo->index(r, 1).data().toString() == QStringLiteral("4000");
    EXPECT_TRUE(listada);
    Captura(&config, "reglas_config_pestana");
    config.reject();
}

}  // namespace
}  // namespace bultera::test
