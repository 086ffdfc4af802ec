#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bultera {

struct Objetos;
class TSaca;

// The rules the bag window applies, shared with the command-line tool. The
// window shows a distribution mode as a radio position: mode id 1 is 0
// ("Standar"), mode id 2 is 1 ("Express"); -1 is no position shown.
inline constexpr int kSinModo = -1;

// The position of a distribution-mode id; kSinModo for a mode the bag
// window does not know.
int Posicion_de_Modo(int idModo);
// "NX" for position 0, "IX" for 1, empty for any other.
std::string SubClase_de_Posicion(int posicion);
// 0 for "NX", 1 for "IX", kSinModo for any other text.
int Posicion_de_SubClase(const std::string& ServiceSubClass);

enum class TResultadoEscaneo {
    SinTracking,   // nothing was typed
    YaEnSaca,      // this bag already has it
    NoExiste,      // no package has that tracking number
    Anulado,       // the package was annulled: it will not travel
    DistintoModo,  // the package's mode is not the bag's
    EnOtraSaca,    // a saved bag lists it
    Ingresado,     // appended to the bag
};

struct TEscaneo {
    TResultadoEscaneo Resultado;
    std::string Mensaje;  // the status text; empty when nothing is shown
    bool Error;           // the status is shown in red
};

// A typed or scanned number as the checks take it: trimmed, upper case.
std::string NumeroEscaneado(const std::string& tecleado);

// A tracking number scanned into the shared bag `o._Saca`, upper-cased
// first (NumeroEscaneado). The checks run in
// this order and stop at the first that fails: already in this bag, no such
// package, annulled ("Paquete anulado: <motivo>"), another distribution mode than `posicionModo` (not checked with
// kSinModo), already in a saved bag. On success the package is appended
// with its weight. Looks the package up into the shared `o._paquete`, which
// then holds it, so the caller lists it from there and shows its mode with
// Posicion_de_Modo(o._paquete->idModo).
TEscaneo Escaneo_Paquete(Objetos& o, const std::string& TrackingNumber, int posicionModo);

// Before saving, and before numbering: a bag needs at least one package.
// The message, or nothing.
std::optional<std::string> Verifico_Saca(const TSaca& saca);

// A numbered bag's packages went to the service: they cannot change. The
// message when the loaded bag is numbered, or nothing.
std::optional<std::string> Verifico_Paquetes_Modificables(const TSaca& saca);
inline constexpr const char* kSacaNumeradaFija =
    "La saca ya está numerada: sus paquetes no se pueden cambiar";

// Copies the bag window's entries into the bag before it is saved: seal
// number as typed, country code, the standard empty-bag weight, the content
// flag and, when a mode is shown, the service subclass.
void Asigno_Datos_Saca(TSaca& saca, const std::string& precinto, const std::string& pais,
                       bool peligrosa, int posicionModo);

// Every bag is saved with this empty-sack weight, in kilograms.
inline constexpr double kPesoSacaVacia = 0.12;

// A number the scan refused, with the status the window shows for it.
struct TRechazoSaca {
    std::string TrackingNumber;
    std::string Mensaje;
};

// What a new bag built from a list of numbers came to: its id once saved,
// or the numbers that were refused (then nothing was saved).
struct TSacaNueva {
    int Id = 0;
    std::vector<TRechazoSaca> Rechazos;
};

// The status for a number that no package has.
inline constexpr const char* kPaqueteNoExiste = "No hay ningún paquete con ese tracking number";

// A new bag from tracking numbers taken in order as scans in the bag window:
// the first package accepted sets the distribution mode, every number goes
// through Escaneo_Paquete; a country code must be in the catalog (or empty,
// as when the window's box shows none). Only when every number was accepted is the bag
// saved, bag row and lines in one transaction, so a failure leaves nothing.
// Works on the shared `o._Saca` and `o._paquete`.
TSacaNueva Saca_Nueva(Objetos& o, const std::vector<std::string>& trackings,
                      const std::string& precinto, const std::string& pais, bool peligrosa);

// A weight with two decimals and a point, right-aligned in `ancho`
// characters: the bag window shows a package's in 8, the bag's in 6.
std::string FormatoPeso(double peso, int ancho);

}  // namespace bultera
