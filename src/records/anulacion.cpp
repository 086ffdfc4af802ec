#include "records/anulacion.h"

#include "data/ImpQuery.h"
#include "data/def_tablas.h"
#include "data/transaccion.h"
#include "records/Objetos.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

constexpr const char* kTabla = "BUL00026";

bool existe(TImpQuery& q, int id) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("select id from ") + Tabla_paquetes +
                " where id=" + std::to_string(id));
    q.Open();
    return !q.Eof();
}

// The bag that holds the package, or 0.
int saca_del_paquete(TImpQuery& q, int id) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("select s.id from ") + Tabla_Sacas_Paquetes + " s, " + Tabla_paquetes +
                " p where p.id=" + std::to_string(id) +
                " and p.trackingnumber<>'' and s.trackingnumber=p.trackingnumber");
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

std::string ahora() {
    const auto t = AhoraAlMilisegundo();
    const auto dia = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(t - dia)};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
    return DateToYYYYMMDD(TDate{std::chrono::sys_days{dia.time_since_epoch()}}) + buf;
}

}  // namespace

std::optional<std::string> MotivoDeAnulacion(DBConn& db, int idPaquete) {
    if (idPaquete <= 0) return std::nullopt;
    TImpQuery q(db, true);
    q.SQL().Add(std::string("select motivo from ") + kTabla +
                " where id=" + std::to_string(idPaquete));
    q.Open();
    if (q.Eof()) return std::nullopt;
    return q.Field(0).AsString();
}

std::string TextoDeAnulado(DBConn& db, int idPaquete) {
    const auto motivo = MotivoDeAnulacion(db, idPaquete);
    return motivo ? "Paquete anulado: " + *motivo : std::string{};
}

std::string AnuloPaquete(Objetos& o, int idPaquete, const std::string& motivo) {
    const std::string m = Trim(motivo);
    if (m.empty()) return "Falta el motivo de la anulación";
    DBConn& db = o.dbBultera;
    TImpQuery q(db, true);
    // The checks and the row in one transaction that keeps other writers
    // of annulments out.
    Transaccion transaccion(db, kTabla);
    if (!existe(q, idPaquete)) return "No existe el paquete " + std::to_string(idPaquete);
    if (const auto ya = MotivoDeAnulacion(db, idPaquete))
        return "El paquete ya está anulado: " + *ya;
    if (const int saca = saca_del_paquete(q, idPaquete))
        return "El paquete está en la saca " + pongo_ceros_id(saca, 8) +
               ": sáquelo de la saca antes de anularlo";
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("insert into ") + kTabla + " (id, motivo, cuando) values (" +
                std::to_string(idPaquete) + ", " + q.StrQuoted(m) + ", " + q.StrQuoted(ahora()) +
                ")");
    q.ExecSQL();
    transaccion.Confirmar();
    return {};
}

std::string RestituyoPaquete(Objetos& o, int idPaquete) {
    DBConn& db = o.dbBultera;
    TImpQuery q(db, true);
    Transaccion transaccion(db, kTabla);
    if (!existe(q, idPaquete)) return "No existe el paquete " + std::to_string(idPaquete);
    if (!MotivoDeAnulacion(db, idPaquete)) return "El paquete no está anulado";
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("delete from ") + kTabla + " where id=" + std::to_string(idPaquete));
    q.ExecSQL();
    transaccion.Confirmar();
    return {};
}

}  // namespace bultera
