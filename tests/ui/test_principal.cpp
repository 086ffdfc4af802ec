// The main window, the start-up dialog and the application's error guard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/respaldo.h"
#include "objetos_test.h"
#include "servicios.h"
#include "records/paquete.h"
#include "records/remitente_habitual.h"
#include "shell/error_report.h"
#include "shell/version.h"
#include "startup/startup_args.h"
#include "test_db.h"
#include "ui/arranque.h"
#include "ui/frmAvisoDeError.h"
#include "ui/frmPrincipal.h"
#include "ui_helpers.h"

namespace bultera::test {
namespace {

using ::testing::HasSubstr;

// Fixture that shows the main window over the shared objects. TearDown destroys it before checking
// that no other window was left open.
class PrincipalTest : public ObjetosTest {
protected:
    void SetUp() override {
        BULTERA_SETUP_BASE(ObjetosTest);
        principal_ = std::make_unique<TformPrincipal>();
        principal_->setObjetos(*o_);
        principal_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(principal_.get()));
    }
    void TearDown() override {
        principal_.reset();
        EXPECT_EQ(VentanasAbiertas(), 0) << "una ventana quedó abierta";
        ObjetosTest::TearDown();
    }
    // Finds an action by object name. A missing one is reported as a failure, and null is
    // returned.
    QAction* accion(const char* n) {
        auto* a = principal_->findChild<QAction*>(QString::fromLatin1(n));
        EXPECT_NE(a, nullptr) << n;
        return a;
    }
    // The title of the window a command opens; the window is closed again.
    QString abre(const char* n) {
        QString titulo;
        AlAbrirseModal([&titulo](QWidget* w) {
            titulo = w->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(w)) titulo += QLatin1Char('|') + box->text();
            w->close();
        });
        accion(n)->trigger();
        return titulo;
    }

    std::unique_ptr<TformPrincipal> principal_;
};
BULTERA_ON_EVERY_ENGINE(PrincipalTest);

