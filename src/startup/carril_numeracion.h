#pragma once

#include <memory>
#include <optional>

#include "numbering/pasada_numeracion.h"

namespace bultera {

class DBConn;
struct Objetos;

namespace numeracion {
class Numerable;
}

// The level object of `tipo` (kTipoPaquete, kTipoSaca, kTipoDespacho) among `o`.
numeracion::Numerable& NivelDeNumeracion(Objetos& o, int tipo);

// One lane of a numbering pass: a connection of its own to the database
// `base` is on, the shared objects on it with the settings loaded (`debug`,
// when given, over the stored setting of the service's debug files), and the
// level that numbers. Fails with DbError when the database takes no more
// connections.
class CarrilDeNumeracion : public numeracion::Carril {
public:
    CarrilDeNumeracion(const DBConn& base, int tipo, std::optional<bool> debug);
    ~CarrilDeNumeracion() override;

    numeracion::Numerable& Nivel() override { return *nivel_; }
    DBConn& Base() { return *conexion_; }

private:
    std::unique_ptr<DBConn> conexion_;
    std::unique_ptr<Objetos> objetos_;
    numeracion::Numerable* nivel_ = nullptr;
};

// How many requests a numbering pass has out at once unless told otherwise:
// [Numeracion] Conexiones= of the local settings, 1 to kMaxConexiones; 1 when
// unset or not a number.
int ConexionesDeNumeracion();
void GuardarConexionesDeNumeracion(int conexiones);

}  // namespace bultera
