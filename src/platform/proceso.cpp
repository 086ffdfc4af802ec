#include "platform/proceso.h"

#include <signal.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "platform/paths.h"

namespace bultera {

std::string NombreDelPuesto() {
    char nombre[256] = {};
    if (gethostname(nombre, sizeof nombre - 1) != 0) return "desconocido";
    return nombre;
}

namespace {

bool es_id(const std::string& t) {
    return t.size() == 32 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string leo_id(const std::string& ruta) {
    std::ifstream in(ruta);
    std::string id;
    std::getline(in, id);
    return es_id(id) ? id : std::string();
}

std::string hago_id() {
    std::random_device azar;
    static const char* const hex = "0123456789abcdef";
    std::string id;
    while (id.size() < 32) {
        unsigned v = azar();
        for (int k = 0; k < 8 && id.size() < 32; ++k, v >>= 4) id += hex[v & 15];
    }
    return id;
}

}  // namespace

std::string IdDelPuesto() {
    static std::mutex m;
    static std::string id;
    std::lock_guard<std::mutex> bloqueo(m);
    if (!id.empty()) return id;
    const std::string carpeta = ReplyFolderPath();
    const std::string ruta = carpeta + "/puesto";
    id = leo_id(ruta);
    if (!id.empty()) return id;
    std::error_code ec;
    // The state folder is the user's alone, as the kept replies need it.
    if (std::filesystem::create_directories(carpeta, ec))
        std::filesystem::permissions(carpeta, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    // Made once: of two processes that start together, the first to create
    // the file wins and the other reads it.
    const std::string nuevo = hago_id();
    const std::string temporal = ruta + "." + std::to_string(getpid());
    {
        std::ofstream out(temporal, std::ios::trunc);
        out << nuevo << "\n";
    }
    std::filesystem::permissions(
        temporal, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ec);
    if (::link(temporal.c_str(), ruta.c_str()) != 0 && errno != EEXIST) {
        // A folder that takes no file: this process still needs one id.
        std::filesystem::remove(temporal, ec);
        id = nuevo;
        return id;
    }
    std::filesystem::remove(temporal, ec);
    id = leo_id(ruta);
    if (id.empty()) id = nuevo;
    return id;
}

long ProcesoActual() { return static_cast<long>(getpid()); }

bool ProcesoVivo(long proceso) {
    if (proceso <= 0) return false;
    // EPERM: it runs, under another user.
    return kill(static_cast<pid_t>(proceso), 0) == 0 || errno == EPERM;
}

long long SegundosAhora() { return static_cast<long long>(std::time(nullptr)); }

}  // namespace bultera
