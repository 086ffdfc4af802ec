// The numbering pass: the walk over the records. The claims (reclamos) and
// the kept replies (respuestas_conservadas) are units of their own.

#include "records/pasada_numeracion.h"

#include <algorithm>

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
#include "records/respuestas_conservadas.h"
#include "shell/Funciones.h"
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
    for (const fs::path& ruta : ajenas) texto += " " + ruta.string();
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
    siguiente_ = 0;
    detener_ = false;
    interrumpida_ = false;

    identidad_ = IdentidadDeLaBase(nivel_.BaseNumeracion());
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
    while (Siguiente()) {
    }
}

void PasadaNumeracion::Agregar(int id) {
    std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
    for (const Paso& p : pasos_)
        if (p.id == id && p.respuesta.empty()) return;
    pasos_.push_back({id, {}, false});
}

std::size_t PasadaNumeracion::Total() const {
    std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
    return pasos_.size();
}

std::size_t PasadaNumeracion::SinProcesar() const {
    std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
    return pasos_.size() - siguiente_;
}

bool PasadaNumeracion::Siguiente() {
    Paso paso;
    std::size_t hechos = 0, total = 0;
    {
        std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
        if (detener_ || interrumpida_ || siguiente_ >= pasos_.size()) return false;
        paso = pasos_[siguiente_];
        hechos = siguiente_;
        total = pasos_.size();
    }
    if (AlAvanzar) AlAvanzar(hechos, total, paso.id);
    std::optional<ResultadoNumeracion> r =
        paso.respuesta.empty() ? numero(paso) : guardo_conservada(paso);
    {
        std::lock_guard<std::mutex> bloqueo(pasos_mutex_);
        ++siguiente_;
    }
    if (r && AlTerminarRegistro) AlTerminarRegistro(*r);
    return !detener_ && !interrumpida_ && SinProcesar() > 0;
}

ResultadoNumeracion PasadaNumeracion::fallo(int id, std::string texto) {
    interrumpida_ = true;
    return resultado(id, Desenlace::Error, std::move(texto));
}

