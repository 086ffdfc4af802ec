/*
 * Rejects a service address unless, after Trim and LowerCase, it is empty or starts with an
 * allowed scheme.
 */
#include "https/direccion_servicio.h"

#include "shell/text_utils.h"

namespace bultera {

std::string MotivoDireccionRechazada(const std::string& host, bool permitir_http) {
    const std::string l = LowerCase(Trim(host));
    if (l.empty() || l.starts_with("https://") || (permitir_http && l.starts_with("http://")))
        return {};
    return "la dirección del servicio postal empieza por https:// (http:// solo con "
           "permitir-http=1, en un banco de pruebas)";
}

}  // namespace bultera
