#pragma once

#include <string>

namespace bultera {

// This workstation's host name; "desconocido" when the system does not say.
std::string NombreDelPuesto();
// This installation's own id: 32 hexadecimal digits drawn once and kept in
// the user's state folder ("puesto" beside the kept replies). Host names
// repeat (cloned office computers); this tells the workstations apart.
std::string IdDelPuesto();
// This process's id.
long ProcesoActual();
// Whether a process of this workstation with that id is running.
bool ProcesoVivo(long proceso);
// Seconds since 1970, by the system clock.
long long SegundosAhora();

}  // namespace bultera
