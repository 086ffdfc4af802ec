#pragma once

#include <string>

#include "data/ImpQuery.h"

namespace bultera {

class DBConn;

// The settings: web-service credentials and address, the two printers and
// the bag-label orientation, kept in the single row of BUL00004. Consumers
// call Cargo before each use so a saved change applies without a restart.
class TConfiguracion {
public:
    explicit TConfiguracion(DBConn& Db);
    TConfiguracion(const TConfiguracion&) = delete;
    TConfiguracion& operator=(const TConfiguracion&) = delete;

    // Loads the stored row (all but Debug). An empty table gives empty texts
    // and a false orientation flag.
    void Cargo();
    // Writes every field but Debug to the row, inserting it first when the
    // table has none. The update has no condition: the table holds one row.
    void Salvo();

    std::string User;
    std::string Password;  // stored as plain text, as other clients read it
    std::string Account;
    std::string SubAccount;
    std::string Host;  // full URL of the service endpoint
    std::string ImpresoraEtiquetas;
    std::string ImpresoraSacas;
    bool ImpresionApaisada = false;  // stored as 1/0; any value but 1 loads as false
    // Writes the service traffic to files. Kept in memory for one run only.
    bool Debug = false;

private:
    TImpQuery Cons;
};

}  // namespace bultera
