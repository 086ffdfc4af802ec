#pragma once

#include <string>

namespace bultera {

// How the web client reaches the service: which certificates it trusts, the
// oldest TLS version it accepts and how long one socket operation may wait.
// The settings row has no column for these; they live in the local settings
// file, section [Transporte].
struct TransportSettings {
    // Extra PEM file of trusted certificates (a service with a private CA, the
    // simulator); the system store is trusted as well. Empty: system store only.
    std::string ca_file;
    // Oldest TLS version offered: "1.0", "1.1", "1.2" or "1.3".
    std::string tls_min = "1.2";
    // Skips the certificate and host-name checks. Only for tests against a
    // server whose certificate cannot be trusted otherwise.
    bool aceptar_cualquier_certificado = false;
    // Longest wait for one socket operation (connecting, or a pause in the
    // flow of bytes), in milliseconds.
    long timeout_ms = 60000;
    // Longest a whole call may take, however its bytes trickle in, in
    // milliseconds.
    long plazo_ms = 60000;
    // Largest reply accepted, in bytes: far above the largest label or
    // manifest, far below what would exhaust the memory.
    long long max_respuesta = 64LL * 1024 * 1024;
    // Allows service addresses in plain http:// (the password then travels
    // in clear). Only for a test bench; every scheme but https:// and this is
    // refused.
    bool permitir_http = false;
};

// Reads [Transporte] of LocalSettingsPath() (keys CAFile, TLSMin,
// AceptarCualquierCertificado 0/1, TimeoutMs, PlazoMs, MaxRespuesta,
// PermitirHttp 0/1); the environment variables
// BULTERA_CA_FILE, BULTERA_TLS_MIN and BULTERA_TIMEOUT_MS override the file.
// Missing or unusable values keep their defaults. A file that exists but
// cannot be read or parsed raises BulteraError.
TransportSettings LoadTransportSettings();
TransportSettings LoadTransportSettings(const std::string& path);

// Writes the keys into [Transporte], keeping the file's other sections.
// Raises BulteraError when the file cannot be written.
void SaveTransportSettings(const TransportSettings& settings);
void SaveTransportSettings(const TransportSettings& settings, const std::string& path);

// True for the TLS versions the client knows: "1.0", "1.1", "1.2", "1.3".
bool IsKnownTlsVersion(const std::string& version);

}  // namespace bultera
