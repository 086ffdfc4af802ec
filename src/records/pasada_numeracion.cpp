// The numbering pass: claims, kept replies and the walk over the records.

#include "records/pasada_numeracion.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/def_tablas.h"
#include "https/HttpsClient.h"
#include "postal/PostRequest.h"
#include "records/numerable.h"
#include "records/numeracion.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"

namespace bultera::numeracion {

namespace fs = std::filesystem;

namespace {

// ---- Claims -------------------------------------------------------------------

struct Reclamo {
    bool existe = false;
    long long desde = 0;
    std::string puesto;
    long proceso = 0;
};

std::string puesto_actual() {
    char nombre[256] = {};
    if (gethostname(nombre, sizeof nombre - 1) != 0) return "desconocido";
    return nombre;
}

long long ahora() { return static_cast<long long>(std::time(nullptr)); }

// The claims this process holds right now. A claim with this process's own
// id that is not here was left by an earlier pass of this same process (a
// window that stayed open): it is as dead as one of a process that is gone.
std::mutex& mutex_propios() {
    static std::mutex m;
    return m;
}
std::set<std::string>& propios() {
    static std::set<std::string> s;
    return s;
}

std::string clave_propia(DBConn& db, int tipo, int id) {
    return db.Alias + "/" + db.Name + "/" + std::to_string(tipo) + "/" + std::to_string(id);
}

Reclamo leo_reclamo(TImpQuery& q, int tipo, int id) {
    Reclamo r;
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("select desde, puesto, proceso from ") + Tabla_Reclamos);
    q.SQL().Add("where tipo=" + std::to_string(tipo));
    q.SQL().Add("and id=" + std::to_string(id));
    q.Open();
    if (!q.Eof()) {
        r.existe = true;
        r.desde = q.FieldByName("desde").AsLargeInt();
        r.puesto = Trim(q.FieldByName("puesto").AsString());
        r.proceso = q.FieldByName("proceso").AsInteger();
    }
    q.Close();
    return r;
}

// Alive: its pass may still be waiting for the service or storing the reply.
bool vigente(const Reclamo& r, DBConn& db, int tipo, int id) {
    if (ahora() - r.desde > kVidaDeUnReclamo) return false;
    if (r.puesto != puesto_actual()) return true;  // another workstation: only age tells
    if (r.proceso == static_cast<long>(getpid())) {
        std::lock_guard<std::mutex> bloqueo(mutex_propios());
        return propios().count(clave_propia(db, tipo, id)) > 0;
    }
    return kill(static_cast<pid_t>(r.proceso), 0) == 0 || errno == EPERM;
}

std::string cuando(long long segundos) {
    const std::time_t t = static_cast<std::time_t>(segundos);
    std::tm local{};
    localtime_r(&t, &local);
    char texto[64];
    std::strftime(texto, sizeof texto, "las %H:%M:%S del %d/%m/%Y", &local);
    return texto;
}

std::string describo(const Reclamo& r) {
    return r.puesto + " (proceso " + std::to_string(r.proceso) + "), desde " + cuando(r.desde);
}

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
           std::to_string(r.proceso) + ") hizo el pedido a " + cuando(r.desde) +
           " y no llegó a guardar la respuesta; " + consulte(nivel);
}

void inserto_reclamo(TImpQuery& q, int tipo, int id) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("insert into ") + Tabla_Reclamos +
                " (tipo, id, desde, puesto, proceso) values (");
    q.SQL().Add(std::to_string(tipo) + "," + std::to_string(id) + "," + std::to_string(ahora()) +
                "," + q.StrQuoted(puesto_actual()) + "," + std::to_string(getpid()) + ")");
    q.ExecSQL();
}

// Without `de`, whoever holds it; with it, only while it is still that claim.
void borro_reclamo(TImpQuery& q, int tipo, int id, const Reclamo* de = nullptr) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("delete from ") + Tabla_Reclamos);
    q.SQL().Add("where tipo=" + std::to_string(tipo));
    q.SQL().Add("and id=" + std::to_string(id));
    if (de) {
        q.SQL().Add("and desde=" + std::to_string(de->desde));
        q.SQL().Add("and puesto=" + q.StrQuoted(de->puesto));
        q.SQL().Add("and proceso=" + std::to_string(de->proceso));
    }
    q.ExecSQL();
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

void deshago(DBConn& db) {
    try {
        db.RollbackTransaction();
    } catch (const std::exception&) {
        // The failure that led here is the one to report.
    }
}

