// The bag windows: scanning with its checks in order, the picker, the
// weight, "Aceptar", and the bag list with its previews.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include "data/ImpQuery.h"
#include "objetos_test.h"
#include "records/Saca.h"
#include "records/numeracion.h"
#include "records/paquete.h"
#include "shell/Funciones.h"
#include "ui/frmListadoSacas.h"
#include "ui/frmPaquetesSinSaca.h"
#include "ui/frmSaca.h"
#include "ui/frmVisorPdf.h"
#include "ui_helpers.h"

namespace bultera::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture for the bag window. SetUp saves five packages and one bag holding package 4, so each
// check the scan makes has a package to trip it. The helpers find widgets by object name in the
// bag window, or in a window passed in.
class FrmSacaTest : public ObjetosTest {
protected:
    void SetUp() override {
        BULTERA_SETUP_BASE(ObjetosTest);
        // Packages 1, 2 and 4 share mode 1 and package 3 has mode 2, so 3 is refused for its mode.
        // The last has no tracking number, so the picker never offers it. The weights 1.25 and 2.5
        // add up to the 3.75 expected later.
        Paquete("LX000000001UY", 1, 1.25, "Ana");
        Paquete("LX000000002UY", 1, 2.5, "Beto");
        Paquete("LX000000003UY", 2, 0.75, "Carla");
        Paquete("LX000000004UY", 1, 4, "Dora");
        Paquete("", 1, 9, "Sin Numero");
        // Bag 1 holds package 4.
        TSaca& s = *o_->_Saca;
        // The record is cleared before it is filled, and cleared again after it is saved. The
        // window each test opens then starts on an empty bag, not on this saved one, which the bag
        // list shows as 00000001.
        s.Inicializo();
        s.Paquetes().add().TRackingNumber = "LX000000004UY";
        s.SetServiceSubClass("NX");
        s.salvo();
        s.Inicializo();
    }
    void TearDown() override {
        // The window is destroyed before the count, so the fixture's own window is not reported as
        // one left open.
        ventana_.reset();
        EXPECT_EQ(VentanasAbiertas(), 0) << "una ventana quedó abierta";
        ObjetosTest::TearDown();
    }
    // Saves a package with a sender and receiver, then ties the tracking number to its new Id with
    // GuardoNumero. An empty tracking string is still passed through.
    void Paquete(const std::string& tracking, int modo, double peso, const std::string& nombre) {
        TPaquete& p = *o_->_paquete;
        p.inicializar();
        p.remitenteNombre = "Tienda";
        p.receptorNombre = nombre;
        p.idModo = modo;
        p.peso = peso;
        ASSERT_TRUE(p.salvo());
        GuardoNumero(db(), p.Id, tracking);
    }
    // Shows the window over the shared objects and waits until it is exposed, so focus and typed
    // keys reach its widgets.
    TFormSaca& Abrir() {
        ventana_ = std::make_unique<TFormSaca>(*o_);
        ventana_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(ventana_.get()));
        return *ventana_;
    }
    template <class T = QWidget>
    T* hijo(const char* nombre, QWidget* en = nullptr) {
        return (en ? en : ventana_.get())->findChild<T*>(QString::fromLatin1(nombre));
    }
    // A scan is the text in the tracking box followed by Return, as a scanner types it.
    void Escanear(const QString& tracking) {
        hijo<QLineEdit>("trackingnumber")->setText(tracking);
        QTest::keyClick(hijo<QLineEdit>("trackingnumber"), Qt::Key_Return);
    }
    QString status() { return hijo<QLabel>("status")->text(); }
    // A refused scan is shown by a status line painted pure red. Any other colour counts as not
    // red.
    bool rojo() {
        return hijo<QLabel>("status")->palette().color(QPalette::WindowText) == QColor(Qt::red);
    }
    QString peso() { return hijo<QLabel>("pesoSaca")->text(); }
    // Returns the object name of the checked radio button, or an empty string while neither is
    // checked, as on a new empty bag.
    QString modo() {
        for (const char* r : {"Standar", "Express"})
            if (hijo<QRadioButton>(r)->isChecked()) return QString::fromLatin1(r);
        return {};
    }
    // Reads the display text of column c, row by row, from the tree view named "lista" in the
    // given window.
    std::vector<std::string> columna(int c, QWidget* en = nullptr) {
        auto* lista = hijo<QTreeView>("lista", en);
        std::vector<std::string> valores;
        for (int r = 0; r < lista->model()->rowCount(); ++r)
            valores.push_back(lista->model()->index(r, c).data().toString().toStdString());
        return valores;
    }
    // Triggers the action directly by its object name, without opening any menu. If the action is
    // missing, the helper stops with a failure.
    void menu(QWidget* en, const char* accion) {
        auto* a = en->findChild<QAction*>(QString::fromLatin1(accion));
        ASSERT_NE(a, nullptr) << accion;
        a->trigger();
    }

    std::unique_ptr<TFormSaca> ventana_;
};
BULTERA_ON_EVERY_ENGINE(FrmSacaTest);

