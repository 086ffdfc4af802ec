#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bultera {

class ArchivoReservado;

namespace numeracion {

// Room set aside for a reply before its request goes out. The largest label
// reply seen is well under 1 MB of Base64 text (the simulator's a few KB);
// 8 MB leaves several times that and still fits any disk worth using.
inline constexpr std::size_t kLugarParaRespuesta = 8u << 20;

// Beside the kept replies: the ones that could not be read, and the ones
// whose record is gone or holds another number. Never deleted by a pass.
inline constexpr const char* kIlegibles = "respuestas-ilegibles";
inline constexpr const char* kSinDestino = "respuestas-sin-destino";

// The replies of one level of one database kept in the state folder until
// they are stored: "respuesta-<identity>-<level>-<id>.xml", written under
// ".xml.tmp" first. The database's identity and where it lives, not the
// alias, name them, so every alias that reaches the database finds them, and
// neither another database nor a copy of this one opened from elsewhere does.
class RespuestasConservadas {
public:
    RespuestasConservadas(std::filesystem::path carpeta, std::string identidad, std::string nivel);

    struct Conservada {
        int id = 0;
        std::filesystem::path ruta;  // ".xml", or a ".xml.tmp" left by a pass that died
    };
    struct Listado {
        std::vector<Conservada> propias;            // this database's and level's, by id
        std::vector<std::filesystem::path> ajenas;  // another database's: never touched
    };
    // What the folder holds. Replies named after an alias (an older version
    // wrote them so) are counted as another database's: which one asked for
    // them cannot be known.
    Listado Listar() const;

    // The reply file of `id`, created with its room reserved. No room:
    // SinEspacio.
    std::unique_ptr<ArchivoReservado> Reservar(int id) const;
    // Writes the reply into its reserved file and gives it its final name.
    std::filesystem::path Conservar(ArchivoReservado& archivo, int id,
                                    const std::vector<std::string>& resp) const;

    // What came back for a request whose result is unknown (a gateway's
    // page, a cut reply), as it came: written into the reserved file, cut to
    // its size, under "<name>.recibido" for the operator to read. Never
    // listed as a reply to store.
    std::filesystem::path GuardarRecibido(ArchivoReservado& archivo, int id,
                                          const std::string& crudo) const;

    // The lines of a kept reply; nullopt when a ".tmp" holds no whole reply
    // (its pass died before the reply was written whole). A ".tmp" is read
    // only up to the zeros of its reserved room, which it is then cut off.
    static std::optional<std::vector<std::string>> Leer(const std::filesystem::path& ruta);
    static void Quitar(const std::filesystem::path& ruta);
    // Moves a kept reply into the folder `aparte` beside it (made when
    // missing), never over another file; returns where it went.
    static std::filesystem::path Apartar(const std::filesystem::path& ruta,
                                         const std::string& aparte);

private:
    std::filesystem::path ruta(int id) const;

    std::filesystem::path carpeta_;
    std::string identidad_;
    std::string nivel_;
};

}  // namespace numeracion
}  // namespace bultera
