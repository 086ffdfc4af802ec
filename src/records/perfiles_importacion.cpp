/*
 * Stores named sheet profiles as rows of (nombre, clave, valor) in one table, and turns
 * command-line "CAMPO=TEXTO" settings into profile changes. CargarPerfil folds the rows of one
 * name back into a TPerfilHoja by the prefix of each clave. GuardarPerfil deletes every row of
 * that name and writes them all again inside one Transaccion, always including a "perfil" marker
 * row, which is the row NombresDePerfiles lists. LeerAjustePerfil parses a setting and
 * AplicarValor applies it to a profile held in memory; the caller saves it afterwards.
 */
#include "records/perfiles_importacion.h"

#include <algorithm>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/transaccion.h"
#include "shell/bultera_error.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

constexpr const char* kTabla = "BUL00027";
constexpr const char* kUnidad = "Unidad de peso";
constexpr const char* kModo = "Modo";

// Closes and clears the query before each statement, so one TImpQuery can run GuardarPerfil's
// delete and all its inserts in turn.
void ejecutar(TImpQuery& q, const std::string& sql) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(sql);
    q.ExecSQL();
}

// The name as it is stored and found: trimmed; found without regard to case.
std::string clave_de_nombre(const std::string& nombre) { return Trim(nombre); }

}  // namespace

std::optional<TPerfilHoja> CargarPerfil(DBConn& db, const std::string& nombre) {
    TImpQuery q(db, true);
    // The lowered, trimmed name is compared with lower(nombre), so " Envios " and "ENVIOS" find
    // the same rows.
    q.SQL().Add(std::string("select nombre, clave, valor from ") + kTabla +
                " where lower(nombre) = " + q.StrQuoted(LowerCase(clave_de_nombre(nombre))) +
                " order by clave");
    q.Open();
    // No rows means no profile; a profile written by GuardarPerfil always has at least its
    // "perfil" row.
    if (q.Eof()) return std::nullopt;
    TPerfilHoja p;
    while (!q.Eof()) {
        p.nombre = q.FieldByName("nombre").AsString();
        const std::string clave = q.FieldByName("clave").AsString();
        const std::string valor = q.FieldByName("valor").AsString();
        // "columna:6" gives field 6 from the text after the 8-character prefix, and "valor:28"
        // gives field 28 after the 6-character one. Rows with any other clave, such as the
        // "perfil" marker, add nothing.
        if (clave.starts_with("columna:"))
            p.columnas[std::stoi(clave.substr(8))] = valor;
        else if (clave.starts_with("valor:"))
            p.valores[std::stoi(clave.substr(6))] = valor;
        else if (clave == "gramos")
            p.gramos = valor == "1";
        else if (clave == "modo")
            p.modo = valor;
        q.Next();
    }
    return p;
}

void GuardarPerfil(DBConn& db, const TPerfilHoja& perfil) {
    const std::string nombre = clave_de_nombre(perfil.nombre);
    // A blank name is refused before anything is deleted.
    if (nombre.empty()) throw BulteraError("El perfil necesita un nombre");
    Transaccion t(db, kTabla);
    TImpQuery q(db, true);
    // Deleting by the lowered name lets a save under another case replace the old profile, which
    // then takes the new spelling.
    ejecutar(q, std::string("delete from ") + kTabla +
                    " where lower(nombre) = " + q.StrQuoted(LowerCase(nombre)));
    const auto fila = [&](const std::string& clave, const std::string& valor) {
        ejecutar(q, std::string("insert into ") + kTabla + " (nombre, clave, valor) values (" +
                        q.StrQuoted(nombre) + ", " + q.StrQuoted(clave) + ", " +
                        q.StrQuoted(valor, true, false) + ")");
    };
    // A row of its own, so that a profile with no field yet still exists.
    fila("perfil", "1");
    for (const auto& [campo, titulo] : perfil.columnas)
        fila("columna:" + std::to_string(campo), titulo);
    for (const auto& [campo, valor] : perfil.valores) fila("valor:" + std::to_string(campo), valor);
    // The unit is always written, but the mode only when it is set, so a profile with no mode
    // reads back with an empty modo.
    fila("gramos", perfil.gramos ? "1" : "0");
    if (!perfil.modo.empty()) fila("modo", perfil.modo);
    t.Confirmar();
}

