#include "data/transaccion.h"

#include "data/DbObj.h"

namespace bultera {

Transaccion::Transaccion(DBConn& db) : db_(db), propia_(!db.InTransaction()) {
    if (propia_) db_.BeginTransaction();
}

Transaccion::Transaccion(DBConn& db, const std::string& tabla)
    : db_(db), propia_(!db.InTransaction()) {
    if (propia_) db_.BeginWriteTransaction(tabla);
}

Transaccion::~Transaccion() {
    // A transaction the connection has already ended (a rollback further in)
    // has nothing left to end.
    if (terminada_ || !propia_ || !db_.InTransaction()) return;
    // Leaving on an error: the first error is the one worth showing, not a
    // failed commit's or rollback's.
    try {
        if (al_fallar_confirma_)
            db_.EndTransaction();
        else
            db_.RollbackTransaction();
    } catch (const std::exception&) {
    }
}

void Transaccion::Confirmar() {
    terminada_ = true;
    if (propia_ && db_.InTransaction()) db_.EndTransaction();
}

void Transaccion::Deshacer() {
    terminada_ = true;
    if (!propia_ || !db_.InTransaction()) return;
    try {
        db_.RollbackTransaction();
    } catch (const std::exception&) {
        // Called on a failure: that failure is the one to report.
    }
}

}  // namespace bultera
