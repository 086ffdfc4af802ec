#include "postal/PostRequest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "postal/EnviosCorreo.h"
#include "shell/Funciones_Xml.h"
#include "shell/bultera_error.h"

namespace bultera {

namespace {

namespace fs = std::filesystem;

// Writes one debug file into the folder "debug" of the current directory,
// which the application never creates; a missing folder or a failed write
// raises. The password element is masked.
void escribir_debug(const std::string& nombre, const std::string& contenido) {
    std::error_code ec;
    const fs::path carpeta = fs::current_path(ec) / "debug";
    if (ec || !fs::is_directory(carpeta, ec))
        throw BulteraError("No existe la carpeta " + carpeta.string() +
                           " para los archivos de depuración: créela o quite la depuración");
    // The files hold recipients' personal data: the folder is kept to its
    // owner and each file is made private before a byte is written.
    fs::permissions(carpeta, fs::perms::owner_all, fs::perm_options::replace, ec);
    const fs::path ruta = carpeta / nombre;
    const std::string texto = OcultarPassword(contenido);
    const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0;
    for (std::size_t hecho = 0; ok && hecho < texto.size();) {
        const ssize_t n = ::write(fd, texto.data() + hecho, texto.size() - hecho);
        ok = n > 0;
        if (ok) hecho += static_cast<std::size_t>(n);
    }
    const int error = errno;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok)
        throw BulteraError("No se pudo escribir " + ruta.string() + ": " + std::strerror(error));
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

    fCruda = Pag_.Post(fHost, request);
    const std::string& reply = fCruda;
    const int result = Pag_.httpRes;

    fResponse.assign(1, ExtractSoapBody(reply));
    if (debug && !reply_file.empty()) {
        // The service has answered and may have issued a number: a reply
        // file that cannot be written (a full disk) must not lose it.
        try {
            escribir_debug(reply_file, fResponse.front() + "\r\n");
        } catch (const std::exception&) {
        }
    }
    return result;
}

void TPostRequest::empiezo(bool numeracion) {
    Pag_.Olvido();
    Pag_.UnSoloEnvio = numeracion;
    fResponse.clear();
    fCruda.clear();
}

int TPostRequest::RequestVersion(const TEnviosCorreo& Data) {
    empiezo(false);
    return Call(Data.SoapEnv(Data.RequestVersion()), false, {}, {});
}

int TPostRequest::RequestTrackingNumber(const TEnviosCorreo& Data, bool Debug) {
    empiezo(true);
    return Call(Data.SoapEnv(Data.RequestShipTrackingNumber()), Debug, "envioPaquete.xml",
                "RespuestaPaquete.xml");
}

int TPostRequest::RequestBagTrackingNumber(const TEnviosCorreo& Data, bool debug) {
    empiezo(true);
    return Call(Data.SoapEnv(Data.RequestBagTrackingNumber()), debug, "envioSaca.xml",
                "respuestaSaca.xml");
}

int TPostRequest::RequestDispatchNumber(const TEnviosCorreo& Data, bool debug) {
    empiezo(true);
    return Call(Data.SoapEnv(Data.RequestDispatchNumber()), debug, "envioDespacho.xml",
                "respuestaDespacho.xml");
}

}  // namespace bultera
