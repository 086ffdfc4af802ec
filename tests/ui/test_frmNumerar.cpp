// The three numbering windows against the postal simulator and the CUPS test
// queue: outcomes per row, printing after a success only, "Detener", input
// between rows, "resultado desconocido", "Errores" and "Modificar".

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "platform/paths.h"
#include "objetos_test.h"
#include "records/Config.h"
#include "records/despacho_checks.h"
#include "records/paquete.h"
#include "numbering/pasada_numeracion.h"
#include "records/saca_checks.h"
#include "shell/Funciones.h"
#include "run_process.h"
#include "simulador_propio.h"
#include "startup/carril_numeracion.h"
#include "startup/inicializo_objetos.h"
#include "ui/dialogo_impresora_qt.h"
#include "ui/frmConfig.h"
#include "ui/frmNumerarDespacho.h"
#include "ui/frmNumerarPaquetes.h"
#include "ui/frmNumerarSacas.h"
#include "data/DbObj.h"
#include "records/guardado_verificado.h"
#include "ui/frmPaquete.h"
#include "ui_helpers.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class FrmNumerarTest : public ObjetosTest {
protected:
    void SetUp() override {
        BULTERA_SETUP_BASE(ObjetosTest);
        dialogo_ = std::make_unique<DialogoImpresoraQt>();
        // Replies kept by other tests' databases would be named in a box at
        // the end of every pass: this test's state folder is its own.
        if (const char* previo = std::getenv("XDG_STATE_HOME")) estado_previo_ = previo;
        estado_ = MakeTempFolder("bultera-estado");
        setenv("XDG_STATE_HOME", estado_.c_str(), 1);
    }
    void TearDown() override {
        ventana_.reset();
        if (!estado_.empty()) {
            fs::remove_all(estado_);
            if (estado_previo_)
                setenv("XDG_STATE_HOME", estado_previo_->c_str(), 1);
            else
                unsetenv("XDG_STATE_HOME");
        }
        dialogo_.reset();
        sim_.reset();
        unsetenv("BULTERA_CA_FILE");
        // The windows keep the operator's last choice: the next test starts at one.
        if (ConexionesDeNumeracion() != 1) GuardarConexionesDeNumeracion(1);
        EXPECT_EQ(VentanasAbiertas(), 0) << "una ventana quedó abierta";
        ObjetosTest::TearDown();
    }

    // An own simulator (its request count is this test's alone), trusted and
    // set as the service; `modo` goes in the address.
    void ConSimulador(const std::string& opciones = "", const std::string& modo = "") {
        sim_ = std::make_unique<SimuladorPropio>(opciones);
        ASSERT_EQ(sim_->fallo(), "");
        // The records read the transport settings when they are made.
        setenv("BULTERA_CA_FILE", sim_->ca().c_str(), 1);
        o_.reset();
        o_ = Inicializo_Objetos(db());
        o_->_Configuracion->Cargo();
        o_->_Configuracion->Host = sim_->url() + modo;
        o_->_Configuracion->ImpresoraEtiquetas = "Etiquetas";
        o_->_Configuracion->ImpresoraSacas = "Sacas";
        o_->_Configuracion->Salvo();
    }
    int Paquete(const std::string& destinatario) {
        return GuardoPaquete(*o_, destinatario, 1, 1);
    }
    template <class Ventana>
    Ventana& Abrir() {
        ventana_ = std::make_unique<Ventana>(*o_);
        ventana_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(ventana_.get()));
        return static_cast<Ventana&>(*ventana_);
    }

    // Sends the ticked rows and waits for the pass, which runs on its own thread.
    void Enviar() {
        Pulsar(ventana_.get(), "btnEnviar");
        EsperarFin();
    }
    void EsperarFin() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !ventana_->Numerando(); }, 60000))
            << "the pass did not end";
    }
    // Once the pass reports record `n` (from 1) under way.
    bool EnCurso(int n) {
        return QTest::qWaitFor(
            [this, n] {
                return ventana_->findChild<QLabel*>(QStringLiteral("estado"))
                    ->text()
                    .startsWith(QStringLiteral("Numerando %1 de").arg(n));
            },
            20000);
    }
    void desmarcar(int fila) {
        lista()->model()->setData(lista()->model()->index(fila, 0), Qt::Unchecked,
                                  Qt::CheckStateRole);
    }

    QTreeView* lista() { return ventana_->findChild<QTreeView*>(QStringLiteral("lista")); }
    QString celda(int fila, int columna) {
        return lista()->model()->index(fila, columna).data().toString();
    }
    bool marcada(int fila) {
        return lista()->model()->index(fila, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    void marcar(int fila) {
        lista()->model()->setData(lista()->model()->index(fila, 0), Qt::Checked,
                                  Qt::CheckStateRole);
    }
    // The picture of a row, as the row's ImageIndex (-1: none).
    int icono(int fila) {
        const QIcon mostrado =
            lista()->model()->index(fila, 0).data(Qt::DecorationRole).value<QIcon>();
        const char* nombres[] = {"pendiente", "numerado", "fallido", "en_curso"};
        for (int i = 0; i < 4; ++i)
            if (mostrado.cacheKey() != 0 &&
                mostrado.pixmap(16).toImage() ==
                    QIcon(QStringLiteral(":/iconos/%1.svg").arg(QLatin1String(nombres[i])))
                        .pixmap(16)
                        .toImage())
                return i;
        return -1;
    }
    void seleccionar(int fila) { lista()->setCurrentIndex(lista()->model()->index(fila, 0)); }
    void menu(const char* accion) {
        auto* a = ventana_->findChild<QAction*>(QString::fromLatin1(accion));
        ASSERT_NE(a, nullptr) << accion;
        a->trigger();
    }
    // Answers the next question with "Sí"; its text into `texto`.
    void Si(QString* texto = nullptr) {
        AlAbrirseModal([texto](QWidget* w) {
            auto* caja = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(caja, nullptr);
            if (texto) *texto = caja->text();
            caja->button(QMessageBox::Yes)->click();
        });
    }
    QString Estado() { return ventana_->findChild<QLabel*>(QStringLiteral("estado"))->text(); }
    // Numbers the packages and makes one bag of each, numbered none.
    void SacasDe(const std::vector<int>& paquetes) {
        numeracion::PasadaNumeracion pasada(*o_->_paquete);
        o_->_paquete->Cargo_Config();
        pasada.PrepararPendientes();
        pasada.Ejecutar();
        for (int id : paquetes) {
            ASSERT_TRUE(o_->_paquete->cargo(id, false));
            ASSERT_NE(Saca_Nueva(*o_, {o_->_paquete->trackingnumber}, "P-" + std::to_string(id),
                                 "UY", false)
                          .Id,
                      0);
        }
    }
    void VaciarCola(const char* cola) {
        const char* out = std::getenv("BULTERA_TEST_CUPS_OUT");
        if (out && fs::exists(fs::path(out) / cola))
            for (const auto& entry : fs::directory_iterator(fs::path(out) / cola))
                fs::remove(entry.path());
    }
    // The names of the PDF files printed on `cola`, once `esperados` are there.
    std::vector<std::string> Impresos(const char* cola, std::size_t esperados) {
        const char* out = std::getenv("BULTERA_TEST_CUPS_OUT");
        std::vector<std::string> nombres;
        for (int i = 0; i < 300 && nombres.size() < esperados; ++i) {
            nombres.clear();
            if (fs::exists(fs::path(out) / cola))
                for (const auto& entry : fs::directory_iterator(fs::path(out) / cola))
                    if (fs::file_size(entry.path()) > 0)
                        nombres.push_back(entry.path().filename().string());
            if (nombres.size() < esperados) QTest::qWait(100);
        }
        std::sort(nombres.begin(), nombres.end());
        return nombres;
    }

    std::unique_ptr<SimuladorPropio> sim_;
    std::string estado_;
    std::optional<std::string> estado_previo_;
    std::unique_ptr<DialogoImpresoraQt> dialogo_;
    std::unique_ptr<TformNumerar> ventana_;
};
BULTERA_ON_EVERY_ENGINE(FrmNumerarTest);

TEST_P(FrmNumerarTest, PassWhoseSecondPackageFailsPrintsTheOthersOnly) {
    if (!std::getenv("CUPS_SERVER")) GTEST_SKIP() << "CUPS is not running";
    ASSERT_NO_FATAL_FAILURE(ConSimulador("--fail-every 2"));
    VaciarCola("Etiquetas");
    Paquete("Ana");
    Paquete("Beto");
    Paquete("Carla");
    auto& ventana = Abrir<TformNumerarPaquetes>();
    ventana.cargo_form();
    ASSERT_EQ(lista()->model()->rowCount(), 3);
    EXPECT_EQ(celda(0, 0), QStringLiteral("00000001"));
    EXPECT_EQ(celda(1, 2), QStringLiteral("Beto"));
    EXPECT_EQ(celda(2, 3), QStringLiteral("Libros"));
    EXPECT_FALSE(marcada(0)) << "packages open unticked";
    Captura(ventana_.get(), "numerar_paquetes");

    menu("MarcarTodos1");
    EXPECT_TRUE(marcada(0) && marcada(1) && marcada(2));
    menu("DesmarcarTodos1");
    EXPECT_FALSE(marcada(0) || marcada(1) || marcada(2));
    menu("MarcarTodos1");
    ventana_->findChild<QCheckBox*>(QStringLiteral("chkImprimir"))->setChecked(true);
    Enviar();

    EXPECT_THAT(celda(0, 4).toStdString(), MatchesRegex("LX[0-9]{9}UY"));
    EXPECT_EQ(celda(1, 4), QString());
    EXPECT_THAT(celda(2, 4).toStdString(), MatchesRegex("LX[0-9]{9}UY"));
    EXPECT_EQ(celda(0, 5), QString());
    EXPECT_FALSE(celda(1, 5).isEmpty());
    EXPECT_THAT((std::vector<int>{icono(0), icono(1), icono(2)}),
                ElementsAre(TformNumerar::kIconoNumerado, TformNumerar::kIconoFallido,
                            TformNumerar::kIconoNumerado));
    EXPECT_TRUE(marcada(0) && marcada(1) && marcada(2)) << "rows keep their tick";
    EXPECT_EQ(ventana_->findChild<QProgressBar*>(QStringLiteral("progreso"))->value(), 3);
    EXPECT_TRUE(ventana_->findChild<QPushButton*>(QStringLiteral("btnEnviar"))->isEnabled());
    Captura(ventana_.get(), "numerar_paquetes_pasada");

    // The two numbered, in one job.
    const std::vector<std::string> impresos = Impresos("Etiquetas", 1);
    ASSERT_EQ(impresos.size(), 1u);
    EXPECT_THAT(impresos[0], HasSubstr("2_etiquetas"));

    // "Errores" shows what was stored for the failed one, nothing for the others.
    const std::string guardado =
        Scalar("select texto from BUL00012 where tipo=1 and id=2 and orden=1");
    ASSERT_FALSE(guardado.empty());
    seleccionar(1);
    QString errores;
    ResponderMensaje(&errores);
    menu("Errores1");
    EXPECT_THAT(errores.toStdString(), HasSubstr(guardado));
    seleccionar(0);
    menu("Errores1");  // a box left open would fail the tear-down

    // Mended in the editor: the row is ready to go again.
    seleccionar(1);
    QString editado;
    AlAbrirseModal([&editado](QWidget* editor) {
        editado = editor->windowTitle();
        static_cast<QDialog*>(editor)->accept();
    });
    menu("Modificar1");
    EXPECT_EQ(editado, QStringLiteral("Paquete 00000002")) << "the title names the package";
    EXPECT_EQ(icono(1), TformNumerar::kIconoNeutro);
    EXPECT_TRUE(marcada(1));
    EXPECT_EQ(celda(1, 5), QString());
}

// A package the checks before buying warn about is not sent: its row says
// why; "Enviar sin verificar" on that row sends it. A number that came back
// with a wrong check digit is kept, shown and told.
TEST_P(FrmNumerarTest, HeldBackRowsAreSentOnlyWhenTheOperatorSaysSo) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    Paquete("Ana");
    const int beto = Paquete("Beto");
    Exec("update BUL00001 set receptorCodigoPostal='20040020' where id=" + std::to_string(beto));
    auto& ventana = Abrir<TformNumerarPaquetes>();
    ventana.cargo_form();
    menu("MarcarTodos1");
    sim_->Marca();
    Enviar();
    EXPECT_EQ(sim_->Pedidos().size(), 1u);
    EXPECT_EQ(celda(1, 4), QString());
    EXPECT_EQ(celda(1, 5),
              QStringLiteral("No enviado: El código postal 20040020 no corresponde al estado SP"));
    EXPECT_EQ(icono(1), TformNumerar::kIconoFallido);
    Captura(ventana_.get(), "numerar_no_enviado");

    // The question names the record and its warnings; its default, No, sends nothing.
    seleccionar(1);
    QString pregunta;
    ResponderMensaje(&pregunta);
    menu("EnviarSinVerificar1");
    EXPECT_EQ(pregunta, QStringLiteral("Se comprará la etiqueta de 00000002 aunque: El código "
                                       "postal 20040020 no corresponde al estado SP. ¿Enviar igual?"));
    EXPECT_FALSE(ventana.Numerando());
    EXPECT_EQ(sim_->Pedidos().size(), 1u);
    EXPECT_NE(lista()->actions().first()->objectName(), QStringLiteral("EnviarSinVerificar1"))
        << "not the first command of the menu";

    Si();
    menu("EnviarSinVerificar1");
    EsperarFin();
    EXPECT_EQ(sim_->Pedidos().size(), 2u);
    EXPECT_THAT(celda(1, 4).toStdString(), MatchesRegex("LX[0-9]{9}UY"));
    EXPECT_EQ(celda(1, 5), QString());
    EXPECT_EQ(icono(1), TformNumerar::kIconoNumerado);
}

