// The import window: pasting and opening files into the list, the sender
// group, the checks of "Guardar", progress and the report of what was saved.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <filesystem>

#include "data/ImpQuery.h"
#include "objetos_test.h"
#include "planilla_test.h"
#include "records/importacion_columnas.h"
#include "records/perfiles_importacion.h"
#include "records/paquete.h"
#include "shell/Funciones.h"
#include "shell/hoja_calculo.h"
#include "ui/frmImportar.h"
#include "ui/ui_comun.h"
#include "ui_helpers.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Cells of one sheet row keyed by column number. The first test shows where they land in the
// sender group: 31 name, 32 address, 33 city, 34 country code, 35 email, 36 postal code, 37 web,
// 38 state. A row holding them is a row with its own sender. The lowercase "br" still selects the
// "BR — Brasil" item.
const std::map<int, std::string> kPropio{{31, "Loja Própria"}, {32, "Rua Um, 5"},
                                         {33, "Porto Alegre"}, {34, "br"},
                                         {35, "loja@propria.br"}, {36, "90000"},
                                         {37, "propria.br"}, {38, "RS"}};

// A message box's texts, all three, and the box is answered.
struct Mensaje {
    // Filled by LeerMensaje from the box's main, informative and detailed texts; the tests read
    // the informative text as the list of refused rows.
    QString texto, informativo, detalle;
};
// Hands AlAbrirseModal a handler, so it must run before the press that opens the box; guardar()
// calls it first and then presses "BitBtn1".
void LeerMensaje(Mensaje* m) {
    AlAbrirseModal([m](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Any other modal window fails the test and is closed here, so TearDown's count of open
        // windows does not fail a second time.
        if (box == nullptr) {
            ADD_FAILURE() << "se esperaba un mensaje y se abrió " << w->objectName().toStdString();
            w->close();
            return;
        }
        *m = {box->text(), box->informativeText(), box->detailedText()};
        // Only a box with an informative text is captured, as "importar_resultado"; in these tests
        // that is the box that reports refused rows and warnings.
        if (!box->informativeText().isEmpty()) Captura(box, "importar_resultado");
        // Answering with Ok closes the box and lets the press that opened it finish.
        box->button(QMessageBox::Ok)->click();
    });
}

// Answers the next message box, whatever modal window comes first (a file
// dialog that closes before the box opens).
void ResponderCaja(QString* texto) {
    // Polls the active modal widget every 10 ms instead of reacting to the first modal window,
    // because the file dialog opens first and the message only after it closes. The timer has no
    // parent and removes itself with deleteLater once it has answered a box.
    auto* reloj = new QTimer;
    QObject::connect(reloj, &QTimer::timeout, reloj, [reloj, texto] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Returning without stopping keeps the timer polling, which is how the file dialog is
        // passed over.
        if (box == nullptr || !box->isVisible()) return;
        // The timer is stopped before the click, so no later tick can answer a second box.
        reloj->deleteLater();
        reloj->stop();
        *texto = box->text() + QLatin1Char('\n') + box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    reloj->start(10);
}

// Each test gets a fresh TFormImportar built on the fixture's objects o_. The helpers look up
// child widgets by object name, so a renamed widget shows up as a null pointer at its first use.
class FrmImportarTest : public ObjetosTest {
protected:
    void SetUp() override {
        BULTERA_SETUP_BASE(ObjetosTest);
        ventana_ = std::make_unique<TFormImportar>(*o_);
        ventana_->show();
        // Waits until the window is exposed, so that focus, key clicks and isVisible refer to a
        // window that is actually shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana_.get()));
    }
    void TearDown() override {
        // The window is destroyed first, so any modal window still counted afterwards was left
        // unanswered by the test itself.
        ventana_.reset();
        EXPECT_EQ(VentanasAbiertas(), 0) << "una ventana quedó abierta";
        ObjetosTest::TearDown();
    }

    QLineEdit* caja(const char* n) { return ventana_->findChild<QLineEdit*>(QString::fromLatin1(n)); }
    QComboBox* pais() { return ventana_->findChild<QComboBox*>(QStringLiteral("cmbRemPaisCod")); }
    QTreeView* lista() { return ventana_->findChild<QTreeView*>(QStringLiteral("lista")); }
    QProgressBar* bar() { return ventana_->findChild<QProgressBar*>(QStringLiteral("bar")); }
    // The text of row r in every column, as the list's model shows it; column 7 holds the row's
    // outcome after saving.
    std::vector<std::string> fila(int r) {
        std::vector<std::string> v;
        for (int c = 0; c < lista()->model()->columnCount(); ++c)
            v.push_back(lista()->model()->index(r, c).data().toString().toStdString());
        return v;
    }
    // The text of column c for every row, from top to bottom.
    std::vector<std::string> columna(int c) {
        std::vector<std::string> v;
        for (int r = 0; r < lista()->model()->rowCount(); ++r)
            v.push_back(lista()->model()->index(r, c).data().toString().toStdString());
        return v;
    }
    // Pasting goes through the clipboard and the "btnPegar" button, the same path the operator
    // takes; the rows are written as tab-separated text.
    void pegar(const std::vector<Celdas>& filas) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(ComoTsv(filas)));
        Pulsar(ventana_.get(), "btnPegar");
    }
    // Fills every field the six checks require and leaves web and state empty. The address "Av.
    // Italia 100, of. 2" is later stored split at the comma into 'Av. Italia 100' and 'of. 2'.
    void llenarEmisor() {
        caja("emisor_nombre")->setText(QStringLiteral("Tienda Comun"));
        caja("emisor_direccion")->setText(QStringLiteral("Av. Italia 100, of. 2"));
        caja("emisor_ciudad")->setText(QStringLiteral("Montevideo"));
        // The country is chosen by item data, which holds the code; the text holds "code — name".
        pais()->setCurrentIndex(pais()->findData(QStringLiteral("UY")));
        caja("emisor_email")->setText(QStringLiteral("ventas@comun.uy"));
        caja("emisor_codigopostal")->setText(QStringLiteral("11300"));
    }
    // Presses "Guardar" and answers the message that ends it.
    Mensaje guardar() {
        // The handler is set before the press, because the closing message opens during it.
        Mensaje m;
        LeerMensaje(&m);
        Pulsar(ventana_.get(), "BitBtn1");
        return m;
    }

    std::unique_ptr<TFormImportar> ventana_;
};
BULTERA_ON_EVERY_ENGINE(FrmImportarTest);

