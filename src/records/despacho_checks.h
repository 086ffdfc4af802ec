#pragma once

#include <optional>
#include <string>

#include "records/Despacho.h"

namespace bultera {

// The rules the dispatch window applies, shared with the command-line tool.

// The entries "Aceptar" requires, in the order it checks them.
enum class TCampoDespacho { Aerolinea, Vuelo, AeropuertoOrigen, AeropuertoDestino };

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

}  // namespace bultera
