/*
 * Backs up, checks and restores the application's database when it is an embedded SQLite file; for
 * PostgreSQL it only suggests a pg_dump command. RespaldarBase writes a copy with VACUUM INTO into
 * a file pre-created with mode 0600. VerificarRespaldo checks that copy's header, integrity and
 * schema version. RestaurarBase verifies a copy, refuses while other processes hold the file, and
 * swaps files by renames in one folder, keeping the old file. RecuperarNumerados then compares the
 * old file with the restored one and carries back numbers assigned after the copy. RespaldoDiario
 * builds a dated daily copy on RespaldarBase and prunes old ones.
 */
#include "data/respaldo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/def_tablas.h"
#include "data/transaccion.h"
#include "data/version_esquema.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"

namespace bultera {

namespace fs = std::filesystem;

namespace {

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so O'Neil becomes 'O'\''Neil' and the shell reads it as one word.
std::string comillas_de_shell(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Creates `archivo` empty, mode 0600: the copy holds the service's password.
void crear_privado(const std::string& archivo) {
    // O_EXCL makes the call fail when the file already exists, so an existing file is never
    // truncated here. EEXIST gets its own message.
    const int fd = ::open(archivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int e = errno;
        throw BulteraError(e == EEXIST ? "El archivo " + archivo + " ya existe; no se reemplaza."
                                       : "No se pudo crear " + archivo + ": " + std::strerror(e));
    }
    ::fchmod(fd, 0600);
    ::close(fd);
}

// Flushes a file or a directory to disk; fsync on a directory makes the renames inside it durable.
// A path that cannot be opened is skipped without error.
void sincronizar(const std::string& ruta) {
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Asks the server for its database, address, port and user. Over a local socket the address comes
// back empty (coalesce) and the port as NULL, so -h and -p are left out. "-F c" selects pg_dump's
// custom archive format.
std::string orden_pg_dump(DBConn& db, const std::string& destino) {
    TImpQuery q(db, true);
    q.SQL().Add(
        "select current_database() as base, coalesce(host(inet_server_addr()), '') as servidor, "
        "inet_server_port() as puerto, current_user as usuario");
    q.Open();
    std::string orden = "pg_dump";
    if (!q.FieldByName("servidor").AsString().empty())
        orden += " -h " + q.FieldByName("servidor").AsString();
    if (!q.FieldByName("puerto").AsString().empty())
        orden += " -p " + q.FieldByName("puerto").AsString();
    orden += " -U " + comillas_de_shell(q.FieldByName("usuario").AsString()) + " -F c -f " +
             comillas_de_shell(destino) + " " + comillas_de_shell(q.FieldByName("base").AsString());
    return orden;
}

}  // namespace

std::string ArchivoDeLaBase(DBConn& db) {
    if (db.tipo == TDBAccess::BdWebData || db.motor() != Motor::SQLite) return {};
    TImpQuery q(db, true);
    q.SQL().Add("PRAGMA database_list");
    q.Open();
    for (; !q.Eof(); q.Next())
        if (q.Field(1).AsString() == "main") return q.Field(2).AsString();
    return {};
}

void RespaldarBase(DBConn& db, const std::string& destino, bool reemplazar) {
    if (db.tipo == TDBAccess::BdWebData)
        throw BulteraError(
            "La base de datos está en el servidor del servicio de datos: el respaldo se hace allí.");
    if (db.motor() == Motor::PostgreSQL)
        throw BulteraError(
            "La base de datos es de PostgreSQL: respáldela con su propia herramienta, por "
            "ejemplo:\n  " +
            orden_pg_dump(db, destino));
    if (db.motor() != Motor::SQLite)
        throw BulteraError("Respalde esta base de datos con las herramientas de su motor.");
    // Made absolute so that the temporary name and the later rename refer to the same folder.
    const std::string absoluto = fs::absolute(destino).string();
    std::error_code ec;
    // When the caller did not ask to replace, an existing file makes crear_privado throw "ya
    // existe" below.
    const bool reemplaza = reemplazar && fs::exists(absoluto, ec);
    // A replacement is written under a name of its own in the same folder,
    // so that putting it in place is one rename.
    const std::string escrito =
        reemplaza ? absoluto + ".respaldando-" + std::to_string(::getpid()) : absoluto;
    if (reemplaza) fs::remove(escrito, ec);  // left by an earlier try that was cut short
    // Created empty first so it gets mode 0600; VACUUM INTO accepts a target that is an empty
    // file.
    crear_privado(escrito);
    try {
        {
            TImpQuery q(db, true);
            q.SQL().Add("VACUUM INTO " + q.StrQuoted(escrito, true, false));
            q.ExecSQL();
        }
        sincronizar(escrito);
        if (reemplaza) {
            // Only a copy that passes every check reaches the rename, so a bad copy never takes
            // the old file's place.
            VerificarRespaldo(escrito);
            fs::rename(escrito, absoluto);
            sincronizar(fs::path(absoluto).parent_path().string());
        }
    } catch (...) {
        fs::remove(escrito, ec);
        throw;
    }
}

int VerificarRespaldo(const std::string& copia) {
    std::error_code ec;
    if (!fs::is_regular_file(copia, ec))
        throw BulteraError("No existe el respaldo " + copia + ".");
    {
        std::ifstream in(copia, std::ios::binary);
        // A SQLite file starts with the 15 characters "SQLite format 3" and a zero byte. The
        // literal's terminator makes up the 16th byte that is compared.
        char cabecera[16] = {};
        in.read(cabecera, sizeof cabecera);
        if (std::memcmp(cabecera, "SQLite format 3", 16) != 0)
            throw BulteraError("El archivo " + copia + " no es una base de datos SQLite.");
    }
    DBConn db;
    TDBParameters p;
    p.Path = fs::absolute(copia).string();
    if (!db.Connect(p, "respaldo"))
        throw BulteraError("No se pudo abrir el respaldo " + copia + ": " + db.LastError());
    std::string integridad;
    int version = 0;
    try {
        TImpQuery q(db, true);
        q.SQL().Add("PRAGMA integrity_check");
        q.Open();
        for (; !q.Eof(); q.Next())
            integridad += (integridad.empty() ? "" : "; ") + q.Field(0).AsString();
        q.Close();
        if (integridad == "ok") version = VersionDeLaBase(db);
    } catch (const DbError& e) {
        integridad = e.what();
    }
    if (integridad != "ok")
        throw BulteraError("El respaldo " + copia + " está dañado: " + integridad);
    // A negative version from VersionDeLaBase is taken to mean that the application's tables are
    // not there.
    if (version < 0) throw BulteraError("El respaldo " + copia + " no tiene las tablas de Bultera.");
    if (version > VersionDelPrograma()) throw BaseMasNueva(version, VersionDelPrograma());
    return version;
}

std::vector<std::string> ProcesosConLaBaseAbierta(const std::string& archivo) {
    std::error_code ec;
    // Resolved the way /proc/<pid>/fd links show paths, so a symlinked or relative name still
    // matches them.
    const fs::path base = fs::weakly_canonical(archivo, ec);
    const std::string nombres[] = {base.string(), base.string() + "-wal", base.string() + "-shm",
                                   base.string() + "-journal"};
    const std::string propio = std::to_string(::getpid());
    std::vector<std::string> procesos;
    for (const auto& proc : fs::directory_iterator("/proc", ec)) {
        const std::string pid = proc.path().filename().string();
        // Only numeric entries of /proc are processes; this process is left out so that its own
        // open connection does not count.
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit) || pid == propio)
            continue;
        std::error_code e2;
        // Another user's fd folder cannot be read; the error leaves the loop empty and that
        // process is skipped.
        for (const auto& fd : fs::directory_iterator(proc.path() / "fd", e2)) {
            std::error_code e3;
            const fs::path destino = fs::read_symlink(fd.path(), e3);
            if (e3 || std::find(std::begin(nombres), std::end(nombres), destino.string()) ==
                          std::end(nombres))
                continue;
            std::string programa;
            // comm holds the program name; >> reads only its first word.
            std::ifstream(proc.path() / "comm") >> programa;
            procesos.push_back(pid + " (" + programa + ")");
            // One match is enough; each process is listed once.
            break;
        }
    }
    return procesos;
}

std::string RestaurarBase(const std::string& archivo, const std::string& copia) {
    // Checked before anything is touched, so a bad copy leaves the current database as it is.
    VerificarRespaldo(copia);
    auto en_uso = [&] {
        const auto procesos = ProcesosConLaBaseAbierta(archivo);
        if (procesos.empty()) return;
        std::string lista;
        for (const auto& p : procesos) lista += (lista.empty() ? "" : ", ") + p;
        throw BulteraError("La base de datos " + archivo + " está abierta en otros programas (" +
                           lista + "): ciérrelos y vuelva a intentarlo. No se restauró nada.");
    };
    en_uso();

    // The copy is put beside the database first, so that the swap is two
    // renames in one folder.
    const std::string nueva = archivo + ".restaurando";
    std::error_code ec;
    fs::remove(nueva, ec);
    crear_privado(nueva);
    // overwrite_existing is needed because crear_privado has just created the empty target.
    fs::copy_file(copia, nueva, fs::copy_options::overwrite_existing);
    fs::permissions(nueva, fs::perms::owner_read | fs::perms::owner_write);
    sincronizar(nueva);

    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char sello[32];
    std::strftime(sello, sizeof sello, "%Y%m%d-%H%M%S", &tm);
    // The time stamp (year-month-day-hour-minute-second) makes each kept file name distinct from
    // earlier restores.
    const std::string anterior = archivo + ".antes-" + sello;

    try {
        // Checked again because a program may have opened the database while the copy was written.
        // On failure the prepared copy is removed and the current file stays untouched.
        en_uso();  // once more, just before the swap
    } catch (...) {
        fs::remove(nueva, ec);
        throw;
    }
    if (fs::exists(archivo, ec)) fs::rename(archivo, anterior);
    // A write-ahead log left by a program that ended without closing holds
    // part of the current database: it stays with it.
    if (fs::exists(archivo + "-wal", ec)) fs::rename(archivo + "-wal", anterior + "-wal");
    // The -shm file is only SQLite's shared-memory index for the WAL and is rebuilt on open; a
    // stale one must not meet the new file.
    fs::remove(archivo + "-shm", ec);
    fs::rename(nueva, archivo);
    // Flushes the folder so both renames persist together.
    sincronizar(fs::path(archivo).parent_path().string());

    // The embedded database writes ahead, as when it was made.
    DBConn db;
    TDBParameters p;
    p.Path = fs::absolute(archivo).string();
    // When the restored file cannot be opened here, its journal mode is left as it is, and the
    // name of the set-aside file is still returned.
    if (db.Connect(p, "restaurada")) {
        TImpQuery wal(db, true);
        wal.SQL().Add("PRAGMA journal_mode=WAL");
        wal.Open();
    }
    return anterior;
}

std::string RespaldoDiario(DBConn& db, int conservar) {
    const std::string archivo = ArchivoDeLaBase(db);
    // Empty also for the data service, as ArchivoDeLaBase returns nothing there.
    if (archivo.empty()) return {};
    const fs::path carpeta = fs::path(archivo).parent_path() / "respaldos";
    std::error_code ec;
    if (!fs::exists(carpeta, ec)) {
        // create_directories also returns false when nothing needed creating, so only a set error
        // code counts as failure.
        if (!fs::create_directories(carpeta, ec) && ec)
            throw BulteraError(
                "no se pudo crear la carpeta " + carpeta.string() +
                (ec == std::errc::permission_denied
                     ? ": este usuario no puede escribir en " + carpeta.parent_path().string()
                     : ": " + ec.message()));
        // Mode 0700 is set only on a folder made here; an existing folder keeps its mode.
        fs::permissions(carpeta, fs::perms::owner_all, ec);
    }
    const fs::path hoy = carpeta / ("bultera-" + DateToYYYYMMDD(Hoy()) + ".db");
    // Today's copy already exists: nothing is done, and nothing is pruned.
    if (fs::exists(hoy, ec)) return {};
    try {
        // Not asked to replace, so a copy that another program creates after the check above makes
        // this throw "ya existe".
        RespaldarBase(db, hoy.string());
    } catch (const BulteraError&) {
        // Another program starting at the same time made today's copy.
        if (fs::exists(hoy, ec)) return {};
        throw;
    }

    std::vector<fs::path> copias;
    for (const auto& e : fs::directory_iterator(carpeta, ec)) {
        const std::string n = e.path().filename().string();
        // 19 characters: "bultera-" (8) plus YYYYMMDD (8) plus ".db" (3), so other files in the
        // folder are never pruned.
        if (n.size() == 19 && n.starts_with("bultera-") && n.ends_with(".db")) copias.push_back(e.path());
    }
    // Dates written as YYYYMMDD sort by text in time order, so the oldest copies come first.
    std::sort(copias.begin(), copias.end());
    // With conservar 7 and nine copies, i runs 0 and 1, removing the two oldest. With seven or
    // fewer copies nothing is removed.
    for (std::size_t i = 0; i + static_cast<std::size_t>(conservar) < copias.size(); ++i)
        fs::remove(copias[i], ec);
    return hoy.string();
}

bool RespaldoDiarioActivado() {
    IniFile ini(LocalSettingsPath());
    ini.Load();
    // A missing key reads as 1, so the daily copy is on by default.
    return ini.GetInt("Respaldo", "Diario", 1) != 0;
}

void ActivarRespaldoDiario(bool activado) {
    IniFile ini(LocalSettingsPath());
    ini.Load();
    ini.Set("Respaldo", "Diario", activado ? "1" : "0");
    ini.Save();
}

std::string RespaldoDiarioAlArrancar(DBConn& db) {
    try {
        // The file check comes first, so other engines return without reading the settings file.
        if (ArchivoDeLaBase(db).empty() || !RespaldoDiarioActivado()) return {};
        RespaldoDiario(db);
        return {};
    } catch (const std::exception& e) {
        return std::string("No se pudo hacer el respaldo diario: ") + e.what();
    }
}

namespace {

std::unique_ptr<DBConn> abro_archivo(const std::string& archivo, const std::string& nombre) {
    auto db = std::make_unique<DBConn>();
    TDBParameters p;
    p.Path = archivo;
    if (!db->Connect(p, nombre))
        throw BulteraError("No se pudo abrir " + archivo + ": " + db->LastError());
    return db;
}

}  // namespace

std::vector<std::string> RecuperarNumerados(const std::string& archivo,
                                            const std::string& anterior) {
    std::vector<std::string> lineas;
    std::error_code ec;
    // No set-aside file, no lines: a first restore or a missing file is not an error.
    if (anterior.empty() || !fs::exists(anterior, ec)) return lineas;
    const std::unique_ptr<DBConn> viejo = abro_archivo(anterior, "anterior");
    const std::unique_ptr<DBConn> nuevo = abro_archivo(archivo, "restaurada");
    // tipo is the code that the label and claim tables use in their tipo column for this kind of
    // record.
    struct Nivel {
        const char* tabla;
        int tipo;
        const char* nombre;
    };
    for (const Nivel& n : {Nivel{Tabla_paquetes, 1, "el paquete"}, Nivel{Tabla_Sacas, 2, "la saca"},
                           Nivel{Tabla_Despachos, 3, "el despacho"}}) {
        TImpQuery lee(*viejo, true);
        lee.SQL().Add(std::string("select id, trackingnumber from ") + n.tabla);
        lee.SQL().Add("where trackingnumber is not null and trackingnumber<>''");
        lee.SQL().Add("order by id");
        lee.Open();
        // All of the old file's numbered rows are read and the query closed before the restored
        // file is queried per row.
        std::vector<std::pair<int, std::string>> numerados;
        for (; !lee.Eof(); lee.Next())
            numerados.emplace_back(lee.Field(0).AsInteger(), Trim(lee.Field(1).AsString()));
        lee.Close();
        for (const auto& [id, numero] : numerados) {
            TImpQuery q(*nuevo, true);
            q.SQL().Add(std::string("select trackingnumber from ") + n.tabla +
                        " where id=" + std::to_string(id));
            q.Open();
            const bool existe = !q.Eof();
            const std::string ahora = existe ? Trim(q.Field(0).AsString()) : std::string();
            q.Close();
            // Same number in both files: nothing to carry back.
            if (existe && ahora == numero) continue;
            const std::string quien = std::string(n.nombre) + " " + pongo_ceros_id(id, 8);
            // A row missing from the restored file, or one holding a different number, is left
            // alone and only reported.
            if (!existe || !ahora.empty()) {
                lineas.push_back(quien + " se numeró después de la copia (" + numero +
                                 "), que " + (existe ? "le da el número " + ahora : "no lo tiene") +
                                 ": su número y sus documentos siguen en " + anterior + ".");
                continue;
            }
            // Pending in the copy: its number and documents go back, as the
            // pass stores a kept reply, and nothing is bought again.
            TImpQuery docs(*viejo, true);
            // The seven columns read here are the same ones written back below, in the same order.
            docs.SQL().Add(std::string("select subtipo, orden, texto1, texto2, texto3, texto4, "
                                       "texto5 from ") +
                           Tabla_Etiquetas + " where tipo=" + std::to_string(n.tipo) +
                           " and id=" + std::to_string(id) + " order by subtipo, orden");
            docs.Open();
            std::vector<std::vector<std::string>> filas;
            for (; !docs.Eof(); docs.Next()) {
                std::vector<std::string> f;
                for (int k = 0; k < 7; ++k) f.push_back(docs.Field(k).AsString());
                filas.push_back(std::move(f));
            }
            docs.Close();
            // The delete, the inserts, the update and the claim delete run inside one Transaccion,
            // confirmed only after the last of them.
            Transaccion t(*nuevo);
            q.SQL().Clear();
            q.SQL().Add(std::string("delete from ") + Tabla_Etiquetas + " where tipo=" +
                        std::to_string(n.tipo) + " and id=" + std::to_string(id));
            q.ExecSQL();
            for (const auto& f : filas) {
                // Values follow the table's column order: tipo, subtipo, id, orden, then the five
                // text columns. Only the texts are quoted.
                std::string valores = std::to_string(n.tipo) + "," + f[0] + "," +
                                      std::to_string(id) + "," + f[1];
                for (int k = 2; k < 7; ++k) valores.append(",").append(q.StrQuoted(f[k], true, false));
                q.SQL().Clear();
                q.SQL().Add(std::string("insert into ") + Tabla_Etiquetas + " values(" +
                            valores + ")");
                q.ExecSQL();
            }
            q.SQL().Clear();
            q.SQL().Add(std::string("update ") + n.tabla + " set trackingnumber=" +
                        q.StrQuoted(numero) + " where id=" + std::to_string(id));
            q.ExecSQL();
            // A claim the copy caught in flight: its answer is this number.
            q.SQL().Clear();
            q.SQL().Add(std::string("delete from ") + Tabla_Reclamos + " where tipo=" +
                        std::to_string(n.tipo) + " and id=" + std::to_string(id));
            q.ExecSQL();
            t.Confirmar();
            lineas.push_back(quien + " se numeró después de la copia: su número " + numero +
                             " y sus documentos se guardaron de nuevo desde la base anterior, "
                             "sin volver a pedirlos.");
        }
    }
    return lineas;
}

}  // namespace bultera