TEST_P(FrmImportarTest, PastedRowsAreListedAndTheFirstRowWithASenderFillsTheGroup) {
    EXPECT_EQ(ventana_->windowTitle(), QStringLiteral("Importar datos desde Excel"));
    EXPECT_FALSE(bar()->isVisible());
    ASSERT_GT(pais()->count(), 1);
    // Index 0 is the empty item, so the other tests use setCurrentIndex(0) to mean that no country
    // is chosen.
    EXPECT_EQ(pais()->itemText(0), QString()) << "the empty item comes first";
    EXPECT_EQ(lista()->model()->headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignHCenter | Qt::AlignVCenter));

    // Nothing in the clipboard: nothing happens.
    QGuiApplication::clipboard()->clear();
    // With nothing on the clipboard the paste lists nothing.
    Pulsar(ventana_.get(), "btnPegar");
    EXPECT_EQ(lista()->model()->rowCount(), 0);

    std::map<int, std::string> otro = kPropio;
    otro[31] = "Otra Tienda";
    // Row 1, whose column 2 is empty, is not listed. Row 2 shows the phone and postal code
    // normalized ("+55 11 5555-0101" becomes "11 5555-0101", and "13083-970" becomes "13083970").
    // Row 3 carries its own sender and fills the group. Row 4's different sender name ("Otra
    // Tienda") does not replace it.
    pegar({FilaPlanilla({{2, ""}, {6, "Encabezado"}}),
           FilaPlanilla({{6, "Ana Souza"}, {10, "+55 11 5555-0101"}, {11, "13083-970"}}),
           FilaPlanilla(kPropio), FilaPlanilla(otro)});
    EXPECT_FALSE(bar()->isVisible());
    // Eight columns; the last one, the outcome, stays empty until the rows are saved.
    EXPECT_THAT(fila(0), ElementsAre("Ana Souza", "Rua das Flores", "Campinas", "SP", "11 5555-0101",
                                     "13083970", "Libros", ""));
    // Rows 2 to 4 all take the default recipient name, so three rows are listed out of four
    // pasted.
    EXPECT_THAT(columna(0), ElementsAre("Ana Souza", "Ana Souza", "Ana Souza"));
    EXPECT_EQ(caja("emisor_nombre")->text(), QStringLiteral("Loja Própria"));
    EXPECT_EQ(caja("emisor_direccion")->text(), QStringLiteral("Rua Um, 5"));
    EXPECT_EQ(caja("emisor_ciudad")->text(), QStringLiteral("Porto Alegre"));
    EXPECT_EQ(pais()->currentText(), QStringLiteral("BR — Brasil"));
    EXPECT_EQ(caja("emisor_email")->text(), QStringLiteral("loja@propria.br"));
    EXPECT_EQ(caja("emisor_codigopostal")->text(), QStringLiteral("90000"));
    EXPECT_EQ(caja("emisor_web")->text(), QStringLiteral("propria.br"));
    EXPECT_EQ(caja("emisor_estado")->text(), QStringLiteral("RS"));
    Captura(ventana_.get(), "importar");

    // A paste with no usable line leaves everything as it was; another block
    // is appended.
    pegar({FilaPlanilla({{2, ""}})});
    // Still 3, because the only pasted row has column 2 empty.
    EXPECT_EQ(lista()->model()->rowCount(), 3);
    pegar({FilaPlanilla({{6, "Bruno"}})});
    // A second paste appends to the list, and its row carries no sender, so the group keeps "Loja
    // Própria".
    EXPECT_EQ(lista()->model()->rowCount(), 4);
    EXPECT_EQ(caja("emisor_nombre")->text(), QStringLiteral("Loja Própria"));
}

