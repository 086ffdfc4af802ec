#pragma once

#include <string>
#include <string_view>

#include "documents.h"

namespace bultera::postal_sim {

// One request as the simulator understands it.
struct ServiceRequest {
    bool well_formed = false;   // the body parsed as XML
    std::string parse_error;    // the parser's message when it did not
    std::string operation;      // local name of the first child of the SOAP Body
    std::string namespace_uri;  // the namespace that element is in
    std::string user;
    std::string password;
    std::string account;
    std::string subaccount;
    PackageData package;    // RequestShipTrackingNumber
    BagData bag;            // RequestBagTrackingNumber
    DispatchData dispatch;  // RequestDispatchNumber
};

// Reads a SOAP 1.1 request body. Element names are matched by local name, so
// any prefix serves; the payload elements are read from their usual places
// (the `ship` element, the `bag` element, or the operation element itself).
ServiceRequest ParseServiceRequest(std::string_view body);

}  // namespace bultera::postal_sim
