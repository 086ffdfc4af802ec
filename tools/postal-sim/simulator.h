#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "numbering.h"

namespace bultera::postal_sim {

// How the simulator answers a request.
enum class Mode {
    kOk,          // a number and documents
    kErrors,      // error rows: two texts, one longer than 200 characters
    kFault,       // a SOAP fault with HTTP 500
    kHtml,        // an HTML error page (not XML) with HTTP 502
    kHtml200,     // a portal page (not XML) with HTTP 200
    kEmpty,       // an empty body with HTTP 200
    kNoReturn,    // a well-formed reply whose response element has no `return`
    kDelay,       // as kOk, after a pause that the server makes
    kNoNumber,    // a `return` with neither a number nor an error
    kBlankError,  // a refusal whose error text is empty
    kBadCheckDigit,  // as kOk, but a package number's check digit is wrong
    kBusy,           // HTTP 503 with Retry-After and no number: the service has no room now
    // The service issues a number; what reaches the client is not its answer.
    kGateway502,    // a proxy's HTML "502 Bad Gateway" page
    kGateway504,    // a proxy's HTML "504 Gateway Timeout" page
    kGateway500,    // HTTP 500 with a plain-text body (no SOAP fault)
    kGatewayEmpty,  // an empty body with HTTP 200
    kGateway503,    // a proxy's HTML 503 page without Retry-After
    kReset,         // the connection reset, nothing answered
    // The service's answer with its number, under a status that says busy.
    kNumber429,
    kNumber503,
};

std::optional<Mode> ParseMode(std::string_view name);
std::string_view ModeName(Mode mode);

struct SimulatorOptions {
    NumberingPlan plan;
    Mode mode = Mode::kOk;          // the answer when a request chooses none
    unsigned fail_every = 0;        // every Nth numbering request in kOk answers kErrors
    unsigned busy_every = 0;        // every Nth numbering request answers kBusy
    unsigned reset_every = 0;       // every Nth numbering request answers kReset
    std::string service_namespace;  // for replies to requests that name no namespace
    bool strict_namespace = false;  // refuse operations in another namespace
    std::string user;               // when not empty, user and password must match
    std::string password;
    int bag_label_copies = 2;
    std::string version = "2.3.0";
};

struct Answer {
    int status = 200;
    std::string content_type = "text/xml; charset=utf-8";
    std::string body;
    std::string retry_after;  // the Retry-After header, when not empty
    bool reset = false;       // no answer: the connection is reset
    Mode mode = Mode::kOk;  // the mode the request was answered in
    std::string operation;  // empty when the request named none
    std::string number;     // the number handed out, if any
    std::string reference;  // parcel number, bag shipping number or flight
    std::size_t items = 0;  // merchandise lines, packages or bags in the request
};

// The service itself, without the transport. Thread-safe.
class Simulator {
public:
    explicit Simulator(SimulatorOptions options);

    // Answers one request body. `chosen` is a mode the request asked for
    // (header or query); without one the configured mode applies.
    Answer Handle(std::string_view body, std::optional<Mode> chosen);

    const SimulatorOptions& Options() const { return options_; }

private:
    SimulatorOptions options_;
    Numbering numbering_;
    std::atomic<unsigned long> numbering_requests_{0};
    std::atomic<unsigned long> busy_count_{0};
    std::atomic<unsigned long> reset_count_{0};
};

// The error texts of kErrors, by operation; the second of each is longer than
// 200 characters and has a multi-byte character at position 200.
struct ErrorTexts {
    std::string_view first;
    std::string_view second;
};
ErrorTexts ErrorTextsFor(std::string_view operation);

}  // namespace bultera::postal_sim
