// The package editor and its merchandise window against the test databases.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <cstdio>
#include <functional>

#include "objetos_test.h"
#include "records/paquete.h"
#include "records/reglas_brasil.h"
#include "ui/frmMercaderia.h"
#include "ui/frmPaquete.h"
#include "ui_helpers.h"

namespace bultera::test {
namespace {

// Drives the package editor dialog through Qt Test, with each test run once per parameter
// registered by BULTERA_ON_EVERY_ENGINE. SetUp empties the shared package, then builds, loads and
// shows an editor, and the helpers find its controls by object name. The accept helpers arm a
// watcher that answers whichever modal box the press opens and hand back that box's text. The
// tests cover the initial state, the ordered checks with their tab and focus, the warnings box,
// combos paired by code, a reloaded package, the discard question, the merchandise menu and layout
// under a larger font. TearDown destroys the editor before counting windows left open.
class FrmPaqueteTest : public ObjetosTest {
protected:
    void SetUp() override {
        BULTERA_SETUP_BASE(ObjetosTest);
        // The package is emptied before the editor exists, so cargoForm loads a blank package
        // rather than whatever an earlier step left in it.
        o_->_paquete->inicializar();
        editor_ = std::make_unique<TformPaquete>(*o_);
        editor_->cargoForm();
        editor_->show();
        // Waiting for exposure gives real geometry and focus, which the key clicks, focus checks
        // and screenshots depend on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor_.get()));
    }
    void TearDown() override {
        // The editor is destroyed first, or it would itself be counted as an open window.
        editor_.reset();
        EXPECT_EQ(VentanasAbiertas(), 0) << "una ventana quedó abierta";
        ObjetosTest::TearDown();
    }

