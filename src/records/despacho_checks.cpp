#include "records/despacho_checks.h"

#include "shell/text_utils.h"

namespace bultera {

std::optional<TFaltaDespacho> Verifico_Despacho(const std::string& aerolinea,
                                                const std::string& vuelo, const std::string& origen,
                                                const std::string& destino) {
    if (Trim(aerolinea).empty())
        return TFaltaDespacho{TCampoDespacho::Aerolinea, "Es necesario la aerolinea"};
    if (Trim(vuelo).empty()) return TFaltaDespacho{TCampoDespacho::Vuelo, "Es necesario el vuelo"};
    if (Trim(origen).empty())
        return TFaltaDespacho{TCampoDespacho::AeropuertoOrigen, "Falta el aeropuerto de origen"};
    if (Trim(destino).empty())
        return TFaltaDespacho{TCampoDespacho::AeropuertoDestino, "Falta el aeropuerto de destino"};
    return std::nullopt;
}

TFechaHora Salida_Despacho(TDate fecha, const std::string& hora) {
    return FechaHora(fecha, StrToHora(hora));
}

void Asigno_Datos_Despacho(TDespacho& despacho, TDate fecha, const std::string& hora,
                           const std::string& aerolinea, const std::string& vuelo,
                           const std::string& origen, const std::string& trasbordo,
                           const std::string& destino) {
    despacho.SetFecha(Salida_Despacho(fecha, hora));
    despacho.SetAirportOrigin(UpperCase(origen));
    despacho.SetAirportTransshipment(UpperCase(trasbordo));
    despacho.SetAirportOfOffloading(UpperCase(destino));
    despacho.SetAirline(aerolinea);
    despacho.SetFlightNumber(vuelo);
}

}  // namespace bultera
