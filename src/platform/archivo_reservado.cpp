#include "platform/archivo_reservado.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace bultera {

namespace fs = std::filesystem;

namespace {

std::string motivo(int error) { return std::strerror(error); }

bool sin_lugar(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

}  // namespace

ArchivoReservado::ArchivoReservado(fs::path ruta, std::size_t bytes) : ruta_(std::move(ruta)) {
    const fs::path carpeta = ruta_.parent_path();
    std::error_code ec;
    if (!carpeta.empty() && !fs::is_directory(carpeta, ec)) {
        fs::create_directories(carpeta, ec);
        if (ec) throw BulteraError("No se pudo crear " + carpeta.string() + ": " + ec.message());
        fs::permissions(carpeta, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    fd_ = ::open(ruta_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        const int error = errno;
        if (sin_lugar(error))
            throw SinEspacio("No se pudo crear " + ruta_.string() + ": " + motivo(error));
        throw BulteraError("No se pudo crear " + ruta_.string() + ": " + motivo(error));
    }
    // posix_fallocate reports through its result, not errno. Where the file
    // system cannot reserve, the C library writes the room out instead.
    const int error = ::posix_fallocate(fd_, 0, static_cast<off_t>(bytes));
    if (error != 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(ruta_.c_str());
        if (sin_lugar(error))
            throw SinEspacio("No hay lugar para " + ruta_.string() + ": " + motivo(error));
        throw BulteraError("No se pudo reservar lugar para " + ruta_.string() + ": " +
                           motivo(error));
    }
}

ArchivoReservado::~ArchivoReservado() {
    if (fd_ >= 0) ::close(fd_);
    if (!terminado_) ::unlink(ruta_.c_str());
}

void ArchivoReservado::Terminar(const std::string& contenido, const fs::path& final) {
    auto falla = [this](const std::string& que) {
        throw BulteraError("No se pudo " + que + " " + ruta_.string() + ": " + motivo(errno));
    };
    std::size_t escrito = 0;
    while (escrito < contenido.size()) {
        const ssize_t n = ::pwrite(fd_, contenido.data() + escrito, contenido.size() - escrito,
                                   static_cast<off_t>(escrito));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) falla("escribir");
        escrito += static_cast<std::size_t>(n);
    }
    // From here the file holds the whole content: it stays, whatever follows.
    terminado_ = true;
    if (::ftruncate(fd_, static_cast<off_t>(contenido.size())) != 0) falla("recortar");
    if (::fsync(fd_) != 0) falla("escribir");
    if (::close(fd_) != 0) {
        fd_ = -1;
        falla("escribir");
    }
    fd_ = -1;
    if (::rename(ruta_.c_str(), final.c_str()) != 0)
        throw BulteraError("No se pudo guardar " + final.string() + ": " + motivo(errno));
    ruta_ = final;
}

}  // namespace bultera
