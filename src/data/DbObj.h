#pragma once

#include <memory>
#include <string>
#include <vector>

namespace bultera {

namespace odbc {
class Connection;
}
class TDBRequest;

// The access kind passed to DBConn::Connect, in the original order.
enum class TDBAccess { BDAdo, BDSqlConn, BDFireDac, BDParadox, BDBDE, BDUnDefined, BdWebData };

// Operation of a remote data request.
enum class TDBAction { DbConnect, DbActive, DbExecSql };

// Why Connect failed, for callers that say so to the operator.
enum class TFalloConexion {
    Ninguno,              // connected, or no attempt yet
    SinOrigenDeDatos,     // no data source of that name
    SinBaseDeDatos,       // the embedded database file does not exist
    LoginRechazado,       // the server refused the user or password
    ServidorInaccesible,  // the server could not be reached
    Otro,                 // anything else (the engine's text says what)
};

// The engine family behind a connection, for the few statements that differ
// between engines (transaction control). Decided once, when DBConn connects.
enum class Motor { SQLite, PostgreSQL, Otro };

struct TDBParameters {
    std::string Alias;     // ODBC data source name
    std::string Username;  // empty: the configured default
    std::string Password;  // empty: the configured default
    TDBAccess Tipo = TDBAccess::BDAdo;
    std::string Server;  // carried, not read
    std::string Path;    // a database file opened instead of the data source
    bool UniDirectional = false;
};

// The application's one handle on its database. It opens ODBC data sources
// (or a SQLite file given as Path) and, when it connects, decides the SQL
// dialect of the database behind the data source (TipoMotor, which TImpQuery
// uses for its literals) and the engine family (motor()).
class DBConn {
public:
    DBConn();
    ~DBConn();
    DBConn(const DBConn&) = delete;
    DBConn& operator=(const DBConn&) = delete;

    // Opens the connection. Never throws for an engine failure: returns false
    // and keeps the engine's message in LastError() and the kind of failure
    // in LastFailure(). A SQLite database file (Path, or the file a SQLite
    // data source names) that does not exist is not opened, so the driver
    // does not leave an empty one behind.
    bool Connect(const TDBParameters& Parameters, const std::string& dbName);
    void DeConnect();
    bool IsConnected() const;

    // Fills l with the user tables of the database, as the engine lists them.
    void GetTableNames(std::vector<std::string>& l);

    // Kind BDAdo: a real transaction on the ODBC connection. EndTransaction
    // commits; RollbackTransaction undoes. Other kinds: nothing.
    void BeginTransaction();
    void EndTransaction();
    void RollbackTransaction();
    bool InTransaction() const { return in_transaction_; }

    // A transaction that keeps every other writer of Tabla out until it ends,
    // so that keys taken as MAX + 1 inside it cannot meet another client's
    // (ProximoCodigo). SQLite takes the database's write lock at once: a
    // transaction that reads first and writes later could be refused without
    // waiting, where this one waits out the busy time-out of the data source.
    // PostgreSQL locks the table against writers; readers go on. Ended by
    // EndTransaction or RollbackTransaction. Kinds other than BDAdo: nothing.
    void BeginWriteTransaction(const std::string& Tabla);
    // A savepoint inside the current transaction: the work after it can be
    // undone alone. Outside a transaction these do nothing.
    void Savepoint(const std::string& nombre);
    void RollbackToSavepoint(const std::string& nombre);
    void ReleaseSavepoint(const std::string& nombre);

    const std::string& LastError() const { return last_error_; }
    // What the last Connect did to a database file others could read (made
    // it private), for the operator; empty when it did nothing.
    const std::string& AvisoAlConectar() const { return aviso_; }
    TFalloConexion LastFailure() const { return last_failure_; }

    // The open ODBC connection of the current kind, or null.
    odbc::Connection* engine() const;
    // The engine family of the open connection, as its driver names it. The
    // remote kind does not know it: Otro.
    Motor motor() const { return motor_; }

    std::string Usuario;
    std::string Password;
    std::string Alias;
    std::string TipoMotor;
    TDBAccess tipo = TDBAccess::BDFireDac;
    bool UniDirectional = false;
    std::string Host;
    std::string Name;  // the engine connection's name: dbName or "_" + alias

    // The remote data service's request: its login and address, filled by
    // Connect of kind BdWebData.
    TDBRequest& Request() const { return *request_; }

    // The login used when the parameters leave it empty. Defaults
    // "sysdba"/"plumbvane"; start-up replaces them from the local settings.
    static std::string DefaultUser;
    static std::string DefaultPassword;

private:
    // The engine connection a kind opens through, or null for kinds without one.
    static std::string hago_privado(const std::string& archivo);
    std::unique_ptr<odbc::Connection>* slot_for(TDBAccess kind) const;

    // Mutable: each kind makes its connection object on first use.
    mutable std::unique_ptr<odbc::Connection> ado_;      // BDAdo
    mutable std::unique_ptr<odbc::Connection> sqlconn_;  // BDSqlConn
    mutable std::unique_ptr<odbc::Connection> firedac_;  // BDFireDac
    // Runs one statement of transaction control on the open connection.
    void exec_control(const std::string& sql);

    // Kind BdWebData: asks the service at Host to accept the login.
    bool connect_remote();
    std::unique_ptr<TDBRequest> request_;
    bool remote_connected_ = false;

    Motor motor_ = Motor::Otro;
    std::string last_error_;
    std::string aviso_;
    TFalloConexion last_failure_ = TFalloConexion::Ninguno;
    bool in_transaction_ = false;
    // The transaction was begun by a statement (SQLite's BEGIN IMMEDIATE), so
    // it ends by statement too, with the driver left in autocommit.
    bool sql_transaction_ = false;
};

// Builds the ODBC connection string each kind opens, as the original kinds
// set their login and options. Exposed for tests.
std::string ConnectionStringFor(TDBAccess kind, const std::string& alias, const std::string& user,
                                const std::string& password, const std::string& path);

}  // namespace bultera
