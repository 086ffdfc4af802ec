// The dispatch windows: the required entries in order, airport boxes, the
// departure from the date picker and the time box, bags added through the
// bag list, and the dispatch list's exclusive filters and invoice preview.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "objetos_test.h"
#include "records/Despacho.h"
#include "records/Saca.h"
#include "records/despacho_checks.h"
#include "shell/Funciones.h"
#include "ui/frmDespacho.h"
#include "ui/frmListadoDespachos.h"
#include "ui_helpers.h"

namespace bultera::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class FrmDespachoTest : public ObjetosTest {
protected:
    void SetUp() override {
        BULTERA_SETUP_BASE(ObjetosTest);
        Exec(
            "insert into BUL00014 (id, fecha, bagcontent, CountryOfOrigin, NroPrecinto, "
            "ServiceSubClass, TrackingNumber, weightEmptyBag) values (1, '20260902', 1, 'UY', "
            "'P-1', 'NX', 'UYBAG1', 0.12)");
        Exec("insert into BUL00015 (id, orden, trackingnumber) values (1, 0, 'LX000000001UY')");
        o_->_Despacho->Inicializo();
    }
    void TearDown() override {
        ventana_.reset();
        EXPECT_EQ(VentanasAbiertas(), 0) << "una ventana quedó abierta";
        ObjetosTest::TearDown();
    }
    TFormDespacho& Abrir() {
        ventana_ = std::make_unique<TFormDespacho>(*o_);
        ventana_->cargo_form();
        ventana_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(ventana_.get()));
        return *ventana_;
    }
    QLineEdit* caja(const char* nombre, QWidget* en = nullptr) {
        return (en ? en : ventana_.get())->findChild<QLineEdit*>(QString::fromLatin1(nombre));
    }
    void escribir(const char* nombre, const QString& texto) {
        caja(nombre)->clear();
        QTest::keyClicks(caja(nombre), texto);
    }
    std::vector<std::string> columna(int c, QWidget* en = nullptr) {
        auto* lista = (en ? en : ventana_.get())->findChild<QTreeView*>(QStringLiteral("lista"));
        std::vector<std::string> valores;
        for (int r = 0; r < lista->model()->rowCount(); ++r)
            valores.push_back(lista->model()->index(r, c).data().toString().toStdString());
        return valores;
    }
    void menu(QWidget* en, const char* accion) {
        auto* a = en->findChild<QAction*>(QString::fromLatin1(accion));
        ASSERT_NE(a, nullptr) << accion;
        a->trigger();
    }
    std::string cuenta() { return Scalar("select count(*) from BUL00016"); }

    std::unique_ptr<TFormDespacho> ventana_;
};
BULTERA_ON_EVERY_ENGINE(FrmDespachoTest);

TEST_P(FrmDespachoTest, NewDispatchOpensNowAndAirportsAreUpperCaseOfThree) {
    Abrir();
    const TFechaHora salida = o_->_Despacho->Fecha();
    EXPECT_EQ(ventana_->findChild<QDateEdit*>(QStringLiteral("fecha"))->date(),
              QDate::currentDate());
    EXPECT_EQ(caja("hora")->text().toStdString(), HoraDe(salida, false));
    escribir("aerop_origen", QStringLiteral("buex"));
    EXPECT_EQ(caja("aerop_origen")->text(), QStringLiteral("BUE"));
    EXPECT_EQ(caja("aerop_origen")->accessibleName(), QStringLiteral("Aerop. Origen:"));
    Captura(ventana_.get(), "despacho");
}

// Each missing entry in turn: its message, the focus on its box, nothing saved.
TEST_P(FrmDespachoTest, AceptarChecksTheRequiredEntriesInOrder) {
    Abrir();
    const struct {
        const char* aerolinea;
        const char* vuelo;
        const char* origen;
        const char* destino;
        const char* mensaje;
        const char* foco;
    } casos[] = {
        {"   ", "6012", "MVD", "MAD", "Es necesario la aerolinea", "aerolinea"},
        {"Iberia", "", "MVD", "MAD", "Es necesario el vuelo", "nrovuelo"},
        {"Iberia", "6012", "", "MAD", "Falta el aeropuerto de origen", "aerop_origen"},
        {"Iberia", "6012", "MVD", "", "Falta el aeropuerto de destino", "aerop_destino"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensaje);
        caja("aerolinea")->setText(QString::fromLatin1(c.aerolinea));
        caja("nrovuelo")->setText(QString::fromLatin1(c.vuelo));
        caja("aerop_origen")->setText(QString::fromLatin1(c.origen));
        caja("aerop_destino")->setText(QString::fromLatin1(c.destino));
        QString aviso;
        ResponderMensaje(&aviso);
        Pulsar(ventana_.get(), "boton1");
        EXPECT_EQ(aviso, QString::fromLatin1(c.mensaje));
        EXPECT_EQ(ventana_->focusWidget(), caja(c.foco));
        EXPECT_TRUE(ventana_->isVisible());
        EXPECT_EQ(cuenta(), "0");
    }
}

