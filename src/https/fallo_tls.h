#pragma once

#include <string>

#include "https/transport_settings.h"

namespace bultera {

// A failed exchange's text for the operator (THttpsClient::LastError): a TLS
// failure (libcurl's code) says in Spanish what failed and which setting to
// look at, then, on a line of its own, the technical text ("Detalle técnico:
// …"); any other failure is the technical text alone.
std::string ExplicoFalloTls(int codigo, const std::string& tecnico,
                            const TransportSettings& transporte);

}  // namespace bultera
