#pragma once

#include <string>
#include <vector>

#include "https/HttpsClient.h"

namespace bultera {

class TEnviosCorreo;

// One call of the postal web service: wraps the builder's operation in its
// SOAP envelope, posts it to Host over the caller's own web client and keeps
// the SOAP body of the reply in Response. With the debug flag on, and only
// when the folder "debug" exists in the current directory, the request and
// the reply body are also written there; the password never reaches those
// files.
class TPostRequest {
public:
    // The client reads the transport settings from the local settings file.
    TPostRequest();
    explicit TPostRequest(const TransportSettings& settings);
    TPostRequest(const TPostRequest&) = delete;
    TPostRequest& operator=(const TPostRequest&) = delete;

    // The complete URL of the service endpoint; posts go to exactly this.
    const std::string& Host() const { return fHost; }
    void setHost(const std::string& Value) { fHost = Value; }

    // After a call, exactly one line: the XML of the reply's SOAP body
    // content, or an empty line when the exchange failed or the reply was
    // not well-formed XML.
    const std::vector<std::string>& Response() const { return fResponse; }
    // The last reply's body as it came, whatever it was (an HTML page, a
    // SOAP envelope): what the operator reads of an unknown result.
    const std::string& RespuestaCruda() const { return fCruda; }

    // The web client, kept for the whole run (its LastError() explains an
    // empty Response).
    THttpsClient& Pag() { return Pag_; }
    const THttpsClient& Pag() const { return Pag_; }

    // Each returns the client's httpRes after the post. The version query
    // writes no files. Each forgets the previous exchange first, so that a
    // request that cannot be built is never taken for one that went out; a
    // numbering request goes out once (THttpsClient::UnSoloEnvio).
    int RequestVersion(const TEnviosCorreo& Data);
    int RequestTrackingNumber(const TEnviosCorreo& Data, bool Debug);
    int RequestBagTrackingNumber(const TEnviosCorreo& Data, bool debug);
    int RequestDispatchNumber(const TEnviosCorreo& Data, bool debug);

    // Posts `envelope` as a one-line list (the envelope followed by CR LF)
    // and fills Response. With `debug` on, the posted text goes to
    // debug/`request_file` and the Response line with CR LF to
    // debug/`reply_file`, both with the content of every <password> element
    // replaced by "****"; empty names write no file. A debug folder that
    // exists but cannot be written raises BulteraError.
    int Call(const std::string& envelope, bool debug, const std::string& request_file,
             const std::string& reply_file);

private:
    THttpsClient Pag_;
    std::string fHost;
    std::vector<std::string> fResponse;
    std::string fCruda;

    // Forgets the last exchange; `numeracion`: the next one buys a number.
    void empiezo(bool numeracion);
};

// `text` with the content of every <password> element replaced by "****".
std::string OcultarPassword(const std::string& text);

}  // namespace bultera
