#pragma once

namespace bultera {

class TPaquete;

// This workstation's last sender: most offices ship for one shop, so a new
// package starts with the sender the last one saved here had. It lives in
// the local settings ([Remitente] of Bultera.ini), not in the shared
// database: each counter keeps its own.

// Fills the sender of the new package `p` with this workstation's last one;
// nothing when none was kept yet.
void PongoUltimoRemitente(TPaquete& p);

// Keeps the sender of the saved package `p` as this workstation's last.
// A settings file that cannot be written must not stop the work: nothing is
// kept then.
void GuardoUltimoRemitente(const TPaquete& p);

}  // namespace bultera