// The checks run in order and stop at the first that fails; the mode of a
// new bag is the first package's.
TEST_P(FrmSacaTest, ScanningChecksInOrderAndSavesTheBag) {
    Abrir();
    // An empty bag shows its weight as "  0.00": width six, two decimals. The country starts as
    // UY, with no mode chosen, and the focus starts in the tracking box so a scan can start at
    // once.
    EXPECT_EQ(peso(), QStringLiteral("  0.00"));
    EXPECT_EQ(hijo<QComboBox>("cmbRemPaisCod")->currentText(), QStringLiteral("UY"));
    EXPECT_EQ(modo(), QString());
    EXPECT_EQ(QApplication::focusWidget(), hijo<QLineEdit>("trackingnumber"));
    // Each step is one scan: the status text expected, whether it is red, the mode and the running
    // weight. For example, 1.25 after package 1 plus 2.5 after package 2 gives 3.75. Every refused
    // scan leaves the weight at 3.75.
    const struct {
        const char* tracking;
        const char* status;
        bool rojo;
        const char* modo;
        const char* peso;
    } pasos[] = {
        {"LX000000001UY", "Paquete Ingresado", false, "Standar", "  1.25"},
        {"LX000000001UY", "Paquete ya existe en saca", true, "Standar", "  1.25"},
        // Typed in lower case: the number it is.
        {"lx000000002uy", "Paquete Ingresado", false, "Standar", "  3.75"},
        {"LX000000003UY", "Paquete con distinto modo de distribucion", true, "Standar", "  3.75"},
        {"LX000000004UY", "Paquete ya esta en una saca", true, "Standar", "  3.75"},
        {"NOEXISTE", "No hay ningún paquete con ese tracking number", true, "Standar", "  3.75"},
    };
    for (const auto& p : pasos) {
        // Labels any failure inside the loop with the tracking number of the step.
        SCOPED_TRACE(p.tracking);
        Escanear(QString::fromLatin1(p.tracking));
        EXPECT_EQ(status(), QString::fromUtf8(p.status));
        // What a screen reader speaks.
        EXPECT_EQ(hijo<QLabel>("status")->accessibleName(), QString::fromUtf8(p.status));
        EXPECT_EQ(hijo<QLabel>("status")->accessibleDescription(), QString::fromUtf8(p.status));
        EXPECT_EQ(rojo(), p.rojo);
        EXPECT_EQ(modo(), QString::fromLatin1(p.modo));
        EXPECT_EQ(peso(), QString::fromLatin1(p.peso));
        auto* caja = hijo<QLineEdit>("trackingnumber");
        if (p.rojo) {
            // A refused number stays, selected: a typo can be seen, and the
            // next scan replaces it.
            EXPECT_EQ(caja->text(), QString::fromLatin1(p.tracking));
            EXPECT_EQ(caja->selectedText(), caja->text());
        } else {
            EXPECT_EQ(caja->text(), QString()) << "the box is emptied";
        }
    }
    // The lower-case scan is listed in upper case. Column 1 is the package id padded to eight
    // digits, column 3 the receiver, and column 4 the weight at width eight.
    EXPECT_THAT(columna(0), ElementsAre("LX000000001UY", "LX000000002UY"));
    EXPECT_THAT(columna(1), ElementsAre("00000001", "00000002"));
    EXPECT_THAT(columna(3), ElementsAre("Ana", "Beto"));
    EXPECT_THAT(columna(4), ElementsAre("    1.25", "    2.50"));

    // A repeated scan turns the status red, so the key press that follows can be seen to clear it.
    Escanear(QStringLiteral("LX000000001UY"));
    ASSERT_TRUE(rojo());
    QTest::keyClick(hijo<QLineEdit>("precinto"), Qt::Key_A);
    EXPECT_EQ(status(), QString()) << "any key clears the status";
    EXPECT_EQ(hijo<QLineEdit>("precinto")->text(), QStringLiteral("a"));
    hijo<QCheckBox>("peligrosa")->setChecked(true);
    Captura(ventana_.get(), "saca");

    // boton1 is Aceptar. The new bag gets id 2 because bag 1 already exists, and its two lines are
    // saved in BUL00015 under that id.
    Pulsar(ventana_.get(), "boton1");
    EXPECT_FALSE(ventana_->isVisible());
    EXPECT_EQ(ventana_->result(), QDialog::Accepted);
    EXPECT_EQ(Scalar("select count(*) from BUL00014"), "2");
    EXPECT_EQ(Scalar("select NroPrecinto from BUL00014 where id=2"), "a");
    EXPECT_EQ(Scalar("select CountryOfOrigin from BUL00014 where id=2"), "UY");
    EXPECT_EQ(Scalar("select bagcontent from BUL00014 where id=2"), "0");
    EXPECT_EQ(Scalar("select ServiceSubClass from BUL00014 where id=2"), "NX");
    EXPECT_DOUBLE_EQ(std::stod(Scalar("select weightEmptyBag from BUL00014 where id=2")), 0.12);
    EXPECT_EQ(Scalar("select count(*) from BUL00015 where id=2"), "2");
}