ResultadoNumeracion resultado(int id, Desenlace desenlace, std::string texto) {
    ResultadoNumeracion r;
    r.id = id;
    r.desenlace = desenlace;
    r.textos.push_back(std::move(texto));
    return r;
}

std::string nombre_seguro(const std::string& texto) {
    std::string out;
    for (char c : texto) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
    return out.empty() ? "base" : out;
}

std::vector<std::string> leo_lineas(const fs::path& ruta) {
    std::ifstream in(ruta, std::ios::binary);
    if (!in) throw BulteraError("No se pudo leer la respuesta guardada en " + ruta.string());
    std::vector<std::string> lineas;
    std::string linea;
    while (std::getline(in, linea)) lineas.push_back(linea);
    return lineas;
}

void quito(const fs::path& ruta) {
    std::error_code ec;
    fs::remove(ruta, ec);  // a pass that found it stored may have removed it first
}

}  // namespace

fs::path CarpetaDeRespuestas() {
    const char* estado = std::getenv("XDG_STATE_HOME");
    if (estado && *estado) return fs::path(estado) / "bultera";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "state" / "bultera";
}

PasadaNumeracion::PasadaNumeracion(Numerable& nivel, fs::path carpeta)
    : nivel_(nivel), carpeta_(std::move(carpeta)) {}

void PasadaNumeracion::Preparar(const std::vector<int>& ids) { preparar(ids, false); }

void PasadaNumeracion::PrepararPendientes() { preparar(nivel_.IdsPendientes(), true); }

void PasadaNumeracion::preparar(const std::vector<int>& ids, bool pendientes) {
    pasos_.clear();
    guardados_.clear();
    siguiente_ = 0;
    detener_ = false;
    interrumpida_ = false;

    std::error_code ec;
    const std::string inicio = prefijo();
    if (fs::is_directory(carpeta_, ec)) {
        std::vector<Paso> conservadas;
        for (const auto& entrada : fs::directory_iterator(carpeta_, ec)) {
            const std::string nombre = entrada.path().filename().string();
            if (!nombre.starts_with(inicio) || !nombre.ends_with(".xml")) continue;
            const std::string numero =
                nombre.substr(inicio.size(), nombre.size() - inicio.size() - 4);
            if (numero.empty() || numero.find_first_not_of("0123456789") != std::string::npos)
                continue;
            conservadas.push_back({std::stoi(numero), entrada.path(), false});
        }
        std::sort(conservadas.begin(), conservadas.end(),
                  [](const Paso& a, const Paso& b) { return a.id < b.id; });
        pasos_ = std::move(conservadas);
    }
    std::set<int> vistos;
    for (int id : ids)
        if (vistos.insert(id).second) pasos_.push_back({id, {}, pendientes});
}

std::string PasadaNumeracion::prefijo() const {
    DBConn& db = nivel_.BaseNumeracion();
    return "respuesta-" + nombre_seguro(db.Alias.empty() ? db.Name : db.Alias) + "-" +
           nivel_.NombreNivel() + "-";
}

void PasadaNumeracion::Ejecutar() {
    while (Siguiente()) {
    }
}

bool PasadaNumeracion::Siguiente() {
    if (detener_ || interrumpida_ || siguiente_ >= pasos_.size()) return false;
    const Paso paso = pasos_[siguiente_];
    if (AlAvanzar) AlAvanzar(siguiente_, pasos_.size(), paso.id);
    std::optional<ResultadoNumeracion> r =
        paso.respuesta.empty() ? numero(paso) : guardo_conservada(paso);
    ++siguiente_;
    if (r && AlTerminarRegistro) AlTerminarRegistro(*r);
    return !detener_ && !interrumpida_ && siguiente_ < pasos_.size();
}

void PasadaNumeracion::libero(int id) {
    DBConn& db = nivel_.BaseNumeracion();
    std::lock_guard<std::mutex> bloqueo(mutex_propios());
    propios().erase(clave_propia(db, nivel_.TipoNumeracion(), id));
}

