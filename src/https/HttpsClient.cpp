#include "https/HttpsClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <iterator>
#include <mutex>
#include <new>
#include <string_view>

#include "https/fallo_tls.h"
#include "platform/paths.h"
#include "shell/bultera_error.h"

namespace bultera {

namespace {

std::once_flag curl_initialised;

// The rest of the stream from where it stands.
std::string read_all(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text.append(line).append("\r\n");
    return text;
}

long tls_version_option(const std::string& tls_min) {
    if (tls_min == "1.0") return CURL_SSLVERSION_TLSv1_0;
    if (tls_min == "1.1") return CURL_SSLVERSION_TLSv1_1;
    if (tls_min == "1.3") return CURL_SSLVERSION_TLSv1_3;
    return CURL_SSLVERSION_TLSv1_2;
}

bool contiene(const std::string& texto, std::string_view parte) {
    std::string t(texto);
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t.find(parte) != std::string::npos;
}

}  // namespace

std::string ExplicoFalloTls(int codigo, const std::string& tecnico,
                            const TransportSettings& transporte) {
    constexpr const char* kSeguridad = "Configuración › Conexión segura";
    const auto rc = static_cast<CURLcode>(codigo);
    std::string explicacion;
    if (rc == CURLE_PEER_FAILED_VERIFICATION) {
        if (contiene(tecnico, "self-signed") || contiene(tecnico, "self signed"))
            explicacion = std::string("El certificado del servicio no es de confianza (autofirmado): "
                                      "indique su archivo de CA en ") + kSeguridad;
        else if (contiene(tecnico, "expired"))
            explicacion = "El certificado del servicio está vencido: revise la fecha y hora de este "
                          "equipo; si son correctas, el servicio debe renovar su certificado";
        else if (contiene(tecnico, "not yet valid"))
            explicacion = "El certificado del servicio todavía no es válido: revise la fecha y hora "
                          "de este equipo";
        else if (contiene(tecnico, "subject name") || contiene(tecnico, "does not match") ||
                 contiene(tecnico, "hostname"))
            explicacion = "El certificado del servicio es de otro nombre que el de su dirección: "
                          "revise la dirección del servicio en Configuración";
        else if (contiene(tecnico, "issuer"))
            explicacion = std::string("El certificado del servicio no es de confianza (lo firmó "
                                      "una autoridad que este puesto no conoce): indique su archivo "
                                      "de CA en ") + kSeguridad;
        else
            explicacion = std::string("El certificado del servicio no es de confianza: revise el "
                                      "archivo de CA en ") + kSeguridad;
    } else if (rc == CURLE_SSL_CACERT_BADFILE) {
        explicacion = "No se pudo leer el archivo de CA \"" + transporte.ca_file + "\": revise " +
                      kSeguridad;
    } else if (rc == CURLE_SSL_CONNECT_ERROR) {
        if (contiene(tecnico, "version") || contiene(tecnico, "protocol"))
            explicacion = std::string("El servicio y este puesto no tienen una versión de TLS en "
                                      "común: revise el TLS mínimo en ") + kSeguridad;
        else
            explicacion = std::string("No se pudo establecer la conexión segura con el servicio: "
                                      "revise ") + kSeguridad;
    } else if (rc == CURLE_SSL_CERTPROBLEM || rc == CURLE_SSL_CIPHER ||
               rc == CURLE_SSL_ENGINE_NOTFOUND || rc == CURLE_SSL_ENGINE_SETFAILED) {
        explicacion = std::string("No se pudo establecer la conexión segura con el servicio: "
                                  "revise ") + kSeguridad;
    } else {
        return tecnico;
    }
    return explicacion + ".\nDetalle técnico: " + tecnico;
}

namespace {

unsigned long proxy_auth_option(int autentication) {
    switch (autentication) {
        case 1:
            return CURLAUTH_BASIC;
        case 2:
            return CURLAUTH_DIGEST;
        case 3:
            return CURLAUTH_NTLM;
        default:
            return CURLAUTH_NONE;
    }
}

}  // namespace

// Watches one exchange for a pause longer than the time-out. libcurl calls
// on_progress often while bytes move and about once a second while none do.
struct THttpsClient::Espera {
    using Clock = std::chrono::steady_clock;

    void start() {
        prereq = false;
        sent = 0;
        retry_after.clear();
        moved = -1;
        last_move = Clock::now();
        stalled = false;
        too_big = false;
    }

