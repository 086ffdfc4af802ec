#pragma once

#include <string>

namespace bultera {

class DBConn;

// One unit of work on a connection, for every save that must be whole: begun
// by the constructor, committed only by Confirmar. Left without Confirmar (an
// exception, a return), it is rolled back, unless AlFallarConfirmar said the
// work done so far stands. Inside a transaction that is already open it only
// joins it: the outer one decides. Never throws from its destructor.
class Transaccion {
public:
    explicit Transaccion(DBConn& db);
    // A transaction that keeps every other writer of `tabla` out until it
    // ends (DBConn::BeginWriteTransaction).
    Transaccion(DBConn& db, const std::string& tabla);
    ~Transaccion();
    Transaccion(const Transaccion&) = delete;
    Transaccion& operator=(const Transaccion&) = delete;

    void Confirmar();
    // Rolls back now, on a failure: a failed rollback is not reported over
    // it. A joined one leaves it to the outer one.
    void Deshacer();
    // Whether leaving without Confirmar commits what was done so far.
    void AlFallarConfirmar(bool confirmar) { al_fallar_confirma_ = confirmar; }

    // Begun here, not joined.
    bool Propia() const { return propia_; }

private:
    DBConn& db_;
    bool propia_;
    bool terminada_ = false;
    bool al_fallar_confirma_ = false;
};

}  // namespace bultera
