/*
 * Copies a package's sender fields to and from the [Remitente] section of the local settings file.
 * The one list of key and field pairs in campos serves both directions, so a field added there is
 * read and written alike. Any failure to load or save leaves the package or the file as it was,
 * and no error reaches the caller.
 */
#include "records/remitente_habitual.h"

#include <exception>
#include <string>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "records/paquete.h"

namespace bultera {

namespace {

constexpr const char* kSeccion = "Remitente";

// The sender's fields and their keys.
template <class Paquete, class F>
void campos(Paquete& p, F&& f) {
    // The template takes a const package when saving and a modifiable one when loading, so one
    // list fits both.
    f("Nombre", p.remitenteNombre);
    f("Direccion", p.remitenteDireccion);
    f("Numero", p.remitenteDireccionNumero);
    f("OtrosDatos", p.remitenteDireccionOtrosDatos);
    f("CodigoPostal", p.remitenteCodigoPostal);
    f("Ciudad", p.remitenteCiudad);
    f("Email", p.remitenteEmail);
    f("Web", p.remitenteDireccionWeb);
}

}  // namespace

void PongoUltimoRemitente(TPaquete& p) {
    IniFile ini(LocalSettingsPath());
    try {
        ini.Load();
    } catch (const std::exception&) {
        return;  // a new package then starts empty, as it always did
    }
    // The "Nombre" key marks that a sender was kept. Without it nothing is filled; with it,
    // missing keys read as empty and the country as 0.
    if (!ini.Has(kSeccion, "Nombre")) return;
    campos(p, [&](const char* clave, std::string& valor) { valor = ini.Get(kSeccion, clave, ""); });
    p.remitenteIdPais = ini.GetInt(kSeccion, "Pais", 0);
}

void GuardoUltimoRemitente(const TPaquete& p) {
    try {
        IniFile ini(LocalSettingsPath());
        ini.Load();
        campos(p, [&](const char* clave, const std::string& valor) { ini.Set(kSeccion, clave, valor); });
        ini.Set(kSeccion, "Pais", std::to_string(p.remitenteIdPais));
        ini.Save();
    } catch (const std::exception&) {
        // Only a convenience for the next package.
    }
}

}  // namespace bultera