TEST_P(FrmImportarTest, TheSenderGroupIsFilledOnlyWhenItsNameIsEmpty) {
    struct Caso {
        const char* nombreEscrito;  // typed before pasting
        const char* paisDeLaFila;
        const char* nombre;  // the group's name afterwards
        int paisElegido;     // the country box's index afterwards (-1: none)
    };
    const int uy = pais()->findData(QStringLiteral("UY"));
    // Rows from every case pile up in the list; only the group is checked. With an empty name the
    // row's lowercase code still selects UY. With a typed name, even blanks, the country stays at
    // index 0, as it was set before the paste.
    const Caso casos[] = {
        {"", "uy", "Loja Própria", uy},
        {"", "zz", "Loja Própria", -1},  // a code the catalog lacks selects nothing
        {"Escrita", "uy", "Escrita", 0},
        {"  ", "uy", "  ", 0},  // what is typed counts, blanks too
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.paisDeLaFila + std::string(" / '") + c.nombreEscrito + "'");
        caja("emisor_nombre")->setText(QString::fromUtf8(c.nombreEscrito));
        // Reset before each paste, so that the expected index shows whether the paste changed it.
        pais()->setCurrentIndex(0);
        std::map<int, std::string> celdas = kPropio;
        celdas[34] = c.paisDeLaFila;
        pegar({FilaPlanilla(celdas)});
        EXPECT_EQ(caja("emisor_nombre")->text(), QString::fromUtf8(c.nombre));
        EXPECT_EQ(pais()->currentIndex(), c.paisElegido);
    }
    // A paste whose rows carry no sender leaves an unchosen country unchosen.
    caja("emisor_nombre")->clear();
    // Index -1 selects no item at all, not even the empty one.
    pais()->setCurrentIndex(-1);
    pegar({FilaPlanilla()});
    EXPECT_EQ(pais()->currentIndex(), -1);
}

TEST_P(FrmImportarTest, TheSixChecksComeInOrderFocusTheirBoxAndSaveNothing) {
    // A row is listed, so passing every check would save it; the counts at the end show nothing
    // was saved.
    pegar({FilaPlanilla()});
    struct Paso {
        const char* mensaje;
        QWidget* control;
        std::function<void()> llenar;
    };
    // Each step gives the exact expected message, the control that must take the focus, and the
    // fill that lets the next check pass. The sixth fill is empty because the loop ends after the
    // sixth message.
    const Paso pasos[] = {
        {"Falta ingresar el nombre del emisor", caja("emisor_nombre"),
         [this] { caja("emisor_nombre")->setText(QStringLiteral("Tienda")); }},
        {"Falta ingresar la dirección del emisor", caja("emisor_direccion"),
         [this] { caja("emisor_direccion")->setText(QStringLiteral("Av. Italia 100")); }},
        {"Falta ingresar la ciudad del emisor", caja("emisor_ciudad"),
         [this] { caja("emisor_ciudad")->setText(QStringLiteral("Montevideo")); }},
        {"Falta seleccionar el pais del emisor", pais(),
         [this] { pais()->setCurrentIndex(pais()->findData(QStringLiteral("UY"))); }},
        {"Falta ingresar el mail del emisor", caja("emisor_email"),
         [this] { caja("emisor_email")->setText(QStringLiteral("a@b.uy")); }},
        {"Falta ingresar el codigo postal del emisor", caja("emisor_codigopostal"), [] {}},
    };
    // Blanks count as empty; the empty country item as no country.
    for (const char* n : {"emisor_nombre", "emisor_direccion", "emisor_ciudad", "emisor_email",
                          "emisor_codigopostal"})
        caja(n)->setText(QStringLiteral("  "));
    // Index 0 is the empty item, which the fourth check treats as no country.
    pais()->setCurrentIndex(0);
    for (const Paso& p : pasos) {
        QString texto;
        // ResponderMensaje puts the message's text into texto; the comparison below is exact,
        // accents included.
        ResponderMensaje(&texto);
        Pulsar(ventana_.get(), "BitBtn1");
        EXPECT_EQ(texto, QString::fromUtf8(p.mensaje));
        // An editable box gives the focus to its text.
        EXPECT_TRUE(ventana_->focusWidget() == p.control ||
                    ventana_->focusWidget()->parentWidget() == p.control)
            << p.mensaje;
        // A failed check leaves the window open for the operator to complete the field.
        EXPECT_TRUE(ventana_->isVisible());
        p.llenar();
    }
    // No row reached the table, although the five text boxes held blanks.
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "0");
    // Closing without saving discards the rows.
    Pulsar(ventana_.get(), "btnCancelar");
    EXPECT_FALSE(ventana_->isVisible());
    // Cancel rejects the dialog, and the pasted row is never stored.
    EXPECT_EQ(ventana_->result(), QDialog::Rejected);
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "0");
}

