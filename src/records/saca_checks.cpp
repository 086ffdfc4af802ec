/*
 * Scans packages into a bag and creates a bag from a list of tracking numbers. It also maps
 * between the window's mode position, a package's idModo and the bag's ServiceSubClass.
 * Escaneo_Paquete checks one scanned number and adds a line to the bag held in Objetos. Saca_Nueva
 * first initializes that bag, runs Escaneo_Paquete for each number, and saves the bag in a
 * transaction only when nothing was rejected. Both work on the shared o._Saca and o._paquete, so
 * after a scan o._paquete holds the last package loaded.
 */
#include "records/saca_checks.h"

#include "data/DbObj.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/anulacion.h"
#include "records/guardar_en_transaccion.h"
#include "records/paises.h"
#include "records/paquete.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"

namespace bultera {

// idModo 1 gives position 0 and idModo 2 gives position 1; any other mode gives kSinModo.
int Posicion_de_Modo(int idModo) { return (idModo == 1 || idModo == 2) ? idModo - 1 : kSinModo; }

std::string SubClase_de_Posicion(int posicion) {
    switch (posicion) {
        case 0:
            return "NX";
        case 1:
            return "IX";
        default:
            return {};
    }
}

// The reverse of SubClase_de_Posicion; any other subclass gives kSinModo.
int Posicion_de_SubClase(const std::string& ServiceSubClass) {
    if (ServiceSubClass == "NX") return 0;
    if (ServiceSubClass == "IX") return 1;
    return kSinModo;
}

// Checks run in this order and the first failure is returned: no number, already a line of this
// bag, unknown package, annulled, another mode, saved in some bag.
TEscaneo Escaneo_Paquete(Objetos& o, const std::string& tecleado, int posicionModo) {
    // Numbers are issued in upper case; a scanner or a hand may give lower case.
    const std::string TrackingNumber = NumeroEscaneado(tecleado);
    if (TrackingNumber.empty()) return {TResultadoEscaneo::SinTracking, "", false};
    TSaca& saca = *o._Saca;
    if (saca.Paquetes().esta_paquete(TrackingNumber))
        return {TResultadoEscaneo::YaEnSaca, "Paquete ya existe en saca", true};
    TPaquete& paquete = *o._paquete;
    // Loading into o._paquete is what the annulment, mode and weight steps below read.
    if (!paquete.cargo(TrackingNumber, false))
        return {TResultadoEscaneo::NoExiste, kPaqueteNoExiste, true};
    if (std::string anulado = TextoDeAnulado(o.dbBultera, paquete.Id); !anulado.empty())
        return {TResultadoEscaneo::Anulado, std::move(anulado), true};
    // The position plus one is the idModo expected; kSinModo accepts any mode.
    if (posicionModo != kSinModo && paquete.idModo != posicionModo + 1)
        return {TResultadoEscaneo::DistintoModo, "Paquete con distinto modo de distribucion", true};
    // Saved lines count, this bag's included: a package removed in the window
    // but still saved in this bag is refused until the bag is saved.
    if (saca.Paquete_en_Saca(TrackingNumber))
        return {TResultadoEscaneo::EnOtraSaca, "Paquete ya esta en una saca", true};
    // The line takes the scanned number and the package's weight; the bag itself is not saved
    // here.
    TSacaPaquete& entrada = saca.Paquetes().add();
    entrada.TRackingNumber = TrackingNumber;
    entrada.Peso = paquete.peso;
    return {TResultadoEscaneo::Ingresado, "Paquete Ingresado", false};
}

std::string NumeroEscaneado(const std::string& tecleado) { return UpperCase(Trim(tecleado)); }

std::optional<std::string> Verifico_Saca(const TSaca& saca) {
    if (saca.Paquetes().Count() == 0) return "Es necesario al menos una linea";
    return std::nullopt;
}

std::optional<std::string> Verifico_Paquetes_Modificables(const TSaca& saca) {
    // Once a bag has a tracking number, its packages can no longer be changed.
    if (!Trim(saca.TrackingNumber()).empty()) return std::string(kSacaNumeradaFija);
    return std::nullopt;
}

void Asigno_Datos_Saca(TSaca& saca, const std::string& precinto, const std::string& pais,
                       bool peligrosa, int posicionModo) {
    saca.SetNroPrecinto(precinto);
    saca.SetCountryOfOrigin(pais);
    saca.SetWeightEmptyBag(kPesoSacaVacia);
    saca.SetBagContent(peligrosa ? 0 : 1);
    if (posicionModo != kSinModo) saca.SetServiceSubClass(SubClase_de_Posicion(posicionModo));
}

TSacaNueva Saca_Nueva(Objetos& o, const std::vector<std::string>& trackings,
                      const std::string& precinto, const std::string& pais, bool peligrosa) {
    TSaca& saca = *o._Saca;
    saca.Inicializo();
    TSacaNueva resultado;
    // The first package may have any mode. After each one is taken, its mode becomes the required
    // one, so for modes 1, 1, 2 the third package is rejected. A package of any other mode sets
    // the position back to kSinModo.
    int posicion = kSinModo;
    for (const std::string& tracking : trackings) {
        const TEscaneo e = Escaneo_Paquete(o, tracking, posicion);
        if (e.Resultado == TResultadoEscaneo::Ingresado) {
            // As the window's radio group: the mode of the last package taken.
            posicion = Posicion_de_Modo(o._paquete->idModo);
            continue;
        }
        resultado.Rechazos.push_back({tracking, e.Mensaje});
    }
    // The window offers the catalog's codes only.
    if (!pais.empty() && o._paises->doy_id_por_codigo(pais) == 0)
        resultado.Rechazos.push_back({"", "No hay ningún país con el código " + pais});
    // Every rejection is reported together, and nothing is saved; in that case Id is not set.
    if (!resultado.Rechazos.empty()) return resultado;
    if (const auto falta = Verifico_Saca(saca)) {
        resultado.Rechazos.push_back({"", *falta});
        return resultado;
    }
    Asigno_Datos_Saca(saca, precinto, pais, peligrosa, posicion);
    GuardarEnTransaccion(o.dbBultera, [&saca] { saca.salvo(); });
    // Id is read after saving.
    resultado.Id = saca.Id();
    return resultado;
}

// Two decimals, padded with spaces on the left to `ancho` characters; a longer text is left whole.
std::string FormatoPeso(double peso, int ancho) {
    std::string texto = FormatoFijo(peso, 2);
    if (texto.size() < static_cast<std::size_t>(ancho))
        texto.insert(0, static_cast<std::size_t>(ancho) - texto.size(), ' ');
    return texto;
}

}  // namespace bultera
