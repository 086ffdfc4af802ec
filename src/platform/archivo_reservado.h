#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "shell/bultera_error.h"

namespace bultera {

// The file system has no room for what was asked.
class SinEspacio : public BulteraError {
public:
    using BulteraError::BulteraError;
};

// A private file (mode 0600) created with room set aside for its content
// before that content exists, so that writing it later cannot fail for want
// of space. Destroyed before its content was written whole, it removes the file.
class ArchivoReservado {
public:
    // Creates `ruta` (emptied when it exists; its folder made, mode 0700) and
    // reserves `bytes` for it. No room: SinEspacio; other failures: BulteraError.
    ArchivoReservado(std::filesystem::path ruta, std::size_t bytes);
    ~ArchivoReservado();
    ArchivoReservado(const ArchivoReservado&) = delete;
    ArchivoReservado& operator=(const ArchivoReservado&) = delete;

    const std::filesystem::path& Ruta() const { return ruta_; }

    // Writes `contenido` from the start, cuts the file to it (giving back the
    // room not used), puts it on disk and renames it `final`, which then
    // holds the whole content or, after a crash, nothing. A failure after the
    // content was written leaves it under its first name.
    void Terminar(const std::string& contenido, const std::filesystem::path& final);

private:
    std::filesystem::path ruta_;
    int fd_ = -1;
    bool terminado_ = false;
};

}  // namespace bultera