std::optional<ResultadoNumeracion> PasadaNumeracion::numero(const Paso& paso) {
    const int id = paso.id;
    if (guardados_.count(id)) return std::nullopt;
    DBConn& db = nivel_.BaseNumeracion();
    const int tipo = nivel_.TipoNumeracion();
    const std::string nivel = nivel_.NombreNivel();
    TImpQuery q(db, true);

    // A claim already there: another pass is at it, or one died at it.
    Reclamo previo;
    try {
        previo = leo_reclamo(q, tipo, id);
    } catch (const DbError& e) {
        interrumpida_ = true;
        return resultado(id, Desenlace::Error, e.what());
    }
    if (previo.existe) {
        if (vigente(previo, db, tipo, id))
            return resultado(id, Desenlace::Omitido,
                             "en proceso en otro puesto: " + describo(previo));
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
    for (int intento = 1;; ++intento) {
        try {
            db.BeginTransaction();
            sin_transaccion = !db.InTransaction();
            if (previo.existe) borro_reclamo(q, tipo, id, &previo);
            inserto_reclamo(q, tipo, id);
            break;
        } catch (const DbError& e) {
            deshago(db);
            // A taken key is another pass that won the record; any other
            // refusal (SQLite reports a trigger's as a constraint too) is not.
            if (e.is_constraint_violation()) {
                Reclamo otro;
                try {
                    otro = leo_reclamo(q, tipo, id);
                } catch (const DbError&) {
                }
                if (otro.existe)
                    return resultado(id, Desenlace::Omitido,
                                     "en proceso en otro puesto: " + describo(otro));
                // The other pass held the key while this insert waited for
                // it, and has finished the record since: claim it again, and
                // the reading below tells what that pass left.
                if (intento < 3) {
                    previo = Reclamo{};
                    continue;
                }
            }
            interrumpida_ = true;
            return resultado(id, Desenlace::Error, no_se_pidio + e.what());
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
            deshago(db);
            if (sin_transaccion) borro_reclamo(q, tipo, id);
            return no_va;
        }
        db.EndTransaction();
    } catch (const DbError& e) {
        deshago(db);
        if (sin_transaccion) {
            try {
                borro_reclamo(q, tipo, id);
            } catch (const DbError&) {
                // Left behind, the claim only makes the next pass ask before
                // sending: nothing was sent for it.
            }
        }
        interrumpida_ = true;
        return resultado(id, Desenlace::Error, no_se_pidio + e.what());
    }
    {
        std::lock_guard<std::mutex> bloqueo(mutex_propios());
        propios().insert(clave_propia(db, tipo, id));
    }

    // Until the request goes out, a failure gives the claim back.
    bool pedido = false;
    try {
        if (!nivel_.CargoParaNumerar(id)) {
            borro_reclamo(q, tipo, id);
            libero(id);
            return resultado(id, Desenlace::NoAdmitido,
                             "No existe " + ElNivel(nivel) + " " + std::to_string(id));
        }
        pedido = true;
        nivel_.PedirNumero();
    } catch (const std::exception& e) {
        if (!pedido || !nivel_.PedidoNumeracion().Pag().RequestSent()) {
            try {
                borro_reclamo(q, tipo, id);
            } catch (const std::exception&) {
            }
        }
        libero(id);
        interrumpida_ = true;
        return resultado(id, Desenlace::Error, e.what());
    }

    const THttpsClient& cliente = nivel_.PedidoNumeracion().Pag();
    const std::vector<std::string> resp = nivel_.PedidoNumeracion().Response();
    if (!cliente.LastError().empty() && cliente.RequestSent()) {
        // Cut off after the request went out: the service may have numbered
        // it. The claim stays, so that no pass sends it again unasked.
        libero(id);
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
            conservada = conservo(id, resp);
        } catch (const std::exception& e) {
            sin_conservar = e.what();
        }
    }
    return guardo(id, resp, conservada, sin_conservar);
}

ResultadoNumeracion PasadaNumeracion::guardo(int id, const std::vector<std::string>& resp,
                                             const fs::path& conservada,
                                             const std::string& sin_conservar) {
    DBConn& db = nivel_.BaseNumeracion();
    const int tipo = nivel_.TipoNumeracion();
    const std::string nivel = nivel_.NombreNivel();
    TImpQuery q(db, true);
    try {
        db.BeginTransaction();
        nivel_.Proceso_Respuesta(resp);
        borro_reclamo(q, tipo, id);
        db.EndTransaction();
    } catch (const DbError& e) {
        deshago(db);
        libero(id);
        interrumpida_ = true;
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
        return resultado(id, Desenlace::Error, texto);
    } catch (const std::exception& e) {
        // A reply that cannot be read brings no number: the record is free
        // again, and the removal of its old error rows stands.
        try {
            borro_reclamo(q, tipo, id);
            db.EndTransaction();
        } catch (const std::exception&) {
            deshago(db);
        }
        libero(id);
        if (!conservada.empty()) quito(conservada);
        interrumpida_ = true;
        return resultado(id, Desenlace::Error, e.what());
    }
    libero(id);
    if (!conservada.empty()) quito(conservada);

    ResultadoNumeracion r;
    r.id = id;
    r.textos = nivel_.ErroresNumeracion();
    r.desenlace = r.textos.empty() ? Desenlace::Numerado : Desenlace::Rechazado;
    if (r.textos.empty()) r.numero = nivel_.NumeroCargado();
    return r;
}

