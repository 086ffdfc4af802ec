/*
 * Context opens the command-line tool's database and its record objects lazily, once each.
 * database() connects through the remote data service when a host is given, and directly
 * otherwise, turning each kind of direct-connect failure into a BulteraError whose message names
 * the alias. Both paths end in preparada(), which prepares the opened database before marking it
 * connected. objetos() goes through database(), so the connection always exists before the objects
 * are built.
 */
#include "app/cli/cli_context.h"

#include <iostream>

#include "data/db_error.h"
#include "data/driver_lookup.h"
#include "data/version_esquema.h"
#include "records/Config.h"
#include "startup/db_login.h"
#include "startup/inicializo_objetos.h"

namespace bultera::cli {

DBConn& Context::database() {
    // connected_ is set only by preparada(), so a failed connect leaves it false and the next call
    // tries again.
    if (connected_) return db_;
    const DbLogin login = ResolveDbLogin(args.user, args.password);
    TDBParameters p;
    p.Alias = args.alias;
    p.Username = login.user;
    p.Password = login.password;
    // On the remote path every refusal gets one message naming the service host, since the direct
    // path's failure kinds are not examined here.
    if (args.host) {
        p.Tipo = TDBAccess::BdWebData;
        db_.Host = WebDataHost(*args.host);
        if (!db_.Connect(p, ""))
            throw BulteraError("El servicio de datos " + db_.Host + " no aceptó el ingreso a \"" +
                               args.alias + "\": " + db_.LastError());
        return preparada();
    }
    if (!db_.Connect(p, "")) {
        switch (db_.LastFailure()) {
            case TFalloConexion::SinBaseDeDatos:
                throw BulteraError(db_.LastError());
            case TFalloConexion::LoginRechazado:
                throw BulteraError("La base de datos \"" + args.alias + "\" rechazó el usuario \"" +
                                   login.user +
                                   "\" o su contraseña (/USER=, /PASSWORD=, BULTERA_DB_USER, "
                                   "BULTERA_DB_PASSWORD o [Database] de Bultera.ini): " +
                                   db_.LastError());
            case TFalloConexion::ServidorInaccesible:
                throw BulteraError("No se pudo llegar al servidor de la base de datos \"" +
                                   args.alias + "\": " + db_.LastError());
            default:
                break;
        }
        // Only unclassified failures reach here; a missing data source or an empty driver
        // description points the operator to init.
        if (db_.LastFailure() == TFalloConexion::SinOrigenDeDatos ||
            DriverDescription(args.alias).empty())
            throw BulteraError("No existe el origen de datos \"" + args.alias +
                               "\": créelo con \"bultera-cli init\" o indique otro con /ALIAS=");
        throw BulteraError("No se pudo abrir la base de datos \"" + args.alias +
                           "\": " + db_.LastError());
    }
    if (!db_.AvisoAlConectar().empty()) std::cerr << db_.AvisoAlConectar() << "\n";
    return preparada();
}

DBConn& Context::preparada() {
    // An older database is upgraded before any work, and the operator told once.
    if (const std::string aviso = PrepararBaseAbierta(db_); !aviso.empty())
        std::cerr << aviso << "\n";
    // Set only after preparation, so if PrepararBaseAbierta throws, connected_ stays false.
    connected_ = true;
    return db_;
}

Objetos& Context::objetos() {
    if (!objetos_) {
        objetos_ = Inicializo_Objetos(database());
        // The configuration is loaded once, when the objects are first built.
        objetos_->_Configuracion->Cargo();
    }
    return *objetos_;
}

}  // namespace bultera::cli
