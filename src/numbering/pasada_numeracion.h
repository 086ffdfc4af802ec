#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "numbering/reclamos.h"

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

// How many requests a pass may have out at once.
inline constexpr int kMaxConexiones = 8;

// One request in flight needs a level object of its own: its own connection
// to the database and its own to the service, with the settings loaded.
class Carril {
public:
    virtual ~Carril() = default;
    virtual Numerable& Nivel() = 0;
};

// One numbering pass over records of one level, for the command line and the
// numbering windows alike. Each record is claimed in the claims table before
// its request goes out (so that no other pass sends it too), room for its
// reply is reserved in a file before the request goes out, the reply is kept
// there until it is stored, and the claim goes in the transaction that
// stores the reply. A claim left by a pass that died marks its record
// "resultado desconocido": it is sent again only when ConfirmarReenvio says so.
//
// With Conexiones above 1 (and NuevoCarril set) Ejecutar keeps that many
// requests out at once, each through a lane of its own, with every guarantee
// of the one-at-a-time pass: claimed before its request, room reserved, reply
// kept before it is stored, never sent twice. A service that answers 429 or
// 503, or refuses the connection before anything was sent, lowers the number
// in flight and gets the record again later; a time-out or a cut after the
// request left is "resultado desconocido", as always.
//
// The callbacks are called one at a time, from whichever thread runs the
// record (the caller's own when Conexiones is 1).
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
    // Requests out at once, 1 to kMaxConexiones; 1 is one after the other.
    int Conexiones = 1;
    // A new lane, for each request in flight beyond the caller's thread.
    std::function<std::unique_ptr<Carril>()> NuevoCarril;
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
    // One at a time, whatever Conexiones says.
    bool Siguiente();
    // The whole walk, with up to Conexiones requests out at once.
    void Ejecutar();
    // Ends the pass after the records under way. Any thread may ask.
    void Detener();
    // Adds a record at the end of the walk, unless it is there already (a
    // row ticked during the pass). Any thread may add.
    void Agregar(int id);

    // Replies in the folder that belong to another database (or were named
    // after an alias by an older version): this pass neither stores nor removes them.
    const std::vector<std::filesystem::path>& RespuestasAjenas() const { return ajenas_; }

    std::size_t Total() const;
    std::size_t SinProcesar() const;
    // Records whose request is out now.
    int EnVuelo() const;
    // A failure (Desenlace::Error, or a request cut off after it went out)
    // ended the pass.
    bool Interrumpida() const { return interrumpida_; }
    // The records that ended "resultado desconocido", in the order they did.
    std::vector<int> Desconocidos() const {
        std::lock_guard<std::mutex> bloqueo(avisos_mutex_);
        return desconocidos_;
    }
    // What AlTerminarRegistro raised (a label that would not print), one
    // text per record: the records were done, the pass went on.
    std::vector<std::string> FallosAlAvisar() const {
        std::lock_guard<std::mutex> bloqueo(avisos_mutex_);
        return fallos_al_avisar_;
    }

private:
    using Reloj = std::chrono::steady_clock;
    struct Paso {
        int id = 0;
        std::filesystem::path respuesta;  // a kept reply to store, or empty
        bool pendiente = false;           // listed as having no number
        int ocupado = 0;                  // times the service was too busy for it
        Reloj::time_point no_antes{};     // when it may go again after that
    };

    void preparar(const std::vector<int>& ids, bool pendientes);
    // Conexiones within its range.
    int conexiones() const { return std::clamp(Conexiones, 1, kMaxConexiones); }
    // `ocupado`, when given: set instead of failing when the service had no
    // room for the request or the connection was refused before a byte left
    // (nothing was bought, the claim is given back).
    std::optional<ResultadoNumeracion> numero(const Paso& paso, Numerable& nivel,
                                              bool* ocupado = nullptr);
    // Claims the record; nullopt once it holds it, else why it does not go.
    std::optional<ResultadoNumeracion> reclamo(const Paso& paso, Reclamos& reclamos,
                                               Numerable& nivel);
    std::optional<ResultadoNumeracion> guardo_conservada(const Paso& paso);
    // Stores a reply and releases the claim, in one transaction.
    ResultadoNumeracion guardo(Numerable& nivel, int id, const std::vector<std::string>& resp,
                               const std::filesystem::path& conservada,
                               const std::string& sin_conservar);
    ResultadoNumeracion fallo(int id, std::string texto);

    // The callbacks, one at a time.
    void avanzo(std::size_t hechos, std::size_t total, int id);
    void termino(const ResultadoNumeracion& r);
    bool confirmo(int id, const std::string& motivo);

    // Several requests at once: the lanes, and what each one does.
    void en_paralelo();
    void carril(Numerable& nivel);
    // The next record a lane may send, waiting for its turn; nullopt when the
    // lane is done.
    std::optional<Paso> turno();
    // A record a lane is done with; `ocupado`: the service had no room for it.
    void fin_de_turno(Paso paso, bool ocupado);
    Numerable& nivel_;
    std::filesystem::path carpeta_;
    std::string identidad_;  // the database's, read by Preparar
    std::unique_ptr<RespuestasConservadas> conservadas_;
    std::vector<std::filesystem::path> ajenas_;
    // pasos_, siguiente_ and what the lanes share: Agregar and Detener come
    // from other threads.
    mutable std::mutex pasos_mutex_;
    std::condition_variable cambio_;
    std::vector<Paso> pasos_;
    std::size_t siguiente_ = 0;    // the next of pasos_ to hand out
    std::size_t terminados_ = 0;   // records done with
    std::deque<Paso> de_nuevo_;    // records the service was too busy for
    int en_vuelo_ = 0;
    int limite_ = 1;               // how many may be out now: lowered when the service is busy
    int seguidos_ = 0;             // records answered since the limit last changed
    std::set<int> guardados_;      // stored this pass from a kept reply
    std::atomic<bool> detener_ = false;
    std::atomic<bool> interrumpida_ = false;
    mutable std::mutex avisos_mutex_;  // the callbacks, and what they leave
    std::vector<int> desconocidos_;
    std::vector<std::string> fallos_al_avisar_;
};

}  // namespace bultera::numeracion
