// The settings dialog: loading, saving, printers from CUPS, the password.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "https/transport_settings.h"
#include "objetos_test.h"
#include "records/Config.h"
#include "servicios.h"
#include "ui/frmConfig.h"
#include "ui_helpers.h"

namespace bultera::test {
namespace {

class FrmConfigTest : public ObjetosTest {
protected:
    template <class W>
    static W* control(QWidget* w, const char* n) {
        W* c = w->findChild<W*>(QString::fromLatin1(n));
        EXPECT_NE(c, nullptr) << n;
        return c;
    }
};
BULTERA_ON_EVERY_ENGINE(FrmConfigTest);

TEST_P(FrmConfigTest, LoadsSavesAndNeverShowsThePassword) {
    if (std::getenv("CUPS_SERVER") == nullptr) REQUIRE_SERVICE("sin el CUPS de las pruebas");
    TConfiguracion& c = *o_->_Configuracion;
    c.User = "oficina";
    c.Password = "s3creta-clave";
    c.Host = "https://servicio.example/ws";
    c.ImpresoraEtiquetas = "Etiquetas";
    c.ImpresoraSacas = "YaNoExiste";
    c.ImpresionApaisada = true;
    c.Salvo();

    TFormConfig dialogo(*o_);
    dialogo.cargoForm();
    dialogo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialogo));
    Captura(&dialogo, "configuracion");
    auto* password = control<QLineEdit>(&dialogo, "password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(password->displayText().contains(QStringLiteral("s3creta")));
    EXPECT_EQ(control<QLineEdit>(&dialogo, "usuario")->text(), QStringLiteral("oficina"));
    auto* etiquetas = control<QComboBox>(&dialogo, "impresoraetiquetas");
    EXPECT_GE(etiquetas->findText(QStringLiteral("Sacas")), 0) << "the printers come from CUPS";
    EXPECT_EQ(etiquetas->currentText(), QStringLiteral("Etiquetas"));
    EXPECT_EQ(control<QComboBox>(&dialogo, "impresoraSacas")->currentIndex(), -1)
        << "a printer that is gone selects nothing";
    EXPECT_TRUE(control<QCheckBox>(&dialogo, "apaisada")->isChecked());

    control<QLineEdit>(&dialogo, "account")->setText(QStringLiteral("C-77"));
    control<QCheckBox>(&dialogo, "debug")->setChecked(true);
    control<QComboBox>(&dialogo, "tlsMin")->setCurrentText(QStringLiteral("1.3"));
    Pulsar(&dialogo, "BitBtn1");
    EXPECT_FALSE(dialogo.isVisible());

    TConfiguracion leida(db());
    leida.Cargo();
    EXPECT_EQ(leida.Account, "C-77");
    EXPECT_EQ(leida.Password, "s3creta-clave");
    EXPECT_EQ(leida.ImpresoraSacas, "") << "no printer chosen is stored empty";
    EXPECT_TRUE(c.Debug) << "the traffic switch lives in memory";
    EXPECT_FALSE(leida.Debug);
    EXPECT_EQ(LoadTransportSettings().tls_min, "1.3");
    TransportSettings t = LoadTransportSettings();
    t.tls_min = "1.2";
    SaveTransportSettings(t);
}

TEST_P(FrmConfigTest, CancelChangesNothing) {
    TConfiguracion& c = *o_->_Configuracion;
    c.User = "antes";
    c.Salvo();
    TFormConfig dialogo(*o_);
    dialogo.cargoForm();
    dialogo.show();
    control<QLineEdit>(&dialogo, "usuario")->setText(QStringLiteral("despues"));
    Pulsar(&dialogo, "BitBtn2");
    EXPECT_EQ(Scalar("select usuario from BUL00004"), "antes");
    EXPECT_EQ(c.User, "antes");
}

// An address the service cannot be called at is refused before anything is
// saved, in the words of `bultera-cli config host=`.
TEST_P(FrmConfigTest, RefusesAServiceAddressThatIsNotHttps) {
    TConfiguracion& c = *o_->_Configuracion;
    c.Host = "https://antes.example/ws";
    c.User = "antes";
    c.Salvo();
    TFormConfig dialogo(*o_);
    dialogo.cargoForm();
    dialogo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialogo));
    for (const char* direccion : {"correo.example/ws", "ftp://correo.example", "http://correo.example"}) {
        control<QLineEdit>(&dialogo, "host")->setText(QString::fromLatin1(direccion));
        control<QLineEdit>(&dialogo, "usuario")->setText(QStringLiteral("despues"));
        QString texto;
        ResponderMensaje(&texto);
        Pulsar(&dialogo, "BitBtn1");
        QTRY_VERIFY_WITH_TIMEOUT(!texto.isEmpty(), 5000);
        EXPECT_EQ(texto, QStringLiteral("la dirección del servicio postal empieza por https:// "
                                        "(http:// solo con permitir-http=1, en un banco de "
                                        "pruebas)"))
            << direccion;
        EXPECT_TRUE(dialogo.isVisible()) << direccion;
        TConfiguracion leida(db());
        leida.Cargo();
        EXPECT_EQ(leida.Host, "https://antes.example/ws") << direccion;
        EXPECT_EQ(leida.User, "antes") << direccion << ": nothing is saved";
    }
    control<QLineEdit>(&dialogo, "host")->setText(QStringLiteral("HTTPS://correo.example/ws"));
    Pulsar(&dialogo, "BitBtn1");
    EXPECT_FALSE(dialogo.isVisible());
    TConfiguracion leida(db());
    leida.Cargo();
    EXPECT_EQ(leida.Host, "HTTPS://correo.example/ws");
}

}  // namespace
}  // namespace bultera::test