    template <class W>
    W* control(const char* nombre) {
        // findChild searches all descendants, including pages of the tab widget. A missing control
        // fails the test with its name in the message.
        W* w = editor_->findChild<W*>(QString::fromLatin1(nombre));
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
    QComboBox* combo(const char* nombre) { return control<QComboBox>(nombre); }
    QLineEdit* caja(const char* nombre) { return control<QLineEdit>(nombre); }
    // The operator picks the row of that position in a combo.
    void elegir(const char* nombre, int fila) { combo(nombre)->setCurrentIndex(fila); }
    // toInt yields 0 when the current item carries no data, as with the empty first row or no
    // selection (index -1).
    int codigo(const char* nombre) { return combo(nombre)->currentData().toInt(); }

    // Presses "Aceptar" and gives back the message shown (empty when none).
    QString aceptar() {
        QString mensaje;
        // The watcher is armed before the press so that a box the press opens can be answered and
        // closed while the press is still running.
        QPointer<QTimer> vigia = AlAbrirseModal([&mensaje](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            mensaje = box->text();
            // Clicks the box's first button.
            box->buttons().first()->click();
        });
        Pulsar(editor_.get(), "boton1");
        // QPointer becomes null if the watcher is already gone, and deleting null does nothing.
        // Otherwise this disarms it so a later box is not caught here.
        delete vigia.data();  // a passing "Aceptar" shows no message
        return mensaje;
    }

    // Presses "Aceptar" once the checks pass: answers the box of warnings
    // with the button of that name and gives back the warnings it lists
    // (empty when no box opened).
    QString avisos(const char* boton) {
        QString lista;
        QPointer<QTimer> vigia = AlAbrirseModal([&lista, boton](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            // The object name tells the warnings box apart from a plain check message, which also
            // ends up here when a check fails.
            EXPECT_EQ(box->objectName(), QStringLiteral("avisos"));
            // The warning lines are read from the informative text, not the main text.
            lista = box->informativeText();
            Captura(w, "paquete_avisos");
            Pulsar(w, boton);
        });
        Pulsar(editor_.get(), "boton1");
        delete vigia.data();
        return lista;
    }

    // Runs the action of the merchandise list's menu.
    void menu(const char* accion) {
        auto* a = editor_->findChild<QAction*>(QString::fromLatin1(accion));
        ASSERT_NE(a, nullptr) << accion;
        // trigger runs the action at once, so its dialog or change is done when menu returns.
        a->trigger();
    }
    QTreeView* lista() { return control<QTreeView>("listaMercaderia"); }
    QString celda(int fila, int columna) {
        // Reads the display text of one cell of the list's model.
        return lista()->model()->index(fila, columna).data().toString();
    }

    std::unique_ptr<TformPaquete> editor_;
};
BULTERA_ON_EVERY_ENGINE(FrmPaqueteTest);

TEST_P(FrmPaqueteTest, NewPackageShowsEmptyChoicesAndZeroAmounts) {
    for (const char* nombre : {"cmbModoDistribucionDescripcion", "cmbModoDistribucionCodigo",
                               "cmbMoneda", "cmbMonedaCod", "cmbMetodoDePago", "cmbRecTipoDoc",
                               "cmbEstadosBraDescripcion", "cmbEstadosBraCodigo", "cmbRemPais"}) {
        // Row 0 of these combos is an empty choice that carries data 0.
        EXPECT_EQ(combo(nombre)->currentIndex(), 0) << nombre;
        EXPECT_EQ(codigo(nombre), 0) << nombre;
    }
    // The sender's country-code combo starts with no row at all, unlike its description partner.
    EXPECT_EQ(combo("cmbRemPaisCod")->currentIndex(), -1);
    for (const char* nombre : {"txtFlete", "txtSeguro", "txtAlto", "txtLargo", "txtAncho", "txtPeso"})
        EXPECT_EQ(caja(nombre)->text(), QStringLiteral("      0.00")) << nombre;
    EXPECT_EQ(control<QTabWidget>("PageControl1")->currentIndex(), 0);
    EXPECT_EQ(caja("txtRecNombre")->maxLength(), 70);
    EXPECT_EQ(caja("txtRecCodPostal")->maxLength(), 8);
    EXPECT_EQ(caja("txtRemSitioWeb")->maxLength(), 30);
    EXPECT_TRUE(caja("txtRecNombre")->property("obligatorio").toBool());
    EXPECT_FALSE(caja("txtRecTelefono")->property("obligatorio").toBool());
    EXPECT_EQ(caja("txtRecNombre")->accessibleName(), QStringLiteral("Nombre:"));
    for (int tab = 0; tab < 4; ++tab) {
        control<QTabWidget>("PageControl1")->setCurrentIndex(tab);
        // One screenshot per tab, named paquete_1 to paquete_4.
        Captura(editor_.get(), "paquete_" + std::to_string(tab + 1));
    }
}

// The checks in their order: each failure names its control, brings its tab
// forward and focuses it; mending that entry leads to the next check.
TEST_P(FrmPaqueteTest, AcceptRunsTheChecksInOrderFocusingEachControl) {
    // One step of the check sequence: the control expected to hold focus, the tab expected in
    // front, the message expected, and the entry that clears this check so the next press reaches
    // the next check.
    struct Caso {
        const char* control;
        int tab;
        const char* mensaje;
        std::function<void()> arreglo;
    };
    const auto texto = [this](const char* n, const char* v) {
        return [this, n, v] { caja(n)->setText(QString::fromUtf8(v)); };
    };
    // Row 1 is the first real item after the empty row 0.
    const auto primero = [this](const char* n) { return [this, n] { elegir(n, 1); }; };
    // Order matters: each fix clears only its own check. The values also probe parsing: "-1"
    // passes the weight check, "1e1" is read as 10 and the padded name is saved trimmed.
    const std::vector<Caso> casos = {
        {"cmbModoDistribucionDescripcion", 0, "Falta seleccionar el modo de distribución",
         primero("cmbModoDistribucionDescripcion")},
        {"cmbMoneda", 0, "Falta seleccionar la moneda", primero("cmbMoneda")},
        {"txtFlete", 0, "Monto de Flete incorrecto", texto("txtFlete", "12.5")},
        {"cmbMetodoDePago", 0, "Falta seleccionar el metodo de pago", primero("cmbMetodoDePago")},
        {"txtAlto", 0, "Falta ingresar el alto del paquete", texto("txtAlto", "10")},
        {"txtLargo", 0, "Falta ingresar el largo del paquete", texto("txtLargo", "20")},
        {"txtPeso", 0, "Falta ingresar el peso del paquete", texto("txtPeso", "-1")},
        {"txtAncho", 0, "Falta ingresar el ancho del paquete", texto("txtAncho", "1e1")},
        {"txtRecNombre", 1, "Falta ingresar el nombre del receptor",
         texto("txtRecNombre", "  João Silva ")},
        {"txtRecDocumento", 1, "Falta ingresar el documento del receptor",
         texto("txtRecDocumento", "12345678901")},
        {"cmbRecTipoDoc", 1, "Falta seleccionar el tipo de ducumento del receptor",
         primero("cmbRecTipoDoc")},
        {"cmbEstadosBraDescripcion", 1, "Falta seleccionar el estado brasileño",
         primero("cmbEstadosBraDescripcion")},
        {"txtRecDireccion", 1, "Falta ingresar la direccion del receptor",
         texto("txtRecDireccion", "Rua das Flores")},
        {"txtRecDireccionNumero", 1, "Falta ingresar el número de la dirección",
         texto("txtRecDireccionNumero", "12")},
        {"txtRecCodPostal", 1, "Falta ingresar el código postal receptor",
         texto("txtRecCodPostal", "01310100")},
        {"txtRecCiudad", 1, "Falta ingresar la ciudad del receptor",
         texto("txtRecCiudad", "São Paulo")},
        {"txtRemNombre", 2, "Falta ingresar el nombre del remitente",
         texto("txtRemNombre", "Tienda")},
        {"txtRemDireccion", 2, "Falta ingresar la dirección del remitente",
         texto("txtRemDireccion", "18 de Julio")},
        {"txtRemDireccionNumero", 2, "Falta ingresar el número de la dirección",
         texto("txtRemDireccionNumero", "1234")},
        {"txtRemCodPostal", 2, "Falta ingresar el código postal del remitente",
         texto("txtRemCodPostal", "11100")},
        {"cmbRemPais", 2, "Falta seleccionar el país del remitente", primero("cmbRemPais")},
        {"txtRemCiudad", 2, "Falta ingresar la ciudad del remitente",
         texto("txtRemCiudad", "Montevideo")},
    };
    auto* tabs = control<QTabWidget>("PageControl1");
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.control);
        // Tab 3 is the merchandise page. Starting there each time shows that the failing check
        // moves the tabs itself.
        tabs->setCurrentIndex(3);  // each failure must bring its own tab forward
        EXPECT_EQ(aceptar().toStdString(), caso.mensaje);
        EXPECT_TRUE(editor_->isVisible());
        EXPECT_EQ(tabs->currentIndex(), caso.tab);
        ASSERT_NE(editor_->focusWidget(), nullptr);
        EXPECT_EQ(editor_->focusWidget()->objectName().toStdString(), caso.control);
        // Fixes only after the asserts, so the next loop pass meets the following check.
        caso.arreglo();
    }
    // The 22 checks pass; the warnings (no merchandise line, the weight)
    // are answered with "Guardar igual".
    EXPECT_THAT(avisos("GuardarIgual").toStdString(),
                ::testing::HasSubstr("El paquete no tiene ninguna línea de mercadería"));
    EXPECT_FALSE(editor_->isVisible());
    EXPECT_EQ(editor_->result(), QDialog::Accepted);