bool BorrarPerfil(DBConn& db, const std::string& nombre) {
    // The lookup comes first only so the result can tell whether a profile existed; the delete
    // then removes every row of that name.
    if (!CargarPerfil(db, nombre)) return false;
    TImpQuery q(db, true);
    ejecutar(q, std::string("delete from ") + kTabla +
                    " where lower(nombre) = " + q.StrQuoted(LowerCase(clave_de_nombre(nombre))));
    return true;
}

std::vector<std::string> NombresDePerfiles(DBConn& db) {
    TImpQuery q(db, true);
    // Only the marker rows are selected, so each profile's name appears once.
    q.SQL().Add(std::string("select nombre from ") + kTabla +
                " where clave = 'perfil' order by nombre");
    q.Open();
    std::vector<std::string> out;
    while (!q.Eof()) {
        out.push_back(q.FieldByName("nombre").AsString());
        q.Next();
    }
    return out;
}

std::vector<std::string> LineasDePerfil(const TPerfilHoja& perfil) {
    std::vector<std::string> out;
    // Lines follow CamposDeHoja's order, not the maps' order. A field can give two lines, its
    // column and then its value, and fields absent from CamposDeHoja are not printed.
    for (int campo : CamposDeHoja()) {
        if (const auto c = perfil.columnas.find(campo); c != perfil.columnas.end())
            out.push_back(NombreDeCampo(campo) + " = " + c->second);
        if (const auto v = perfil.valores.find(campo); v != perfil.valores.end())
            out.push_back(NombreDeCampo(campo) + ": " + v->second);
    }
    out.push_back(std::string(kUnidad) + ": " + (perfil.gramos ? "g" : "kg"));
    // A profile with no stored mode shows a fixed default text.
    out.push_back(std::string(kModo) + ": " + (perfil.modo.empty() ? "33170" : perfil.modo));
    return out;
}

TAjustePerfil LeerAjustePerfil(const std::string& campo_igual_texto, bool valor) {
    // The split is at the first '=', so "Flete=5=6" gives the field "Flete" and the text "5=6".
    const std::size_t igual = campo_igual_texto.find('=');
    if (igual == std::string::npos)
        throw BulteraError("Escriba CAMPO=" + std::string(valor ? "VALOR" : "TÍTULO") + ": " +
                           campo_igual_texto);
    TAjustePerfil a;
    const std::string campo = Trim(campo_igual_texto.substr(0, igual));
    a.texto = Trim(campo_igual_texto.substr(igual + 1));
    // Only value settings may name the weight unit or the mode, compared through
    // TituloNormalizado. ajuste then holds the constant's own text, which is what AplicarValor
    // tests, and campo stays 0.
    if (valor && (TituloNormalizado(campo) == TituloNormalizado(kUnidad) ||
                  TituloNormalizado(campo) == TituloNormalizado(kModo))) {
        a.ajuste = TituloNormalizado(campo) == TituloNormalizado(kUnidad) ? kUnidad : kModo;
        return a;
    }
    a.campo = CampoPorNombre(campo);
    // CampoPorNombre gives 0 for a title it does not know.
    if (a.campo == 0)
        throw BulteraError("No hay un campo \"" + campo +
                           "\": use un título de la plantilla (bultera-cli importar --plantilla)");
    return a;
}

void AplicarValor(TPerfilHoja& perfil, const TAjustePerfil& a) {
    // The unit accepts "g" or "kg" in any case. The mode is stored as typed, and an empty mode
    // brings back the default in LineasDePerfil. An empty text on a field erases its fixed value.
    if (a.ajuste == kUnidad) {
        const std::string u = LowerCase(a.texto);
        if (u != "g" && u != "kg") throw BulteraError("La unidad de peso es kg o g: " + a.texto);
        perfil.gramos = u == "g";
    } else if (a.ajuste == kModo) {
        perfil.modo = a.texto;
    } else if (a.texto.empty()) {
        perfil.valores.erase(a.campo);
    } else {
        perfil.valores[a.campo] = a.texto;
    }
}

}  // namespace bultera
