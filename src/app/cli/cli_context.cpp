#include "app/cli/cli_context.h"

#include "data/db_error.h"
#include "data/driver_lookup.h"
#include "records/Config.h"
#include "shell/db_login.h"

namespace bultera::cli {

DBConn& Context::database() {
    if (connected_) return db_;
    const DbLogin login = ResolveDbLogin(args.user, args.password);
    TDBParameters p;
    p.Alias = args.alias;
    p.Username = login.user;
    p.Password = login.password;
    if (args.host) {
        p.Tipo = TDBAccess::BdWebData;
        db_.Host = WebDataHost(*args.host);
        if (!db_.Connect(p, ""))
            throw BulteraError("El servicio de datos " + db_.Host + " no aceptó el ingreso a \"" +
                               args.alias + "\": " + db_.LastError());
        connected_ = true;
        return db_;
    }
    if (!db_.Connect(p, "")) {
        if (DriverDescription(args.alias).empty())
            throw BulteraError("No existe el origen de datos \"" + args.alias +
                               "\": créelo con \"bultera-cli init\" o indique otro con /ALIAS=");
        throw BulteraError("No se pudo abrir la base de datos \"" + args.alias +
                           "\": " + db_.LastError());
    }
    connected_ = true;
    return db_;
}

Objetos& Context::objetos() {
    if (!objetos_) {
        objetos_ = Inicializo_Objetos(database());
        objetos_->_Configuracion->Cargo();
    }
    return *objetos_;
}

}  // namespace bultera::cli
