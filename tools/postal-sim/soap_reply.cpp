#include "soap_reply.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace bultera::postal_sim {

std::string Base64(std::string_view bytes) {
    if (bytes.empty()) return {};
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    if (written < 0) throw std::runtime_error("Base64 encoding failed");
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ResponseEnvelope(std::string_view operation, std::string_view namespace_uri,
                             const std::vector<ReturnChild>& children, bool with_return) {
    std::string inner;
    for (const ReturnChild& child : children) {
        inner += "<" + child.name + ">" + XmlEscape(child.text) + "</" + child.name + ">";
    }
    if (with_return) inner = "<return>" + inner + "</return>";
    const std::string element = "ns2:" + std::string(operation) + "Response";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<S:Envelope xmlns:S=\"" +
           std::string(kSoapEnvelopeNs) +
           "\"><S:Body>"
           "<" +
           element + " xmlns:ns2=\"" + XmlEscape(namespace_uri) + "\">" + inner + "</" + element +
           "></S:Body></S:Envelope>";
}

std::string FaultEnvelope(std::string_view code, std::string_view message) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<S:Envelope xmlns:S=\"" +
           std::string(kSoapEnvelopeNs) +
           "\"><S:Body><S:Fault>"
           "<faultcode>S:" +
           std::string(code) +
           "</faultcode>"
           "<faultstring>" +
           XmlEscape(message) +
           "</faultstring>"
           "</S:Fault></S:Body></S:Envelope>";
}

}  // namespace bultera::postal_sim
