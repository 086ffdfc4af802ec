#pragma once

#include <string>

namespace bultera {

// Why the postal service's address `host` cannot be kept, or empty when it
// can: only a web address over TLS is ever called (plain http:// only where
// the local settings allow it, on a test bench). An empty address is kept:
// it means "not set yet". The settings dialog and `bultera-cli config host=`
// both ask this, and say the same.
std::string MotivoDireccionRechazada(const std::string& host, bool permitir_http);

}  // namespace bultera