TEST_P(FrmImportarTest, WithNoRowsGuardarChecksThenOnlyCloses) {
    // The checks pass, so Guardar goes on to an empty list, accepts the dialog and shows no
    // message.
    llenarEmisor();
    Pulsar(ventana_.get(), "BitBtn1");  // a message would stay open and fail the tear-down
    EXPECT_FALSE(ventana_->isVisible());
    EXPECT_EQ(ventana_->result(), QDialog::Accepted);
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "0");
}

TEST_P(FrmImportarTest, GuardarSavesEveryRowWithTheGroupAsCommonSenderAndSaysHowMany) {
    // The shared record holds a package before the import.
    TPaquete& p = *o_->_paquete;
    p.receptorNombre = "Anterior";
    ASSERT_TRUE(p.salvo());
    GuardoNumero(db(), p.Id, "LX000000001UY");

    // The row's own sender complete, as the editor's checks want it.
    std::map<int, std::string> con_propio = kPropio;
    con_propio[6] = "Con propio";
    // One row without a sender of its own and one with a complete sender of its own.
    const std::vector<Celdas> bloque{FilaPlanilla({{6, "Sin propio"}}), FilaPlanilla(con_propio)};
    llenarEmisor();
    // The blanks around the web address are trimmed on saving; it is stored as 'comun.uy'.
    caja("emisor_web")->setText(QStringLiteral(" comun.uy "));
    pegar(bloque);
    // The list holds 4 rows, and all 4 are saved: equal rows are not merged.
    pegar(bloque);  // twice: every row twice
    const Mensaje m = guardar();
    EXPECT_EQ(m.texto, QStringLiteral("Se guardaron 4 paquetes."));
    EXPECT_FALSE(ventana_->isVisible());
    EXPECT_EQ(ventana_->result(), QDialog::Accepted);

    // "id>1" leaves out the earlier record; the new rows carry no tracking number and today's
    // date.
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where id>1 and trackingnumber='' and fecha=" +
                     TImpQuery(db()).StrQuoted(HoyYYYYMMDD())),
              "4");
    // Only the two rows without their own sender take the group's values, with the address split
    // at the comma into street and number, and the country looked up by its code in BUL00009.
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where remitenteNombre='Tienda Comun' and "
                     "remitenteDireccion='Av. Italia 100' and remitenteDireccionNumero='of. 2' and "
                     "remitenteCiudad='Montevideo' and remitenteEmail='ventas@comun.uy' and "
                     "remitenteCodigoPostal='11300' and remitenteDireccionWeb='comun.uy' and "
                     "remitenteIdPais=(select id from BUL00009 where codigo='UY')"),
              "2");
    // A row's own sender beats the group.
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre='Con propio' and "
                     "remitenteNombre='Loja Própria'"),
              "2");
    EXPECT_EQ(Scalar("select receptorNombre from BUL00001 where id=1"), "Anterior");
}

TEST_P(FrmImportarTest, FailedRowsAreReportedByLineWithTheirReason) {
    struct Caso {
        int malas;
        const char* texto;
        const char* cola;  // the informative text's last line
    };
    const Caso casos[] = {
        {1, "Se guardaron 2 paquetes. No se guardaron 1 fila:", "Línea 2: "},
        {12, "Se guardaron 2 paquetes. No se guardaron 12 filas:", "Línea 13: "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.malas);
        // Both tables are emptied and a new window is made for each case, since the previous case
        // leaves its window open with its rows listed. Replacing ventana_ destroys the old window.
        Exec("delete from BUL00001");
        Exec("delete from BUL00002");
        ventana_ = std::make_unique<TFormImportar>(*o_);
        ventana_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana_.get()));
        std::vector<Celdas> filas{FilaPlanilla({{6, "Buena"}})};
        for (int i = 0; i < c.malas; ++i)
            filas.push_back(FilaPlanilla({{6, "Mala"}, {17, "1e999"}}));  // no engine takes it
        filas.push_back(FilaPlanilla({{6, "Buena"}}));
        llenarEmisor();
        pegar(filas);
        const Mensaje m = guardar();
        EXPECT_EQ(m.texto, QString::fromUtf8(c.texto));
        // Every refused row in view, none behind the details.
        const QStringList vista = m.informativo.split(QLatin1Char('\n'));
        EXPECT_EQ(vista.size(), c.malas);
        EXPECT_EQ(m.detalle, QString());
        EXPECT_THAT(vista.first().toStdString(), HasSubstr("Línea 2: "));
        EXPECT_THAT(vista.first().toStdString(), HasSubstr("no cabe en la base de datos"));
        EXPECT_THAT(vista.last().toStdString(), HasSubstr(c.cola));
        // The window stays, each row's outcome in the list, to save the refused ones.
        EXPECT_TRUE(ventana_->isVisible());
        // The outcome column shows "Guardado" for the good first row and "No se guardó: " with the
        // reason for the refused second row.
        EXPECT_EQ(columna(7).front(), "Guardado");
        EXPECT_THAT(columna(7).at(1), HasSubstr("No se guardó: "));
        // The button that writes the refused rows out is enabled once any row has been refused.
        EXPECT_TRUE(ventana_->findChild<QPushButton*>(QStringLiteral("btnGuardarErrores"))->isEnabled());
        EXPECT_EQ(Scalar("select count(*) from BUL00001"), "2");
        EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre='Mala'"), "0");
        // BUL00002 gets as many rows as packages were saved, 2, and none for the refused rows.
        EXPECT_EQ(Scalar("select count(*) from BUL00002"), "2");
    }
}

