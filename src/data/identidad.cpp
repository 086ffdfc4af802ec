#include "data/identidad.h"

#include <openssl/rand.h>

#include <optional>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

constexpr const char* kTablaPropia = "BUL00019";
constexpr const char* kClave = "identidad";

std::optional<std::string> leo(TImpQuery& q) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("select valor from ") + kTablaPropia);
    q.SQL().Add(std::string("where clave=") + q.StrQuoted(kClave));
    q.Open();
    std::optional<std::string> valor;
    if (!q.Eof()) valor = Trim(q.Field(0).AsString());
    q.Close();
    if (valor && valor->empty()) valor.reset();
    return valor;
}

std::string nueva() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw BulteraError("No se pudo generar la identidad de la base de datos");
    static const char* const hex = "0123456789abcdef";
    std::string texto;
    for (unsigned char b : bytes) {
        texto += hex[b >> 4];
        texto += hex[b & 15];
    }
    return texto;
}

}  // namespace

std::string IdentidadDeLaBase(DBConn& db) {
    TImpQuery q(db, true);
    if (auto ya = leo(q)) return *ya;
    const std::string propuesta = nueva();
    try {
        q.SQL().Clear();
        q.SQL().Add(std::string("insert into ") + kTablaPropia + " (clave, valor) values (" +
                    q.StrQuoted(kClave) + "," + q.StrQuoted(propuesta) + ")");
        q.ExecSQL();
    } catch (const DbError& e) {
        // Another client made it first: its identity is the database's.
        if (!e.is_duplicate_key()) throw;
    }
    if (auto hecha = leo(q)) return *hecha;
    throw BulteraError("La base de datos no guardó su identidad");
}

}  // namespace bultera