    // Keeps the reply, up to the largest size allowed; one byte more ends
    // the exchange (a short count makes libcurl stop).
    static size_t on_data(char* data, size_t size, size_t count, void* self) {
        auto& w = *static_cast<Espera*>(self);
        const size_t n = size * count;
        if (static_cast<long long>(w.buffer->size() + n) > w.max_bytes) {
            w.too_big = true;
            return 0;
        }
        w.buffer->append(data, n);
        return n;
    }

    static int on_progress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto& w = *static_cast<Espera*>(self);
        const Clock::time_point now = Clock::now();
        if (down + up != w.moved) {
            w.moved = down + up;
            w.last_move = now;
            return 0;
        }
        w.stalled = now - w.last_move >= w.timeout;
        return w.stalled ? 1 : 0;  // non-zero ends the exchange
    }

    // libcurl is about to send a request on a connection it made or reused:
    // from here on, the server may get it.
    static int on_prereq(void* self, char*, char*, int, int) {
        static_cast<Espera*>(self)->prereq = true;
        return CURL_PREREQFUNC_OK;
    }

    // The body of a request that goes out once: handed over once, never
    // rewound (see THttpsClient::UnSoloEnvio).
    static size_t on_read(char* buffer, size_t size, size_t count, void* self) {
        auto& w = *static_cast<Espera*>(self);
        if (!w.body) return 0;
        const size_t n = std::min(size * count, w.body->size() - w.sent);
        std::copy_n(w.body->data() + w.sent, n, buffer);
        w.sent += n;
        return n;
    }
    static int on_seek(void* self, curl_off_t offset, int origin) {
        auto& w = *static_cast<Espera*>(self);
        // Only where nothing was handed over yet: anything else would be a resend.
        if (origin == SEEK_SET && offset == 0 && w.sent == 0) return CURL_SEEKFUNC_OK;
        return CURL_SEEKFUNC_CANTSEEK;
    }

    // Keeps the Retry-After of the final reply.
    static size_t on_header(char* data, size_t size, size_t count, void* self) {
        auto& w = *static_cast<Espera*>(self);
        const size_t n = size * count;
        std::string_view line(data, n);
        if (line.starts_with("HTTP/")) w.retry_after.clear();
        constexpr std::string_view kName = "retry-after:";
        if (line.size() > kName.size() &&
            std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            })) {
            std::string value(line.substr(kName.size()));
            const std::size_t first = value.find_first_not_of(" \t");
            const std::size_t last = value.find_last_not_of(" \t\r\n");
            w.retry_after = first == std::string::npos ? std::string("0")
                                                       : value.substr(first, last - first + 1);
        }
        return n;
    }

    std::chrono::milliseconds timeout{60000};
    bool prereq = false;
    const std::string* body = nullptr;
    size_t sent = 0;
    std::string retry_after;
    curl_off_t moved = -1;
    Clock::time_point last_move;
    bool stalled = false;
    std::string* buffer = nullptr;
    long long max_bytes = 0;
    bool too_big = false;

    // A client built on the saved settings follows them: the stamps of the
    // settings files it was built from, checked before each exchange.
    bool sigue_ajustes = false;
    std::string firma_ajustes;
};

namespace {

// RAII owners of the per-request curl lists.
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

}  // namespace

THttpsClient::THttpsClient() : THttpsClient(LoadTransportSettings()) {}

namespace {

// The stamps (time written and size) of the local settings file and the
// proxy file: a save by the settings dialog, by "bultera-cli config" in
// another process or by hand changes them.
std::string firma_de_ajustes() {
    std::string firma;
    for (const std::string& ruta : {LocalSettingsPath(), ProxySettingsPath()}) {
        std::error_code ec, ec2;
        const auto cuando = std::filesystem::last_write_time(ruta, ec);
        const auto tamano = std::filesystem::file_size(ruta, ec2);
        firma += (ec || ec2) ? std::string("-")
                             : std::to_string(cuando.time_since_epoch().count()) + "/" +
                                   std::to_string(tamano);
        firma += ';';
    }
    return firma;
}

bool mismos(const TransportSettings& a, const TransportSettings& b) {
    return a.ca_file == b.ca_file && a.tls_min == b.tls_min &&
           a.aceptar_cualquier_certificado == b.aceptar_cualquier_certificado &&
           a.timeout_ms == b.timeout_ms && a.plazo_ms == b.plazo_ms &&
           a.max_respuesta == b.max_respuesta && a.permitir_http == b.permitir_http;
}

}  // namespace

