#include "platform/proceso.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace bultera {

std::string NombreDelPuesto() {
    char nombre[256] = {};
    if (gethostname(nombre, sizeof nombre - 1) != 0) return "desconocido";
    return nombre;
}

long ProcesoActual() { return static_cast<long>(getpid()); }

bool ProcesoVivo(long proceso) {
    if (proceso <= 0) return false;
    // EPERM: it runs, under another user.
    return kill(static_cast<pid_t>(proceso), 0) == 0 || errno == EPERM;
}

long long SegundosAhora() { return static_cast<long long>(std::time(nullptr)); }

}  // namespace bultera
