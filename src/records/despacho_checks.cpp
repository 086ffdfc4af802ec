#include "records/despacho_checks.h"

#include <algorithm>

#include "data/ImpQuery.h"
#include "data/def_tablas.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/guardar_en_transaccion.h"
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

std::string MensajeHoraInvalida(const std::string& hora) {
    return "La hora \"" + Trim(hora) +
           "\" no es válida: escríbala como hh:mm, de 00:00 a 23:59. No se guardó el despacho.";
}

std::optional<TFaltaDespacho> Verifico_Aeropuertos(const std::string& origen,
                                                   const std::string& trasbordo,
                                                   const std::string& destino) {
    const auto mal = [](const std::string& s, bool opcional) {
        const std::string t = UpperCase(Trim(s));
        if (opcional && t.empty()) return false;
        return t.size() != kLargoAeropuerto ||
               !std::all_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    };
    if (mal(origen, false))
        return TFaltaDespacho{TCampoDespacho::AeropuertoOrigen,
                              "El aeropuerto de origen debe tener tres letras (A-Z)"};
    if (mal(trasbordo, true))
        return TFaltaDespacho{TCampoDespacho::AeropuertoTrasbordo,
                              "El aeropuerto de trasbordo debe tener tres letras (A-Z)"};
    if (mal(destino, false))
        return TFaltaDespacho{TCampoDespacho::AeropuertoDestino,
                              "El aeropuerto de destino debe tener tres letras (A-Z)"};
    return std::nullopt;
}

std::optional<TFaltaDespacho> Verifico_Sacas(int sacas) {
    if (sacas <= 0) return TFaltaDespacho{TCampoDespacho::Sacas, "Es necesario al menos una saca"};
    return std::nullopt;
}

std::string MensajeSacaSinNumero(int idSaca) {
    return "La saca " + std::to_string(idSaca) +
           " no está numerada: numérela antes de incluirla en un despacho";
}

std::string Verifico_Despacho_Para_Enviar(Objetos& o, const TDespacho& despacho) {
    // An older row saved without bags: the service would get a dispatch of nothing.
    if (const auto falta = Verifico_Sacas(despacho.Sacas().Count())) return falta->Mensaje;
    TImpQuery q(o.dbBultera, true);
    for (int i = 0; i < despacho.Sacas().Count(); ++i) {
        const int id = despacho.Sacas().get_item(i).id;
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(std::string("select trackingnumber from ") + Tabla_Sacas);
        q.SQL().Add("where id=" + std::to_string(id));
        q.Open();
        if (q.Eof()) return "No existe la saca " + std::to_string(id);
        if (Trim(q.Field(0).AsString()).empty()) return MensajeSacaSinNumero(id);
    }
    return {};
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

TDespachoNuevo Despacho_Nuevo(Objetos& o, TDate fecha, const std::string& hora,
                              const std::string& aerolinea, const std::string& vuelo,
                              const std::string& origen, const std::string& trasbordo,
                              const std::string& destino, const std::vector<int>& sacas) {
    if (const auto falta = Verifico_Despacho(aerolinea, vuelo, origen, destino))
        return {0, falta->Mensaje};
    if (const auto mal = Verifico_Aeropuertos(origen, trasbordo, destino))
        return {0, mal->Mensaje};
    if (const auto falta = Verifico_Sacas(static_cast<int>(sacas.size())))
        return {0, falta->Mensaje};
    TDespacho& despacho = *o._Despacho;
    despacho.Inicializo();
    try {
        Asigno_Datos_Despacho(despacho, fecha, hora, aerolinea, vuelo, Trim(origen),
                              Trim(trasbordo), Trim(destino));
    } catch (const EConvertError&) {
        return {0, MensajeHoraInvalida(hora)};
    }
    for (int id : sacas) {
        if (!o._Saca->cargo(id, false)) return {0, "No existe la saca " + std::to_string(id)};
        if (Trim(o._Saca->TrackingNumber()).empty()) return {0, MensajeSacaSinNumero(id)};
        despacho.Sacas().add().id = id;
    }
    GuardarEnTransaccion(o.dbBultera, [&despacho] { despacho.salvo(); });
    return {despacho.Id(), {}};
}

}  // namespace bultera