// Past the required entries: airports of three letters A-Z, then a bag.
TEST_P(FrmDespachoTest, AceptarWantsThreeLetterAirportsAndABag) {
    Abrir();
    caja("aerolinea")->setText(QStringLiteral("Iberia"));
    caja("nrovuelo")->setText(QStringLiteral("6012"));
    caja("aerop_destino")->setText(QStringLiteral("MAD"));
    const struct {
        const char* origen;
        const char* trasbordo;
        const char* mensaje;
        const char* foco;
    } casos[] = {
        {"MV", "", "El aeropuerto de origen debe tener tres letras (A-Z)", "aerop_origen"},
        {"M1D", "", "El aeropuerto de origen debe tener tres letras (A-Z)", "aerop_origen"},
        {"MVD", "GR", "El aeropuerto de trasbordo debe tener tres letras (A-Z)", "aerop_trasb"},
        {"MVD", "", "Es necesario al menos una saca", "lista"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensaje);
        caja("aerop_origen")->setText(QString::fromLatin1(c.origen));
        caja("aerop_trasb")->setText(QString::fromLatin1(c.trasbordo));
        QString aviso;
        ResponderMensaje(&aviso);
        Pulsar(ventana_.get(), "boton1");
        EXPECT_EQ(aviso, QString::fromLatin1(c.mensaje));
        ASSERT_NE(ventana_->focusWidget(), nullptr);
        EXPECT_EQ(ventana_->focusWidget()->objectName(), QString::fromLatin1(c.foco));
        EXPECT_TRUE(ventana_->isVisible());
        EXPECT_EQ(cuenta(), "0");
    }
}

TEST_P(FrmDespachoTest, DepartureIsTheChosenDayAtTheTypedTime) {
    o_->_Despacho->Sacas().add().id = 1;
    Abrir();
    ventana_->findChild<QDateEdit*>(QStringLiteral("fecha"))->setDate(QDate(2026, 9, 2));
    escribir("aerolinea", QStringLiteral("Iberia"));
    escribir("nrovuelo", QStringLiteral("IB6012"));
    escribir("aerop_origen", QStringLiteral("mvd"));
    escribir("aerop_destino", QStringLiteral("mad"));

    // 25:00 does not convert: a clear message, nothing saved.
    caja("hora")->setText(QStringLiteral("25:00"));
    QString aviso;
    ResponderMensaje(&aviso);
    Pulsar(ventana_.get(), "boton1");
    EXPECT_THAT(aviso.toStdString(), HasSubstr("no es válida"));
    EXPECT_THAT(aviso.toStdString(), HasSubstr("hh:mm"));
    EXPECT_TRUE(ventana_->isVisible());
    EXPECT_EQ(ventana_->focusWidget(), caja("hora"));
    EXPECT_EQ(cuenta(), "0");

    caja("hora")->setText(QStringLiteral("23:30"));
    Pulsar(ventana_.get(), "boton1");
    EXPECT_EQ(ventana_->result(), QDialog::Accepted);
    EXPECT_EQ(Scalar("select fecha from BUL00016 where id=1"), "20260902");
    EXPECT_EQ(Scalar("select aeroporigen from BUL00016 where id=1"), "MVD");
    ASSERT_TRUE(o_->_Despacho->cargo(1, false));
    EXPECT_EQ(o_->_Despacho->Fecha(),
              FechaHora(Dia(2026, 9, 2), std::chrono::hours(23) + std::chrono::minutes(30)));
}