// Progress shows while reading and while saving, and meanwhile nothing
// starts another command or closes the window.
TEST_P(FrmImportarTest, ProgressShowsWhileWorkingAndTheWindowTakesNoOtherCommand) {
    // Every value the bar takes during reading, and later during saving, is recorded here.
    std::vector<int> valores;
    QObject::connect(bar(), &QProgressBar::valueChanged, [&valores](int v) { valores.push_back(v); });
    // The defaults are the opposite of what is expected, so a probe that never ran fails the
    // checks.
    struct Visto {
        bool bar = false, pegar = true, guardar = true, emisor = true, abierta = false;
    };
    // A zero timer runs the probe at the next pass of the event loop, which comes while the work
    // is processing events. The probe records whether the bar is shown and whether paste (button
    // or action), Guardar and the sender fields are enabled. It then tries to reject and close the
    // window, which must stay visible.
    const auto mirar = [this](Visto* v) {
        QTimer::singleShot(0, [this, v] {
            v->bar = bar()->isVisible();
            if (v->bar) Captura(ventana_.get(), "importar_avance");
            v->pegar = ventana_->findChild<QPushButton*>(QStringLiteral("btnPegar"))->isEnabled() ||
                       ventana_->findChild<QAction*>(QStringLiteral("Pegar1"))->isEnabled();
            v->guardar = ventana_->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->isEnabled();
            v->emisor = caja("emisor_nombre")->isEnabled();
            ventana_->reject();
            ventana_->close();
            v->abierta = ventana_->isVisible();
        });
    };
    std::vector<Celdas> filas;
    // 450 rows, enough for the bar to report more than ten values while reading.
    for (int i = 0; i < 450; ++i) filas.push_back(FilaPlanilla({{6, "D" + std::to_string(i)}}));
    Visto leyendo;
    mirar(&leyendo);
    pegar(filas);
    EXPECT_TRUE(leyendo.bar);
    EXPECT_FALSE(leyendo.pegar || leyendo.guardar || leyendo.emisor);
    EXPECT_TRUE(leyendo.abierta);
    EXPECT_GT(valores.size(), 10u);
    // The values only rise and end at 100.
    EXPECT_TRUE(std::is_sorted(valores.begin(), valores.end()));
    EXPECT_EQ(valores.back(), 100);
    EXPECT_FALSE(bar()->isVisible());
    // After reading, the bar is hidden again and the sender fields are enabled again.
    EXPECT_TRUE(caja("emisor_nombre")->isEnabled());
    EXPECT_EQ(lista()->model()->rowCount(), 450);

    llenarEmisor();
    valores.clear();
    Visto guardando;
    mirar(&guardando);
    // The probe has run during saving, before guardar's handler answers the final message.
    const Mensaje m = guardar();
    EXPECT_EQ(m.texto, QStringLiteral("Se guardaron 450 paquetes."));
    EXPECT_TRUE(guardando.bar);
    EXPECT_FALSE(guardando.pegar || guardando.guardar || guardando.emisor);
    EXPECT_TRUE(guardando.abierta);
    // More than one positive value shows that saving advanced in steps, not in one jump.
    EXPECT_GT(std::count_if(valores.begin(), valores.end(), [](int v) { return v > 0; }), 1)
        << "a step per group of rows";
    EXPECT_EQ(valores.back(), 100);
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "450");
}

