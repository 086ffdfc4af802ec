// The numbering pass: the walk over the records. The claims (reclamos) and
// the kept replies (respuestas_conservadas) are units of their own.

#include "numbering/pasada_numeracion.h"

#include <algorithm>
#include <pugixml.hpp>
#include <thread>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/identidad.h"
#include "data/transaccion.h"
#include "https/HttpsClient.h"
#include "platform/archivo_reservado.h"
#include "platform/paths.h"
#include "platform/proceso.h"
#include "postal/PostRequest.h"
#include "records/numerable.h"
#include "records/numeracion.h"
#include "numbering/respuestas_conservadas.h"
#include "shell/Funciones.h"
#include "shell/Funciones_Xml.h"
#include "shell/text_utils.h"

namespace bultera::numeracion {

namespace fs = std::filesystem;

namespace {

// What the operator must do before a record whose result is unknown goes again.
std::string consulte(const std::string& nivel) {
    return "el servicio postal pudo haber emitido un número. Antes de un nuevo envío, consulte al "
           "operador postal si emitió un número para " +
           ElNivel(nivel) +
           " en ese momento: si lo emitió, anote ese número y no haga un nuevo envío; si no, "
           "confirme el reenvío.";
}

std::string desconocido_por(const Reclamo& r, const std::string& nivel) {
    return "resultado desconocido: la numeración de " + r.puesto + " (proceso " +
           std::to_string(r.proceso) + ") hizo el pedido a " + Cuando(r.desde) +
           " y no llegó a guardar la respuesta; " + consulte(nivel);
}

// The record's number as stored now; nullopt when the record is gone.
std::optional<std::string> numero_guardado(TImpQuery& q, const char* tabla, int id) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("select trackingnumber from ") + tabla);
    q.SQL().Add("where id=" + std::to_string(id));
    q.Open();
    std::optional<std::string> numero;
    if (!q.Eof()) numero = Trim(q.Field(0).AsString());
    q.Close();
    return numero;
}

// A record the service was too busy for waits before it goes again, longer
// each time; after this many refusals the service is taken as down.
constexpr int kVecesOcupado = 8;
std::chrono::milliseconds espera_si_ocupado(int veces) {
    return std::chrono::milliseconds(std::min(250L << std::min(veces - 1, 5), 5000L));
}

ResultadoNumeracion resultado(int id, Desenlace desenlace, std::string texto) {
    ResultadoNumeracion r;
    r.id = id;
    r.desenlace = desenlace;
    r.textos.push_back(std::move(texto));
    return r;
}

}  // namespace

fs::path CarpetaDeRespuestas() { return ReplyFolderPath(); }

std::string AvisoRespuestasAjenas(const std::vector<fs::path>& ajenas) {
    if (ajenas.empty()) return {};
    std::string texto =
        "Hay respuestas guardadas para otra base de datos, que esta numeración no "
        "guarda ni borra:";
    for (const fs::path& ruta : ajenas) {
        texto += ' ';
        texto += ruta.string();
    }
    return texto;
}

PasadaNumeracion::PasadaNumeracion(Numerable& nivel, fs::path carpeta)
    : nivel_(nivel), carpeta_(std::move(carpeta)) {}

PasadaNumeracion::~PasadaNumeracion() = default;

void PasadaNumeracion::Preparar(const std::vector<int>& ids) { preparar(ids, false); }

void PasadaNumeracion::PrepararPendientes() { preparar(nivel_.IdsPendientes(), true); }

void PasadaNumeracion::preparar(const std::vector<int>& ids, bool pendientes) {
    std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
    pasos_.clear();
    guardados_.clear();
    {
        std::lock_guard<std::mutex> avisos(avisos_mutex_);
        desconocidos_.clear();
        fallos_al_avisar_.clear();
    }
    de_nuevo_.clear();
    siguiente_ = 0;
    terminados_ = 0;
    en_vuelo_ = 0;
    limite_ = conexiones();
    seguidos_ = 0;
    detener_ = false;
    interrumpida_ = false;

    // The place too: a copy opened from elsewhere must not take this
    // database's replies, nor it the copy's.
    identidad_ = IdentidadYLugar(nivel_.BaseNumeracion());
    conservadas_ =
        std::make_unique<RespuestasConservadas>(carpeta_, identidad_, nivel_.NombreNivel());
    RespuestasConservadas::Listado listado = conservadas_->Listar();
    ajenas_ = std::move(listado.ajenas);
    for (const auto& c : listado.propias) pasos_.push_back({c.id, c.ruta, false});
    std::set<int> vistos;
    for (int id : ids)
        if (vistos.insert(id).second) pasos_.push_back({id, {}, pendientes});
}