// The result line is an alert for a screen reader: what it says is announced
// as it comes. (The events themselves reach a screen reader only through a
// real accessibility bus: see accesibilidad_saca.py.)
TEST_P(FrmSacaTest, TheResultLineIsAnAlert) {
    Abrir();
    Escanear(QStringLiteral("NOEXISTE"));
    // The status label's accessible interface must carry the alert role and the same text as the
    // label.
    QAccessibleInterface* linea = QAccessible::queryAccessibleInterface(hijo<QLabel>("status"));
    ASSERT_NE(linea, nullptr);
    EXPECT_EQ(linea->role(), QAccessible::AlertMessage);
    EXPECT_EQ(linea->text(QAccessible::Name),
              QStringLiteral("No hay ningún paquete con ese tracking number"));
}

TEST_P(FrmSacaTest, AceptarWithoutPackagesKeepsTheWindowOpen) {
    Abrir();
    QString aviso;
    // aviso receives the text of the message shown when Aceptar finds no lines.
    ResponderMensaje(&aviso);
    Pulsar(ventana_.get(), "boton1");
    EXPECT_EQ(aviso, QStringLiteral("Es necesario al menos una linea"));
    EXPECT_TRUE(ventana_->isVisible());
    EXPECT_EQ(ventana_->focusWidget(), hijo<QLineEdit>("trackingnumber"));
    // Only the bag from SetUp is in the table, so nothing was saved.
    EXPECT_EQ(Scalar("select count(*) from BUL00014"), "1");
}