    // Reloading by Id checks what reached the database, not just the in-memory object.
    TPaquete& p = *o_->_paquete;
    ASSERT_NE(p.Id, 0);
    ASSERT_TRUE(p.cargo(p.Id, false));
    EXPECT_EQ(p.receptorNombre, "João Silva");  // trimmed
    EXPECT_DOUBLE_EQ(p.valorDelFlete, 12.5);
    EXPECT_DOUBLE_EQ(p.peso, -1);  // only zero fails a number
    EXPECT_DOUBLE_EQ(p.ancho, 10);
    EXPECT_FALSE(p.moneda.empty());
    EXPECT_NE(p.remitenteIdPais, 0);
}

// Past the 22 checks, one box lists every warning; "Corregir" goes to the
// first control at fault, "Guardar igual" saves.
TEST_P(FrmPaqueteTest, WarningsBoxCorrectsTheFirstFaultOrSavesAnyway) {
    // The list's first currency, Boliviano, with a rate: its value compares in US$.
    GuardoRegla(db(), "tasa-usd-BOB", "6.9", "20240801");
    for (const char* c : {"cmbModoDistribucionDescripcion", "cmbMoneda", "cmbMetodoDePago",
                          "cmbEstadosBraDescripcion", "cmbRemPais"})
        elegir(c, 1);  // the state is Acre: CEPs 69900-000 to 69999-999
    // Document types in code order: CNPJ, CPF, PASSAPORTE.
    elegir("cmbRecTipoDoc", 1);
    // Asserting CNPJ here makes the document warning below come from the CNPJ rule.
    ASSERT_EQ(combo("cmbRecTipoDoc")->currentText(), QStringLiteral("CNPJ"));
    // These values pass all 22 checks but leave three warnings. Under the usual CNPJ weights,
    // 112223330001 has check digits 8 then 1, so "...82" fails and "...81" later passes.
    const std::pair<const char*, const char*> textos[] = {
        {"txtFlete", "10"},           {"txtAlto", "10"},
        {"txtLargo", "10"},           {"txtPeso", "2"},
        {"txtAncho", "10"},           {"txtRecNombre", "Ana"},
        {"txtRecDocumento", "11222333000182"},  // wrong check digit
        {"txtRecDireccion", "Rua"},   {"txtRecDireccionNumero", "1"},
        {"txtRecCodPostal", "01310100"},  // São Paulo's
        {"txtRecCiudad", "Rio Branco"},   {"txtRemNombre", "Tienda"},
        {"txtRemDireccion", "18 de Julio"}, {"txtRemDireccionNumero", "1"},
        {"txtRemCodPostal", "11100"},   {"txtRemCiudad", "Montevideo"},
    };
    for (const auto& [n, v] : textos) caja(n)->setText(QString::fromUtf8(v));
    auto* tabs = control<QTabWidget>("PageControl1");

    // All three warnings come in one box, in this order. "Corregir" keeps the editor open and
    // saves nothing.
    const QString todos = avisos("Corregir");
    EXPECT_EQ(todos.toStdString(),
              "• El paquete no tiene ninguna línea de mercadería\n"
              "• El CNPJ del receptor no es válido: son 14 dígitos y los dos últimos deben ser "
              "sus dígitos verificadores\n"
              "• El código postal 01310100 no corresponde al estado AC");
    EXPECT_TRUE(editor_->isVisible());
    // The first warning is the empty merchandise list, so the merchandise tab comes forward and
    // its list takes focus.
    EXPECT_EQ(tabs->currentIndex(), 3);
    EXPECT_EQ(editor_->focusWidget(), lista());

    // A line is added straight to the package's collection. The next accept no longer warns about
    // merchandise, so the editor reads this same collection.
    TMercaderia& m = o_->_paquete->mercaderias.add();
    m.descripcion = "Zapatos";
    m.codigoHs = "640399";
    m.cantidad = 1;
    m.valor = 35;
    // Starting on tab 0 shows that the move to tab 1 comes from "Corregir".
    tabs->setCurrentIndex(0);
    EXPECT_THAT(avisos("Corregir").toStdString(), ::testing::StartsWith("• El CNPJ"));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(editor_->focusWidget(), caja("txtRecDocumento"));
    // "Corregir" wrote no row.
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "0");