THttpsClient::THttpsClient(const TransportSettings& settings)
    : transport_(settings),
      error_buffer_(new char[CURL_ERROR_SIZE]),
      watch_(std::make_unique<Espera>()) {
    std::call_once(curl_initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
    if (!curl_) throw BulteraError("No se pudo crear el cliente web");
    error_buffer_[0] = '\0';
    apply_transport();
    seteo_proxy();
    // Built on what the files say (every client of the records is): it
    // follows them, so that what the settings dialog saves applies at once,
    // in long passes too. A client given other settings (a test's) keeps them.
    try {
        watch_->firma_ajustes = firma_de_ajustes();
        watch_->sigue_ajustes = mismos(settings, LoadTransportSettings());
    } catch (const BulteraError&) {
        watch_->sigue_ajustes = false;
    }
}

THttpsClient::~THttpsClient() { curl_easy_cleanup(curl_); }

// The handle keeps these for its whole life, and with them its open
// connection, its TLS session and its cookies. It is never reset between
// requests: after a reset the cookie engine would have to be turned on again,
// and libcurl loses a little memory each time that is done.
void THttpsClient::apply_transport() {
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_buffer_.get());
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    watch_->buffer = &Ss;
    watch_->max_bytes = transport_.max_respuesta > 0 ? transport_.max_respuesta
                                                     : TransportSettings{}.max_respuesta;
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Espera::on_data);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, watch_.get());
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, Espera::on_header);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, watch_.get());
    curl_easy_setopt(curl_, CURLOPT_PREREQFUNCTION, Espera::on_prereq);
    curl_easy_setopt(curl_, CURLOPT_PREREQDATA, watch_.get());
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, Espera::on_read);
    curl_easy_setopt(curl_, CURLOPT_READDATA, watch_.get());
    curl_easy_setopt(curl_, CURLOPT_SEEKFUNCTION, Espera::on_seek);
    curl_easy_setopt(curl_, CURLOPT_SEEKDATA, watch_.get());
    // A reply that announces its size is refused before any of it is read.
    curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(watch_->max_bytes));
    // The service's password goes in every request: only https carries it,
    // plain http when a test bench allows it, nothing else (file://, ftp://...).
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, transport_.permitir_http ? "https,http" : "https");
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // An empty file name turns the cookie engine on without reading any file.
    curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
    // Redirections are not followed: their body is the reply.
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);

    // The time-out bounds each wait of the exchange: connecting (TLS
    // handshake included), then any pause of the body bytes, either way (see
    // Espera). libcurl's own low-speed limit is not used: it averages over
    // several seconds, so a short setting would fire seconds late.
    watch_->timeout =
        std::chrono::milliseconds(transport_.timeout_ms > 0 ? transport_.timeout_ms : 60000);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(watch_->timeout.count()));
    // The deadline bounds the whole call, however its bytes trickle in.
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, Plazo());
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, Espera::on_progress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, watch_.get());
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);

    curl_easy_setopt(curl_, CURLOPT_SSLVERSION, tls_version_option(transport_.tls_min));
    if (transport_.tls_min == "1.0" || transport_.tls_min == "1.1") {
        // OpenSSL's default security level refuses TLS 1.0 and 1.1 outright.
        curl_easy_setopt(curl_, CURLOPT_SSL_CIPHER_LIST, "DEFAULT:@SECLEVEL=0");
    }
    if (transport_.aceptar_cualquier_certificado) {
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
        // Replaces the default bundle file only; the system's certificate
        // folder (libcurl's CA path) stays trusted beside it.
        if (!transport_.ca_file.empty())
            curl_easy_setopt(curl_, CURLOPT_CAINFO, transport_.ca_file.c_str());
    }
}

void THttpsClient::seteo_proxy() {
    proxy_error_.clear();
    try {
        proxy_ = LoadProxySettings();
    } catch (const BulteraError& e) {
        // Nothing goes out without the proxy the operator set: every request
        // fails with this text until the file is mended.
        proxy_ = {};
        proxy_error_ = e.what();
    }
    if (proxy_.host.empty()) {
        // Explicitly none, so proxy variables in the environment do not apply.
        curl_easy_setopt(curl_, CURLOPT_PROXY, "");
        return;
    }
    curl_easy_setopt(curl_, CURLOPT_PROXY, proxy_.host.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROXYPORT, static_cast<long>(proxy_.port));
    // Every destination goes through the proxy, whatever no_proxy says.
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "");
    const unsigned long auth = proxy_auth_option(proxy_.autentication);
    const bool with_login = auth != CURLAUTH_NONE;
    curl_easy_setopt(curl_, CURLOPT_PROXYAUTH, with_login ? auth : CURLAUTH_BASIC);
    curl_easy_setopt(curl_, CURLOPT_PROXYUSERNAME, with_login ? proxy_.user.c_str() : nullptr);
    curl_easy_setopt(curl_, CURLOPT_PROXYPASSWORD, with_login ? proxy_.pass.c_str() : nullptr);
}

