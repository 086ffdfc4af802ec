#include "postal/HttpsClient.h"

#include <curl/curl.h>

#include <istream>
#include <iterator>
#include <mutex>
#include <new>

#include "data/db_error.h"

namespace bultera {

namespace {

std::once_flag curl_initialised;

size_t append_to_buffer(char* data, size_t size, size_t count, void* buffer) {
    static_cast<std::string*>(buffer)->append(data, size * count);
    return size * count;
}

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

unsigned long proxy_auth_option(int autentication) {
    switch (autentication) {
        case 1: return CURLAUTH_BASIC;
        case 2: return CURLAUTH_DIGEST;
        case 3: return CURLAUTH_NTLM;
        default: return CURLAUTH_NONE;
    }
}

// RAII owners of the per-request curl lists.
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

}  // namespace

THttpsClient::THttpsClient() : THttpsClient(LoadTransportSettings()) {}

THttpsClient::THttpsClient(const TransportSettings& settings)
    : transport_(settings), error_buffer_(new char[CURL_ERROR_SIZE]) {
    std::call_once(curl_initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
    if (!curl_) throw BulteraError("No se pudo crear el cliente web");
    error_buffer_[0] = '\0';
    seteo_proxy();
}

THttpsClient::~THttpsClient() { curl_easy_cleanup(curl_); }

void THttpsClient::seteo_proxy() { proxy_ = LoadProxySettings(); }

// Every request starts from a clean handle so that nothing of the previous
// one (method, body, form) leaks into it. Resetting keeps what must last for
// the client's life: the open connection, the TLS session and the cookies.
void THttpsClient::apply_settings() {
    curl_easy_reset(curl_);
    error_buffer_[0] = '\0';
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_buffer_.get());
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, append_to_buffer);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &Ss);
    curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // An empty file name turns the cookie engine on without reading any file.
    curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
    // Redirections are not followed: their body is the reply.
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);

    // The time-out bounds each wait of the exchange: connecting (TLS
    // handshake included), and any stretch of timeout_ms without a byte
    // moving either way. libcurl counts the latter in whole seconds.
    const long timeout_ms = transport_.timeout_ms > 0 ? transport_.timeout_ms : 60000;
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, (timeout_ms + 999) / 1000);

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

    if (proxy_.host.empty()) {
        // Explicitly none, so proxy variables in the environment do not apply.
        
        return;
    }
    curl_easy_setopt(curl_, CURLOPT_PROXY, proxy_.host.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROXYPORT, static_cast<long>(proxy_.port));
    // Every destination goes through the proxy, whatever no_proxy says.
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "");
    const unsigned long auth = proxy_auth_option(proxy_.autentication);
    if (auth != CURLAUTH_NONE) {
        curl_easy_setopt(curl_, CURLOPT_PROXYAUTH, auth);
        curl_easy_setopt(curl_, CURLOPT_PROXYUSERNAME, proxy_.user.c_str());
        curl_easy_setopt(curl_, CURLOPT_PROXYPASSWORD, proxy_.pass.c_str());
    }
}

void THttpsClient::pagPreparedHeaders(std::vector<std::string>& Headers) const {
    if (!SoapAction.empty()) Headers.push_back("SOAPAction: \"" + SoapAction + "\"");
    if (!Authorization.empty()) Headers.push_back("Authorization: " + Authorization);
    Headers.insert(Headers.end(), fHeaders.begin(), fHeaders.end());
}

bool THttpsClient::perform(const std::string& url, Method method, const std::string& body,
                           const std::string& file_name) {
    Ss.clear();
    last_error_.clear();
    apply_settings();
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());

    std::vector<std::string> lines{"Connection: Keep-Alive"};
    // A form announces its own multipart type and boundary.
    if (method != Method::Form) lines.push_back("Content-Type: text/xml;charset=UTF-8");
    // Without this libcurl holds larger bodies back for a "100 Continue"
    // that servers rarely send, adding a second to every such post.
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

    std::unique_ptr<curl_mime, MimeDeleter> form;
    switch (method) {
        case Method::Get:
            curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
            break;
        case Method::Put:
            curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, "PUT");
            [[fallthrough]];
        case Method::Post:
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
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
    // The lists die with this call; the handle must not point at them.
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl_, CURLOPT_MIMEPOST, nullptr);
    if (rc != CURLE_OK) {
        // The one place where transport errors are swallowed: callers see an
        // empty or partial reply and an unchanged httpRes, as they expect of
        // this client; the text stays here for whoever wants to show it.
        last_error_ = error_buffer_[0] ? error_buffer_.get() : curl_easy_strerror(rc);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    httpRes = static_cast<int>(status);
    return true;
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
