#include "postal/PostRequest.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "data/db_error.h"
#include "postal/EnviosCorreo.h"
#include "shell/Funciones_Xml.h"

namespace bultera {

namespace {

namespace fs = std::filesystem;

// The debug folder is the operator's switch as much as the flag: the
// application never creates it, and without it the call just leaves no trace.
void escribir_debug(const std::string& nombre, const std::string& contenido) {
    std::error_code ec;
    const fs::path carpeta = fs::current_path(ec) / "debug";
    if (ec || !fs::is_directory(carpeta, ec)) return;
    const fs::path ruta = carpeta / nombre;
    std::ofstream out(ruta, std::ios::binary | std::ios::trunc);
    out << OcultarPassword(contenido);
    out.close();
    if (!out)
        throw BulteraError("No se pudo escribir " + ruta.string() + ": " + std::strerror(errno));
}

}  // namespace

std::string OcultarPassword(const std::string& text) {
    static constexpr std::string_view kOpen = "<password>";
    static constexpr std::string_view kClose = "</password>";
    std::string out = text;
    for (std::size_t at = out.find(kOpen); at != std::string::npos; at = out.find(kOpen, at)) {
        at += kOpen.size();
        const std::size_t end = out.find(kClose, at);
        if (end == std::string::npos) {
            out.replace(at, std::string::npos, "****");
            break;
        }
        out.replace(at, end - at, "****");
    }
    return out;
}

TPostRequest::TPostRequest() = default;

TPostRequest::TPostRequest(const TransportSettings& settings) : Pag_(settings) {}

int TPostRequest::Call(const std::string& envelope, bool debug, const std::string& request_file,
                       const std::string& reply_file) {
    const std::vector<std::string> request{envelope};
    if (debug && !request_file.empty()) escribir_debug(request_file, envelope + "\r\n");

    const std::string reply = Pag_.Post(fHost, request);
    const int result = Pag_.httpRes;

    fResponse.assign(1, ExtractSoapBody(reply));
    if (debug && !reply_file.empty()) escribir_debug(reply_file, fResponse.front() + "\r\n");
    return result;
}

int TPostRequest::RequestVersion(const TEnviosCorreo& Data) {
    return Call(Data.SoapEnv(Data.RequestVersion()), false, {}, {});
}

int TPostRequest::RequestTrackingNumber(const TEnviosCorreo& Data, bool Debug) {
    return Call(Data.SoapEnv(Data.RequestShipTrackingNumber()), Debug, "envioPaquete.xml",
                "RespuestaPaquete.xml");
}

int TPostRequest::RequestBagTrackingNumber(const TEnviosCorreo& Data, bool debug) {
    return Call(Data.SoapEnv(Data.RequestBagTrackingNumber()), debug, "envioSaca.xml",
                "respuestaSaca.xml");
}

int TPostRequest::RequestDispatchNumber(const TEnviosCorreo& Data, bool debug) {
    return Call(Data.SoapEnv(Data.RequestDispatchNumber()), debug, "envioDespacho.xml",
                "respuestaDespacho.xml");
}

}  // namespace bultera