void THttpsClient::pagPreparedHeaders(std::vector<std::string>& Headers) const {
    if (!SoapAction.empty()) Headers.push_back("SOAPAction: \"" + SoapAction + "\"");
    if (!Authorization.empty()) Headers.push_back("Authorization: " + Authorization);
    Headers.insert(Headers.end(), fHeaders.begin(), fHeaders.end());
}

long THttpsClient::Plazo() const {
    const long plazo = transport_.plazo_ms > 0 ? transport_.plazo_ms : TransportSettings{}.plazo_ms;
    return plazo < kLongestExchangeMs ? plazo : kLongestExchangeMs;
}

std::string THttpsClient::DireccionNoPermitida(const std::string& url) const {
    const auto empieza = [&url](std::string_view prefijo) {
        return url.size() >= prefijo.size() &&
               std::equal(prefijo.begin(), prefijo.end(), url.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    };
    if (empieza("https://")) return {};
    if (empieza("http://")) {
        if (transport_.permitir_http) return {};
        return "La dirección del servicio \"" + url +
               "\" no es https://: la contraseña viajaría sin cifrar. Use https:// (o permitir-http=1 "
               "solo en un banco de pruebas).";
    }
    return "La dirección del servicio \"" + url + "\" no es https://.";
}

bool THttpsClient::perform(const std::string& url, Method method, const std::string& body,
                           const std::string& file_name) {
    if (watch_->sigue_ajustes) {
        // The settings files changed since the client was built: it is built
        // again from them before the exchange, on a new handle, so that the
        // old one's kept-alive connections and TLS sessions (made under the
        // old settings) close with it; cookies go too.
        std::string firma = firma_de_ajustes();
        if (firma != watch_->firma_ajustes) {
            try {
                TransportSettings nuevos = LoadTransportSettings();
                if (CURL* nuevo = curl_easy_init()) {
                    curl_easy_cleanup(curl_);
                    curl_ = nuevo;
                    transport_ = std::move(nuevos);
                    watch_->firma_ajustes = std::move(firma);
                    apply_transport();
                    seteo_proxy();
                }
            } catch (const BulteraError&) {
                // caught half-written: read again at the next exchange
            }
        }
    }
    Ss.clear();
    last_error_.clear();
    request_sent_ = false;
    falla_pasajera_ = false;
    retry_after_.clear();
    error_buffer_[0] = '\0';
    watch_->start();
    last_error_ = proxy_error_.empty() ? DireccionNoPermitida(url) : proxy_error_;
    if (!last_error_.empty()) return false;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());

    std::vector<std::string> lines{"Connection: Keep-Alive"};
    // A form announces its own multipart type and boundary.
    if (method != Method::Form) lines.push_back("Content-Type: text/xml;charset=UTF-8");
    // Without this libcurl holds large bodies (over 1 MB) back for a
    // "100 Continue" that many servers never send, adding a second of waiting.
    lines.push_back("Expect:");
    pagPreparedHeaders(lines);
    curl_slist* list = nullptr;
    for (const auto& line : lines) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            throw std::bad_alloc();
        }
        list = grown;
    }
    const std::unique_ptr<curl_slist, SlistDeleter> headers(list);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers.get());

    // The method options are all set on every request, so that nothing of
    // the previous one (its verb, its body, its form) carries over.
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method == Method::Put ? "PUT" : nullptr);
    std::unique_ptr<curl_mime, MimeDeleter> form;
    switch (method) {
        case Method::Get:
            curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
            break;
        case Method::Put:
        case Method::Post:
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
            if (UnSoloEnvio && method == Method::Post) {
                // Through the read callback, which cannot rewind: libcurl
                // rewinds a body given whole to resend it unasked.
                watch_->body = &body;
                curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, nullptr);
                curl_easy_setopt(curl_, CURLOPT_POST, 1L);
            } else {
                curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
            }
            break;
        case Method::Form: {
            form.reset(curl_mime_init(curl_));
            curl_mimepart* field = curl_mime_addpart(form.get());
            curl_mime_name(field, "upload");
            curl_mime_data(field, "Upload", CURL_ZERO_TERMINATED);
            curl_mimepart* file = curl_mime_addpart(form.get());
            curl_mime_name(file, "userfile");
            curl_mime_data(file, body.data(), body.size());
            curl_mime_filename(file, file_name.c_str());
            curl_easy_setopt(curl_, CURLOPT_MIMEPOST, form.get());
            break;
        }
    }

    const CURLcode rc = curl_easy_perform(curl_);
    long request_size = 0;
    curl_easy_getinfo(curl_, CURLINFO_REQUEST_SIZE, &request_size);
    request_sent_ = watch_->prereq || request_size > 0;
    watch_->body = nullptr;
    retry_after_ = watch_->retry_after;
    // The header list and the body die with this call; the handle must not
    // keep pointing at them (the form detaches itself when freed).
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, nullptr);
    reply_too_large_ = rc != CURLE_OK && (watch_->too_big || rc == CURLE_FILESIZE_EXCEEDED);
    if (rc != CURLE_OK) {
        // The one place where transport errors are swallowed: callers see an
        // empty reply (not the part that arrived) and an unchanged httpRes,
        // as they expect of this client; the text stays here for whoever
        // wants to show it.
        Ss.clear();
        falla_pasajera_ = !request_sent_ && (rc == CURLE_COULDNT_CONNECT || rc == CURLE_SSL_CONNECT_ERROR);
        if (watch_->too_big || rc == CURLE_FILESIZE_EXCEEDED)
            last_error_ = "La respuesta del servicio supera el tamaño máximo de " +
                          std::to_string(watch_->max_bytes / (1024 * 1024)) + " MB (" +
                          std::to_string(watch_->max_bytes) + " bytes)";
        else if (watch_->stalled)
            last_error_ = "Operation timed out: no data moved for " +
                          std::to_string(watch_->timeout.count()) + " milliseconds";
        else if (rc == CURLE_OPERATION_TIMEDOUT && request_sent_)
            last_error_ = "El servicio no terminó de responder en el plazo de " +
                          std::to_string(Plazo() / 1000) + " s (" + std::to_string(Plazo()) +
                          " ms)";
        else
            last_error_ = ExplicoFalloTls(
                rc, error_buffer_[0] ? error_buffer_.get() : curl_easy_strerror(rc), transport_);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    httpRes = static_cast<int>(status);
    return true;
}

