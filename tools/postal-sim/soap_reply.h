#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bultera::postal_sim {

inline constexpr std::string_view kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

// One child of the reply's `return` element.
struct ReturnChild {
    std::string name;
    std::string text;  // escaped when written
};

// Standard Base64 (RFC 4648, "=" padding) on one line, as the documents
// travel.
std::string Base64(std::string_view bytes);

// Text with the five XML special characters escaped.
std::string XmlEscape(std::string_view text);

// A SOAP 1.1 reply in the usual shape of a document/literal service:
//   <S:Envelope><S:Body><ns2:{operation}Response xmlns:ns2="{ns}">
//     <return>{children}</return>
//   </ns2:{operation}Response></S:Body></S:Envelope>
// The `return` element and its children are unqualified. Without
// `with_return` the response element holds `children` directly.
std::string ResponseEnvelope(std::string_view operation, std::string_view namespace_uri,
                             const std::vector<ReturnChild>& children, bool with_return = true);

// A SOAP 1.1 fault; `code` is "Client" or "Server".
std::string FaultEnvelope(std::string_view code, std::string_view message);

}  // namespace bultera::postal_sim
