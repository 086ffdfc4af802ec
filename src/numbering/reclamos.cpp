/*
 * Reads, writes and deletes one level's rows in the claims table through the caller's query, and
 * keeps a process-wide set of the claims that some pass of this process holds right now. Vigente
 * combines the two. Another workstation's claim is judged by its age alone. A claim from this
 * workstation is alive while its process runs. For a claim with this process's own id, the set
 * decides: it counts only between Tomado and Soltado. ReclamoEnMano handles one record: its
 * destructor deletes the row unless Salio was called, and always drops the key from the set.
 */
#include "numbering/reclamos.h"

#include <ctime>
#include <mutex>
#include <set>

#include "data/ImpQuery.h"
#include "data/def_tablas.h"
#include "data/identidad.h"
#include "platform/proceso.h"
#include "shell/text_utils.h"

namespace bultera::numeracion {

namespace {

// The claims this process holds right now, whatever pass or thread holds them.
struct Propios {
    // Several lanes' threads call Tomado, Soltado and Vigente at once, so every access to claves
    // goes through this mutex.
    std::mutex m;
    std::set<std::string> claves;
};
// A function-local static, built on first use and shared by every Reclamos object of the process,
// whatever its query or database.
Propios& propios() {
    static Propios p;
    return p;
}

}  // namespace

Reclamos::Reclamos(TImpQuery& q, std::string identidad, int tipo)
    : q_(q), identidad_(std::move(identidad)), tipo_(tipo) {}

// Identity, type and id together keep the same id of another level or another open database apart;
// identity "x", type 2 and id 15 give "x/2/15".
std::string Reclamos::clave(int id) const {
    return identidad_ + "/" + std::to_string(tipo_) + "/" + std::to_string(id);
}

Reclamo Reclamos::Leer(int id) {
    Reclamo r;
    q_.Close();
    q_.SQL().Clear();
    // The database's clock is read in the same query, so Vigente can age the claim without
    // trusting this workstation's clock.
    q_.SQL().Add("select desde, puesto, proceso, equipo, visto, " +
                 SegundosDeLaBaseSql(q_.Database()) + " as ahora from " + Tabla_Reclamos);
    q_.SQL().Add("where tipo=" + std::to_string(tipo_));
    q_.SQL().Add("and id=" + std::to_string(id));
    q_.Open();
    // With no row, existe stays false and every other field stays zero or empty.
    if (!q_.Eof()) {
        r.existe = true;
        r.desde = q_.FieldByName("desde").AsLargeInt();
        r.puesto = Trim(q_.FieldByName("puesto").AsString());
        r.proceso = q_.FieldByName("proceso").AsInteger();
        r.equipo = Trim(q_.FieldByName("equipo").AsString());
        r.visto = q_.FieldByName("visto").AsLargeInt();
        r.ahora = q_.FieldByName("ahora").AsLargeInt();
    }
    q_.Close();
    return r;
}

void Reclamos::Insertar(int id) {
    q_.Close();
    q_.SQL().Clear();
    // The same expression fills desde and visto, so a new claim starts with both at the database's
    // present moment.
    const std::string ahora = SegundosDeLaBaseSql(q_.Database());
    q_.SQL().Add(std::string("insert into ") + Tabla_Reclamos +
                 " (tipo, id, desde, puesto, proceso, equipo, visto) values (");
    q_.SQL().Add(std::to_string(tipo_) + "," + std::to_string(id) + "," + ahora + "," +
                 q_.StrQuoted(NombreDelPuesto()) + "," + std::to_string(ProcesoActual()) + "," +
                 q_.StrQuoted(IdDelPuesto()) + "," + ahora + ")");
    q_.ExecSQL();
}

void Reclamos::Refrescar(int id) {
    q_.Close();
    q_.SQL().Clear();
    q_.SQL().Add(std::string("update ") + Tabla_Reclamos +
                 " set visto=" + SegundosDeLaBaseSql(q_.Database()));
    q_.SQL().Add("where tipo=" + std::to_string(tipo_));
    q_.SQL().Add("and id=" + std::to_string(id));
    // Only a row written by this installation and process is touched; if any other claim is there,
    // the update changes nothing.
    q_.SQL().Add("and equipo=" + q_.StrQuoted(IdDelPuesto()));
    q_.SQL().Add("and proceso=" + std::to_string(ProcesoActual()));
    q_.ExecSQL();
}

bool Reclamos::DeEstePuesto(const Reclamo& r) {
    // Claims that carry an installation id are compared by it; older ones have none and fall back
    // to the trimmed host name.
    if (!r.equipo.empty()) return r.equipo == IdDelPuesto();
    return Trim(r.puesto) == Trim(NombreDelPuesto());
}

void Reclamos::Borrar(int id, const Reclamo* de) {
    q_.Close();
    q_.SQL().Clear();
    q_.SQL().Add(std::string("delete from ") + Tabla_Reclamos);
    q_.SQL().Add("where tipo=" + std::to_string(tipo_));
    q_.SQL().Add("and id=" + std::to_string(id));
    // With `de`, the delete matches only the claim that was read; a row that since holds a
    // different start, host or process stays.
    if (de) {
        q_.SQL().Add("and desde=" + std::to_string(de->desde));
        q_.SQL().Add("and puesto=" + q_.StrQuoted(de->puesto));
        q_.SQL().Add("and proceso=" + std::to_string(de->proceso));
    }
    q_.ExecSQL();
}

bool Reclamos::Vigente(const Reclamo& r, int id) const {
    // Ages by one clock, the database's; an older claim has only its start,
    // written by its own workstation's clock.
    const long long ultimo = r.visto > 0 ? r.visto : r.desde;
    // Example: visto 1000 and ahora 1950 give 950 seconds, above the 900 of kVidaDeUnReclamo, so
    // the claim is dead. An older claim with visto 0 is aged from desde by this workstation's
    // clock instead.
    const long long ahora = r.visto > 0 && r.ahora > 0 ? r.ahora : SegundosAhora();
    if (ahora - ultimo > kVidaDeUnReclamo) return false;
    if (!DeEstePuesto(r)) return true;  // another workstation: only age tells
    // Same process id: the claim is live only while the set holds its key; otherwise an earlier
    // pass of this process left it behind.
    if (r.proceso == ProcesoActual()) {
        std::lock_guard<std::mutex> bloqueo(propios().m);
        return propios().claves.count(clave(id)) > 0;
    }
    return ProcesoVivo(r.proceso);
}

void Reclamos::Tomado(int id) const {
    std::lock_guard<std::mutex> bloqueo(propios().m);
    propios().claves.insert(clave(id));
}

void Reclamos::Soltado(int id) const {
    std::lock_guard<std::mutex> bloqueo(propios().m);
    propios().claves.erase(clave(id));
}

std::string Cuando(long long segundos) {
    const std::time_t t = static_cast<std::time_t>(segundos);
    std::tm local{};
    localtime_r(&t, &local);
    char texto[64];
    std::strftime(texto, sizeof texto, "las %H:%M:%S del %d/%m/%Y", &local);
    return texto;
}

std::string DescriboReclamo(const Reclamo& r) {
    return r.puesto + " (proceso " + std::to_string(r.proceso) + "), desde " + Cuando(r.desde);
}

// The row goes only when the request never left. After Salio it stays, and marks the record as
// unknown for later passes.
ReclamoEnMano::~ReclamoEnMano() {
    if (!salio_) {
        try {
            reclamos_.Borrar(id_);
        } catch (const std::exception&) {
            // Left behind, it only makes the next pass ask before sending:
            // nothing was sent for it.
        }
    }
    // Runs either way, so a row kept after Salio counts as a leftover, not a live claim, for later
    // passes of this same process.
    reclamos_.Soltado(id_);
}

std::string EnProceso(const Reclamo& r) {
    const bool aqui = Reclamos::DeEstePuesto(r);
    return (aqui ? "en proceso en otro proceso de este puesto: " : "en proceso en otro puesto: ") +
           DescriboReclamo(r);
}

}  // namespace bultera::numeracion