    caja("txtRecDocumento")->setText(QStringLiteral("11222333000181"));
    // Only the postal-code warning is left, and "Guardar igual" saves despite it.
    EXPECT_EQ(avisos("GuardarIgual").toStdString(),
              "• El código postal 01310100 no corresponde al estado AC");
    EXPECT_FALSE(editor_->isVisible());
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "1");
    // The mismatched postal code is stored as typed.
    EXPECT_EQ(Scalar("select receptorCodigoPostal from BUL00001"), "01310100");
}

TEST_P(FrmPaqueteTest, CommaDecimalFreightCountsAsZero) {
    elegir("cmbModoDistribucionDescripcion", 1);
    elegir("cmbMoneda", 1);
    // A comma decimal is not read as a number, so the freight counts as zero and fails its check.
    caja("txtFlete")->setText(QStringLiteral("12,5"));
    EXPECT_EQ(aceptar(), QStringLiteral("Monto de Flete incorrecto"));
    caja("txtFlete")->setText(QStringLiteral("12.5"));
    // The check after freight now fails instead, which shows "12.5" passed.
    EXPECT_EQ(aceptar(), QStringLiteral("Falta seleccionar el metodo de pago"));
}

TEST_P(FrmPaqueteTest, PairedCombosFollowEachOtherBothWays) {
    const std::vector<std::pair<const char*, const char*>> pares = {
        {"cmbModoDistribucionDescripcion", "cmbModoDistribucionCodigo"},
        {"cmbMoneda", "cmbMonedaCod"},
        {"cmbEstadosBraDescripcion", "cmbEstadosBraCodigo"},
        {"cmbRemPais", "cmbRemPaisCod"},
    };
    for (const auto& [descripcion, cod] : pares) {
        SCOPED_TRACE(descripcion);
        const int ultimo = combo(cod)->count() - 1;
        // At least three rows are needed so that the last row and row 1 are different items and
        // the return move below can be told apart.
        ASSERT_GT(ultimo, 1);
        elegir(cod, ultimo);
        EXPECT_NE(codigo(cod), 0);
        // Picking a code moves the description combo to the item with the same data.
        EXPECT_EQ(codigo(descripcion), codigo(cod));
        elegir(descripcion, 1);
        EXPECT_EQ(codigo(cod), codigo(descripcion));
        // The reverse pick moves the code combo away from the last row.
        EXPECT_NE(combo(cod)->currentIndex(), ultimo);
    }
}