TEST_P(PrincipalTest, ToolbarMenuAndVersion) {
    EXPECT_EQ(principal_->windowTitle(), QStringLiteral("Bultera"));
    // The version label shows doy_version(4).
    EXPECT_EQ(principal_->findChild<QLabel*>(QStringLiteral("version"))->text(),
              QString::fromStdString(doy_version(4)));
    const char* botones[] = {"btnGeneral",  "btnParticular", "btnEnviar",
                             "ToolButton4", "ToolButton7",   "ToolButton6",
                             "ToolButton3", "ToolButton8",   "ToolButton9"};
    for (const char* b : botones) {
        auto* boton = principal_->findChild<QToolButton*>(QString::fromLatin1(b));
        ASSERT_NE(boton, nullptr) << b;
        // Each button must have a non-null 32×32 picture and be visible in the toolbar.
        EXPECT_FALSE(boton->icon().pixmap(32, 32).isNull()) << b << ": the picture ships inside";
        EXPECT_TRUE(boton->isVisible()) << b << " fits in the toolbar";
    }
    EXPECT_EQ(accion("ImportarXLS1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(accion("Configuracion1")->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(accion("Salir1")->text(), QStringLiteral("&Salir"));
    EXPECT_EQ(accion("Salir1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    Captura(principal_.get(), "principal");

    // The toolbar buttons' names are looked up as actions. Each button and its menu entry open the
    // same window.
    EXPECT_EQ(abre("btnGeneral"), QStringLiteral("Paquete nuevo"));
    EXPECT_EQ(abre("menNuevoPaquete"), QStringLiteral("Paquete nuevo"));
    EXPECT_EQ(abre("btnParticular"), QStringLiteral("Listado de Paquetes"));
    EXPECT_EQ(abre("Lista1"), QStringLiteral("Listado de Paquetes"));
    EXPECT_EQ(abre("Configuracion1"), QStringLiteral("Configuracion"));
    EXPECT_EQ(abre("btnEnviar"), QStringLiteral("Numeracion de Paquetes"));
    EXPECT_EQ(abre("ToolButton4"), QStringLiteral("Paquetes en Saca"));
    EXPECT_EQ(abre("ToolButton7"), QStringLiteral("Listado Sacas"));
    EXPECT_EQ(abre("ToolButton6"), QStringLiteral("Numerar Sacas"));
    EXPECT_EQ(abre("ToolButton3"), QStringLiteral("Despacho de Sacas"));
    EXPECT_EQ(abre("ToolButton8"), QStringLiteral("Listado de Despachos"));
    EXPECT_EQ(abre("ToolButton9"), QStringLiteral("Numerar Despacho"));
    EXPECT_EQ(abre("ImportarXLS1"), QStringLiteral("Importar datos desde Excel"));
}

// Archivo › Respaldar…: the copy goes where the operator says; on PostgreSQL
// the box gives the engine's own dump command instead.
TEST_P(PrincipalTest, RespaldarWritesTheCopyWhereTheOperatorSays) {
    // The process id in the name keeps separate runs apart. The file is removed first, so the
    // first copy triggers no replace question.
    const std::string destino = (std::filesystem::temp_directory_path() /
                                 ("bultera-ui-respaldo-" + std::to_string(getpid()) + ".db"))
                                    .string();
    std::filesystem::remove(destino);
    QString texto;
    // ResponderMensaje is set up inside the callback, so it catches the message shown after the
    // file dialog accepts.
    AlAbrirseModal([&](QWidget* w) {
        auto* dialogo = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialogo, nullptr) << "a file dialog opens first";
        ResponderMensaje(&texto);
        dialogo->selectFile(QString::fromStdString(destino));
        QMetaObject::invokeMethod(dialogo, "accept");
    });
    accion("Respaldar1")->trigger();
    // Waits up to ten seconds for the result message.
    QTRY_VERIFY_WITH_TIMEOUT(!texto.isEmpty(), 10000);
    // On SQLite, the copy is written to the chosen path and must pass VerificarRespaldo.
    if (GetParam().name == "sqlite") {
        EXPECT_THAT(texto.toStdString(), HasSubstr("Respaldo escrito en " + destino));
        EXPECT_NO_THROW(VerificarRespaldo(destino));

        // A second copy to the same name the same day: the file dialog asks,
        // "Sí" replaces the first with a checked copy.
        const auto primera = std::filesystem::last_write_time(destino);
        texto.clear();
        bool pregunto = false;
        AlAbrirseModal([&](QWidget* w) {
            auto* dialogo = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialogo, nullptr);
            // The replace question opens from the file dialog. This nested callback answers it
            // with Yes and sets up the capture of the message that follows.
            AlAbrirseModal([&](QWidget* pregunta) {
                auto* box = qobject_cast<QMessageBox*>(pregunta);
                ASSERT_NE(box, nullptr) << "the file dialog asks before replacing";
                pregunto = true;
                ResponderMensaje(&texto);
                box->button(QMessageBox::Yes)->click();
            });
            dialogo->selectFile(QString::fromStdString(destino));
            // Queued, unlike the first accept, so accept runs from the event loop after this
            // callback returns.
            QMetaObject::invokeMethod(dialogo, "accept", Qt::QueuedConnection);
        });
        // A row added between the two copies proves the second copy holds newer data.
        Exec("insert into BUL00001 (id, fecha, receptorNombre) values (41, '20260101', 'Otra')");
        accion("Respaldar1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!texto.isEmpty(), 10000);
        EXPECT_TRUE(pregunto);
        EXPECT_THAT(texto.toStdString(), HasSubstr("Respaldo escrito en " + destino));
        EXPECT_NE(std::filesystem::last_write_time(destino), primera);
        EXPECT_NO_THROW(VerificarRespaldo(destino));
        // Opens the copy as a database of its own and reads back row 41.
        DBConn copia;
        TDBParameters p;
        p.Path = destino;
        ASSERT_TRUE(copia.Connect(p, "copia")) << copia.LastError();
        TImpQuery q(copia, true);
        q.SQL().Add("select receptorNombre from BUL00001 where id = 41");
        q.Open();
        EXPECT_EQ(q.Eof() ? std::string() : q.Field(0).AsString(), "Otra");
    } else {
        EXPECT_THAT(texto.toStdString(), HasSubstr("pg_dump "));
        EXPECT_FALSE(std::filesystem::exists(destino));
    }
    std::filesystem::remove(destino);
}

// A new package starts with this workstation's last sender, the focus in its
// first box.
TEST_P(PrincipalTest, ANewPackageStartsWithTheLastSender) {
    // Saves a last sender for this workstation, which the new-package dialog must prefill.
    TPaquete ultimo(*o_);
    ultimo.remitenteNombre = "Tienda Sur";
    ultimo.remitenteCiudad = "Montevideo";
    GuardoUltimoRemitente(ultimo);
    QString remitente, foco;
    AlAbrirseModal([&](QWidget* w) {
        remitente = w->findChild<QLineEdit*>(QStringLiteral("txtRemNombre"))->text();
        if (w->focusWidget() != nullptr) foco = w->focusWidget()->objectName();
        // Rejected closes the dialog without saving a package.
        qobject_cast<QDialog*>(w)->done(QDialog::Rejected);
    });
    accion("menNuevoPaquete")->trigger();
    EXPECT_EQ(remitente, QStringLiteral("Tienda Sur"));
    EXPECT_EQ(foco, QStringLiteral("cmbModoDistribucionDescripcion"));

    // The next tests start with no sender again.
    TPaquete vacio(*o_);
    GuardoUltimoRemitente(vacio);
}

// An exception that escapes a command is shown in one box and the
// application goes on.
TEST_P(PrincipalTest, EscapedExceptionIsShownAndTheApplicationGoesOn) {
    QString texto;
    ResponderMensaje(&texto);
    // The exception is thrown from the event loop, outside any command. The guard shows it in a
    // message, and the window must stay visible and keep opening windows.
    QTimer::singleShot(0, [] { throw BulteraError("fallo de prueba"); });
    QTRY_VERIFY_WITH_TIMEOUT(!texto.isEmpty(), 10000);
    EXPECT_THAT(texto.toStdString(), HasSubstr("fallo de prueba"));
    EXPECT_TRUE(principal_->isVisible());
    EXPECT_EQ(abre("btnParticular"), QStringLiteral("Listado de Paquetes"));
}

TEST_P(PrincipalTest, FailedSaveShowsTheReportWindow) {
    QString informe;
    AlAbrirseModal([&informe](QWidget* w) {
        informe = w->findChild<QPlainTextEdit*>(QStringLiteral("memo"))->toPlainText();
        Captura(w, "aviso_de_error");
        w->close();
    });
    // Called directly. The report text holds "Formulario: " with the form name and "Otros Datos: "
    // with the last argument.
    muestroAvisoDeError("TPaquete", "Error al guardar el paquete", BulteraError("sin espacio"),
                        "update BUL00001 set ...");
    EXPECT_THAT(informe.toStdString(), HasSubstr("Formulario: TPaquete"));
    EXPECT_THAT(informe.toStdString(), HasSubstr("Otros Datos: update BUL00001 set ..."));
}

// A refused login is told as such, not as a missing data source.
TEST(Arranque, ARefusedLoginIsToldAsSuch) {
    std::string dsn;
    // Uses the PostgreSQL data source from the test engines, if one is set.
    for (const auto& e : TestEngines())
        if (e.name == "postgresql") dsn = e.dsn;
    if (dsn.empty()) REQUIRE_SERVICE("no PostgreSQL data source");
    StartupArgs args;
    args.alias = dsn;
    // A wrong password, so the server refuses the login.
    args.password = "equivocada";
    QString error;
    AlAbrirseModal([&error](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        error = box->text() + QLatin1Char('\n') + box->informativeText();
        Pulsar(w, "btnSalir");
    });
    DBConn db;
    // Choosing btnSalir makes the open fail.
    EXPECT_FALSE(AbrirBaseDeDatos(args, db));
    EXPECT_THAT(error.toStdString(), HasSubstr("rechazó el usuario o la contraseña"));
}

// The start-up of a workstation with no database yet: the dialog offers to
// create the embedded one, and the connection opens on it.
TEST(Arranque, MissingDefaultDataSourceOffersTheEmbeddedDatabase) {
    // A folder per process id. ODBCINI and XDG_DATA_HOME are saved and pointed into it, so the
    // default data source does not exist, and are restored at the end.
    const auto carpeta =
        std::filesystem::temp_directory_path() / ("bultera-arranque-" + std::to_string(::getpid()));
    std::filesystem::create_directories(carpeta);
    struct Entorno {
        std::string nombre;
        std::optional<std::string> antes;
    };
    std::vector<Entorno> entorno;
    for (const char* n : {"ODBCINI", "XDG_DATA_HOME"}) {
        const char* v = std::getenv(n);
        entorno.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
    }
    setenv("ODBCINI", (carpeta / "odbc.ini").c_str(), 1);
    setenv("XDG_DATA_HOME", (carpeta / "data").c_str(), 1);

    QString pregunta;
    AlAbrirseModal([&pregunta](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        pregunta = box->text() + QLatin1Char('\n') + box->informativeText();
        Captura(w, "arranque_base_nueva");
        Pulsar(w, "btnCrear");
    });
    DBConn db;
    const StartupArgs args;  // the default alias
    EXPECT_TRUE(AbrirBaseDeDatos(args, db));
    EXPECT_TRUE(db.IsConnected());
    EXPECT_THAT(pregunta.toStdString(), HasSubstr("«bultera»"));
    // The embedded database is created under XDG_DATA_HOME, in bultera/bultera.db.
    EXPECT_TRUE(std::filesystem::exists(carpeta / "data" / "bultera" / "bultera.db"));
    db.DeConnect();

    // The data source is there but its file is gone: it is offered again,
    // not opened as a new empty file.
    std::filesystem::remove(carpeta / "data" / "bultera" / "bultera.db");
    pregunta.clear();
    AlAbrirseModal([&pregunta](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        pregunta = box->text() + QLatin1Char('\n') + box->informativeText();
        Pulsar(w, "btnCrear");
    });
    EXPECT_TRUE(AbrirBaseDeDatos(args, db));
    EXPECT_THAT(pregunta.toStdString(), HasSubstr("¿Crear la base de datos de este puesto en"));
    // A size above zero shows a database was created, not an empty file opened.
    EXPECT_GT(std::filesystem::file_size(carpeta / "data" / "bultera" / "bultera.db"), 0u);
    db.DeConnect();

    // Another alias that does not exist: the dialog says so, and giving up
    // leaves the connection closed.
    StartupArgs otro;
    otro.alias = "NOEXISTE";
    QString error;
    AlAbrirseModal([&error](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        error = box->text() + QLatin1Char('\n') + box->informativeText();
        Pulsar(w, "btnSalir");
    });
    EXPECT_FALSE(AbrirBaseDeDatos(otro, db));
    EXPECT_FALSE(db.IsConnected());
    EXPECT_THAT(error.toStdString(), HasSubstr("NOEXISTE"));

    // Puts each variable back as it was: the old value is restored, or the variable is unset if it
    // had none.
    for (const auto& e : entorno) {
        if (e.antes)
            setenv(e.nombre.c_str(), e.antes->c_str(), 1);
        else
            unsetenv(e.nombre.c_str());
    }
    std::filesystem::remove_all(carpeta);
    // Every dialog these start-ups opened was closed.
    EXPECT_EQ(VentanasAbiertas(), 0);
}

}  // namespace
}  // namespace bultera::test