TEST_P(FrmImportarTest, OpenFileReadsEveryFormatOrSaysWhatIsWrong) {
    // The process id in the folder name keeps parallel runs apart.
    const fs::path dir = fs::temp_directory_path() / ("bultera_frmimportar_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::vector<Celdas> filas{FilaPlanilla({{6, "Uno"}}), FilaPlanilla({{6, "Dos"}, {16, "3"}, {23, "2,5"}})};
    // The same two rows are written as CSV with ';', as tab-separated text and as a workbook.
    EscribirArchivo((dir / "filas.csv").string(), ComoCsv(filas, ';'));
    EscribirArchivo((dir / "filas.txt").string(), ComoTsv(filas));
    EscribirXlsx((dir / "filas.xlsx").string(), filas);
    // Its only row has column 2 empty, which lists nothing, so opening it gives a message.
    EscribirArchivo((dir / "vacia.csv").string(), ComoCsv({FilaPlanilla({{2, ""}})}, ','));
    // The name ends in .xlsx, but the content is not a workbook.
    EscribirArchivo((dir / "rota.xlsx").string(), "PK\x03\x04 no es un libro");

    struct Caso {
        const char* archivo;
        int filasDespues;
        const char* mensaje;  // empty: none
    };
    // The row count is cumulative: each good file adds 2, and a failing file adds none and leaves
    // the list as it was.
    const Caso casos[] = {
        {"filas.csv", 2, ""},
        {"filas.txt", 4, ""},
        {"filas.xlsx", 6, ""},
        {"vacia.csv", 6, "no tiene filas para importar"},
        {"rota.xlsx", 6, "libro"},
        {"no_existe.csv", 6, "no_existe.csv"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.archivo);
        const QString ruta = QString::fromStdString((dir / c.archivo).string());
        QString texto;
        // Existing files go through the file dialog; the missing one is passed to AbrirArchivo
        // directly.
        if (QFileInfo::exists(ruta)) {
            // The file dialog is answered as the operator would, then any message.
            AlAbrirseModal([&texto, ruta, &c](QWidget* w) {
                auto* dialogo = qobject_cast<QFileDialog*>(w);
                ASSERT_NE(dialogo, nullptr) << w->metaObject()->className();
                if (std::string(c.archivo) == "filas.xlsx") Captura(dialogo, "importar_abrir");
                // ResponderCaja polls, because the message opens only after this dialog has
                // closed.
                if (*c.mensaje) ResponderCaja(&texto);
                // Typed into the name box, as the directory is read in the background.
                dialogo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(ruta);
                static_cast<QDialog*>(dialogo)->accept();  // what "Open" does
            });
            Pulsar(ventana_.get(), "btnAbrirArchivo");
        } else {
            // The file dialog offers only files that exist; one can vanish
            // before it is read.
            ResponderMensaje(&texto);
            Comando(ventana_.get(), [&] { ventana_->AbrirArchivo(ruta); });
        }
        if (*c.mensaje)
            EXPECT_THAT(texto.toStdString(), HasSubstr(c.mensaje));
        else
            EXPECT_EQ(texto, QString());
        // Compared after every file, so a failing file that added rows would show here.
        EXPECT_EQ(lista()->model()->rowCount(), c.filasDespues);
    }
    // The three formats give the same two rows in the same order.
    EXPECT_THAT(columna(0), ElementsAre("Uno", "Dos", "Uno", "Dos", "Uno", "Dos"));
    fs::remove_all(dir);
}

// The file a new user brings, as text and as a workbook: the same report as
// `bultera-cli importar` gives, line by line.
TEST_P(FrmImportarTest, TitleLineBadRowsAndWarningsAreReportedByLine) {
    const fs::path dir = fs::temp_directory_path() / ("bultera_frmimportar_t_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::vector<Celdas> filas = PlanillaConTitulos();
    EscribirArchivo((dir / "nuevo.tsv").string(), ComoTsv(filas));
    EscribirXlsx((dir / "nuevo.xlsx").string(), filas);
    for (const char* archivo : {"nuevo.tsv", "nuevo.xlsx"}) {
        SCOPED_TRACE(archivo);
        Exec("delete from BUL00001");
        Exec("delete from BUL00002");
        ventana_ = std::make_unique<TFormImportar>(*o_);
        ventana_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana_.get()));
        // Called directly, with no file dialog in between.
        ventana_->AbrirArchivo(QString::fromStdString((dir / archivo).string()));
        EXPECT_EQ(lista()->model()->rowCount(), 11) << "the title line is not listed";
        EXPECT_EQ(caja("emisor_nombre")->text(), QString()) << "titles fill no sender";
        llenarEmisor();
        const Mensaje m = guardar();
        EXPECT_EQ(m.texto, QStringLiteral("Se guardaron 8 paquetes. No se guardaron 3 filas:"));
        EXPECT_EQ(m.informativo.toStdString(), std::string(kMensajeLinea4) + "\n" + kMensajeLinea8 +
                                                   "\n" + kMensajeLinea11 + "\n" +
                                                   kTitulosLinea1 + "\n" + kAvisoLinea6);
        EXPECT_EQ(m.detalle, QString());
        EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre like 'Buena %'"), "8");
        // The total equals the rows named "Buena …", so no refused row got in.
        EXPECT_EQ(Scalar("select count(*) from BUL00001"), "8");
    }
    fs::remove_all(dir);
}