TEST_P(FrmSacaTest, ReopenedBagWeighsItsPackagesAndANewOneStartsEmpty) {
    // The record SetUp cleared is filled with packages 1 and 2 and saved as bag 2. It is then
    // reloaded with cargo, so Cargo_Form shows a saved bag.
    TSaca& s = *o_->_Saca;
    s.Paquetes().add().TRackingNumber = "LX000000001UY";
    s.Paquetes().add().TRackingNumber = "LX000000002UY";
    s.SetServiceSubClass("NX");
    s.SetNroPrecinto("A120");
    s.SetCountryOfOrigin("AR");
    s.SetBagContent(0);
    s.salvo();
    ASSERT_TRUE(s.cargo(2, false));
    Abrir().Cargo_Form();
    // The weight is 1.25 + 2.5 = 3.75, and the mode comes from the packages. A bagcontent of 0
    // shows as a ticked "peligrosa".
    EXPECT_EQ(peso(), QStringLiteral("  3.75"));
    EXPECT_EQ(modo(), QStringLiteral("Standar"));
    EXPECT_EQ(hijo<QLineEdit>("precinto")->text(), QStringLiteral("A120"));
    EXPECT_EQ(hijo<QComboBox>("cmbRemPaisCod")->currentText(), QStringLiteral("AR"));
    EXPECT_TRUE(hijo<QCheckBox>("peligrosa")->isChecked());
    auto* lista = hijo<QTreeView>("lista");
    // Removing the selected first row takes package 1 out: 3.75 - 1.25 = 2.50.
    lista->setCurrentIndex(lista->model()->index(0, 0));
    menu(ventana_.get(), "Eliminar1");
    EXPECT_EQ(peso(), QStringLiteral("  2.50"));
    EXPECT_THAT(columna(0), ElementsAre("LX000000002UY"));
    // boton2 is Cancelar: the two lines of bag 2 stay in the database.
    Pulsar(ventana_.get(), "boton2");
    EXPECT_EQ(Scalar("select count(*) from BUL00015 where id=2"), "2") << "Cancelar saves nothing";

    // A new bag right after: the main window resets the record once the window is made.
    ventana_ = std::make_unique<TFormSaca>(*o_);
    o_->_Saca->Inicializo();
    ventana_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana_.get()));
    EXPECT_EQ(peso(), QStringLiteral("  0.00"));
}