void THttpsClient::Olvido() {
    httpRes = 0;
    Ss.clear();
    last_error_.clear();
    request_sent_ = false;
    falla_pasajera_ = false;
    retry_after_.clear();
    reply_too_large_ = false;
}

std::string THttpsClient::Post(const std::string& AUrl, std::istream& ASource) {
    return Post(AUrl, read_all(ASource));
}

std::string THttpsClient::Post(const std::string& AUrl, const std::vector<std::string>& ASource) {
    return Post(AUrl, join_lines(ASource));
}

std::string THttpsClient::Post(const std::string& AUrl, const std::string& Source) {
    perform(AUrl, Method::Post, Source);
    return Ss;
}

std::string THttpsClient::Post(TOAuth2AuthorizationServer* oauth2) {
    if (!oauth2) throw BulteraError("OAuth2 no puede ser null");
    const std::unique_ptr<std::istream> body = oauth2->toStream();
    const std::string url = oauth2->getTokenUri();
    return body ? Post(url, *body) : Post(url, std::string());
}

std::string THttpsClient::PostFile(const std::string& AUrl, std::istream& ASource,
                                   const std::string& FileName) {
    perform(AUrl, Method::Form, read_all(ASource), FileName);
    return Ss;
}

std::string THttpsClient::Get(const std::string& AUrl) {
    if (!perform(AUrl, Method::Get)) httpRes = 404;
    return Ss;
}

std::string THttpsClient::Get(const std::string& AUrl, std::stringstream& Ms) {
    std::string reply = Get(AUrl);
    Ms.str(reply);
    Ms.clear();
    Ms.seekg(0);
    return reply;
}

std::unique_ptr<std::istream> THttpsClient::GetStream(const std::string& AUrl) {
    perform(AUrl, Method::Get);
    return std::make_unique<std::istringstream>(Ss);
}

std::string THttpsClient::Put(const std::string& AUrl, const std::vector<std::string>& ASource) {
    return Put(AUrl, join_lines(ASource));
}

std::string THttpsClient::Put(const std::string& AUrl, std::istream& ASource) {
    return Put(AUrl, read_all(ASource));
}

std::string THttpsClient::Put(const std::string& AUrl, const std::string& ASource) {
    perform(AUrl, Method::Put, ASource);
    return Ss;
}

}  // namespace bultera
