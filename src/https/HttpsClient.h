#pragma once

#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "https/transport_settings.h"
#include "platform/proxy_settings.h"

// libcurl's easy handle, as <curl/curl.h> declares it.
typedef void CURL;

namespace bultera {

// Where an OAuth2 token request goes and what it sends; descendants supply both.
class TOAuth2AuthorizationServer {
public:
    virtual ~TOAuth2AuthorizationServer() = default;
    virtual std::string getTokenUri() = 0;
    // The request body, positioned at its start.
    virtual std::unique_ptr<std::istream> toStream() = 0;
};

// The application's web client. One per owner, kept for the whole run: it
// holds one connection open between requests (keep-alive) and the cookies
// that servers set. Every request speaks HTTP/1.1 and carries
// "Connection: Keep-Alive" and "Content-Type: text/xml;charset=UTF-8".
//
// The operations block until the exchange ends and return the reply body as
// the server sent it, whatever its status, redirections included (they are
// not followed). Only https:// addresses are called (http:// too when the
// transport settings allow it). A failed exchange (an address refused, name
// resolution, connection, TLS, time-out, the call's deadline, a reply over
// the largest size, a broken transfer) raises nothing: the reply is empty, or what
// arrived before the failure, httpRes keeps its earlier value and LastError()
// tells what went wrong.
class THttpsClient {
public:
    // Reads the transport settings from the local settings file.
    THttpsClient();
    explicit THttpsClient(const TransportSettings& settings);
    ~THttpsClient();
    THttpsClient(const THttpsClient&) = delete;
    THttpsClient& operator=(const THttpsClient&) = delete;

    // Reads the proxy file again; later requests use what it says. A file
    // that cannot be read or parsed makes every request fail, its reason in
    // LastError(), until the file is read again.
    void seteo_proxy();

    // Posts the stream's bytes from its current position.
    std::string Post(const std::string& AUrl, std::istream& ASource);
    // Posts the lines, each followed by CR LF.
    std::string Post(const std::string& AUrl, const std::vector<std::string>& ASource);
    std::string Post(const std::string& AUrl, const std::string& Source);
    // Posts oauth2->toStream() to oauth2->getTokenUri(); a null pointer
    // raises BulteraError "OAuth2 no puede ser null".
    std::string Post(TOAuth2AuthorizationServer* oauth2);
    // A web form: the field "upload=Upload" and the stream as the file field
    // "userfile" named FileName.
    std::string PostFile(const std::string& AUrl, std::istream& ASource,
                         const std::string& FileName);

    // A failed GET sets httpRes to 404.
    std::string Get(const std::string& AUrl);
    // As Get, and Ms receives the reply bytes, positioned at its start.
    std::string Get(const std::string& AUrl, std::stringstream& Ms);
    // The reply of a GET as a new stream at its start.
    std::unique_ptr<std::istream> GetStream(const std::string& AUrl);

    std::string Put(const std::string& AUrl, const std::vector<std::string>& ASource);
    std::string Put(const std::string& AUrl, std::istream& ASource);
    std::string Put(const std::string& AUrl, const std::string& ASource);

    // Extra request header lines, each complete ("Name: value").
    std::vector<std::string>& Headers() { return fHeaders; }
    const std::vector<std::string>& Headers() const { return fHeaders; }

    // What made the last exchange fail; empty after one that completed.
    const std::string& LastError() const { return last_error_; }
    // Why the proxy settings file cannot be used (nothing is sent then);
    // empty when it can.
    const std::string& ProxyError() const { return proxy_error_; }
    // Whether the last call failed because its reply went past max_respuesta.
    bool ReplyTooLarge() const { return reply_too_large_; }

    // Whether the last exchange got its request out, whole or in part: when
    // it then failed, the server may have acted on it all the same. False
    // when it failed before (no connection, a refused certificate), and
    // after Olvido() until the next exchange.
    bool RequestSent() const { return request_sent_; }
    // The last exchange failed before any byte of its request left, for a
    // reason that may pass by itself: the connection was refused, or the TLS
    // handshake failed. Trying again later cannot do twice what was never done.
    bool FalloAntesDeEnviar() const { return falla_pasajera_; }
    // The Retry-After header of the last reply, as sent; empty without one.
    const std::string& RetryAfter() const { return retry_after_; }
    // Forgets the last exchange (status, failure, whether it was sent), so
    // that nothing said of it is taken for a request that never got posted.
    void Olvido();

    // The body of a POST goes out once: when a kept-alive connection dies
    // before the reply, libcurl would rewind it and send it again on a new
    // connection; with this set the exchange fails instead (RequestSent).
    // For requests the server must never get twice.
    bool UnSoloEnvio = false;

    // No exchange lasts longer than this, however slowly its bytes move, so
    // that whoever waits on one knows when it is surely over.
    static constexpr long kLongestExchangeMs = 10L * 60 * 1000;

    const TransportSettings& Transport() const { return transport_; }
    const ProxySettings& Proxy() const { return proxy_; }

    // Appends the optional lines that follow the client's own on every
    // request: SOAPAction (its value in double quotes), Authorization, then
    // every line of Headers().
    void pagPreparedHeaders(std::vector<std::string>& Headers) const;

    int httpRes = 0;  // status of the last exchange that completed; 0 before any
    std::string SoapAction;
    std::string Authorization;

private:
    enum class Method { Get, Post, Put, Form };

    // Runs one exchange into Ss; false when it failed. For a form, `body` is
    // the file's content and `file_name` its name.
    bool perform(const std::string& url, Method method, const std::string& body = {},
                 const std::string& file_name = {});
    void apply_transport();
    // The deadline of one call, in milliseconds.
    long Plazo() const;
    // Why `url` may not be called (a scheme other than https://, or http://
    // without permitir-http); empty when it may.
    std::string DireccionNoPermitida(const std::string& url) const;

    CURL* curl_ = nullptr;
    TransportSettings transport_;
    ProxySettings proxy_;
    std::vector<std::string> fHeaders;
    std::string Ss;  // reply buffer, reused by every request
    std::string last_error_;
    bool reply_too_large_ = false;
    std::string proxy_error_;  // why the proxy file could not be used
    bool request_sent_ = false;
    bool falla_pasajera_ = false;
    std::string retry_after_;
    std::unique_ptr<char[]> error_buffer_;
    struct Espera;
    std::unique_ptr<Espera> watch_;
};

}  // namespace bultera