// The headers name the columns they come from; "Plantilla…" writes the
// titles alone, which the import then passes over.
TEST_P(FrmImportarTest, HeadersNameTheColumnsAndTheTemplateHoldsTheTitles) {
    auto* modelo = lista()->model();
    // Each header gives the field's name and the number of the column it is read from.
    EXPECT_EQ(modelo->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nombre Dest. (col. 6)"));
    EXPECT_EQ(modelo->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Mercaderia (col. 19)"));
    // The header's tooltip lists the columns by number and name.
    EXPECT_THAT(lista()->header()->toolTip().toStdString(), HasSubstr("17: Peso (kg)"));
    EXPECT_NE(ventana_->findChild<QPushButton*>(QStringLiteral("btnPlantilla")), nullptr);

    const fs::path dir = fs::temp_directory_path() / ("bultera_frmimportar_p_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string ruta = (dir / "plantilla.xlsx").string();
    // GuardarPlantilla writes a workbook that holds only the title row.
    ventana_->GuardarPlantilla(QString::fromStdString(ruta));
    const TFilasHoja leidas = LeerArchivoHoja(ruta);
    ASSERT_EQ(leidas.size(), 1u);
    EXPECT_EQ(leidas[0].columnas, TitulosDeColumnas());
    QString aviso;
    // Opening the template finds the titles, passes over them, lists nothing and shows the
    // message.
    ResponderMensaje(&aviso);
    ventana_->AbrirArchivo(QString::fromStdString(ruta));
    EXPECT_THAT(aviso.toStdString(), HasSubstr("no tiene filas para importar"));
    EXPECT_EQ(lista()->model()->rowCount(), 0);
    fs::remove_all(dir);
}

// The country box shows code and name, sorted as a person sorts names;
// typing part of the name finds the country, and the rows are stored with it.
TEST_P(FrmImportarTest, TypingPartOfTheCountrysNameChoosesIt) {
    const int uy = pais()->findData(QStringLiteral("UY"));
    // Greater than 0, because index 0 is the empty item.
    ASSERT_GT(uy, 0);
    EXPECT_EQ(pais()->itemText(uy), QStringLiteral("UY — Uruguay"));
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Starts at 2 so that item 1 is the first one compared and the empty item 0 is left out. Only
    // the name after " — " is compared, case-insensitively, under the default locale's collation.
    for (int i = 2; i < pais()->count(); ++i) {
        const QString antes = pais()->itemText(i - 1).section(QStringLiteral(" — "), 1);
        const QString este = pais()->itemText(i).section(QStringLiteral(" — "), 1);
        EXPECT_LE(collator.compare(antes, este), 0) << antes.toStdString() << " / " << este.toStdString();
    }
    llenarEmisor();
    pais()->setCurrentIndex(0);
    pais()->setFocus();
    // Typing part of the name into the combo's line edit is enough to select Uruguay: both saved
    // rows carry UY.
    QTest::keyClicks(pais()->lineEdit(), QStringLiteral("Urug"));
    pegar({FilaPlanilla({{6, "Ana"}}), FilaPlanilla({{6, "Bruno"}})});
    const Mensaje m = guardar();
    EXPECT_EQ(m.texto, QStringLiteral("Se guardaron 2 paquetes."));
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where remitenteIdPais=(select id from BUL00009 "
                     "where codigo='UY')"),
              "2");
}

// The distribution mode is the operator's choice; 33170 unless changed.
TEST_P(FrmImportarTest, TheDistributionModeIsChosenInTheWindow) {
    auto* modo = ventana_->findChild<QComboBox*>(QStringLiteral("cmbModo"));
    ASSERT_NE(modo, nullptr);
    EXPECT_EQ(modo->currentData().toString(), QStringLiteral("33170"));
    // The mode is chosen by its item data, the code.
    modo->setCurrentIndex(modo->findData(QStringLiteral("33162")));
    llenarEmisor();
    pegar({FilaPlanilla({{6, "Ana"}})});
    guardar();
    // The stored id is the BUL00005 row whose code is the one chosen.
    EXPECT_EQ(Scalar("select idModoDeDistribucion from BUL00001"),
              Scalar("select id from BUL00005 where codigo='33162'"));
}

// A client's sheet read by its titles: each row's outcome in the list as it
// is saved, the refused rows saved as a sheet, the match saved as a profile.
TEST_P(FrmImportarTest, AClientsSheetShowsEachRowsOutcomeAndGivesBackTheRefusedOnes) {
    Exec("delete from BUL00027");
    const fs::path dir = fs::temp_directory_path() / ("bultera_frmimportar_r_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The titles are matched to fields by name; "Cor" matches none and is reported as unused.
    const Celdas titulos{"Pedido", "Nome do destinatário", "CPF", "CEP", "UF", "Cidade", "Endereço",
                         "Número", "Peso (g)", "Descrição", "NCM", "Valor", "Frete", "Comprimento",
                         "Largura", "Altura", "Cor"};
    // Each row leaves "Pedido" empty and gives the weight in grams, under "Peso (g)".
    const auto fila = [](const std::string& nome, const std::string& cpf, const std::string& cep) {
        return Celdas{"", nome, cpf, cep, "São Paulo", "Campinas", "Rua A", "10", "1250", "Livro",
                      "490199", "4,5", "12", "30", "20", "10", "azul"};
    };
    const std::string f = (dir / "loja.xlsx").string();
    // Three rows: a complete one, one without a CPF, which is refused, and one with another CEP,
    // which is saved with a warning about the postal code.
    EscribirXlsx(f, {titulos, fila("Ana", "529.982.247-25", "13083-970"),
                     fila("Sem CPF", "", "13083-970"), fila("Outra", "529.982.247-25", "20040-020")});
    ventana_->AbrirArchivo(QString::fromStdString(f));
    ASSERT_EQ(lista()->model()->rowCount(), 3);
    llenarEmisor();
    const Mensaje m = guardar();
    EXPECT_EQ(m.texto, QStringLiteral("Se guardaron 2 paquetes. No se guardaron 1 fila:"));
    EXPECT_THAT(m.informativo.toStdString(), HasSubstr("Columnas que no se usan: Cor"));
    EXPECT_THAT(columna(7), ElementsAre("Guardado",
                                        "No se guardó: Falta ingresar el documento del receptor",
                                        ::testing::StartsWith("Guardado con aviso: El código postal")));
    Captura(ventana_.get(), "importar_resultados");

    const std::string e = (dir / "e.tsv").string();
    // The refused rows are written with an "Error" column in front. So the third column, after
    // "Error" and the empty "Pedido", is the recipient "Sem CPF".
    ventana_->GuardarErrores(QString::fromStdString(e));
    const TFilasHoja errores = LeerArchivoHoja(e);
    ASSERT_EQ(errores.size(), 2u);
    EXPECT_EQ(errores[0].columnas.front(), "Error");
    EXPECT_EQ(errores[1].columnas.at(2), "Sem CPF");

    // Saving again saves no row twice.
    guardar();
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "2");

    // The profile keeps the title matched to each field; field 6 is the recipient's name. It also
    // keeps gramos set, in line with the "Peso (g)" title.
    ventana_->GuardarPerfil(QStringLiteral("Loja A"));
    const auto perfil = CargarPerfil(db(), "Loja A");
    ASSERT_TRUE(perfil);
    EXPECT_EQ(perfil->columnas.at(6), "Nome do destinatário");
    EXPECT_TRUE(perfil->gramos);
    // At index 1 or later, since index 0 is taken by another item.
    EXPECT_GE(ventana_->findChild<QComboBox*>(QStringLiteral("cmbPerfil"))->findText(QStringLiteral("Loja A")), 1);
    fs::remove_all(dir);
}

// Before saving: which column went to which field, and in "Columnas…" the
// first five rows as they would be stored, again at every change.
TEST_P(FrmImportarTest, ThePreviewShowsTheMatchAndColumnsChangesIt) {
    const fs::path dir = fs::temp_directory_path() / ("bultera_frmimportar_c_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Six titled columns and seven data rows; "Apelido" has no field.
    std::vector<Celdas> filas{{"Cliente", "CPF", "CEP", "Cidade", "Rua", "Apelido"}};
    for (int k = 1; k <= 7; ++k)
        filas.push_back({"Nome " + std::to_string(k), "52998224725", "13083970", "Campinas",
                         "Rua A, 1", "Apelido " + std::to_string(k)});
    const std::string f = (dir / "loja.tsv").string();
    EscribirArchivo(f, ComoTsv(filas));
    ventana_->AbrirArchivo(QString::fromStdString(f));
    // The match label is shown as soon as a titled file is read.
    auto* etiqueta = ventana_->findChild<QLabel*>(QStringLiteral("lblCorrespondencia"));
    ASSERT_TRUE(etiqueta->isVisible());
    EXPECT_THAT(etiqueta->text().toStdString(), HasSubstr("Destinatario ← Cliente"));
    EXPECT_THAT(etiqueta->text().toStdString(), HasSubstr("Columnas que no se usan: Apelido"));
    EXPECT_EQ(columna(0).front(), "Nome 1");
    Captura(ventana_.get(), "importar_correspondencia");

    int muestra = -1;
    // In the columns dialog, "cmbCampo6" chooses the source column for field 6, with the column's
    // index as item data. Choosing 5, "Apelido", redraws the preview at once.
    AlAbrirseModal([&muestra](QWidget* w) {
        auto* nombre = w->findChild<QComboBox*>(QStringLiteral("cmbCampo6"));
        auto* vista = w->findChild<QTreeView*>(QStringLiteral("vistaPrevia"));
        if (nombre == nullptr || vista == nullptr) {
            ADD_FAILURE() << "no es el diálogo de columnas";
            w->close();
            return;
        }
        muestra = vista->model()->rowCount();
        // The recipient from the nickname column: the preview follows.
        nombre->setCurrentIndex(nombre->findData(5));
        EXPECT_EQ(vista->model()->index(0, 0).data().toString(), QStringLiteral("Apelido 1"));
        Captura(w, "importar_columnas");
        static_cast<QDialog*>(w)->accept();
    });
    Pulsar(ventana_.get(), "btnColumnas");
    // The preview holds five of the seven rows.
    EXPECT_EQ(muestra, 5);
    // Changing the match reads the rows again without adding or losing any.
    EXPECT_EQ(lista()->model()->rowCount(), 7);
    EXPECT_EQ(columna(0).front(), "Apelido 1");
    // "Rua A, 1" is listed as "Rua A": the number after the comma goes to its own field.
    EXPECT_EQ(columna(1).front(), "Rua A");
    EXPECT_THAT(etiqueta->text().toStdString(), HasSubstr("Destinatario ← Apelido"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace bultera::test