TEST_P(FrmNumerarTest, AReturnedNumberWithAWrongCheckDigitIsKeptAndTold) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador("", "?mode=bad-check-digit"));
    Paquete("Ana");
    auto& ventana = Abrir<TformNumerarPaquetes>();
    ventana.cargo_form();
    menu("MarcarTodos1");
    QString aviso;
    ResponderMensaje(&aviso);
    Enviar();
    const QString numero = celda(0, 4);
    EXPECT_THAT(numero.toStdString(), MatchesRegex("LX[0-9]{9}UY"));
    EXPECT_EQ(Scalar("select trackingnumber from BUL00001 where id=1"), numero.toStdString());
    EXPECT_THAT(celda(0, 5).toStdString(), HasSubstr("no es un identificador S10 válido"));
    EXPECT_THAT(aviso.toStdString(), HasSubstr("no es un identificador S10 válido"));
}

// "Detener" is taken while a request is out: the record under way finishes,
// the rest stay pending, in the window and in the database.
TEST_P(FrmNumerarTest, StopEndsThePassAfterTheRecordUnderWay) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador("", "?mode=delay&delay_ms=300"));
    Paquete("Ana");
    Paquete("Beto");
    Paquete("Carla");
    auto& ventana = Abrir<TformNumerarPaquetes>();
    ventana.cargo_form();
    auto* progreso = ventana_->findChild<QProgressBar*>(QStringLiteral("progreso"));
    EXPECT_FALSE(progreso->isTextVisible()) << "nothing to count yet, not \"0 de 1\"";
    menu("MarcarTodos1");
    bool durante = false;
    Pulsar(ventana_.get(), "btnEnviar");
    ASSERT_TRUE(EnCurso(1));
    durante = ventana.Numerando();
    // The id as the list shows it.
    EXPECT_EQ(ventana_->findChild<QLabel*>(QStringLiteral("estado"))->text(),
              QStringLiteral("Numerando 1 de 3: 00000001"));
    EXPECT_TRUE(progreso->isTextVisible());
    Pulsar(ventana_.get(), "btnDetener");
    EsperarFin();
    EXPECT_TRUE(durante) << "the stop came while the pass was running";
    EXPECT_THAT(celda(0, 4).toStdString(), MatchesRegex("LX[0-9]{9}UY"));
    EXPECT_EQ(celda(1, 4), QString());
    EXPECT_EQ(celda(2, 4), QString());
    EXPECT_EQ(icono(1), TformNumerar::kIconoNeutro);
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where trackingnumber=''"), "2");
    EXPECT_EQ(sim_->Pedidos().size(), 1u);
    Captura(ventana_.get(), "numerar_paquetes_detenida");
}

