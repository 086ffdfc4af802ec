#pragma once

#include <string>
#include <vector>

#include "shell/bultera_error.h"

namespace bultera {

class TImpQuery;

// A save of an editor refused because the row is no longer what the editor
// loaded: another workstation changed it, or a pass numbered it or has a
// request out for it. Nothing of the save was written.
class GuardadoRechazado : public BulteraError {
public:
    using BulteraError::BulteraError;
};

inline constexpr const char* kPaqueteCambiado =
    "Otro puesto modificó o numeró este paquete mientras lo editaba; vuelva a abrirlo.";
inline constexpr const char* kSacaCambiada =
    "Otro puesto modificó o numeró esta saca mientras la editaba; vuelva a abrirla.";
inline constexpr const char* kDespachoCambiado =
    "Otro puesto modificó o numeró este despacho mientras lo editaba; vuelva a abrirlo.";

// One column an editor writes, with its value as a literal of the query's
// dialect and the way two values of it are compared: texts and integers
// exactly (an empty one also matches NULL, as rows other programs wrote hold),
// figures to the millionth the saves write them with.
struct ColumnaGuardada {
    enum class Tipo { Texto, Entero, Real };
    std::string nombre;
    std::string literal;
    Tipo tipo = Tipo::Texto;
    bool vacio = false;  // "", 0 or 0.0
};
ColumnaGuardada Texto(const TImpQuery& q, const char* nombre, const std::string& valor);
ColumnaGuardada Entero(const char* nombre, int valor);
ColumnaGuardada Real(const TImpQuery& q, const char* nombre, double valor);

// What an editor loaded of the row: the columns it writes, and the number the
// service gave (empty while pending). Without it, the row was created by
// this editor's own save.
struct FilaCargada {
    bool cargada = false;
    std::vector<ColumnaGuardada> columnas;
    std::string numero;
};

// Writes `nuevas` into row `id` of `tabla` only while the row holds what was
// loaded (`cargada`), its number is still the one loaded and no pass holds a
// claim on it (claims table, level `tipo`); then reads the row back, and
// raises GuardadoRechazado with `mensaje` unless it holds what was written.
// The number column is never written, except that a row just reserved gets
// the empty number pending rows are listed by. Inside the caller's
// transaction, so a refusal rolls the rest of the save back.
void UpdateVerificado(TImpQuery& q, const char* tabla, int tipo, int id,
                      const std::vector<ColumnaGuardada>& nuevas, const FilaCargada& cargada,
                      const std::string& mensaje);

// Whether a pass holds a claim on record `id` of level `tipo`: a request for
// its number is out, or its result is unknown. Its editors open read-only.
bool ConPedidoEnCurso(TImpQuery& q, int tipo, int id);

// The text an editor shows for such a record.
std::string AvisoSoloLectura(const char* nivel, int id);

}  // namespace bultera
