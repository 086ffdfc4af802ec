#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/reclamos.h"

namespace bultera {
class TImpQuery;
}

namespace bultera::numeracion {

class Numerable;
class RespuestasConservadas;

// How one record of a pass ended.
enum class Desenlace {
    Numerado,     // its number and documents are stored
    Rechazado,    // the service refused it; its texts are stored
    NoAdmitido,   // not sent: missing, already numbered, inside a bag
    Omitido,      // another pass holds it, or numbered it meanwhile
    Desconocido,  // a request may have got a number that was never stored
    Error,        // a failure that is not the service's answer
};

struct ResultadoNumeracion {
    int id = 0;
    Desenlace desenlace = Desenlace::Error;
    std::string numero;                    // Numerado: the new number
    // The service's texts, or the pass's own message; for Numerado, what is
    // wrong with the number it brought (stored all the same), if anything.
    std::vector<std::string> textos;
    bool de_respuesta_conservada = false;  // stored from a reply kept by an earlier pass
};

// The folder where received replies wait until they are stored:
// $XDG_STATE_HOME/bultera, or ~/.local/state/bultera.
std::filesystem::path CarpetaDeRespuestas();

// What the operator is told of RespuestasAjenas: their file names. Empty
// when there are none.
std::string AvisoRespuestasAjenas(const std::vector<std::filesystem::path>& ajenas);

// Nothing was sent: the reply would have had nowhere to be kept.
inline constexpr const char* kSinEspacio =
    "No hay espacio para guardar la respuesta: no se envió nada";

// One numbering pass over records of one level, for the command line and the
// numbering windows alike. Each record is claimed in the claims table before
// its request goes out (so that no other pass sends it too), room for its
// reply is reserved in a file before the request goes out, the reply is kept
// there until it is stored, and the claim goes in the transaction that
// stores the reply. A claim left by a pass that died marks its record
// "resultado desconocido": it is sent again only when ConfirmarReenvio says so.
//
// A window drives it one record at a time (Siguiente between event-loop
// turns) and asks it to stop with Detener; the command line calls Ejecutar.
class PasadaNumeracion {
public:
    explicit PasadaNumeracion(Numerable& nivel,
                              std::filesystem::path carpeta = CarpetaDeRespuestas());
    ~PasadaNumeracion();

    // A record that has a number gets another only with Renumerar.
    bool Renumerar = false;
    // Records whose checks before buying warn are not sent ("No enviado: …")
    // unless SinVerificar is set or their id is in EnviarSinVerificar (the
    // operator's per-record "send anyway"); what the level says can never be
    // sent (a dispatch without bags) is not sent either way.
    bool SinVerificar = false;
    std::set<int> EnviarSinVerificar;
    // Before each record: how many are done, how many in all, its id.
    std::function<void(std::size_t hechos, std::size_t total, int id)> AlAvanzar;
    std::function<void(const ResultadoNumeracion&)> AlTerminarRegistro;
    // A record whose earlier request may have got a number: true sends it
    // again. `motivo` says what is known and how to check with the operator.
    // Unset: never.
    std::function<bool(int id, const std::string& motivo)> ConfirmarReenvio;
    // Asked before each record is claimed: false leaves it unsent (a row the
    // operator unticked meanwhile). Unset: every record goes.
    std::function<bool(int id)> SigueElegido;

    // The walk: first the replies kept by earlier passes for this level and
    // database, then `ids` in order (each once), or the pending records.
    // Replies kept for another database are listed in RespuestasAjenas.
    // Reloads nothing else: the caller has loaded the settings and called
    // the level's Cargo_Config.
    void Preparar(const std::vector<int>& ids);
    void PrepararPendientes();

    // Does the next record and reports it; false once there is nothing more
    // to do: the walk is over, it was asked to stop, or a failure ended it.
    bool Siguiente();
    void Ejecutar();
    // Ends the pass after the record under way. Any thread may ask.
    void Detener() { detener_ = true; }
    // Adds a record at the end of the walk, unless it is there already (a
    // row ticked during the pass). Any thread may add.
    void Agregar(int id);

    // Replies in the folder that belong to another database (or were named
    // after an alias by an older version): this pass neither stores nor removes them.
    const std::vector<std::filesystem::path>& RespuestasAjenas() const { return ajenas_; }

    std::size_t Total() const;
    std::size_t SinProcesar() const;
    // A failure (Desenlace::Error, or a request cut off after it went out)
    // ended the pass.
    bool Interrumpida() const { return interrumpida_; }

private:
    struct Paso {
        int id = 0;
        std::filesystem::path respuesta;  // a kept reply to store, or empty
        bool pendiente = false;           // listed as having no number
    };

    void preparar(const std::vector<int>& ids, bool pendientes);
    std::optional<ResultadoNumeracion> numero(const Paso& paso);
    // Claims the record; nullopt once it holds it, else why it does not go.
    std::optional<ResultadoNumeracion> reclamo(const Paso& paso, Reclamos& reclamos);
    std::optional<ResultadoNumeracion> guardo_conservada(const Paso& paso);
    // Stores a reply and releases the claim, in one transaction.
    ResultadoNumeracion guardo(int id, const std::vector<std::string>& resp,
                               const std::filesystem::path& conservada,
                               const std::string& sin_conservar);
    ResultadoNumeracion fallo(int id, std::string texto);

    Numerable& nivel_;
    std::filesystem::path carpeta_;
    std::string identidad_;  // the database's, read by Preparar
    std::unique_ptr<RespuestasConservadas> conservadas_;
    std::vector<std::filesystem::path> ajenas_;
    mutable std::mutex pasos_mutex_;  // pasos_ and siguiente_: Agregar comes from other threads
    std::vector<Paso> pasos_;
    std::size_t siguiente_ = 0;
    std::set<int> guardados_;  // stored this pass from a kept reply
    std::atomic<bool> detener_ = false;
    bool interrumpida_ = false;
};

}  // namespace bultera::numeracion