// A record whose earlier request may have got a number is shown to the
// operator, who decides; "no" sends nothing and the row says why.
TEST_P(FrmNumerarTest, UnknownResultIsConfirmedByTheOperator) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    const int id = Paquete("Ana");
    Exec("insert into BUL00018 (tipo, id, desde, puesto, proceso) values (1, " +
         std::to_string(id) + ", 0, 'otro-puesto', 1)");
    Abrir<TformNumerarPaquetes>().cargo_form();
    marcar(0);
    QString pregunta, final;
    AlAbrirseModal([&pregunta, &final](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        pregunta = box->text() + QLatin1Char('\n') + box->informativeText();
        // The end of the pass names the record left unknown once more.
        ResponderMensaje(&final);
        box->defaultButton()->click();  // the default answer is "No"
    });
    Enviar();
    EXPECT_THAT(pregunta.toStdString(), HasSubstr("resultado desconocido"));
    EXPECT_THAT(pregunta.toStdString(), HasSubstr("consulte al operador postal"));
    EXPECT_THAT(final.toStdString(), HasSubstr("resultado desconocido"));
    EXPECT_EQ(icono(0), TformNumerar::kIconoFallido);
    EXPECT_FALSE(celda(0, 5).isEmpty());
    EXPECT_TRUE(sim_->Pedidos().empty());
    Captura(ventana_.get(), "numerar_paquetes_desconocido");
}

