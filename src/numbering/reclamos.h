#pragma once

#include <string>

namespace bultera {

class DBConn;
class TImpQuery;

namespace numeracion {

// A record's claim in the claims table: a pass is asking the service for its
// number. The table lives in the database itself, so a claim is always this
// database's; the identity only tells the claims this process holds apart
// when it has several databases open.
struct Reclamo {
    bool existe = false;
    long long desde = 0;  // seconds since 1970
    std::string puesto;   // host name
    long proceso = 0;
    std::string equipo;   // the installation's id (IdDelPuesto); empty in older claims
    long long visto = 0;  // last sign of life, by the database's clock; 0 in older claims
    long long ahora = 0;  // the database's clock when the claim was read
};

// A claim not refreshed for this long belongs to a pass that is surely over:
// a pass refreshes it as its request leaves, and no exchange with the
// service lasts longer, loading and storing a record included.
inline constexpr long long kVidaDeUnReclamo = 15 * 60;  // seconds

// The claims of one level of one database, through the caller's query (and
// so its connection and transaction).
class Reclamos {
public:
    Reclamos(TImpQuery& q, std::string identidad, int tipo);

    Reclamo Leer(int id);
    // A claim by this workstation and process, now by the database's clock.
    void Insertar(int id);
    // This process's claim shows it is alive, now.
    void Refrescar(int id);
    // Made by this installation (by its id; by host name for older claims).
    static bool DeEstePuesto(const Reclamo& r);
    // Without `de`, whoever holds it; with it, only while it is still that claim.
    void Borrar(int id, const Reclamo* de = nullptr);
    // Alive: its pass may still be waiting for the service or storing the
    // reply. Another installation's claim is alive while its last sign of
    // life, by the database's clock, is recent; this one's while its process runs.
    bool Vigente(const Reclamo& r, int id) const;

    // While a pass of this process holds the claim of `id`: a claim with this
    // process's id that is not held was left by an earlier pass of this same
    // process (a window that stayed open), and is as dead as one of a process
    // that is gone.
    void Tomado(int id) const;
    void Soltado(int id) const;

private:
    std::string clave(int id) const;

    TImpQuery& q_;
    std::string identidad_;
    int tipo_;
};

// A claim this pass holds: given back (deleted) when it goes, unless the
// request left; then it stays, and marks the record "resultado desconocido"
// until a reply is stored. Either way this process lets go of it.
class ReclamoEnMano {
public:
    ReclamoEnMano(Reclamos& reclamos, int id) : reclamos_(reclamos), id_(id) {}
    ~ReclamoEnMano();
    ReclamoEnMano(const ReclamoEnMano&) = delete;
    ReclamoEnMano& operator=(const ReclamoEnMano&) = delete;
    // The request may have reached the service: the claim stays.
    void Salio() { salio_ = true; }

private:
    Reclamos& reclamos_;
    int id_;
    bool salio_ = false;
};

// "las 10:04:05 del 13/12/2026"
std::string Cuando(long long segundos);
// Who holds a claim and since when, for the operator.
std::string DescriboReclamo(const Reclamo& r);
// A claim another running pass holds, said as where it runs: another
// workstation, or another process (a window, a terminal) of this one.
std::string EnProceso(const Reclamo& r);

}  // namespace numeracion
}  // namespace bultera
