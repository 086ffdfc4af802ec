// A new bag or dispatch from the command line is saved whole or not at all:
// a line that the database refuses takes the record's row back with it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "data/db_error.h"
#include "objetos_test.h"
#include "records/Objetos.h"
#include "records/despacho_checks.h"
#include "records/paquete.h"
#include "records/saca_checks.h"

namespace bultera::test {
namespace {

// Each test makes the database refuse the inserts of one table and checks that the record it was
// saving is gone.
class AltasTest : public ObjetosTest {
protected:
    // Makes every insert into `tabla` fail, the way each engine allows.
    void RechazarInserciones(const std::string& tabla) {
        // PostgreSQL triggers call a function, so the function that raises the error is created
        // first. `create or replace` lets it be created again on a later run.
        if (GetParam().name == "postgresql") {
            Exec(
                "create or replace function bultera_rechazo() returns trigger as "
                "$$ begin raise exception 'linea rechazada'; end; $$ language plpgsql");
            Exec("create trigger rechazo before insert on " + tabla +
                 " for each row execute function bultera_rechazo()");
        } else {
            // SQLite raises the error inside the trigger body with raise(abort).
            Exec("create trigger rechazo before insert on " + tabla +
                 " begin select raise(abort, 'linea rechazada'); end");
        }
    }
    void TearDown() override {
        if (GetParam().name == "postgresql") {
            // On PostgreSQL both tables' triggers are dropped, and `if exists` covers the one the
            // test did not create.
            for (const char* tabla : {"BUL00015", "BUL00017"})
                Exec(std::string("drop trigger if exists rechazo on ") + tabla);
        }
        ObjetosTest::TearDown();
    }
};
BULTERA_ON_EVERY_ENGINE(AltasTest);

TEST_P(AltasTest, ARefusedLineLeavesNeitherBagNorLines) {
    TPaquete& p = *o_->_paquete;
    p.inicializar();
    p.idModo = 1;
    ASSERT_TRUE(p.salvo());
    // The package needs a tracking number before a bag can take it.
    GuardoNumero(db(), p.Id, "LX000000001UY");
    RechazarInserciones("BUL00015");
    // The bag row is written first, and then its line is refused, so the throw must take the bag
    // row back with it.
    EXPECT_THROW(Saca_Nueva(*o_, {"LX000000001UY"}, "", "UY", false), BulteraError);
    EXPECT_EQ(Scalar("select count(*) from BUL00014"), "0");
    EXPECT_EQ(Scalar("select count(*) from BUL00015"), "0");
}

TEST_P(AltasTest, ARefusedBagLineLeavesNoDispatch) {
    // A bag with id 1 inserted directly, for the dispatch to list.
    Exec(
        "insert into BUL00014 (id, fecha, bagcontent, CountryOfOrigin, NroPrecinto, "
        "ServiceSubClass, TrackingNumber, weightEmptyBag) values (1, '20260902', 1, 'UY', '', "
        "'NX', 'UYBAG1', 0.12)");
    RechazarInserciones("BUL00017");
    // The dispatch row is written, then its line for bag 1 is refused. Neither the dispatch nor
    // any line may remain.
    EXPECT_THROW(Despacho_Nuevo(*o_, Dia(2026, 9, 2), "10:00", "IB", "6012", "MVD", "", "MAD", {1}),
                 BulteraError);
    EXPECT_EQ(Scalar("select count(*) from BUL00016"), "0");
    EXPECT_EQ(Scalar("select count(*) from BUL00017"), "0");
}

}  // namespace
}  // namespace bultera::test