TEST_P(FrmPaqueteTest, LoadedPackageShowsCountryNameButNotItsCode) {
    TPaquete& p = *o_->_paquete;
    // Starts from a blank package so only the fields set below hold values.
    p.inicializar();
    p.remitenteIdPais = 5;
    p.idModo = 2;
    p.moneda = "usd";  // the currency code matches without regard to case
    p.receptorIdEstado = 3;
    p.altura = 12.345;
    p.receptorNombre = "Ana";
    auto& linea = p.mercaderias.add();
    linea.descripcion = "Zapatos";
    linea.codigoHs = "640399";
    linea.cantidad = 2.5;
    linea.valor = 35.5;
    ASSERT_TRUE(p.salvo());
    // Save and reload, so the editor shows the stored values rather than the ones just assigned.
    ASSERT_TRUE(p.cargo(p.Id, false));

    // Not shown: cargoForm alone fills the controls that are read here.
    TformPaquete editor(*o_);
    editor.cargoForm();
    const auto c = [&](const char* n) { return editor.findChild<QComboBox*>(QString::fromLatin1(n)); };
    EXPECT_EQ(c("cmbRemPais")->currentData().toInt(), 5);
    // The description combo shows country 5, but its code partner stays unselected.
    EXPECT_EQ(c("cmbRemPaisCod")->currentIndex(), -1);
    EXPECT_EQ(c("cmbModoDistribucionCodigo")->currentData().toInt(), 2);
    EXPECT_EQ(c("cmbMonedaCod")->currentText(), QStringLiteral("USD"));
    EXPECT_EQ(c("cmbMoneda")->currentData().toInt(), c("cmbMonedaCod")->currentData().toInt());
    EXPECT_EQ(c("cmbEstadosBraCodigo")->currentData().toInt(), 3);
    // 12.345 rounds to two decimals as 12.35 and is padded to ten characters.
    EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("txtAlto"))->text(),
              QStringLiteral("     12.35"));
    EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("txtRecNombre"))->text(), QStringLiteral("Ana"));
}