TEST_P(FrmNumerarTest, BagsOpenTickedAndDispatchesLetInputThroughBetweenRows) {
    if (!std::getenv("CUPS_SERVER")) GTEST_SKIP() << "CUPS is not running";
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    VaciarCola("Sacas");
    Paquete("Ana");
    Paquete("Beto");
    numeracion::PasadaNumeracion paquetes(*o_->_paquete);
    o_->_paquete->Cargo_Config();
    paquetes.PrepararPendientes();
    paquetes.Ejecutar();
    o_->_paquete->cargo(1, false);
    const std::string t1 = o_->_paquete->trackingnumber;
    o_->_paquete->cargo(2, false);
    const std::string t2 = o_->_paquete->trackingnumber;
    ASSERT_EQ(Saca_Nueva(*o_, {t1}, "P-1", "UY", false).Id, 1);
    ASSERT_EQ(Saca_Nueva(*o_, {t2}, "P-2", "UY", false).Id, 2);

    Abrir<TFormNumerarSacas>();
    ASSERT_EQ(lista()->model()->rowCount(), 2);
    EXPECT_TRUE(marcada(0) && marcada(1)) << "bags open ticked";
    EXPECT_EQ(celda(1, 2), QStringLiteral("P-2"));
    lista()->model()->setData(lista()->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    ventana_->findChild<QCheckBox*>(QStringLiteral("chkImprimir"))->setChecked(true);
    Enviar();
    EXPECT_FALSE(celda(0, 3).isEmpty());
    EXPECT_EQ(celda(1, 3), QString()) << "an unticked bag is not sent";
    EXPECT_EQ(icono(0), TformNumerar::kIconoNumerado);
    // The bag's labels and manifest, in one job.
    const std::vector<std::string> impresos = Impresos("Sacas", 1);
    ASSERT_EQ(impresos.size(), 1u);
    EXPECT_THAT(impresos[0], HasSubstr("de_sacas"));
    Captura(ventana_.get(), "numerar_sacas");
    ventana_.reset();

    for (int i = 0; i < 2; ++i)
        ASSERT_NE(
            Despacho_Nuevo(*o_, Dia(2026, 9, 2), "23:30", "Iberia", "IB6012", "MVD", "", "MAD", {1})
                .Id,
            0);
    auto& despachos = Abrir<TformNumerarDespacho>();
    despachos.Cargo_Form();
    ASSERT_EQ(lista()->model()->rowCount(), 2);
    EXPECT_FALSE(marcada(0) || marcada(1)) << "dispatches open unticked";
    EXPECT_EQ(celda(0, 5), QStringLiteral("02/09/2026 23:30:00"));
    marcar(0);
    marcar(1);
    bool durante = false;
    QTimer::singleShot(0, ventana_.get(), [&] { durante = despachos.Numerando(); });
    Enviar();
    EXPECT_TRUE(durante) << "input is handled while the pass runs";
    EXPECT_FALSE(celda(0, 6).isEmpty());
    EXPECT_FALSE(celda(1, 6).isEmpty());
    Captura(ventana_.get(), "numerar_despachos");
}

// The window answers while a request is out: a row unticked then is not
// sent, a row ticked then joins the pass (the simulator's count says so).
TEST_P(FrmNumerarTest, TicksChangedWhileARequestIsOutCount) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador("", "?mode=delay&delay_ms=1500"));
    for (const char* nombre : {"Ana", "Beto", "Carla"}) Paquete(nombre);
    Abrir<TformNumerarPaquetes>().cargo_form();
    marcar(0);
    marcar(1);
    Pulsar(ventana_.get(), "btnEnviar");
    ASSERT_TRUE(EnCurso(1));
    desmarcar(1);
    marcar(2);
    EsperarFin();
    EXPECT_EQ(sim_->Pedidos(), (std::map<int, int>{{1, 1}, {3, 1}}));
    EXPECT_THAT(celda(0, 4).toStdString(), MatchesRegex("LX[0-9]{9}UY"));
    EXPECT_EQ(celda(1, 4), QString());
    EXPECT_THAT(celda(2, 4).toStdString(), MatchesRegex("LX[0-9]{9}UY"));
}

