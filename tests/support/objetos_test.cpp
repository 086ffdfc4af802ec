/*
 * Helpers for tests that work on the program's shared objects: dates, packages saved through the
 * shared package record, and tracking numbers written by SQL. ObjetosTest builds those objects on
 * the base fixture's database and frees them before that fixture tears down. Ids and Fila turn
 * list rows into plain values for comparison.
 */
#include "objetos_test.h"

#include "data/ImpQuery.h"
#include "platform/list_model.h"
#include "records/paquete.h"
#include "startup/inicializo_objetos.h"

namespace bultera::test {

TDate Dia(int y, unsigned m, unsigned d) {
    return TDate{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

int GuardoPaquete(Objetos& objetos, const std::string& destinatario, int modo, double peso,
                  const std::string& tracking) {
    // Every call reuses the shared record objetos._paquete, starting from inicializar.
    TPaquete& p = *objetos._paquete;
    p.inicializar();
    p.remitenteNombre = "Tienda Sur";
    p.receptorNombre = destinatario;
    p.idModo = modo;
    p.peso = peso;
    p.remitenteIdPais = 1;
    // What the checks before buying look at, right: a CPF, a CEP of its state.
    p.receptorIdTipoDocumento = 1;  // CPF
    p.receptorDocumento = "52998224725";
    p.receptorIdEstado = 25;  // SP
    p.receptorCodigoPostal = "01310100";
    TMercaderia& m = p.mercaderias.add();
    m.descripcion = "Libros";
    m.codigoHs = "490199";
    m.cantidad = 1;
    m.valor = 10;
    // EXPECT rather than ASSERT, so a failed save still returns p.Id.
    EXPECT_TRUE(p.salvo());
    if (!tracking.empty()) {
        GuardoNumero(objetos.dbBultera, p.Id, tracking);
        // The number is written by SQL, so the record is reloaded to show it.
        p.cargo(p.Id, false);
    }
    return p.Id;
}

void GuardoNumero(DBConn& db, int id, const std::string& tracking) {
    TImpQuery q(db, true);
    // The tracking text is quoted by StrQuoted; the id goes in as a plain number.
    q.SQL().Add("update BUL00001 set trackingnumber = " + q.StrQuoted(tracking) +
                " where id = " + std::to_string(id));
    q.ExecSQL();
}

void ObjetosTest::SetUp() {
    BULTERA_SETUP_BASE(DbTest);
    // Base setup runs first, so db() exists when the objects are built on it.
    o_ = Inicializo_Objetos(db());
}

void ObjetosTest::TearDown() {
    TImpQuery::SetTrace(nullptr);
    // The objects are released before DbTest::TearDown, since they were built on its database.
    o_.reset();
    DbTest::TearDown();
}

std::vector<int> ObjetosTest::Ids(const TListView& lista) {
    std::vector<int> ids;
    for (int r = 0; r < lista.Count(); ++r) ids.push_back(lista.Item(r).Data);
    return ids;
}

std::vector<std::string> ObjetosTest::Fila(const TListItem& item) {
    std::vector<std::string> fila{item.Caption};
    fila.insert(fila.end(), item.SubItems.begin(), item.SubItems.end());
    return fila;
}

}  // namespace bultera::test