TEST_P(FrmSacaTest, PickerOffersNumberedPackagesOutsideBagsOnly) {
    Abrir();
    // The first scan fixes the bag's mode as Standar, which the picker's additions are checked
    // against.
    Escanear(QStringLiteral("LX000000001UY"));
    // (Nothing ticked takes the selected row: PickerTakesTheSelectedRowWhenNoneIsTicked.)
    std::vector<std::string> ofrecidos;
    // The callback is registered before the menu action runs. It inspects the modal picker that
    // the action opens and closes it with "Agregar Marcados".
    AlAbrirseModal([&](QWidget* w) {
        ofrecidos = columna(4, w);
        Captura(w, "paquetes_sin_saca");
        // "marcar" ticks every row, so every offered package is sent back.
        hijo<QCheckBox>("marcar", w)->click();
        auto* lista = hijo<QTreeView>("lista", w);
        for (int r = 0; r < lista->model()->rowCount(); ++r)
            EXPECT_EQ(lista->model()->index(r, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        Pulsar(w, "BitBtn1");
    });
    menu(ventana_.get(), "AgregarPaquetes1");
    // Package 1 is offered although it is already in this unsaved bag. Package 4 is not, because
    // it is in saved bag 1, and neither is the package with no number.
    EXPECT_THAT(ofrecidos, ElementsAre("LX000000001UY", "LX000000002UY", "LX000000003UY"))
        << "no package without a number, none in a saved bag";
    // Already in this bag, or of the other mode: skipped without a word.
    EXPECT_THAT(columna(0), ElementsAre("LX000000001UY", "LX000000002UY"));
    // Package 3 was skipped for its mode, so only 1.25 + 2.5 count.
    EXPECT_EQ(peso(), QStringLiteral("  3.75"));
}

// "Agregar Marcados" with nothing ticked takes the row the operator selected.
TEST_P(FrmSacaTest, PickerTakesTheSelectedRowWhenNoneIsTicked) {
    Abrir();
    AlAbrirseModal([&](QWidget* w) {
        auto* lista = hijo<QTreeView>("lista", w);
        // Row 1 is LX000000002UY. With nothing ticked, only this selected row is added, so the
        // weight is its 2.50.
        lista->setCurrentIndex(lista->model()->index(1, 0));
        Pulsar(w, "BitBtn1");
    });
    menu(ventana_.get(), "AgregarPaquetes1");
    EXPECT_THAT(columna(0), ElementsAre("LX000000002UY"));
    EXPECT_EQ(peso(), QStringLiteral("  2.50"));
}

TEST_P(FrmSacaTest, BagListFindsOpensAndPreviewsDocuments) {
    // Saves bag 2 with package 2 and seal A120, so the list holds two bags and only one matches a
    // seal filter.
    o_->_Saca->Inicializo();
    o_->_Saca->Paquetes().add().TRackingNumber = "LX000000002UY";
    o_->_Saca->SetNroPrecinto("A120");
    o_->_Saca->salvo();
    TformListadoSacas listado(*o_);
    listado.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&listado));
    Pulsar(&listado, "SpeedButton1");
    EXPECT_THAT(columna(0, &listado), ElementsAre("00000001", "00000002"));
    // The filter " 12 " still finds seal A120: the spaces are ignored and part of the seal is
    // enough.
    hijo<QLineEdit>("txtPrecinto", &listado)->setText(QStringLiteral(" 12 "));
    Pulsar(&listado, "SpeedButton1");
    EXPECT_THAT(columna(0, &listado), ElementsAre("00000002"));
    EXPECT_THAT(columna(4, &listado), ElementsAre("0.000000"));
    Captura(&listado, "listado_sacas");
    auto* lista = hijo<QTreeView>("lista", &listado);
    // The actions below act on the selected bag, bag 2.
    lista->setCurrentIndex(lista->model()->index(0, 0));

    QString peso;
    // Modificar1 opens the bag window on bag 2, whose weight is package 2's 2.50. boton2 closes it
    // without saving.
    AlAbrirseModal([&peso](QWidget* w) {
        peso = w->findChild<QLabel*>(QStringLiteral("pesoSaca"))->text();
        Pulsar(w, "boton2");
    });
    menu(&listado, "Modificar1");
    EXPECT_EQ(peso, QStringLiteral("  2.50"));

    QString aviso;
    ResponderMensaje(&aviso);
    // Bag 2 has no saved labels, so the action only shows a message.
    menu(&listado, "VerEtiquetas1");
    EXPECT_THAT(aviso.toStdString(), HasSubstr("no tiene etiquetas guardadas"));

    {
        // A one-page PDF is saved for the bag before the manifest is asked for.
        TImpQuery q(db(), true);
        numeracion::SalvarDocumento(q, 2, 2, 2, DocumentoPdfBase64("Manifiesto de la saca A120"));
    }
    int paginas = -1;
    // The viewer must open as a TformVisorPdf. The page count is read from it before it is closed.
    AlAbrirseModal([&paginas](QWidget* w) {
        auto* visor = qobject_cast<TformVisorPdf*>(w);
        ASSERT_NE(visor, nullptr);
        paginas = visor->paginas();
        Captura(visor, "visor_manifiesto");
        visor->close();
    });
    menu(&listado, "VerManifiesto1");
    EXPECT_EQ(paginas, 1);
    listado.close();
}

}  // namespace
}  // namespace bultera::test