// The title names the package; Escape or closing with changes asks first;
// an Alt letter that no caption takes leaves a focused combo as it was.
TEST_P(FrmPaqueteTest, TitleDiscardQuestionAndStrayAltLetters) {
    EXPECT_EQ(editor_->windowTitle(), QStringLiteral("Paquete nuevo"));
    // A new, unchanged package closes on Escape without asking.
    QTest::keyClick(editor_.get(), Qt::Key_Escape);
    EXPECT_FALSE(editor_->isVisible()) << "nothing changed: it closes without asking";

    const int id = GuardoPaquete(*o_, "Ñandú Peña");
    ASSERT_TRUE(o_->_paquete->cargo(id, false));
    TformPaquete editor(*o_);
    editor.cargoForm();
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    char esperado[32];
    // The title zero-pads the id to eight digits, so id 42 gives "Paquete 00000042".
    std::snprintf(esperado, sizeof esperado, "Paquete %08d", id);
    EXPECT_EQ(editor.windowTitle(), QString::fromLatin1(esperado));

    editor.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    auto* estados = editor.findChild<QComboBox*>(QStringLiteral("cmbEstadosBraDescripcion"));
    // A Bahia item is needed so that the plain B key below has an item to jump to.
    ASSERT_NE(estados->findText(QStringLiteral("Bahia"), Qt::MatchStartsWith), -1);
    estados->setFocus();
    const int antes = estados->currentIndex();
    // No caption uses B as its Alt letter, so the combo must not treat the key as a search.
    QTest::keyClick(estados, Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(estados->currentIndex(), antes) << "Alt+B is no caption's letter";
    QTest::keyClick(estados, Qt::Key_B);
    // Plain B uses the combo's keyboard search and moves it to an item starting with B. This is
    // also the change that makes Escape ask below.
    EXPECT_NE(estados->currentIndex(), antes) << "the letter alone still picks an item";

    // Answers the discard question with the given button and returns its text. The 50 ms wait lets
    // the close or the box's events finish before the checks.
    const auto escape = [&](QMessageBox::StandardButton respuesta) {
        QString pregunta;
        AlAbrirseModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            pregunta = box->text();
            box->button(respuesta)->click();
        });
        QTest::keyClick(&editor, Qt::Key_Escape);
        QTest::qWait(50);
        return pregunta;
    };
    EXPECT_EQ(escape(QMessageBox::No), QStringLiteral("¿Descartar los cambios?"));
    EXPECT_TRUE(editor.isVisible()) << "kept, with its changes";
    EXPECT_NE(estados->currentIndex(), antes);
    EXPECT_EQ(escape(QMessageBox::Yes), QStringLiteral("¿Descartar los cambios?"));
    EXPECT_FALSE(editor.isVisible());
    // Discarding ends the dialog with a Rejected result.
    EXPECT_EQ(editor.result(), QDialog::Rejected);
}