std::optional<ResultadoNumeracion> PasadaNumeracion::guardo_conservada(const Paso& paso) {
    const int id = paso.id;
    DBConn& db = nivel_.BaseNumeracion();
    const int tipo = nivel_.TipoNumeracion();
    TImpQuery q(db, true);
    Reclamo r;
    try {
        r = leo_reclamo(q, tipo, id);
    } catch (const DbError& e) {
        interrumpida_ = true;
        return resultado(id, Desenlace::Error, e.what());
    }
    // Its claim went with the reply's storing: only the file was left.
    if (!r.existe) {
        quito(paso.respuesta);
        return std::nullopt;
    }
    // Its own pass is still at work, and stores it itself.
    if (vigente(r, db, tipo, id)) return std::nullopt;
    if (r.puesto != puesto_actual())
        return resultado(id, Desenlace::Desconocido,
                         "la respuesta guardada en " + paso.respuesta.string() +
                             " no se guardó: después lo reclamó " + describo(r));
    try {
        if (!nivel_.CargoParaNumerar(id))
            return resultado(id, Desenlace::NoAdmitido,
                             "No existe " + ElNivel(nivel_.NombreNivel()) + " " +
                                 std::to_string(id) + "; su respuesta sigue en " +
                                 paso.respuesta.string());
    } catch (const DbError& e) {
        interrumpida_ = true;
        return resultado(id, Desenlace::Error, e.what());
    }
    std::vector<std::string> resp;
    try {
        resp = leo_lineas(paso.respuesta);
    } catch (const std::exception& e) {
        interrumpida_ = true;
        return resultado(id, Desenlace::Error, e.what());
    }
    {
        std::lock_guard<std::mutex> bloqueo(mutex_propios());
        propios().insert(clave_propia(db, tipo, id));
    }
    ResultadoNumeracion hecho = guardo(id, resp, paso.respuesta, {});
    hecho.de_respuesta_conservada = true;
    if (hecho.desenlace == Desenlace::Numerado || hecho.desenlace == Desenlace::Rechazado)
        guardados_.insert(id);
    return hecho;
}

fs::path PasadaNumeracion::conservo(int id, const std::vector<std::string>& resp) {
    if (!fs::is_directory(carpeta_)) {
        fs::create_directories(carpeta_);
        fs::permissions(carpeta_, fs::perms::owner_all, fs::perm_options::replace);
    }
    const fs::path ruta = carpeta_ / (prefijo() + pongo_ceros_id(id, 8) + ".xml");
    const fs::path temporal = ruta.string() + ".tmp";
    std::string texto;
    for (const std::string& linea : resp) texto += linea + "\n";

    // Written whole and synced under another name, then renamed: a pass
    // killed meanwhile leaves no half reply to be stored.
    const int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw BulteraError("No se pudo crear " + temporal.string() + ": " + std::strerror(errno));
    std::size_t escrito = 0;
    while (escrito < texto.size()) {
        const ssize_t n = ::write(fd, texto.data() + escrito, texto.size() - escrito);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string error = std::strerror(errno);
            ::close(fd);
            ::unlink(temporal.c_str());
            throw BulteraError("No se pudo escribir " + temporal.string() + ": " + error);
        }
        escrito += static_cast<std::size_t>(n);
    }
    const bool sincronizado = ::fsync(fd) == 0;
    const bool cerrado = ::close(fd) == 0;
    if (!sincronizado || !cerrado) {
        const std::string error = std::strerror(errno);
        ::unlink(temporal.c_str());
        throw BulteraError("No se pudo escribir " + temporal.string() + ": " + error);
    }
    if (::rename(temporal.c_str(), ruta.c_str()) != 0) {
        const std::string error = std::strerror(errno);
        ::unlink(temporal.c_str());
        throw BulteraError("No se pudo guardar " + ruta.string() + ": " + error);
    }
    return ruta;
}

}  // namespace bultera::numeracion