// With four connections the rows whose requests are out show it, all at
// once; each package is still requested once, and the choice is kept.
TEST_P(FrmNumerarTest, FourConnectionsShowTheRowsInFlight) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador("", "?mode=delay&delay_ms=1500"));
    for (int i = 0; i < 6; ++i) Paquete("Destinatario " + std::to_string(i));
    auto& ventana = Abrir<TformNumerarPaquetes>();
    ventana.cargo_form();
    auto* conexiones = ventana_->findChild<QSpinBox*>(QStringLiteral("spnConexiones"));
    ASSERT_NE(conexiones, nullptr);
    EXPECT_EQ(conexiones->value(), 1);
    conexiones->setValue(4);
    menu("MarcarTodos1");
    sim_->Marca();
    Pulsar(ventana_.get(), "btnEnviar");
    const auto en_vuelo = [this] {
        int n = 0;
        for (int fila = 0; fila < 6; ++fila) n += icono(fila) == TformNumerar::kIconoEnCurso;
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return en_vuelo() == 4; }, 20000)) << en_vuelo();
    EXPECT_THAT(ventana_->findChild<QLabel*>(QStringLiteral("estado"))->text().toStdString(),
                HasSubstr("(4 en curso)"));
    Captura(ventana_.get(), "numerar_cuatro_en_curso");
    EsperarFin();
    EXPECT_EQ(en_vuelo(), 0);
    for (int fila = 0; fila < 6; ++fila)
        EXPECT_THAT(celda(fila, 4).toStdString(), MatchesRegex("LX[0-9]{9}UY")) << fila;
    std::map<int, int> una_vez;
    for (int id = 1; id <= 6; ++id) una_vez[id] = 1;
    EXPECT_EQ(sim_->Pedidos(), una_vez);
    EXPECT_EQ(ConexionesDeNumeracion(), 4);
}

