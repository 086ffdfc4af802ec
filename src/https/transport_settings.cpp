/*
 * Reads and writes the [Transporte] section of a settings file. Loading starts from the struct's
 * defaults, replaces each one only with a usable file value, then lets three environment variables
 * override what the file gave. Saving writes every field, defaults included, into the existing
 * file.
 */
#include "https/transport_settings.h"

#include <charconv>
#include <cstdlib>

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace bultera {

namespace {

constexpr const char* kSection = "Transporte";

// An unset variable and one set to an empty string both count as absent, so an empty
// BULTERA_CA_FILE cannot clear the file's CAFile.
const char* env(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

// A positive number, or 0 when `text` is not one.
template <class Number>
Number parse_positive(const std::string& text) {
    Number value = 0;
    // The whole text must be the number: "60000" gives 60000, while "60s", "-5", "0", "" or a
    // value too large for Number all give 0, which callers take as keep what is there.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return 0;
    return value;
}

void set_tls_min(TransportSettings& s, const std::string& value) {
    // An unknown version such as "1.4" leaves the previous value, the default or the file's.
    if (IsKnownTlsVersion(value)) s.tls_min = value;
}

void set_timeout(TransportSettings& s, const std::string& value) {
    if (const long ms = parse_positive<long>(value)) s.timeout_ms = ms;
}

}  // namespace

bool IsKnownTlsVersion(const std::string& version) {
    return version == "1.0" || version == "1.1" || version == "1.2" || version == "1.3";
}

TransportSettings LoadTransportSettings() { return LoadTransportSettings(LocalSettingsPath()); }

TransportSettings LoadTransportSettings(const std::string& path) {
    IniFile ini(path);
    ini.Load();
    TransportSettings s;
    s.ca_file = ini.Get(kSection, "CAFile");
    set_tls_min(s, ini.Get(kSection, "TLSMin"));
    // Only exactly 1 turns the checks off; any other number, or none, keeps them.
    s.aceptar_cualquier_certificado = ini.GetInt(kSection, "AceptarCualquierCertificado", 0) == 1;
    set_timeout(s, ini.Get(kSection, "TimeoutMs"));
    if (const long ms = parse_positive<long>(ini.Get(kSection, "PlazoMs"))) s.plazo_ms = ms;
    if (const long long n = parse_positive<long long>(ini.Get(kSection, "MaxRespuesta")))
        s.max_respuesta = n;
    s.permitir_http = ini.GetInt(kSection, "PermitirHttp", 0) == 1;

    // Applied after the file so they win, through the same checks, so an unusable BULTERA_TLS_MIN
    // or BULTERA_TIMEOUT_MS leaves the file's value in place.
    if (const char* v = env("BULTERA_CA_FILE")) s.ca_file = v;
    if (const char* v = env("BULTERA_TLS_MIN")) set_tls_min(s, v);
    if (const char* v = env("BULTERA_TIMEOUT_MS")) set_timeout(s, v);
    return s;
}

void SaveTransportSettings(const TransportSettings& settings) {
    SaveTransportSettings(settings, LocalSettingsPath());
}

void SaveTransportSettings(const TransportSettings& settings, const std::string& path) {
    IniFile ini(path);
    // Loads first so the file's other sections and keys are written back with these.
    ini.Load();
    ini.Set(kSection, "CAFile", settings.ca_file);
    ini.Set(kSection, "TLSMin", settings.tls_min);
    ini.Set(kSection, "AceptarCualquierCertificado",
            settings.aceptar_cualquier_certificado ? "1" : "0");
    ini.Set(kSection, "TimeoutMs", std::to_string(settings.timeout_ms));
    ini.Set(kSection, "PlazoMs", std::to_string(settings.plazo_ms));
    ini.Set(kSection, "MaxRespuesta", std::to_string(settings.max_respuesta));
    ini.Set(kSection, "PermitirHttp", settings.permitir_http ? "1" : "0");
    ini.Save();
}

}  // namespace bultera
