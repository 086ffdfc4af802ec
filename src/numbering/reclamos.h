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
    std::string puesto;
    long proceso = 0;
};

// A claim older than this belongs to a pass that is surely over: no exchange
// with the service lasts longer, loading and storing a record included.
inline constexpr long long kVidaDeUnReclamo = 15 * 60;  // seconds

// The claims of one level of one database, through the caller's query (and
// so its connection and transaction).
class Reclamos {
public:
    Reclamos(TImpQuery& q, std::string identidad, int tipo);

    Reclamo Leer(int id);
    // A claim by this workstation and process, now.
    void Insertar(int id);
    // Without `de`, whoever holds it; with it, only while it is still that claim.
    void Borrar(int id, const Reclamo* de = nullptr);
    // Alive: its pass may still be waiting for the service or storing the reply.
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

// "las 10:04:05 del 13/12/2026"
std::string Cuando(long long segundos);
// Who holds a claim and since when, for the operator.
std::string DescriboReclamo(const Reclamo& r);
// A claim another running pass holds, said as where it runs: another
// workstation, or another process (a window, a terminal) of this one.
std::string EnProceso(const Reclamo& r);

}  // namespace numeracion
}  // namespace bultera