// A CA file saved in the settings dialog counts from the next pass of a
// numbering window already open: no restart, and the refusal before it says
// in Spanish what failed and where to look.
TEST_P(FrmNumerarTest, ACaFileSavedInTheSettingsAppliesToTheNextPass) {
    // The workstation's settings file goes back as it was, whatever happens here.
    struct Devuelvo {
        std::string ruta = LocalSettingsPath();
        std::optional<std::string> texto =
            fs::exists(ruta) ? std::optional(ReadFile(ruta)) : std::nullopt;
        ~Devuelvo() {
            if (texto)
                std::ofstream(ruta, std::ios::binary | std::ios::trunc) << *texto;
            else
                fs::remove(ruta);
        }
    } devuelvo;
    sim_ = std::make_unique<SimuladorPropio>();
    ASSERT_EQ(sim_->fallo(), "");
    unsetenv("BULTERA_CA_FILE");
    o_->_Configuracion->Cargo();
    o_->_Configuracion->Host = sim_->url();
    o_->_Configuracion->Salvo();
    Paquete("Ana");
    auto& ventana = Abrir<TformNumerarPaquetes>();
    ventana.cargo_form();
    menu("MarcarTodos1");
    QString aviso;
    ResponderMensaje(&aviso);
    Enviar();
    EXPECT_THAT(aviso.toStdString(), HasSubstr("Configuración › Conexión segura"));
    EXPECT_EQ(celda(0, 4), QString());
    EXPECT_TRUE(sim_->Pedidos().empty()) << "nothing reached the service";

    {
        TFormConfig dialogo(*o_);
        dialogo.cargoForm();
        dialogo.findChild<QLineEdit*>(QStringLiteral("caFile"))
            ->setText(QString::fromStdString(sim_->ca()));
        Pulsar(&dialogo, "BitBtn1");
    }
    Enviar();
    EXPECT_THAT(celda(0, 4).toStdString(), MatchesRegex("LX[0-9]{9}UY"));
    EXPECT_EQ(sim_->Pedidos(), (std::map<int, int>{{1, 1}}));
}

// Closing during a pass asks first; yes stops the pass as "Detener" does and
// the window closes once the request in flight is answered.
TEST_P(FrmNumerarTest, ClosingDuringAPassAsksThenStops) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador("", "?mode=delay&delay_ms=1000"));
    for (const char* nombre : {"Ana", "Beto", "Carla"}) Paquete(nombre);
    Abrir<TformNumerarPaquetes>().cargo_form();
    menu("MarcarTodos1");
    Pulsar(ventana_.get(), "btnEnviar");
    ASSERT_TRUE(EnCurso(1));
    // "No" keeps it going.
    QString pregunta;
    ResponderMensaje(&pregunta);
    ventana_->close();
    EXPECT_THAT(pregunta.toStdString(), HasSubstr("¿Detener la numeración y cerrar la ventana?"));
    EXPECT_TRUE(ventana_->isVisible());
    EXPECT_TRUE(ventana_->Numerando());
    AlAbrirseModal([](QWidget* caja) {
        static_cast<QMessageBox*>(caja)->button(QMessageBox::Yes)->click();
    });
    ventana_->close();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !ventana_->isVisible(); }, 20000));
    EXPECT_FALSE(ventana_->Numerando());
    EXPECT_LE(sim_->Pedidos().size(), 2u);
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where trackingnumber=''"),
              std::to_string(3 - sim_->Pedidos().size()));
}


// The ticks are the pass's: "Desmarcar Todos" while a request is out (a
// reset of the list, not a change of one row) leaves the rest unsent.
TEST_P(FrmNumerarTest, UntickingAllDuringAPassSendsNothingMore) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador("", "?mode=delay&delay_ms=1500"));
    for (const char* nombre : {"Ana", "Beto", "Carla"}) Paquete(nombre);
    Abrir<TformNumerarPaquetes>().cargo_form();
    menu("MarcarTodos1");
    Pulsar(ventana_.get(), "btnEnviar");
    ASSERT_TRUE(EnCurso(1));
    menu("DesmarcarTodos1");
    EsperarFin();
    EXPECT_EQ(sim_->Pedidos(), (std::map<int, int>{{1, 1}}));
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where trackingnumber=''"), "2");
    EXPECT_EQ(Estado(), QStringLiteral("Numeración terminada: 1 numerado, 0 no enviados (avisos), "
                                       "2 desmarcados, 0 con error"));
}