void PasadaNumeracion::Ejecutar() {
    // Nothing escapes the walk: whoever drives it (a window that keeps a
    // pointer to it while it runs) sees it end, interrupted at worst.
    try {
        if (conexiones() > 1 && NuevoCarril) {
            en_paralelo();
            return;
        }
        while (Siguiente()) {
        }
    } catch (const std::exception& e) {
        interrumpida_ = true;
        std::lock_guard<std::mutex> bloqueo(avisos_mutex_);
        fallos_al_avisar_.push_back(e.what());
    }
}

void PasadaNumeracion::Detener() {
    detener_ = true;
    std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
    cambio_.notify_all();
}

void PasadaNumeracion::Agregar(int id) {
    std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
    for (const Paso& p : pasos_)
        if (p.id == id && p.respuesta.empty()) return;
    pasos_.push_back({id, {}, false});
    cambio_.notify_all();
}

std::size_t PasadaNumeracion::Total() const {
    std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
    return pasos_.size();
}

std::size_t PasadaNumeracion::SinProcesar() const {
    std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
    return pasos_.size() - terminados_;
}

int PasadaNumeracion::EnVuelo() const {
    std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
    return en_vuelo_;
}

bool PasadaNumeracion::Siguiente() {
    Paso paso;
    std::size_t hechos = 0, total = 0;
    {
        std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
        if (detener_ || interrumpida_ || siguiente_ >= pasos_.size()) return false;
        paso = pasos_[siguiente_];
        hechos = terminados_;
        total = pasos_.size();
        en_vuelo_ = 1;
    }
    // Unticked meanwhile: the operator no longer wants it, and is not told
    // it is under way.
    if (paso.respuesta.empty() && SigueElegido && !SigueElegido(paso.id)) {
        std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
        ++siguiente_;
        ++terminados_;
        en_vuelo_ = 0;
        return !detener_ && !interrumpida_ && pasos_.size() > terminados_;
    }
    avanzo(hechos, total, paso.id);
    std::optional<ResultadoNumeracion> r;
    for (;;) {
        bool ocupado = false;
        try {
            r = paso.respuesta.empty()
                    ? numero(paso, nivel_, paso.ocupado < kVecesOcupado ? &ocupado : nullptr)
                    : guardo_conservada(paso);
        } catch (const std::exception& e) {
            r = fallo(paso.id, e.what());
        }
        if (!ocupado) break;
        // The service had no room: the same record again after a wait, as
        // the lanes do with several connections.
        ++paso.ocupado;
        std::unique_lock<std::mutex> bloqueo(pasos_mutex_);
        cambio_.wait_for(bloqueo, espera_si_ocupado(paso.ocupado), [this] { return detener_.load(); });
        if (detener_) break;
    }
    {
        std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
        ++siguiente_;
        ++terminados_;
        en_vuelo_ = 0;
    }
    if (r) termino(*r);
    return !detener_ && !interrumpida_ && SinProcesar() > 0;
}

void PasadaNumeracion::avanzo(std::size_t hechos, std::size_t total, int id) {
    std::lock_guard<std::mutex> bloqueo(avisos_mutex_);
    if (AlAvanzar) AlAvanzar(hechos, total, id);
}

