#include "data/identidad.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <ctime>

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

std::string LugarDeLaBase(DBConn& db) {
    if (db.motor() == Motor::Otro) return "remoto:" + db.Host + "/" + db.Alias;
    TImpQuery q(db, true);
    std::string lugar;
    if (db.motor() == Motor::SQLite) {
        q.SQL().Add("select file from pragma_database_list where name='main'");
        q.Open();
        if (!q.Eof()) lugar = "sqlite:" + Trim(q.Field(0).AsString());
    } else {
        q.SQL().Add(
            "select coalesce(host(inet_server_addr()), 'local') || ':' || "
            "coalesce(cast(inet_server_port() as varchar), '') || '/' || current_database()");
        q.Open();
        if (!q.Eof()) lugar = "postgresql:" + Trim(q.Field(0).AsString());
    }
    q.Close();
    return lugar;
}

std::string IdentidadYLugar(DBConn& db) {
    const std::string lugar = LugarDeLaBase(db);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (EVP_Digest(lugar.data(), lugar.size(), digest, &largo, EVP_sha256(), nullptr) != 1)
        throw BulteraError("No se pudo resumir el lugar de la base de datos");
    static const char* const hex = "0123456789abcdef";
    std::string texto = IdentidadDeLaBase(db) + ".";
    for (unsigned int i = 0; i < 6 && i < largo; ++i) {
        texto += hex[digest[i] >> 4];
        texto += hex[digest[i] & 15];
    }
    return texto;
}

std::string SegundosDeLaBaseSql(const DBConn& db) {
    switch (db.motor()) {
        case Motor::SQLite:
            return "cast(strftime('%s','now') as integer)";
        case Motor::PostgreSQL:
            return "cast(extract(epoch from now()) as bigint)";
        default:
            return std::to_string(static_cast<long long>(std::time(nullptr)));
    }
}

}  // namespace bultera