// A pass ends with what became of each row, in words; the bar counts what
// the pass handled, not the row unticked meanwhile.
TEST_P(FrmNumerarTest, ThePassEndsWithASummaryInWords) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador("", "?mode=delay&delay_ms=1500"));
    for (const char* nombre : {"Ana", "Beto", "Carla", "Dora"}) Paquete(nombre);
    Exec("update BUL00001 set receptorCodigoPostal='20040020' where id=2");
    Abrir<TformNumerarPaquetes>().cargo_form();
    menu("MarcarTodos1");
    Pulsar(ventana_.get(), "btnEnviar");
    ASSERT_TRUE(EnCurso(1));
    desmarcar(2);
    EsperarFin();
    EXPECT_EQ(sim_->Pedidos(), (std::map<int, int>{{1, 1}, {4, 1}}));
    EXPECT_EQ(Estado(), QStringLiteral("Numeración terminada: 2 numerados, 1 no enviado (avisos), "
                                       "1 desmarcado, 0 con error"));
    auto* progreso = ventana_->findChild<QProgressBar*>(QStringLiteral("progreso"));
    EXPECT_EQ(progreso->value(), 3);
    EXPECT_EQ(progreso->maximum(), 3);
    Captura(ventana_.get(), "numerar_resumen");
}

// A quantity the request cannot carry as meant, a missing state, a document
// type the checks do not know: "No enviado", and the pass goes on.
TEST_P(FrmNumerarTest, RecordsTheChecksRefuseAreNotSentAndThePassGoesOn) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    const struct Caso {
        const char* que;
        std::string cambio;  // %d: the package's id
        const char* error;
    } casos[] = {
        {"cantidad 0.4", "update BUL00002 set cantidad=0.4 where id=%d",
         "No enviado: La cantidad de la mercadería 1 debe ser un número entero mayor que 0 (se "
         "enviaría 0)"},
        {"sin estado", "update BUL00001 set receptorIdEstado=0 where id=%d",
         "No enviado: Falta el estado del receptor"},
        {"tipo de documento desconocido", "update BUL00001 set receptorIdTipoDocumento=99 where id=%d",
         "No enviado: Falta el tipo de documento del receptor"},
    };
    for (const Caso& c : casos) {
        const int id = Paquete(c.que);
        char sql[200];
        std::snprintf(sql, sizeof sql, c.cambio.c_str(), id);
        Exec(sql);
    }
    Paquete("Bien");
    Abrir<TformNumerarPaquetes>().cargo_form();
    menu("MarcarTodos1");
    QPointer<QTimer> caja = AlAbrirseModal([](QWidget* w) {
        ADD_FAILURE() << "a box at the end: "
                      << qobject_cast<QMessageBox*>(w)->text().toStdString();
        static_cast<QDialog*>(w)->reject();
    });
    Enviar();
    delete caja;
    EXPECT_EQ(sim_->Pedidos(), (std::map<int, int>{{4, 1}}));
    for (int fila = 0; fila < 3; ++fila) {
        SCOPED_TRACE(casos[fila].que);
        EXPECT_EQ(celda(fila, 4), QString());
        EXPECT_THAT(celda(fila, 5).toStdString(), ::testing::StartsWith(casos[fila].error));
        EXPECT_EQ(icono(fila), TformNumerar::kIconoFallido);
    }
    EXPECT_THAT(celda(3, 4).toStdString(), MatchesRegex("LX[0-9]{9}UY"));
    EXPECT_EQ(Estado(), QStringLiteral("Numeración terminada: 1 numerado, 3 no enviados (avisos), "
                                       "0 desmarcados, 0 con error"));
}

// "Enviar sin verificar" sends the chosen bag alone, whatever else is ticked.
TEST_P(FrmNumerarTest, SendWithoutChecksSendsTheChosenBagAlone) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    for (const char* nombre : {"Ana", "Beto", "Carla"}) Paquete(nombre);
    ASSERT_NO_FATAL_FAILURE(SacasDe({1, 2, 3}));
    sim_->Marca();
    Abrir<TFormNumerarSacas>();
    ASSERT_EQ(lista()->model()->rowCount(), 3);
    EXPECT_TRUE(marcada(0) && marcada(1) && marcada(2));
    seleccionar(1);
    QString pregunta;
    Si(&pregunta);
    menu("EnviarSinVerificar1");
    EsperarFin();
    EXPECT_EQ(pregunta,
              QStringLiteral("Se comprará la etiqueta de 00000002 sin verificarla. ¿Enviar igual?"));
    std::size_t pedidos = 0;
    for (const auto& [bolsa, veces] : sim_->Pedidos("RequestBagTrackingNumber")) pedidos += veces;
    EXPECT_EQ(pedidos, 1u);
    EXPECT_EQ(celda(0, 3), QString());
    EXPECT_FALSE(celda(1, 3).isEmpty());
    EXPECT_EQ(celda(2, 3), QString());
    EXPECT_EQ(Scalar("select count(*) from BUL00014 where trackingnumber=''"), "2");
    EXPECT_NE(Scalar("select trackingnumber from BUL00014 where id=2"), "");
}