std::optional<ResultadoNumeracion> PasadaNumeracion::reclamo(const Paso& paso, Reclamos& reclamos) {
    const int id = paso.id;
    DBConn& db = nivel_.BaseNumeracion();
    const std::string nivel = nivel_.NombreNivel();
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
        const std::string motivo = desconocido_por(previo, nivel);
        if (!ConfirmarReenvio || !ConfirmarReenvio(id, motivo))
            return resultado(id, Desenlace::Desconocido, motivo);
    }

    // The claim: one short transaction that writes first, so that on SQLite
    // it waits for the write lock instead of failing on a stale read, and
    // that a second pass cannot also win (the key on level and id). It also
    // proves the database takes writes before anything is bought.
    const std::string no_se_pidio = "No se pudo reservar " + ElNivel(nivel) + " " +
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
        const std::optional<std::string> ahora_tiene = numero_guardado(q, nivel_.TablaNivel(), id);
        std::optional<ResultadoNumeracion> no_va;
        if (!ahora_tiene) {
            no_va = resultado(id, Desenlace::NoAdmitido,
                              "No existe " + ElNivel(nivel) + " " + std::to_string(id));
        } else if (!ahora_tiene->empty() && !Renumerar) {
            no_va = paso.pendiente
                        ? resultado(id, Desenlace::Omitido,
                                    "numerado en otro puesto mientras tanto: " + *ahora_tiene)
                        : resultado(id, Desenlace::NoAdmitido,
                                    "ya tiene el número " + *ahora_tiene + ": no se pide otro");
        } else if (!ahora_tiene->empty()) {
            const std::string motivo = nivel_.SinRenumerar(q, id);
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

std::optional<ResultadoNumeracion> PasadaNumeracion::numero(const Paso& paso) {
    const int id = paso.id;
    if (guardados_.count(id)) return std::nullopt;
    // Unticked meanwhile: the operator no longer wants it.
    if (SigueElegido && !SigueElegido(id)) return std::nullopt;
    const std::string nivel = nivel_.NombreNivel();
    TImpQuery q(nivel_.BaseNumeracion(), true);
    Reclamos reclamos(q, identidad_, nivel_.TipoNumeracion());
    if (auto no_va = reclamo(paso, reclamos)) return no_va;

    // Until the request goes out, a failure gives the claim back.
    auto devuelvo = [&] {
        try {
            reclamos.Borrar(id);
        } catch (const std::exception&) {
            // Left behind, it only makes the next pass ask before sending.
        }
        reclamos.Soltado(id);
    };
    std::unique_ptr<ArchivoReservado> archivo;
    bool pedido = false;
    try {
        if (!nivel_.CargoParaNumerar(id)) {
            devuelvo();
            return resultado(id, Desenlace::NoAdmitido,
                             "No existe " + ElNivel(nivel) + " " + std::to_string(id));
        }
        // Nothing wrong is bought: a record the checks warn about goes back.
        {
            std::string avisos = nivel_.NuncaEnviar();
            if (avisos.empty() && !SinVerificar && !EnviarSinVerificar.count(id))
                avisos = nivel_.NoEnviar();
            if (!avisos.empty()) {
                devuelvo();
                return resultado(id, Desenlace::NoAdmitido, "No enviado: " + avisos);
            }
        }
        // Room for the reply before anything is bought.
        try {
            archivo = conservadas_->Reservar(id);
        } catch (const SinEspacio& e) {
            devuelvo();
            ResultadoNumeracion r = fallo(id, kSinEspacio);
            r.textos.push_back(e.what());
            return r;
        }
        pedido = true;
        nivel_.PedirNumero();
    } catch (const std::exception& e) {
        if (!pedido || !nivel_.PedidoNumeracion().Pag().RequestSent())
            devuelvo();
        else
            reclamos.Soltado(id);
        return fallo(id, e.what());
    }

    const THttpsClient& cliente = nivel_.PedidoNumeracion().Pag();
    const std::vector<std::string> resp = nivel_.PedidoNumeracion().Response();
    if (!cliente.LastError().empty() && cliente.RequestSent()) {
        // Cut off after the request went out: the service may have numbered
        // it. The claim stays, so that no pass sends it again unasked.
        reclamos.Soltado(id);
        interrumpida_ = true;
        return resultado(id, Desenlace::Desconocido,
                         "resultado desconocido: el pedido llegó a enviarse y la comunicación se "
                         "cortó (" +
                             Trim(cliente.LastError()) + "); " + consulte(nivel));
    }

    // Kept before it is stored, so that a number that came back survives a
    // database that refuses it, or a pass killed while storing.
    fs::path conservada;
    std::string sin_conservar;
    if (cliente.LastError().empty()) {
        try {
            conservada = conservadas_->Conservar(*archivo, id, resp);
        } catch (const std::exception& e) {
            sin_conservar = e.what();
        }
    }
    archivo.reset();
    return guardo(id, resp, conservada, sin_conservar);
}

ResultadoNumeracion PasadaNumeracion::guardo(int id, const std::vector<std::string>& resp,
                                             const fs::path& conservada,
                                             const std::string& sin_conservar) {
    DBConn& db = nivel_.BaseNumeracion();
    const std::string nivel = nivel_.NombreNivel();
    TImpQuery q(db, true);
    Reclamos reclamos(q, identidad_, nivel_.TipoNumeracion());
    Transaccion transaccion(db);
    try {
        nivel_.Proceso_Respuesta(resp);
        reclamos.Borrar(id);
        transaccion.Confirmar();
    } catch (const DbError& e) {
        transaccion.Deshacer();
        reclamos.Soltado(id);
        const std::string numero = nivel_.NumeroCargado();
        std::string texto =
            "La respuesta del servicio postal para " + ElNivel(nivel) + " " + pongo_ceros_id(id, 8);
        texto += numero.empty() ? " no se pudo guardar"
                                : " trajo el número " + numero + ", que no se pudo guardar";
        texto += " (" + std::string(e.what()) + "). ";
        if (!conservada.empty())
            texto += "La respuesta quedó guardada en " + conservada.string() +
                     ": la próxima numeración la guardará sin volver a pedirla.";
        else
            texto += "Tampoco se pudo guardar la respuesta en un archivo (" + sin_conservar +
                     "): anote el número; " + ElNivel(nivel) +
                     " quedará con resultado desconocido.";
        return fallo(id, texto);
    } catch (const std::exception& e) {
        // A reply that cannot be read brings no number: the record is free
        // again, and the removal of its old error rows stands.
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
    reclamos.Soltado(id);
    if (!conservada.empty()) RespuestasConservadas::Quitar(conservada);

    ResultadoNumeracion r;
    r.id = id;
    r.textos = nivel_.ErroresNumeracion();
    r.desenlace = r.textos.empty() ? Desenlace::Numerado : Desenlace::Rechazado;
    if (r.textos.empty()) {
        r.numero = nivel_.NumeroCargado();
        // A wrong number is kept (it was paid for) with an error row that says so.
        const std::string invalido = nivel_.NumeroInvalido(r.numero);
        if (!invalido.empty()) {
            r.textos.push_back(invalido);
            try {
                Transaccion aviso(db);
                SalvarErrores(q, nivel_.TipoNumeracion(), id, r.textos);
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
    TImpQuery q(nivel_.BaseNumeracion(), true);
    Reclamos reclamos(q, identidad_, nivel_.TipoNumeracion());
    Reclamo r;
    try {
        r = reclamos.Leer(id);
    } catch (const DbError& e) {
        return fallo(id, e.what());
    }
    // Its claim went with the reply's storing: only the file was left.
    if (!r.existe) {
        RespuestasConservadas::Quitar(paso.respuesta);
        return std::nullopt;
    }
    // Its own pass is still at work, and stores it itself.
    if (reclamos.Vigente(r, id)) return std::nullopt;
    if (r.puesto != NombreDelPuesto())
        return resultado(id, Desenlace::Desconocido,
                         "la respuesta guardada en " + paso.respuesta.string() +
                             " no se guardó: después lo reclamó " + DescriboReclamo(r));
    std::optional<std::vector<std::string>> resp;
    try {
        resp = RespuestasConservadas::Leer(paso.respuesta);
    } catch (const std::exception& e) {
        return fallo(id, e.what());
    }
    // A reply its pass did not write whole: the claim says what is known
    // when the record's turn comes.
    if (!resp) return std::nullopt;
    try {
        if (!nivel_.CargoParaNumerar(id))
            return resultado(id, Desenlace::NoAdmitido,
                             "No existe " + ElNivel(nivel_.NombreNivel()) + " " +
                                 std::to_string(id) + "; su respuesta sigue en " +
                                 paso.respuesta.string());
    } catch (const DbError& e) {
        return fallo(id, e.what());
    }
    reclamos.Tomado(id);
    ResultadoNumeracion hecho = guardo(id, *resp, paso.respuesta, {});
    hecho.de_respuesta_conservada = true;
    if (hecho.desenlace == Desenlace::Numerado || hecho.desenlace == Desenlace::Rechazado)
        guardados_.insert(id);
    return hecho;
}

}  // namespace bultera::numeracion
