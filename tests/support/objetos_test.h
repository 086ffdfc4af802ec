#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/Objetos.h"
#include "shell/Funciones.h"
#include "test_db.h"

namespace bultera {
class TListView;
struct TListItem;
}  // namespace bultera

namespace bultera::test {

// A calendar day, for dates written as numbers.
TDate Dia(int y, unsigned m, unsigned d);

// Saves a package of the shop "Tienda Sur" with one merchandise line
// "Libros" through the shared package record (a failed save fails the test);
// its id. With a tracking number it is numbered already. Its document, CEP
// and merchandise pass the checks before buying; a weight of 0 does not.
int GuardoPaquete(Objetos& objetos, const std::string& destinatario = "Ana", int modo = 1,
                  double peso = 1, const std::string& tracking = "");
// Stores a number for package `id`, as a numbering pass does: the package's
// own save never writes one.
void GuardoNumero(DBConn& db, int id, const std::string& tracking);

// A DbTest with the program's shared objects on the fresh database.
class ObjetosTest : public DbTest {
protected:
    void SetUp() override;
    // Switches the statement trace off, in case a test left it on.
    void TearDown() override;

    // The Data of each row of the list, top to bottom: the listed ids.
    static std::vector<int> Ids(const TListView& lista);
    // A row of a list: its caption, then its subitems.
    static std::vector<std::string> Fila(const TListItem& item);

    std::unique_ptr<Objetos> o_;
};

}  // namespace bultera::test