void PasadaNumeracion::termino(const ResultadoNumeracion& r) {
    std::lock_guard<std::mutex> bloqueo(avisos_mutex_);
    if (r.desenlace == Desenlace::Desconocido) desconocidos_.push_back(r.id);
    if (!AlTerminarRegistro) return;
    // What the caller does with a result (printing a label) may fail on any
    // lane: the record is stored by then, and the failure is the caller's to
    // tell, never a reason to end the process.
    try {
        AlTerminarRegistro(r);
    } catch (const std::exception& e) {
        fallos_al_avisar_.push_back(pongo_ceros_id(r.id, 8) + ": " + e.what());
    }
}

bool PasadaNumeracion::confirmo(int id, const std::string& motivo) {
    std::lock_guard<std::mutex> bloqueo(avisos_mutex_);
    return ConfirmarReenvio && ConfirmarReenvio(id, motivo);
}

// ---- Several requests at once ---------------------------------------------------

void PasadaNumeracion::en_paralelo() {
    // The replies earlier passes kept go first, here, one after the other:
    // no lane may claim their records while they are stored.
    for (;;) {
        {
            std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
            if (siguiente_ >= pasos_.size() || pasos_[siguiente_].respuesta.empty()) break;
        }
        if (!Siguiente()) return;
    }

    std::size_t quedan = 0;
    {
        std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
        quedan = pasos_.size() - siguiente_;
    }
    const auto pedidos = static_cast<std::size_t>(conexiones());
    std::vector<std::unique_ptr<Carril>> carriles;
    while (carriles.size() < std::min(pedidos, std::max<std::size_t>(quedan, 1))) {
        try {
            carriles.push_back(NuevoCarril());
        } catch (const std::exception&) {
            // The database takes no more connections: fewer lanes. None at
            // all: one after the other, on this one.
            break;
        }
    }
    if (carriles.empty()) {
        while (Siguiente()) {
        }
        return;
    }
    {
        std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
        limite_ = std::min<int>(limite_, static_cast<int>(carriles.size()));
    }
    std::vector<std::thread> hilos;
    for (auto& c : carriles)
        hilos.emplace_back([this, &c] {
            // An exception that left a lane's thread would end the process.
            try {
                carril(c->Nivel());
            } catch (const std::exception& e) {
                interrumpida_ = true;
                {
                    std::lock_guard<std::mutex> bloqueo(avisos_mutex_);
                    fallos_al_avisar_.push_back(e.what());
                }
                std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
                cambio_.notify_all();  // the other lanes stop waiting for it
            }
        });
    for (std::thread& h : hilos) h.join();
}

std::optional<PasadaNumeracion::Paso> PasadaNumeracion::turno() {
    std::unique_lock<std::mutex> bloqueo(pasos_mutex_);
    for (;;) {
        if (detener_ || interrumpida_) return std::nullopt;
        const bool hay_nuevo = siguiente_ < pasos_.size();
        if (!hay_nuevo && de_nuevo_.empty()) {
            // Done, unless a record out now comes back because the service
            // was busy.
            if (en_vuelo_ == 0) {
                cambio_.notify_all();
                return std::nullopt;
            }
            cambio_.wait(bloqueo);
            continue;
        }
        if (en_vuelo_ >= limite_) {
            cambio_.wait(bloqueo);
            continue;
        }
        // A record that waited for the service goes first, once its wait is over.
        if (!de_nuevo_.empty() && (de_nuevo_.front().no_antes <= Reloj::now() || !hay_nuevo)) {
            // A copy: the queue may change while this lane waits.
            if (const Reloj::time_point cuando = de_nuevo_.front().no_antes; cuando > Reloj::now()) {
                cambio_.wait_until(bloqueo, cuando);
                continue;
            }
            Paso paso = de_nuevo_.front();
            de_nuevo_.pop_front();
            ++en_vuelo_;
            return paso;
        }
        Paso paso = pasos_[siguiente_++];
        ++en_vuelo_;
        return paso;
    }
}

void PasadaNumeracion::fin_de_turno(Paso paso, bool ocupado) {
    std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
    --en_vuelo_;
    if (ocupado) {
        // Fewer at once, and this one later.
        limite_ = std::max(1, limite_ - 1);
        seguidos_ = 0;
        ++paso.ocupado;
        paso.no_antes = Reloj::now() + espera_si_ocupado(paso.ocupado);
        de_nuevo_.push_back(paso);
    } else {
        ++terminados_;
        // The service keeps up again: one more at once, up to what was asked.
        if (++seguidos_ >= 2 * limite_ && limite_ < conexiones()) {
            ++limite_;
            seguidos_ = 0;
        }
    }
    cambio_.notify_all();
}

