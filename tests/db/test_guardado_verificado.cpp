// The editors' saves on every engine and through the data service: the
// operator's columns only, and only while the row is as it was loaded; a
// numbered bag keeps its packages; a dispatch goes with numbered bags only.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "objetos_test.h"
#include "records/Despacho.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/despacho_checks.h"
#include "records/guardado_verificado.h"
#include "records/guardar_en_transaccion.h"
#include "records/paquete.h"
#include "records/saca_checks.h"

namespace bultera::test {
namespace {

using ::testing::HasSubstr;

class GuardadoVerificadoTest : public ObjetosTest {
protected:
    std::string Columna(const char* tabla, const char* columna, int id) {
        return Scalar(std::string("select ") + columna + " from " + tabla +
                      " where id = " + std::to_string(id));
    }
    void GuardoSaca(TSaca& saca) {
        GuardarEnTransaccion(db(), [&saca] { saca.salvo(); });
    }
    void GuardoDespacho(TDespacho& despacho) {
        GuardarEnTransaccion(db(), [&despacho] { despacho.salvo(); });
    }
};
BULTERA_ON_EVERY_ENGINE_AND_REMOTE(GuardadoVerificadoTest);

TEST_P(GuardadoVerificadoTest, APackageSaveWritesTheOperatorsColumnsOnly) {
    const int id = GuardoPaquete(*o_, "Ana");
    TPaquete p(*o_);
    ASSERT_TRUE(p.cargo(id, false));
    // Whatever the object holds, the number is the pass's to write.
    p.trackingnumber = "LX999999999UY";
    p.receptorCiudad = "Campinas";
    ASSERT_TRUE(p.salvo());
    EXPECT_EQ(Columna("BUL00001", "trackingnumber", id), "");
    EXPECT_EQ(Columna("BUL00001", "receptorCiudad", id), "Campinas");
    // Saved again from the same object: what it wrote is what it loaded now.
    p.receptorCiudad = "Santos";
    ASSERT_TRUE(p.salvo());
    EXPECT_EQ(Columna("BUL00001", "receptorCiudad", id), "Santos");
}

// Numbered by a pass, changed by another workstation, or with a request out
// since the editor loaded it: the save is refused and writes nothing, the
// number and the merchandise lines included.
TEST_P(GuardadoVerificadoTest, APackageSaveIsRefusedWhenTheRowChangedSinceItWasLoaded) {
    const struct Caso {
        const char* que;
        const char* cambio;  // %d: the package's id
        bool numerado;
    } casos[] = {
        {"numerado", "update BUL00001 set trackingnumber = 'LX000000019UY' where id = %d", true},
        {"cambiado", "update BUL00001 set receptorTelefono = '11955550000' where id = %d", false},
        {"reclamado",
         "insert into BUL00018 (tipo, id, desde, puesto, proceso) values (1, %d, 0, 'otro', 1)",
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        const int id = GuardoPaquete(*o_, std::string("Destinatario ") + c.que);
        TPaquete editor(*o_);
        ASSERT_TRUE(editor.cargo(id, false));
        char sql[200];
        std::snprintf(sql, sizeof sql, c.cambio, id);
        Exec(sql);
        editor.receptorNombre = "Otro destinatario";
        editor.mercaderias.Clear();
        try {
            editor.salvo();
            ADD_FAILURE() << "the save went through";
        } catch (const GuardadoRechazado& e) {
            EXPECT_STREQ(e.what(), kPaqueteCambiado);
        }
        EXPECT_EQ(Columna("BUL00001", "receptorNombre", id), std::string("Destinatario ") + c.que);
        EXPECT_EQ(Columna("BUL00001", "trackingnumber", id), c.numerado ? "LX000000019UY" : "");
        EXPECT_EQ(Scalar("select count(*) from BUL00002 where id = " + std::to_string(id)), "1");
        EXPECT_EQ(editor.ConPedidoEnCurso(), std::string(c.que) == "reclamado");
        // Opened again, the editor saves; the number stays.
        if (std::string(c.que) == "reclamado") continue;
        ASSERT_TRUE(editor.cargo(id, false));
        editor.receptorNombre = "Otro destinatario";
        EXPECT_TRUE(editor.salvo());
        EXPECT_EQ(Columna("BUL00001", "receptorNombre", id), "Otro destinatario");
        EXPECT_EQ(Columna("BUL00001", "trackingnumber", id), c.numerado ? "LX000000019UY" : "");
    }
}

TEST_P(GuardadoVerificadoTest, ANumberedBagKeepsItsPackagesAndAChangedOneIsNotSaved) {
    GuardoPaquete(*o_, "Ana", 1, 1, "LX000000001UY");
    GuardoPaquete(*o_, "Beto", 1, 1, "LX000000002UY");
    const int id = Saca_Nueva(*o_, {"LX000000001UY"}, "P-1", "UY", false).Id;
    ASSERT_NE(id, 0);

    TSaca saca(*o_);
    ASSERT_TRUE(saca.cargo(id, false));
    EXPECT_FALSE(Verifico_Paquetes_Modificables(saca));
    EXPECT_EQ(saca.NuncaEnviar(), "");
    Exec("update BUL00014 set TrackingNumber = 'UYBAG1' where id = " + std::to_string(id));

    // Loaded before the number came: refused whole.
    saca.SetNroPrecinto("P-2");
    try {
        GuardoSaca(saca);
        ADD_FAILURE() << "the save went through";
    } catch (const GuardadoRechazado& e) {
        EXPECT_STREQ(e.what(), kSacaCambiada);
    }
    EXPECT_EQ(Columna("BUL00014", "NroPrecinto", id), "P-1");

    // Loaded numbered: its seal may change, its packages may not.
    ASSERT_TRUE(saca.cargo(id, false));
    EXPECT_EQ(Verifico_Paquetes_Modificables(saca), std::string(kSacaNumeradaFija));
    saca.Paquetes().add().TRackingNumber = "LX000000002UY";
    try {
        GuardoSaca(saca);
        ADD_FAILURE() << "the save went through";
    } catch (const BulteraError& e) {
        EXPECT_STREQ(e.what(), kSacaNumeradaFija);
    }
    EXPECT_EQ(Scalar("select count(*) from BUL00015 where id = " + std::to_string(id)), "1");
    saca.Paquetes().Delete(1);
    saca.SetNroPrecinto("P-2");
    GuardoSaca(saca);
    EXPECT_EQ(Columna("BUL00014", "NroPrecinto", id), "P-2");
    EXPECT_EQ(Columna("BUL00014", "TrackingNumber", id), "UYBAG1");

    // An empty bag an older program left is never sent.
    Exec("delete from BUL00015 where id = " + std::to_string(id));
    ASSERT_TRUE(saca.cargo(id, false));
    EXPECT_EQ(saca.NuncaEnviar(), "Es necesario al menos una linea");
}

TEST_P(GuardadoVerificadoTest, ADispatchGoesWithNumberedBagsOnlyAndItsSaveIsChecked) {
    GuardoPaquete(*o_, "Ana", 1, 1, "LX000000001UY");
    GuardoPaquete(*o_, "Beto", 1, 1, "LX000000002UY");
    ASSERT_EQ(Saca_Nueva(*o_, {"LX000000001UY"}, "P-1", "UY", false).Id, 1);
    ASSERT_EQ(Saca_Nueva(*o_, {"LX000000002UY"}, "P-2", "UY", false).Id, 2);
    Exec("update BUL00014 set TrackingNumber = 'UYBAG1' where id = 1");

    const TDespachoNuevo sin_numero =
        Despacho_Nuevo(*o_, Dia(2026, 9, 2), "10:00", "IB", "6012", "MVD", "", "MAD", {1, 2});
    EXPECT_EQ(sin_numero.Id, 0);
    EXPECT_EQ(sin_numero.Mensaje, MensajeSacaSinNumero(2));
    EXPECT_EQ(Scalar("select count(*) from BUL00016"), "0");

    const int id =
        Despacho_Nuevo(*o_, Dia(2026, 9, 2), "10:00", "IB", "6012", "MVD", "", "MAD", {1}).Id;
    ASSERT_NE(id, 0);
    TDespacho despacho(*o_);
    ASSERT_TRUE(despacho.cargo(id, false));
    EXPECT_EQ(Verifico_Despacho_Para_Enviar(*o_, despacho), "");
    // A bag that is gone, or not numbered (written by other means): not sent.
    despacho.Sacas().add().id = 2;
    EXPECT_EQ(Verifico_Despacho_Para_Enviar(*o_, despacho), MensajeSacaSinNumero(2));
    despacho.Sacas().get_item(1).id = 7;
    EXPECT_EQ(Verifico_Despacho_Para_Enviar(*o_, despacho), "No existe la saca 7");

    ASSERT_TRUE(despacho.cargo(id, false));
    Exec("update BUL00016 set TrackingNumber = 'UYDESP1' where id = " + std::to_string(id));
    despacho.SetFlightNumber("6013");
    try {
        GuardoDespacho(despacho);
        ADD_FAILURE() << "the save went through";
    } catch (const GuardadoRechazado& e) {
        EXPECT_STREQ(e.what(), kDespachoCambiado);
    }
    EXPECT_EQ(Columna("BUL00016", "vuelo", id), "6012");
    EXPECT_EQ(Columna("BUL00016", "TrackingNumber", id), "UYDESP1");
    ASSERT_TRUE(despacho.cargo(id, false));
    despacho.SetFlightNumber("6013");
    GuardoDespacho(despacho);
    EXPECT_EQ(Columna("BUL00016", "vuelo", id), "6013");
    EXPECT_EQ(Columna("BUL00016", "TrackingNumber", id), "UYDESP1");
}

}  // namespace
}  // namespace bultera::test
