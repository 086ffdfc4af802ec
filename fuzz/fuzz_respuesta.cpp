// The numbering's reply reader on any reply body: the SOAP body taken out of
// the envelope, the `return` element found, then read as each of the three
// levels reads it, its documents decoded and its error texts cut as they are
// stored. A reply that cannot be read raises BulteraError; nothing else may
// go wrong.

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/db_error.h"
#include "https/HttpsClient.h"
#include "postal/base64.h"
#include "records/numeracion.h"
#include "shell/Funciones_Xml.h"

namespace {

const bultera::THttpsClient& cliente() {
    // The client reads the proxy file: give it a settings folder of its own.
    static bultera::THttpsClient* c = [] {
        char plantilla[] = "/tmp/fuzz_respuesta.XXXXXX";
        const char* d = ::mkdtemp(plantilla);
        if (!d) std::abort();
        ::setenv("XDG_CONFIG_HOME", d, 1);
        return new bultera::THttpsClient(bultera::TransportSettings{});
    }();
    return *c;
}

void usar(bultera::numeracion::RespuestaLeida r, const char* nivel) {
    using namespace bultera::numeracion;
    ExplicoFallo(r.errores, r.rechazado, r.numero, nivel);
    for (const auto& e : r.errores)
        if (PrimerosCaracteres(e, kLargoTexto).size() > 4 * kLargoTexto) __builtin_trap();
    (void)bultera::DecodeBase64(r.documento);
    (void)bultera::DecodeBase64(r.documento2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace bultera;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const std::string body = ExtractSoapBody(reply);
    // The body as it came, and the reply itself (a service that answers
    // without an envelope).
    for (const std::string* texto : {&body, &reply}) {
        pugi::xml_document xml;
        try {
            const pugi::xml_node retorno = numeracion::LeerRetorno(xml, {*texto}, cliente());
            usar(numeracion::LeerRespuestaPaquete(retorno), "paquete");
            usar(numeracion::LeerRespuestaSaca(retorno), "saca");
            usar(numeracion::LeerRespuestaDespacho(retorno), "despacho");
        } catch (const BulteraError&) {
        }
    }
    return 0;
}