TEST_P(FrmPaqueteTest, MerchandiseAddModifyAndDelete) {
    // "Agregar", then "Cancelar": the list stays as it was.
    AlAbrirseModal([](QWidget* w) { Pulsar(w, "boton2"); });
    menu("Ingresar1");
    EXPECT_EQ(o_->_paquete->mercaderias.Count(), 0);
    EXPECT_EQ(lista()->model()->rowCount(), 0);

    // "Agregar" with its checks: the quantity is missing first.
    QString aviso;
    // The dialog's fields are filled inside the watcher while the dialog is open. The first press
    // leaves out the quantity to reach that check.
    AlAbrirseModal([&aviso](QWidget* w) {
        const auto set = [w](const char* n, const char* v) {
            w->findChild<QLineEdit*>(QString::fromLatin1(n))->setText(QString::fromUtf8(v));
        };
        set("txtDescripcion", "Zapatos");
        set("txtCodigoHs", "640399");
        set("txtValor", "35.5");
        // Arms a catcher for the check message before the press that raises it, storing its text
        // in aviso.
        ResponderMensaje(&aviso);
        Pulsar(w, "boton1");
        EXPECT_EQ(aviso, QStringLiteral("Falta ingresar la cantidad"));
        EXPECT_EQ(w->focusWidget()->objectName(), QStringLiteral("txtCantidad"));
        Captura(w, "mercaderia");
        set("txtCantidad", "2");
        // With the quantity set, the second press passes the checks, closes the dialog and adds
        // the line.
        Pulsar(w, "boton1");
    });
    menu("Ingresar1");
    ASSERT_EQ(lista()->model()->rowCount(), 1);
    EXPECT_EQ(celda(0, 0), QStringLiteral("Zapatos"));
    EXPECT_EQ(celda(0, 1), QStringLiteral("640399"));
    // List cells show three decimals: 2 gives "2.000" and 35.5 gives "35.500".
    EXPECT_EQ(celda(0, 2), QStringLiteral("2.000"));
    EXPECT_EQ(celda(0, 3), QStringLiteral("35.500"));

    // "Modificar" with no row selected does nothing; with one it shows the
    // values in general form and keeps them when saved unchanged.
    o_->_paquete->mercaderias.get_item(0).cantidad = 2.5;
    // With no current row this opens nothing, so no watcher is armed.
    menu("Modificar1");
    lista()->setCurrentIndex(lista()->model()->index(0, 0));
    QString cantidad;
    AlAbrirseModal([&cantidad](QWidget* w) {
        cantidad = w->findChild<QLineEdit*>(QStringLiteral("txtCantidad"))->text();
        Pulsar(w, "boton1");
    });
    menu("Modificar1");
    // The dialog shows the quantity in general form, "2.5" rather than "2.500".
    EXPECT_EQ(cantidad, QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(o_->_paquete->mercaderias.get_item(0).cantidad, 2.5);
    EXPECT_EQ(celda(0, 2), QStringLiteral("2.500"));

    control<QTabWidget>("PageControl1")->setCurrentIndex(3);
    Captura(editor_.get(), "paquete_mercaderia");

    // "Eliminar" removes the selected line at once; with none it does nothing.
    lista()->setCurrentIndex(lista()->model()->index(0, 0));
    // No box is answered here: the line goes without a question.
    menu("Eliminar1");
    EXPECT_EQ(lista()->model()->rowCount(), 0);
    // A second press with no rows left changes nothing.
    menu("Eliminar1");
    EXPECT_EQ(o_->_paquete->mercaderias.Count(), 0);
}

// With a larger system font (or 150 % scaling) the layouts grow: no caption
// is cut and no box is squeezed below what it needs.
TEST_P(FrmPaqueteTest, LargerFontKeepsEveryCaptionWhole) {
    const QFont antes = QApplication::font();
    QFont grande = antes;
    // Half as large again, so a 10-point font becomes 15 points.
    grande.setPointSizeF(antes.pointSizeF() * 1.5);
    QApplication::setFont(grande);
    {
        TformPaquete editor(*o_);
        editor.cargoForm();
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        auto* tabs = editor.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            // Lets the newly shown page finish its layout before any widths are measured.
            QApplication::processEvents();
            for (QLabel* label : tabs->widget(tab)->findChildren<QLabel*>()) {
                // A label narrower than its minimum size hint would have its caption cut.
                EXPECT_GE(label->width(), label->minimumSizeHint().width())
                    << label->text().toStdString();
            }
            for (QLineEdit* caja : tabs->widget(tab)->findChildren<QLineEdit*>()) {
                EXPECT_GE(caja->width(), caja->minimumSizeHint().width())
                    << caja->objectName().toStdString();
            }
        }
        tabs->setCurrentIndex(1);
        // The screenshot shows the receiver tab at the larger font.
        Captura(&editor, "paquete_fuente_grande");
    }
    QApplication::setFont(antes);
}

}  // namespace
}  // namespace bultera::test