void PasadaNumeracion::carril(Numerable& nivel) {
    while (std::optional<Paso> paso = turno()) {
        if (SigueElegido && !SigueElegido(paso->id)) {
            fin_de_turno(*paso, false);
            continue;
        }
        std::size_t hechos = 0, total = 0;
        {
            std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
            hechos = terminados_;
            total = pasos_.size();
        }
        avanzo(hechos, total, paso->id);
        bool ocupado = false;
        std::optional<ResultadoNumeracion> r;
        try {
            r = numero(*paso, nivel, paso->ocupado < kVecesOcupado ? &ocupado : nullptr);
        } catch (const std::exception& e) {
            ocupado = false;
            r = fallo(paso->id, e.what());
        }
        fin_de_turno(*paso, ocupado);
        if (r) termino(*r);
    }
}

ResultadoNumeracion PasadaNumeracion::fallo(int id, std::string texto) {
    interrumpida_ = true;
    return resultado(id, Desenlace::Error, std::move(texto));
}

std::optional<ResultadoNumeracion> PasadaNumeracion::reclamo(const Paso& paso, Reclamos& reclamos,
                                                               Numerable& nivel) {
    const int id = paso.id;
    DBConn& db = nivel.BaseNumeracion();
    const std::string nombre = nivel.NombreNivel();
    TImpQuery q(db, true);

    // A claim already there: another pass is at it, or one died at it.
    Reclamo previo;
    try {
        previo = reclamos.Leer(id);
    } catch (const DbError& e) {
        return fallo(id, e.what());
    }
    if (previo.existe) {
        if (reclamos.Vigente(previo, id))
            return resultado(id, Desenlace::Omitido,
                             EnProceso(previo));
        const std::string motivo = desconocido_por(previo, nombre);
        if (!confirmo(id, motivo))
            return resultado(id, Desenlace::Desconocido, motivo);
    }

    // The claim: one short transaction that writes first, so that on SQLite
    // it waits for the write lock instead of failing on a stale read, and
    // that a second pass cannot also win (the key on level and id). It also
    // proves the database takes writes before anything is bought.
    const std::string no_se_pidio = "No se pudo reservar " + ElNivel(nombre) + " " +
                                    pongo_ceros_id(id, 8) +
                                    " en la base de datos; no se pidió su número: ";
    // Without transactions (the remote data mode) the claim is written at
    // once: the unique key still keeps a second pass out, and a claim this
    // pass gives up is deleted by hand rather than rolled back.
    bool sin_transaccion = false;
    std::optional<Transaccion> transaccion;
    for (int intento = 1;; ++intento) {
        try {
            transaccion.emplace(db);
            sin_transaccion = !db.InTransaction();
            if (previo.existe) reclamos.Borrar(id, &previo);
            reclamos.Insertar(id);
            break;
        } catch (const DbError& e) {
            if (transaccion) transaccion->Deshacer();
            // A taken key is another pass that won the record; any other
            // refusal (SQLite reports a trigger's as a constraint too) is not.
            if (e.is_constraint_violation()) {
                Reclamo otro;
                try {
                    otro = reclamos.Leer(id);
                } catch (const DbError&) {
                }
                if (otro.existe)
                    return resultado(id, Desenlace::Omitido,
                             EnProceso(otro));
                // The other pass held the key while this insert waited for
                // it, and has finished the record since: claim it again, and
                // the reading below tells what that pass left.
                if (intento < 3) {
                    previo = Reclamo{};
                    continue;
                }
            }
            return fallo(id, no_se_pidio + e.what());
        }
    }
    try {
        // Read again under the claim: what the list showed may be old.
        const std::optional<std::string> ahora_tiene = numero_guardado(q, nivel.TablaNivel(), id);
        std::optional<ResultadoNumeracion> no_va;
        if (!ahora_tiene) {
            no_va = resultado(id, Desenlace::NoAdmitido,
                              "No existe " + ElNivel(nombre) + " " + std::to_string(id));
        } else if (!ahora_tiene->empty() && !Renumerar) {
            no_va = paso.pendiente
                        ? resultado(id, Desenlace::Omitido,
                                    "numerado en otro puesto mientras tanto: " + *ahora_tiene)
                        : resultado(id, Desenlace::NoAdmitido,
                                    "ya tiene el número " + *ahora_tiene + ": no se pide otro");
        } else if (!ahora_tiene->empty()) {
            const std::string motivo = nivel.SinRenumerar(q, id);
            if (!motivo.empty()) no_va = resultado(id, Desenlace::NoAdmitido, motivo);
        }
        if (no_va) {
            transaccion->Deshacer();
            if (sin_transaccion) reclamos.Borrar(id);
            return no_va;
        }
        transaccion->Confirmar();
    } catch (const DbError& e) {
        transaccion->Deshacer();
        if (sin_transaccion) {
            try {
                reclamos.Borrar(id);
            } catch (const DbError&) {
                // Left behind, the claim only makes the next pass ask before
                // sending: nothing was sent for it.
            }
        }
        return fallo(id, no_se_pidio + e.what());
    }
    reclamos.Tomado(id);
    return std::nullopt;
}