// An empty bag (an older program's) is never sent, "sin verificar" or not.
TEST_P(FrmNumerarTest, AnEmptyBagIsNeverSent) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    Paquete("Ana");
    ASSERT_NO_FATAL_FAILURE(SacasDe({1}));
    Exec("delete from BUL00015");
    sim_->Marca();
    Abrir<TFormNumerarSacas>();
    Enviar();
    EXPECT_TRUE(sim_->Pedidos("RequestBagTrackingNumber").empty());
    EXPECT_EQ(celda(0, 4), QStringLiteral("No enviado: Es necesario al menos una linea"));
}

// An editor open on a pending package while another workstation numbers it:
// its OK saves nothing, the number and the label stay, and it says why.
TEST_P(FrmNumerarTest, AnEditorOpenWhileAnotherWorkstationNumbersThePackageSavesNothing) {
    if (GetParam().dsn.empty()) GTEST_SKIP() << "the tool opens data sources by name";
    ASSERT_NO_FATAL_FAILURE(ConSimulador());
    const int id = Paquete("Ana");
    const std::string sid = std::to_string(id);
    // Everything the editor's checks ask for.
    Exec("update BUL00001 set moneda='USD', valorDelFlete=10, idMetodoDePago=1, altura=10, "
         "largo=20, ancho=15, receptorDireccion='Rua Augusta', receptorDireccionNumero='100', "
         "receptorCiudad='Sao Paulo', remitenteDireccion='Av. Italia', "
         "remitenteDireccionNumero='2000', remitenteCodigoPostal='11300', "
         "remitenteCiudad='Montevideo' where id=" + sid);
    ASSERT_TRUE(o_->_paquete->cargo(id, false));
    TformPaquete editor(*o_);
    editor.cargoForm();
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));

    const RunResult otro = RunCommand(ShellQuote(BULTERA_CLI) + " /ALIAS=" + GetParam().dsn +
                                      " numerar paquetes --ids " + sid);
    ASSERT_EQ(otro.status, 0) << otro.err;
    const std::string numero = Scalar("select trackingnumber from BUL00001 where id=" + sid);
    ASSERT_THAT(numero, MatchesRegex("LX[0-9]{9}UY"));
    const std::string etiqueta = Scalar("select count(*) from BUL00013 where tipo=1 and id=" + sid);
    ASSERT_NE(etiqueta, "0");

    editor.findChild<QLineEdit*>(QStringLiteral("txtRecCiudad"))->setText(QStringLiteral("Otra"));
    QString aviso;
    ResponderMensaje(&aviso);
    editor.boton1Click();
    EXPECT_EQ(aviso.toStdString(), kPaqueteCambiado);
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(Scalar("select trackingnumber from BUL00001 where id=" + sid), numero);
    EXPECT_EQ(Scalar("select count(*) from BUL00013 where tipo=1 and id=" + sid), etiqueta);
    EXPECT_NE(Scalar("select receptorCiudad from BUL00001 where id=" + sid), "Otra");
}

// A package with a request out opens read-only; "Modificar" does not open a
// record the pass under way has not finished with.
TEST_P(FrmNumerarTest, ARecordWithARequestOutIsNotEdited) {
    ASSERT_NO_FATAL_FAILURE(ConSimulador("", "?mode=delay&delay_ms=1500"));
    Paquete("Ana");
    Paquete("Beto");
    Exec("insert into BUL00018 (tipo, id, desde, puesto, proceso) values (1, 2, 0, 'otro', 1)");
    ASSERT_TRUE(o_->_paquete->cargo(2, false));
    {
        TformPaquete editor(*o_);
        editor.cargoForm();
        EXPECT_FALSE(editor.findChild<QPushButton*>(QStringLiteral("boton1"))->isEnabled());
        EXPECT_THAT(editor.windowTitle().toStdString(), HasSubstr("solo lectura"));
    }
    Exec("delete from BUL00018");

    auto& ventana = Abrir<TformNumerarPaquetes>();
    ventana.cargo_form();
    marcar(0);
    Pulsar(ventana_.get(), "btnEnviar");
    ASSERT_TRUE(EnCurso(1));
    EXPECT_TRUE(ventana.EnCurso(1));
    seleccionar(0);
    menu("Modificar1");  // no editor opens: the tear-down would find it
    EsperarFin();
    EXPECT_FALSE(ventana.EnCurso(1));
}

}  // namespace
}  // namespace bultera::test
