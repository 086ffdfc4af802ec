#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "records/Despacho.h"

namespace bultera {

struct Objetos;

// The rules the dispatch window applies, shared with the command-line tool.

// The entries "Aceptar" requires, in the order it checks them.
enum class TCampoDespacho {
    Aerolinea,
    Vuelo,
    AeropuertoOrigen,
    AeropuertoDestino,
    AeropuertoTrasbordo,
    Sacas,
};

struct TFaltaDespacho {
    TCampoDespacho Campo;  // where the focus goes
    std::string Mensaje;
};

// The first required entry that is empty once blanks around it are removed,
// with its message; nothing when all are there. The transshipment airport
// and the bags are not required.
std::optional<TFaltaDespacho> Verifico_Despacho(const std::string& aerolinea,
                                                const std::string& vuelo, const std::string& origen,
                                                const std::string& destino);

// The clear answer to a time that does not convert ("25:00"), instead of
// the conversion error's own text.
std::string MensajeHoraInvalida(const std::string& hora);

// An airport code is exactly this long: the window's boxes stop there.
inline constexpr std::size_t kLargoAeropuerto = 3;

// The first airport code that is not three letters A-Z once trimmed and
// upper-cased (the transshipment airport may be empty), with its message;
// nothing when all are right. Origin, transshipment, destination.
std::optional<TFaltaDespacho> Verifico_Aeropuertos(const std::string& origen,
                                                   const std::string& trasbordo,
                                                   const std::string& destino);

// A dispatch carries at least one bag: the service refuses one without.
std::optional<TFaltaDespacho> Verifico_Sacas(int sacas);

// What a dispatch is sent with: at least one bag, each stored and numbered
// (the service knows a bag by its number). The first refusal's message, or
// an empty text. Reads the bags through a query of its own on `o`.
std::string Verifico_Despacho_Para_Enviar(Objetos& o, const TDespacho& despacho);
// The message for a bag of the list that has no number.
std::string MensajeSacaSinNumero(int idSaca);

// The departure the window saves: the chosen day, whatever time of day came
// with it, plus the time box's "hh:nn". A time that does not convert raises
// EConvertError.
TFechaHora Salida_Despacho(TDate fecha, const std::string& hora);

// Copies the window's entries into the dispatch before it is saved. The
// time converts first, so a bad one raises EConvertError with the dispatch
// untouched. Airport codes are kept in upper case, as the window's boxes
// force them; everything else as typed.
void Asigno_Datos_Despacho(TDespacho& despacho, TDate fecha, const std::string& hora,
                           const std::string& aerolinea, const std::string& vuelo,
                           const std::string& origen, const std::string& trasbordo,
                           const std::string& destino);

// A new dispatch from the command line: the window's checks in the window's
// order (required entries, airport codes, at least one bag), the time, and
// bags that exist and are numbered (the window can only pick listed ones). The dispatch and
// its bag list are saved in one transaction. Works on the shared
// `o._Despacho`; the id of the new dispatch, or the first refusal's message
// (then nothing was saved).
struct TDespachoNuevo {
    int Id = 0;
    std::string Mensaje;
};
TDespachoNuevo Despacho_Nuevo(Objetos& o, TDate fecha, const std::string& hora,
                              const std::string& aerolinea, const std::string& vuelo,
                              const std::string& origen, const std::string& trasbordo,
                              const std::string& destino, const std::vector<int>& sacas);

}  // namespace bultera