namespace {

// Whether a reply body is the service's own answer: its response element
// with a `return`, or a SOAP fault. Only such an answer ends a record whose
// request went out; a status code alone never does.
enum class Cuerpo { Ajeno, Retorno, Fault };
Cuerpo cuerpo_de(const std::vector<std::string>& resp) {
    std::string texto;
    for (const std::string& linea : resp) texto += linea + "\n";
    if (Trim(texto).empty()) return Cuerpo::Ajeno;
    pugi::xml_document xml;
    if (!xml.load_buffer(texto.data(), texto.size(), pugi::parse_default, pugi::encoding_auto))
        return Cuerpo::Ajeno;
    const pugi::xml_node raiz = xml.document_element();
    if (IXMLFind_Child_Node(raiz, "return")) return Cuerpo::Retorno;
    return SameText(NodeName_sin_NS(raiz.name()), "Fault") ? Cuerpo::Fault : Cuerpo::Ajeno;
}
bool es_respuesta_del_servicio(const std::vector<std::string>& resp) {
    return cuerpo_de(resp) != Cuerpo::Ajeno;
}

// The service said it did nothing: a 429, or a 503 that says when to come back.
bool sin_lugar(const THttpsClient& c) {
    return c.LastError().empty() &&
           (c.httpRes == 429 || (c.httpRes == 503 && !c.RetryAfter().empty()));
}

std::string desconocido_tras_envio(const THttpsClient& c, const std::string& nivel,
                                   const fs::path& recibido) {
    std::string texto = "resultado desconocido: el pedido llegó a enviarse y ";
    if (!c.LastError().empty())
        texto += "la comunicación se cortó (" + Trim(c.LastError()) + ")";
    else
        texto += "la respuesta (HTTP " + std::to_string(c.httpRes) +
                 ") no es la del servicio postal";
    texto += "; ";
    if (!recibido.empty()) texto += "lo recibido quedó en " + recibido.string() + "; ";
    return texto + consulte(nivel);
}

// The number a kept reply brings; empty when it brings none or cannot be read.
std::string numero_de(Numerable& nivel, const std::vector<std::string>& resp) {
    try {
        pugi::xml_document xml;
        return nivel.Nivel().leer(LeerRetorno(xml, resp, nivel.PedidoNumeracion().Pag())).numero;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::optional<ResultadoNumeracion> PasadaNumeracion::numero(const Paso& paso, Numerable& nivel,
                                                              bool* ocupado) {
    const int id = paso.id;
    if (guardados_.count(id)) return std::nullopt;
    const std::string nombre = nivel.NombreNivel();
    TImpQuery q(nivel.BaseNumeracion(), true);
    Reclamos reclamos(q, identidad_, nivel.TipoNumeracion());
    if (auto no_va = reclamo(paso, reclamos, nivel)) return no_va;
    ReclamoEnMano enMano(reclamos, id);

    std::unique_ptr<ArchivoReservado> archivo;
    try {
        if (!nivel.CargoParaNumerar(id))
            return resultado(id, Desenlace::NoAdmitido,
                             "No existe " + ElNivel(nombre) + " " + std::to_string(id));
        // Nothing wrong is bought: a record the checks warn about goes back.
        std::string avisos = nivel.NuncaEnviar();
        if (avisos.empty() && !SinVerificar && !EnviarSinVerificar.count(id))
            avisos = nivel.NoEnviar();
        if (!avisos.empty()) return resultado(id, Desenlace::NoAdmitido, "No enviado: " + avisos);
        // Room for the reply before anything is bought.
        try {
            archivo = conservadas_->Reservar(id);
        } catch (const SinEspacio& e) {
            ResultadoNumeracion r = fallo(id, kSinEspacio);
            r.textos.push_back(e.what());
            return r;
        }
        // Its age counts from the request, not from the claim.
        reclamos.Refrescar(id);
    } catch (const std::exception& e) {
        return fallo(id, e.what());
    }

    TPostRequest& pedido = nivel.PedidoNumeracion();
    // Nothing said of the previous exchange may pass for this one's.
    pedido.Pag().Olvido();
    try {
        nivel.PedirNumero();
    } catch (const std::exception& e) {
        // A request that could not be built (a figure it cannot carry) never
        // left: the record waits, the pass goes on.
        if (!pedido.Pag().RequestSent())
            return resultado(id, Desenlace::NoAdmitido, std::string("No enviado: ") + e.what());
        enMano.Salio();
        interrumpida_ = true;
        return resultado(id, Desenlace::Desconocido,
                         "resultado desconocido: el pedido llegó a enviarse y falló (" +
                             std::string(e.what()) + "); " + consulte(nombre));
    }

    const THttpsClient& cliente = pedido.Pag();
    const std::vector<std::string> resp = pedido.Response();
    if (!cliente.RequestSent()) {
        // Nothing left: no connection, or one refused before a byte went.
        archivo.reset();
        if (ocupado && cliente.FalloAntesDeEnviar()) {
            *ocupado = true;
            return std::nullopt;
        }
        const std::string por =
            Trim(cliente.ProxyError().empty() ? cliente.LastError() : cliente.ProxyError());
        return fallo(id, "No se envió " + ElNivel(nombre) + " " + pongo_ceros_id(id, 8) +
                             " al servicio postal: " + por);
    }
    if (!cliente.LastError().empty() || !es_respuesta_del_servicio(resp)) {
        if (sin_lugar(cliente)) {
            archivo.reset();
            if (ocupado) {
                *ocupado = true;
                return std::nullopt;
            }
            return fallo(id, "El servicio postal sigue ocupado (HTTP " +
                                 std::to_string(cliente.httpRes) + ") y no atendió " +
                                 ElNivel(nombre) + " " + pongo_ceros_id(id, 8) +
                                 ": no se compró nada; numere más tarde.");
        }
        // After the request left, only the service's answer ends a record:
        // a gateway's page, an empty body or a cut may hide a number.
        enMano.Salio();
        fs::path recibido;
        if (!pedido.RespuestaCruda().empty()) {
            try {
                recibido = conservadas_->GuardarRecibido(*archivo, id, pedido.RespuestaCruda());
            } catch (const std::exception&) {
                // Only the operator's reading copy: the claim keeps the record unknown.
            }
        }
        archivo.reset();
        interrumpida_ = true;
        return resultado(id, Desenlace::Desconocido,
                         desconocido_tras_envio(cliente, nombre, recibido));
    }

    // Kept before it is stored, so that a number that came back survives a
    // database that refuses it, or a pass killed while storing.
    enMano.Salio();
    fs::path conservada;
    std::string sin_conservar;
    try {
        conservada = conservadas_->Conservar(*archivo, id, resp);
    } catch (const std::exception& e) {
        sin_conservar = e.what();
    }
    archivo.reset();
    return guardo(nivel, id, resp, conservada, sin_conservar);
}

ResultadoNumeracion PasadaNumeracion::guardo(Numerable& nivel, int id,
                                             const std::vector<std::string>& resp,
                                             const fs::path& conservada,
                                             const std::string& sin_conservar) {
    DBConn& db = nivel.BaseNumeracion();
    const std::string nombre = nivel.NombreNivel();
    TImpQuery q(db, true);
    Reclamos reclamos(q, identidad_, nivel.TipoNumeracion());
    Transaccion transaccion(db);
    try {
        nivel.Proceso_Respuesta(resp);
        reclamos.Borrar(id);
        transaccion.Confirmar();
    } catch (const SinDestino& e) {
        // The row went while its number was out: the number is kept aside,
        // named, and the claim of a record that no longer exists goes.
        transaccion.Deshacer();
        reclamos.Soltado(id);
        std::string texto = "No existe " + ElNivel(nombre) + " " + pongo_ceros_id(id, 8) + " (" +
                            e.what() + ").";
        try {
            reclamos.Borrar(id);
            if (!conservada.empty())
                texto += " La respuesta quedó en " +
                         RespuestasConservadas::Apartar(conservada, kSinDestino).string() + ".";
        } catch (const std::exception& e2) {
            texto += std::string(" ") + e2.what();
        }
        return resultado(id, Desenlace::NoAdmitido, texto);
    } catch (const DbError& e) {
        transaccion.Deshacer();
        reclamos.Soltado(id);
        const std::string numero = nivel.NumeroCargado();
        std::string texto =
            "La respuesta del servicio postal para " + ElNivel(nombre) + " " + pongo_ceros_id(id, 8);
        texto += numero.empty() ? " no se pudo guardar"
                                : " trajo el número " + numero + ", que no se pudo guardar";
        texto += " (" + std::string(e.what()) + "). ";
        if (!conservada.empty())
            texto += "La respuesta quedó guardada en " + conservada.string() +
                     ": la próxima numeración la guardará sin volver a pedirla.";
        else
            texto += "Tampoco se pudo guardar la respuesta en un archivo (" + sin_conservar +
                     "): anote el número; " + ElNivel(nombre) +
                     " quedará con resultado desconocido.";
        return fallo(id, texto);
    } catch (const std::exception& e) {
        if (cuerpo_de(resp) == Cuerpo::Fault) {
            // The service's own refusal: nothing was bought. The record is
            // free again, and the removal of its old error rows stands.
            try {
                reclamos.Borrar(id);
                transaccion.Confirmar();
            } catch (const std::exception&) {
                transaccion.Deshacer();
            }
            reclamos.Soltado(id);
            if (!conservada.empty()) RespuestasConservadas::Quitar(conservada);
            return fallo(id, e.what());
        }
        // A kept reply that cannot be read may still hide a number: it is
        // moved aside for the operator, never deleted, and the claim stays.
        transaccion.Deshacer();
        reclamos.Soltado(id);
        std::string donde = conservada.string();
        if (!conservada.empty()) {
            try {
                donde = RespuestasConservadas::Apartar(conservada, kIlegibles).string();
            } catch (const std::exception&) {
                // left where it was: the claim keeps the record unknown all the same
            }
        }
        return resultado(id, Desenlace::Desconocido,
                         "resultado desconocido: la respuesta guardada en " + donde +
                             " no se puede leer (" + e.what() + "); " + consulte(nombre));
    }
    reclamos.Soltado(id);
    if (!conservada.empty()) RespuestasConservadas::Quitar(conservada);

    ResultadoNumeracion r;
    r.id = id;
    r.textos = nivel.ErroresNumeracion();
    r.desenlace = r.textos.empty() ? Desenlace::Numerado : Desenlace::Rechazado;
    if (r.textos.empty()) {
        r.numero = nivel.NumeroCargado();
        // A wrong number is kept (it was paid for) with an error row that says so.
        const std::string invalido = nivel.NumeroInvalido(r.numero);
        if (!invalido.empty()) {
            r.textos.push_back(invalido);
            try {
                Transaccion aviso(db);
                SalvarErrores(q, nivel.TipoNumeracion(), id, r.textos);
                aviso.Confirmar();
            } catch (const std::exception& e) {
                r.textos.push_back(std::string("No se pudo guardar este aviso: ") + e.what());
            }
        }
    }
    return r;
}

std::optional<ResultadoNumeracion> PasadaNumeracion::guardo_conservada(const Paso& paso) {
    const int id = paso.id;
    if (guardados_.count(id)) return std::nullopt;  // a ".tmp" beside the stored ".xml"
    const std::string nombre = nivel_.NombreNivel();
    TImpQuery q(nivel_.BaseNumeracion(), true);
    Reclamos reclamos(q, identidad_, nivel_.TipoNumeracion());
    Reclamo r;
    try {
        r = reclamos.Leer(id);
    } catch (const DbError& e) {
        return fallo(id, e.what());
    }
    // Its own pass is still at work, and stores it itself.
    if (r.existe && reclamos.Vigente(r, id)) return std::nullopt;
    if (r.existe && !reclamos.DeEstePuesto(r))
        return resultado(id, Desenlace::Desconocido,
                         "la respuesta guardada en " + paso.respuesta.string() +
                             " no se guardó: después lo reclamó " + DescriboReclamo(r));
    std::optional<std::vector<std::string>> resp;
    try {
        resp = RespuestasConservadas::Leer(paso.respuesta);
    } catch (const std::exception& e) {
        // Another pass of this workstation stored it and took its file away
        // since the list was made: nothing is left to do.
        std::error_code ec;
        if (!fs::exists(paso.respuesta, ec) && !ec) return std::nullopt;
        return fallo(id, e.what());
    }
    try {
        if (!r.existe) {
            // No claim: the reply was stored and its file outlived it, or the
            // database was restored from a copy older than the reply, or the
            // row went. Only what the database holds tells which.
            const std::optional<std::string> ahora = numero_guardado(q, nivel_.TablaNivel(), id);
            const std::string trae = resp ? numero_de(nivel_, *resp) : std::string();
            if (ahora && !ahora->empty() && *ahora == trae) {
                RespuestasConservadas::Quitar(paso.respuesta);
                return std::nullopt;
            }
            if (!ahora || !ahora->empty()) {
                guardados_.insert(id);
                const fs::path aparte = RespuestasConservadas::Apartar(paso.respuesta, kSinDestino);
                return resultado(
                    id, Desenlace::NoAdmitido,
                    (ahora ? ElNivel(nombre) + " " + pongo_ceros_id(id, 8) + " ya tiene el número " +
                                 *ahora
                           : "No existe " + ElNivel(nombre) + " " + pongo_ceros_id(id, 8)) +
                        ": la respuesta guardada" +
                        (trae.empty() ? std::string() : " con el número " + trae) +
                        " no se guardó; quedó en " + aparte.string());
            }
            // Pending: the reply is this record's, and is stored. The claim
            // comes first, so that a reply that then cannot be read leaves
            // the record unknown rather than free to be bought again.
            reclamos.Insertar(id);
        }
        // A reply its pass did not write whole: the claim says what is known
        // when the record's turn comes.
        if (!resp) return std::nullopt;
        if (!nivel_.CargoParaNumerar(id))
            return resultado(id, Desenlace::NoAdmitido,
                             "No existe " + ElNivel(nombre) + " " + std::to_string(id) +
                                 "; su respuesta sigue en " + paso.respuesta.string());
    } catch (const std::exception& e) {
        return fallo(id, e.what());
    }
    reclamos.Tomado(id);
    ResultadoNumeracion hecho = guardo(nivel_, id, *resp, paso.respuesta, {});
    hecho.de_respuesta_conservada = true;
    // Its own turn, later in this pass, has nothing more to do or say.
    if (hecho.desenlace != Desenlace::Error) guardados_.insert(id);
    return hecho;
}

}  // namespace bultera::numeracion
