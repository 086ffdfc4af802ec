/*
 * DBConn opens its database through one of three ODBC connection slots, picked by access kind, or
 * hands the remote kind to connect_remote. Before a local open it checks that a SQLite file
 * exists, makes it private and checks it can be read. It then builds the connection string, sets
 * the isolation level and records the engine family from the driver's DBMS name. A failure leaves
 * a message in last_error_ and a TFalloConexion kind taken from the SQLSTATE. BDAdo transactions
 * use the driver's autocommit switch, or statements for SQLite write transactions;
 * sql_transaction_ records which, so that End and Rollback close the same way.
 */
#include "data/DbObj.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "data/DBRequest.h"
#include "data/db_error.h"
#include "data/driver_lookup.h"
#include "data/odbc.h"
#include "platform/data_sources.h"

namespace bultera {

std::string DBConn::DefaultUser = "sysdba";
std::string DBConn::DefaultPassword = "plumbvane";

namespace {

// ODBC connection-string values holding ";" or braces must be braced.
std::string odbc_value(const std::string& v) {
    // A value with none of ; { } = and no leading space is returned unchanged, and so is an empty
    // one. Otherwise it is braced and each "}" inside is doubled: "a;b" becomes "{a;b}", "x}y"
    // becomes "{x}}y}".
    if (v.find_first_of(";{}=") == std::string::npos && (v.empty() || v.front() != ' ')) return v;
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

// The kind of a failed open, from the SQLSTATE the driver manager or the
// driver gave (IM002: no such data source; 28: authorization; 08: the link).
TFalloConexion classify(const DbError& e) {
    const std::string& state = e.sqlstate();
    if (state == "IM002") return TFalloConexion::SinOrigenDeDatos;
    // Class 28 is tested before the text, so a rejected login is never taken for an unreachable
    // server.
    if (state.starts_with("28")) return TFalloConexion::LoginRechazado;
    // psqlODBC reports a refused password as 08001 with the server's text.
    const std::string& text = e.engine_message();
    if (text.find("password authentication failed") != std::string::npos ||
        text.find("no password supplied") != std::string::npos ||
        text.find("no pg_hba.conf entry") != std::string::npos ||
        (text.find("role \"") != std::string::npos && text.find("does not exist") != std::string::npos))
        return TFalloConexion::LoginRechazado;
    // Checked only after the text tests, so psqlODBC's 08001 for a refused password still counts
    // as LoginRechazado.
    if (state.starts_with("08")) return TFalloConexion::ServidorInaccesible;
    return TFalloConexion::Otro;
}

// Matches by substring after upper-casing: "PostgreSQL" becomes "POSTGRESQL" and gives
// Motor::PostgreSQL.
Motor MotorDeNombre(std::string dbms_name) {
    for (char& c : dbms_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (dbms_name.find("SQLITE") != std::string::npos) return Motor::SQLite;
    if (dbms_name.find("POSTGRES") != std::string::npos) return Motor::PostgreSQL;
    return Motor::Otro;
}

// A case-insensitive substring test: "SQLite3 ODBC Driver" is true.
bool is_sqlite(const std::string& description) {
    std::string d = description;
    for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return d.find("sqlite") != std::string::npos;
}

}  // namespace

std::string ConnectionStringFor(TDBAccess kind, const std::string& alias, const std::string& user,
                                const std::string& password, const std::string& path) {
    // BDAdo with a file leaves this login out, while BDFireDac with a file appends it. For
    // example, BDSqlConn with alias "Ventas", user "u" and password "p;q" gives
    // "DSN=Ventas;UID=u;PWD={p;q};", and a Path is never read for it.
    const std::string login = "UID=" + odbc_value(user) + ";PWD=" + odbc_value(password);
    switch (kind) {
        case TDBAccess::BDAdo:
            // A database file wins over the data source name.
            if (!path.empty()) return "DRIVER=SQLite3;Database=" + odbc_value(path) + ";";
            if (!alias.empty()) return "DSN=" + odbc_value(alias) + ";" + login + ";";
            // An empty string means there was neither a file nor an alias, and Connect reports it
            // as a DbError.
            return {};
        case TDBAccess::BDSqlConn:
            if (alias.empty()) return {};
            return "DSN=" + odbc_value(alias) + ";" + login + ";";
        case TDBAccess::BDFireDac:
            if (!path.empty())
                return "DRIVER=SQLite3;Database=" + odbc_value(path) + ";" + login + ";";
            if (alias.empty()) return {};
            return "DSN=" + odbc_value(alias) + ";" + login + ";";
        default:
            return {};
    }
}

DBConn::DBConn()
    : Host("http://localhost/ws/wsdata.exe"), request_(std::make_unique<TDBRequest>()) {}

DBConn::~DBConn() = default;

bool DBConn::Connect(const TDBParameters& Parameters, const std::string& dbName) {
    // Works on a copy, so the defaults can fill empty login fields without touching the caller's
    // parameters.
    TDBParameters p = Parameters;
    last_error_.clear();
    tipo = p.Tipo;
    TipoMotor = Driver_ODBC(p.Alias);
    if (tipo == TDBAccess::BDParadox) TipoMotor = "PARADOX";
    motor_ = Motor::Otro;

    Alias = p.Alias;
    if (p.Username.empty()) p.Username = DefaultUser;
    if (p.Password.empty()) p.Password = DefaultPassword;
    Usuario = p.Username;
    Password = p.Password;
    UniDirectional = p.UniDirectional;
    Name = dbName.empty() ? "_" + p.Alias : dbName;
    // Any reconnect, local or remote, first ends an open remote login, so the query objects made
    // under it stop.
    if (remote_connected_) request_->CerrarSesion();
    remote_connected_ = false;
    // The remote path returns here: it may throw for an unreadable answer, which the engine path
    // never does.
    if (tipo == TDBAccess::BdWebData) return connect_remote();

    last_failure_ = TFalloConexion::Otro;
    std::unique_ptr<odbc::Connection>* slot = slot_for(tipo);
    // Null for Paradox, BDE and the undefined kind, which have no engine connection.
    if (!slot) {
        last_error_ = tipo == TDBAccess::BdWebData
                          ? "El modo de datos remoto no está disponible en esta versión"
                          : "El tipo de acceso no abre ninguna base de datos";
        return false;
    }

    // The SQLite driver creates a database file that is missing, and reads a
    // path with ";" as the end of it: both are told here, in words.
    const bool por_archivo = tipo != TDBAccess::BDSqlConn && !p.Path.empty();
    // BDSqlConn never opens by file, which matches ConnectionStringFor. Without a Path, a SQLite
    // data source's own database file is checked instead.
    std::string archivo = por_archivo ? p.Path : std::string();
    if (!por_archivo && !p.Alias.empty() && is_sqlite(DriverDescription(p.Alias)))
        archivo = DataSourceDatabase(p.Alias);
    if (por_archivo && archivo.find(';') != std::string::npos) {
        last_error_ = "La ruta de la base de datos no puede contener \";\": " + archivo;
        return false;
    }
    std::error_code ec;
    // Uses the error_code overload so that a failed check does not throw; a path that cannot be
    // checked counts as missing.
    if (!archivo.empty() && !std::filesystem::exists(archivo, ec)) {
        last_failure_ = TFalloConexion::SinBaseDeDatos;
        last_error_ = "No existe la base de datos " + archivo + ": créela con `bultera-cli init`";
        return false;
    }
    aviso_.clear();
    // Runs before the read check, so aviso_ can be set even when this Connect then fails.
    if (!archivo.empty()) aviso_ = hago_privado(archivo);
    // The driver says only "connect failed" of a file it may not read.
    if (!archivo.empty() && ::access(archivo.c_str(), R_OK) != 0) {
        last_error_ = "No se puede leer la base de datos " + archivo + ": " +
                      (errno == EACCES ? std::string("este usuario no tiene permiso de leerla")
                                       : std::string(std::strerror(errno))) +
                      ". Revise los permisos: quien usa el programa debe poder leer y escribir "
                      "el archivo y su carpeta.";
        return false;
    }

    const std::string connection_string =
        ConnectionStringFor(tipo, p.Alias, p.Username, p.Password, p.Path);
    try {
        // Each slot's connection object is made once and reused on later connects.
        if (!*slot) *slot = std::make_unique<odbc::Connection>();
        // The flags are cleared before the open, so a failed open leaves no transaction recorded.
        in_transaction_ = false;
        sql_transaction_ = false;
        if (connection_string.empty())
            throw DbError("No se indicó la base de datos: falta el alias o el archivo");
        (*slot)->open(connection_string);
        (*slot)->set_archivo(archivo);
        // BDAdo reads uncommitted data and BDSqlConn reads committed data; BDFireDac keeps the
        // driver's level.
        if (tipo == TDBAccess::BDAdo) (*slot)->try_set_isolation(SQL_TXN_READ_UNCOMMITTED);
        if (tipo == TDBAccess::BDSqlConn) (*slot)->try_set_isolation(SQL_TXN_READ_COMMITTED);
        // Decided only on success; a failed connect leaves the Otro set at the start.
        motor_ = MotorDeNombre((*slot)->dbms_name());
        last_failure_ = TFalloConexion::Ninguno;
        return true;
    } catch (const DbError& e) {
        last_error_ = e.what();
        last_failure_ = classify(e);
        return false;
    } catch (const std::exception& e) {
        // last_failure_ stays Otro, as set before the open.
        last_error_ = e.what();
        return false;
    }
}

std::string DBConn::hago_privado(const std::string& archivo) {
    // The settings row holds the postal service's password: a database file
    // that others can read (as older versions made it) is made private. Once
    // it is, nothing more is said.
    struct stat st {};
    // Says nothing when stat fails or when neither group nor others have any permission bit.
    if (::stat(archivo.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return {};
    char antes[8];
    // Gives the old permission bits as four octal digits, such as "0644", which fits the 8-byte
    // buffer.
    std::snprintf(antes, sizeof antes, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    // Keeps only the owner's bits: 0644 becomes 0600, dropping the setuid, setgid and sticky bits
    // too.
    if (::chmod(archivo.c_str(), st.st_mode & 0700) != 0)
        return "La base de datos " + archivo + " puede ser leída por otros usuarios (modo " + antes +
               ") y no se pudo hacer privada: " + std::strerror(errno) +
               ". Pida a su dueño que la deje en modo 0600.";
    return "La base de datos " + archivo + " podía ser leída por otros usuarios (modo " + antes +
           "): ahora es privada (modo 0600).";
}

// Hands back the address of the mutable member, so that Connect can create the connection in place
// from a const lookup.
std::unique_ptr<odbc::Connection>* DBConn::slot_for(TDBAccess kind) const {
    switch (kind) {
        case TDBAccess::BDAdo:
            return &ado_;
        case TDBAccess::BDSqlConn:
            return &sqlconn_;
        case TDBAccess::BDFireDac:
            return &firedac_;
        default:
            return nullptr;
    }
}

odbc::Connection* DBConn::engine() const {
    const auto* slot = slot_for(tipo);
    // Null when the kind has no slot, the slot is still empty or its connection is closed.
    return (slot && *slot && (*slot)->is_open()) ? slot->get() : nullptr;
}

void DBConn::DeConnect() {
    // The flags below are cleared in any case, so a later connect starts outside any transaction.
    if (auto* c = engine()) c->close();
    if (remote_connected_) request_->CerrarSesion();
    remote_connected_ = false;
    in_transaction_ = false;
    sql_transaction_ = false;
}

bool DBConn::IsConnected() const {
    // The remote kind answers from its login flag; the engine kinds from whether the slot's
    // connection is open.
    return tipo == TDBAccess::BdWebData ? remote_connected_ : engine() != nullptr;
}

void DBConn::GetTableNames(std::vector<std::string>& l) {
    if (auto* c = engine()) {
        auto names = c->table_names();
        // Appends to l without clearing it; nothing is added when there is no connection.
        l.insert(l.end(), names.begin(), names.end());
    }
}

void DBConn::BeginTransaction() {
    if (tipo != TDBAccess::BDAdo) return;
    auto* c = engine();
    if (!c) throw DbError("No hay conexión abierta con la base de datos");
    // Turning autocommit off is what begins the transaction on the driver.
    c->set_autocommit(false);
    in_transaction_ = true;
}

void DBConn::exec_control(const std::string& sql) {
    auto* c = engine();
    if (!c) throw DbError("No hay conexión abierta con la base de datos");
    // A new statement on the current kind's connection for each control command.
    odbc::Statement st(*c);
    st.execute(sql);
}

void DBConn::BeginWriteTransaction(const std::string& Tabla) {
    if (tipo != TDBAccess::BDAdo) return;
    if (!engine()) throw DbError("No hay conexión abierta con la base de datos");
    if (motor_ == Motor::SQLite) {
        // A statement transaction: sql_transaction_ makes End and Rollback finish it with COMMIT
        // or ROLLBACK statements.
        exec_control("BEGIN IMMEDIATE");
        in_transaction_ = true;
        sql_transaction_ = true;
        return;
    }
    // Other engines use the autocommit transaction; only PostgreSQL also locks the table.
    BeginTransaction();
    if (motor_ != Motor::PostgreSQL) return;
    try {
        exec_control("LOCK TABLE " + Tabla + " IN SHARE ROW EXCLUSIVE MODE");
    } catch (...) {
        // A failed lock undoes the transaction before the error goes on, so the caller is never
        // left inside it.
        RollbackTransaction();
        throw;
    }
}

void DBConn::Savepoint(const std::string& nombre) {
    // Runs only inside a BDAdo transaction; the name goes into the statement as given.
    if (tipo == TDBAccess::BDAdo && in_transaction_) exec_control("SAVEPOINT " + nombre);
}

void DBConn::RollbackToSavepoint(const std::string& nombre) {
    if (tipo == TDBAccess::BDAdo && in_transaction_) exec_control("ROLLBACK TO SAVEPOINT " + nombre);
}

void DBConn::ReleaseSavepoint(const std::string& nombre) {
    if (tipo == TDBAccess::BDAdo && in_transaction_) exec_control("RELEASE SAVEPOINT " + nombre);
}

void DBConn::EndTransaction() {
    if (tipo != TDBAccess::BDAdo || !in_transaction_) return;
    auto* c = engine();
    // With the connection gone the flags stay set, and the error goes to the caller.
    if (!c) throw DbError("No hay conexión abierta con la base de datos");
    if (sql_transaction_) {
        try {
            exec_control("COMMIT");
        } catch (...) {
            // The flags are cleared before the ROLLBACK, and its own error is swallowed, so the
            // caller sees the COMMIT's error.
            in_transaction_ = sql_transaction_ = false;
            try {
                exec_control("ROLLBACK");
            } catch (const std::exception&) {
            }
            throw;
        }
        in_transaction_ = sql_transaction_ = false;
        return;
    }
    try {
        c->commit();
    } catch (...) {
        // A refused commit leaves nothing half done: undo and go back to
        // autocommit before the error reaches the caller.
        in_transaction_ = false;
        try {
            c->rollback();
            c->set_autocommit(true);
        } catch (const std::exception&) {
        }
        throw;
    }
    in_transaction_ = false;
    // Autocommit comes back only after a successful commit, so later statements commit on their
    // own.
    c->set_autocommit(true);
}

void DBConn::RollbackTransaction() {
    if (tipo != TDBAccess::BDAdo || !in_transaction_) return;
    auto* c = engine();
    // The flag is cleared before the connection check, so a lost connection still ends the
    // recorded transaction.
    in_transaction_ = false;
    if (!c) return;
    if (sql_transaction_) {
        sql_transaction_ = false;
        // Unlike EndTransaction, errors from the ROLLBACK here reach the caller, with the flags
        // already cleared.
        exec_control("ROLLBACK");
        return;
    }
    c->rollback();
    c->set_autocommit(true);
}

}  // namespace bultera
