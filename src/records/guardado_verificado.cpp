#include "records/guardado_verificado.h"

#include "data/ImpQuery.h"
#include "data/def_tablas.h"
#include "shell/Funciones.h"

namespace bultera {

namespace {

std::string igual(const ColumnaGuardada& c) {
    using Tipo = ColumnaGuardada::Tipo;
    if (c.tipo == Tipo::Real)
        // Written with six decimals: what comes back differs in the last bits only.
        return "abs(coalesce(" + c.nombre + ", 0) - (" + c.literal + ")) < 0.000001";
    if (c.vacio) return "(" + c.nombre + " is null or " + c.nombre + " = " + c.literal + ")";
    return c.nombre + " = " + c.literal;
}

std::string sin_reclamo(int tipo, int id) {
    return std::string("not exists (select 1 from ") + Tabla_Reclamos + " r where r.tipo = " +
           std::to_string(tipo) + " and r.id = " + std::to_string(id) + ")";
}

}  // namespace

ColumnaGuardada Texto(const TImpQuery& q, const char* nombre, const std::string& valor) {
    return {nombre, q.StrQuoted(valor), ColumnaGuardada::Tipo::Texto, valor.empty()};
}

ColumnaGuardada Entero(const char* nombre, int valor) {
    return {nombre, std::to_string(valor), ColumnaGuardada::Tipo::Entero, valor == 0};
}

ColumnaGuardada Real(const TImpQuery& q, const char* nombre, double valor) {
    return {nombre, q.FloatToStr(valor), ColumnaGuardada::Tipo::Real, valor == 0.0};
}

void UpdateVerificado(TImpQuery& q, const char* tabla, int tipo, int id,
                      const std::vector<ColumnaGuardada>& nuevas, const FilaCargada& cargada,
                      const std::string& mensaje) {
    const std::string clave = "id = " + std::to_string(id);
    const std::string numero =
        "coalesce(trackingnumber, " + q.StrQuoted("") + ") = " + q.StrQuoted(cargada.numero);

    q.Close();
    TStrings& sql = q.SQL();
    sql.Clear();
    sql.Add(std::string("update ") + tabla + " set");
    for (std::size_t k = 0; k < nuevas.size(); ++k)
        sql.Add(nuevas[k].nombre + " = " + nuevas[k].literal + (k + 1 < nuevas.size() ? "," : ""));
    // A reserved row holds no number yet: it gets the empty one, never more.
    if (!cargada.cargada)
        sql.Add(", trackingnumber = coalesce(trackingnumber, " + q.StrQuoted("") + ")");
    sql.Add("where " + clave);
    if (cargada.cargada) {
        sql.Add("and " + numero);
        sql.Add("and " + sin_reclamo(tipo, id));
        for (const ColumnaGuardada& c : cargada.columnas) sql.Add("and " + igual(c));
    }
    q.ExecSQL();

    // Rows affected, asked of the row itself: every engine and the remote
    // data service answer this the same way.
    q.Close();
    sql.Clear();
    sql.Add(std::string("select count(*) from ") + tabla);
    sql.Add("where " + clave);
    if (cargada.cargada) {
        sql.Add("and " + numero);
        sql.Add("and " + sin_reclamo(tipo, id));
    }
    for (const ColumnaGuardada& c : nuevas) sql.Add("and " + igual(c));
    q.Open();
    const bool escrito = !q.Eof() && q.Field(0).AsInteger() == 1;
    q.Close();
    if (!escrito) throw GuardadoRechazado(mensaje);
}

bool ConPedidoEnCurso(TImpQuery& q, int tipo, int id) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("select count(*) from ") + Tabla_Reclamos);
    q.SQL().Add("where tipo = " + std::to_string(tipo) + " and id = " + std::to_string(id));
    q.Open();
    const bool hay = !q.Eof() && q.Field(0).AsInteger() > 0;
    q.Close();
    return hay;
}

std::string AvisoSoloLectura(const char* nivel, int id) {
    return std::string("Hay un pedido de número en curso, o de resultado desconocido, para ") +
           nivel + " " + pongo_ceros_id(id, 8) + ": no se puede modificar mientras tanto.";
}

}  // namespace bultera