TEST_P(FrmDespachoTest, TheSameBagAddedTwiceIsListedTwice) {
    Abrir();
    const auto elegir = [this] {
        AlAbrirseModal([this](QWidget* sacas) {
            Pulsar(sacas, "SpeedButton1");
            auto* lista = sacas->findChild<QTreeView*>(QStringLiteral("lista"));
            ASSERT_EQ(lista->model()->rowCount(), 1);
            lista->model()->setData(lista->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
            Captura(sacas, "despacho_elegir_sacas");
            Pulsar(sacas, "boton1");
        });
        menu(ventana_.get(), "AgregarSaca1");
    };
    elegir();
    elegir();
    EXPECT_THAT(columna(0), ElementsAre("000001", "000001"));
    EXPECT_THAT(columna(1), ElementsAre("UYBAG1", "UYBAG1"));
    EXPECT_THAT(columna(2), ElementsAre("         1", "         1"));
    Captura(ventana_.get(), "despacho_sacas");

    auto* lista = ventana_->findChild<QTreeView*>(QStringLiteral("lista"));
    lista->setCurrentIndex(lista->model()->index(1, 0));
    menu(ventana_.get(), "EliminarSaca1");
    EXPECT_THAT(columna(0), ElementsAre("000001"));
}

// The picker opens showing the numbered bags that no dispatch holds, and
// Aceptar with none ticked takes the selected row; the window's own button
// opens it.
TEST_P(FrmDespachoTest, ThePickerShowsWhatItCanTakeAndTakesTheSelectedRow) {
    Exec("insert into BUL00014 (id, fecha, bagcontent, CountryOfOrigin, NroPrecinto, "
         "ServiceSubClass, TrackingNumber, weightEmptyBag) values (2, '20260902', 1, 'UY', "
         "'P-2', 'NX', 'UYBAG2', 0.12)");
    Exec("insert into BUL00014 (id, fecha, bagcontent, CountryOfOrigin, NroPrecinto, "
         "ServiceSubClass, TrackingNumber, weightEmptyBag) values (3, '20260902', 1, 'UY', "
         "'P-3', 'NX', '', 0.12)");
    Exec("insert into BUL00014 (id, fecha, bagcontent, CountryOfOrigin, NroPrecinto, "
         "ServiceSubClass, TrackingNumber, weightEmptyBag) values (4, '20260902', 1, 'UY', "
         "'P-4', 'NX', 'UYBAG4', 0.12)");
    Exec("insert into BUL00016 (id, fechaalta, fecha, hora) values (9, '20260902', '20260902', "
         "'10:00')");
    Exec("insert into BUL00017 (id, idsaca) values (9, 4)");
    Abrir();
    auto* boton = ventana_->findChild<QPushButton*>(QStringLiteral("btnAgregarSacas"));
    ASSERT_NE(boton, nullptr);
    EXPECT_TRUE(boton->isVisible());
    EXPECT_EQ(boton->text(), QStringLiteral("A&gregar sacas…"));
    std::vector<std::string> listadas;
    AlAbrirseModal([&](QWidget* sacas) {
        listadas = columna(3, sacas);
        auto* lista = sacas->findChild<QTreeView*>(QStringLiteral("lista"));
        ASSERT_EQ(lista->model()->rowCount(), 2);
        lista->selectionModel()->select(lista->model()->index(1, 0),
                                        QItemSelectionModel::ClearAndSelect |
                                            QItemSelectionModel::Rows);
        Captura(sacas, "despacho_picker");
        Pulsar(sacas, "boton1");
    });
    boton->click();
    EXPECT_THAT(listadas, ElementsAre("UYBAG1", "UYBAG2"))
        << "numbered, and in no dispatch yet, without pressing Buscar";
    EXPECT_THAT(columna(1), ElementsAre("UYBAG2"));
    Captura(ventana_.get(), "despacho_agregar_sacas");
}

TEST_P(FrmDespachoTest, ListFiltersAreExclusiveAndOpenOrPreview) {
    ASSERT_NE(Despacho_Nuevo(*o_, Hoy(), "10:00", "Iberia", "IB6012", "MVD", "", "MAD", {1}).Id, 0);
    ASSERT_NE(
        Despacho_Nuevo(*o_, Dia(2026, 8, 1), "11:00", "LATAM", "LA800", "MVD", "GRU", "MIA", {1})
            .Id,
        0);
    Exec("update BUL00016 set trackingnumber='UYDESP0002' where id=2");
    TFormListadoDespachos listado(*o_);
    listado.cargo_form();
    listado.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&listado));
    EXPECT_EQ(listado.findChild<QDateEdit*>(QStringLiteral("desde"))->date(), QDate::currentDate());
    EXPECT_THAT(columna(0, &listado), ElementsAre("00000001")) << "today's, at once";

    const struct {
        const char* tracking;
        const char* vuelo;
        std::vector<std::string> ids;
    } casos[] = {
        {"", "", {"00000001"}},                // today only
        {"", "LA8", {"00000002"}},             // flight, whatever the dates
        {" DESP0002 ", "IB60", {"00000002"}},  // tracking wins over flight
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.tracking) + "|" + c.vuelo);
        caja("txtTracking", &listado)->setText(QString::fromLatin1(c.tracking));
        caja("txtVuelo", &listado)->setText(QString::fromLatin1(c.vuelo));
        Pulsar(&listado, "btnBuscar");
        EXPECT_EQ(columna(0, &listado), c.ids);
    }
    EXPECT_THAT(columna(5, &listado), ElementsAre("01/08/2026 11:00:00"));
    Captura(&listado, "listado_despachos");
    auto* lista = listado.findChild<QTreeView*>(QStringLiteral("lista"));
    lista->setCurrentIndex(lista->model()->index(0, 0));

    QString vuelo;
    AlAbrirseModal([&vuelo](QWidget* w) {
        vuelo = w->findChild<QLineEdit*>(QStringLiteral("nrovuelo"))->text();
        Pulsar(w, "boton2");
    });
    menu(&listado, "Modificar1");
    EXPECT_EQ(vuelo, QStringLiteral("LA800"));

    QString aviso;
    ResponderMensaje(&aviso);
    menu(&listado, "VerFactura1");
    EXPECT_THAT(aviso.toStdString(), HasSubstr("no tiene factura CN 38 guardada"));
    EXPECT_EQ(listado.findChild<QAction*>(QStringLiteral("ImprimirManifiesto1"))->text(),
              QStringLiteral("Imprimir Factura  CN 38"));
    listado.close();
}

}  // namespace
}  // namespace bultera::test
