#include "simulator.h"

#include <utility>
#include <vector>

#include "documents.h"
#include "service_request.h"
#include "soap_reply.h"

namespace bultera::postal_sim {

namespace {

constexpr std::string_view kShip = "RequestShipTrackingNumber";
constexpr std::string_view kBag = "RequestBagTrackingNumber";
constexpr std::string_view kDispatch = "RequestDispatchNumber";
constexpr std::string_view kVersion = "RequestVersion";

constexpr std::string_view kBadLogin =
    "Usuario o contrase\xC3\xB1"
    "a incorrectos.";

// What a proxy in front of a real service sends when the service is down:
// HTML that is not well-formed XML.
constexpr std::string_view kHtmlPage =
    "<!DOCTYPE html>\n<html><head><meta charset=utf-8><title>502 Bad Gateway</title></head>\n"
    "<body><h1>502 Bad Gateway</h1><hr>\n"
    "<p>El servidor proxy recibi\xC3\xB3 una respuesta no v\xC3\xA1lida del servidor de "
    "origen.<br>\n"
    "postal-sim</p></body></html>\n";

// What a captive portal or a filtering proxy sends with status 200.
constexpr std::string_view kPortalPage =
    "<!DOCTYPE html>\n<html><head><meta charset=utf-8><title>Acceso restringido</title></head>\n"
    "<body><h1>Acceso restringido</h1><hr>\n"
    "<p>Inicie sesi\xC3\xB3n en el portal de la red para continuar.<br>\n"
    "postal-sim</p></body></html>\n";

// A proxy's pages for an answer that never reached it in time, and for a
// service it takes as down; and a bare text a broken front end sends.
constexpr std::string_view kTimeoutPage =
    "<!DOCTYPE html>\n<html><head><title>504 Gateway Timeout</title></head>\n"
    "<body><h1>504 Gateway Timeout</h1><hr><p>postal-sim</p></body></html>\n";
constexpr std::string_view kUnavailablePage =
    "<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>\n"
    "<body><h1>503 Service Unavailable</h1><hr><p>postal-sim</p></body></html>\n";
constexpr std::string_view kInternalText = "Internal Server Error\n";

// Modes in which the service issues its number but the client gets
// something else: a page, nothing, or its answer under a busy status.
bool NumberThenOther(Mode m) {
    switch (m) {
        case Mode::kGateway502:
        case Mode::kGateway504:
        case Mode::kGateway500:
        case Mode::kGatewayEmpty:
        case Mode::kGateway503:
        case Mode::kReset:
        case Mode::kNumber429:
        case Mode::kNumber503:
            return true;
        default:
            return false;
    }
}

bool IsNumbering(std::string_view op) { return op == kShip || op == kBag || op == kDispatch; }

std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

double Number(std::string_view text) {
    try {
        return std::stod(Trimmed(text));
    } catch (const std::exception&) {
        return 0;
    }
}

// The failure rows in the shape each operation's reply uses: the dispatch
// marks failure with "error" and carries its texts in "responseDescription";
// the others carry "errorDescription" elements.
std::vector<ReturnChild> ErrorChildren(std::string_view op,
                                       std::initializer_list<std::string_view> texts) {
    std::vector<ReturnChild> children;
    if (op == kDispatch) {
        children.push_back({"error", "true"});
        for (std::string_view t : texts)
            children.push_back({"responseDescription", std::string(t)});
    } else {
        for (std::string_view t : texts) children.push_back({"errorDescription", std::string(t)});
    }
    return children;
}

}  // namespace

std::optional<Mode> ParseMode(std::string_view name) {
    static constexpr std::pair<std::string_view, Mode> kNames[] = {
        {"ok", Mode::kOk},
        {"errors", Mode::kErrors},
        {"fault", Mode::kFault},
        {"html", Mode::kHtml},
        {"html200", Mode::kHtml200},
        {"empty", Mode::kEmpty},
        {"no-return", Mode::kNoReturn},
        {"delay", Mode::kDelay},
        {"no-number", Mode::kNoNumber},
        {"blank-error", Mode::kBlankError},
        {"bad-check-digit", Mode::kBadCheckDigit},
        {"busy", Mode::kBusy},
        {"gateway-502", Mode::kGateway502},
        {"gateway-504", Mode::kGateway504},
        {"gateway-500", Mode::kGateway500},
        {"gateway-empty", Mode::kGatewayEmpty},
        {"gateway-503", Mode::kGateway503},
        {"reset", Mode::kReset},
        {"number-429", Mode::kNumber429},
        {"number-503", Mode::kNumber503}};
    for (const auto& [n, m] : kNames) {
        if (n == name) return m;
    }
    return std::nullopt;
}

std::string_view ModeName(Mode mode) {
    switch (mode) {
        case Mode::kOk:
            return "ok";
        case Mode::kErrors:
            return "errors";
        case Mode::kFault:
            return "fault";
        case Mode::kHtml:
            return "html";
        case Mode::kHtml200:
            return "html200";
        case Mode::kEmpty:
            return "empty";
        case Mode::kNoReturn:
            return "no-return";
        case Mode::kDelay:
            return "delay";
        case Mode::kNoNumber:
            return "no-number";
        case Mode::kBlankError:
            return "blank-error";
        case Mode::kBadCheckDigit:
            return "bad-check-digit";
        case Mode::kBusy:
            return "busy";
        case Mode::kGateway502:
            return "gateway-502";
        case Mode::kGateway504:
            return "gateway-504";
        case Mode::kGateway500:
            return "gateway-500";
        case Mode::kGatewayEmpty:
            return "gateway-empty";
        case Mode::kGateway503:
            return "gateway-503";
        case Mode::kReset:
            return "reset";
        case Mode::kNumber429:
            return "number-429";
        case Mode::kNumber503:
            return "number-503";
    }
    return "?";
}

ErrorTexts ErrorTextsFor(std::string_view operation) {
    if (operation == kBag) {
        return {
            "El n\xC3\xBamero de precinto ya fue utilizado en otra saca.",
            "No se pudo numerar la saca: uno o m\xC3\xA1s paquetes no figuran como admitidos en "
            "la oficina de cambio de origen, o ya fueron incluidos en otra saca. Verifique los "
            "n\xC3\xBameros de seguimiento y repita la petici\xC3\xB3n de numeraci\xC3\xB3n de la "
            "saca sin esos paquetes."};
    }
    if (operation == kDispatch) {
        return {"El vuelo indicado no opera en la fecha de salida.",
                "El despacho no puede registrarse: el vuelo indicado no tiene capacidad asignada "
                "para correo en la fecha de salida o el aeropuerto de destino no coincide con la "
                "ruta contratada. Consulte la programaci\xC3\xB3n de vuelos vigente y env\xC3\xAD"
                "e "
                "otra vez el despacho con un vuelo v\xC3\xA1lido."};
    }
    if (operation == kVersion) {
        return {"El servicio est\xC3\xA1 en mantenimiento.",
                "La consulta de versi\xC3\xB3n no est\xC3\xA1 disponible en este momento mientras "
                "el servicio "
                "se actualiza; las operaciones de numeraci\xC3\xB3n se reanudar\xC3\xA1n al "
                "terminar el "
                "mantenimiento programado. Vuelva a intentarlo m\xC3\xA1s tarde o pida m\xC3\xA1s "
                "informaci\xC3\xB3n al administrador del servicio."};
    }
    return {
        "El c\xC3\xB3"
        "digo postal del destinatario no corresponde al estado indicado.",
        "La declaraci\xC3\xB3n de contenido no es v\xC3\xA1lida: la descripci\xC3\xB3n de cada "
        "art\xC3\xAD"
        "culo debe indicar su naturaleza, su material y su uso, y el c\xC3\xB3"
        "digo "
        "arancelario debe tener seis d\xC3\xADgitos o m\xC3\xA1s. Corrija la informaci\xC3\xB3n "
        "declarada y vuelva a enviar el paquete para su numeraci\xC3\xB3n."};
}

Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)), numbering_(options_.plan) {}

Answer Simulator::Handle(std::string_view body, std::optional<Mode> chosen) {
    const ServiceRequest request = ParseServiceRequest(body);
    Answer a;
    a.operation = request.operation;
    if (request.operation == kShip) {
        a.reference = Trimmed(request.package.parcel_number);
        a.items = request.package.commodities.size();
    } else if (request.operation == kBag) {
        a.reference = Trimmed(request.bag.shipping_number);
        a.items = request.bag.packages.size();
    } else if (request.operation == kDispatch) {
        a.reference = Trimmed(request.dispatch.flight);
        a.items = request.dispatch.bags.size();
    }

    a.mode = chosen.value_or(options_.mode);
    if (!chosen && IsNumbering(request.operation) && options_.fail_every > 0 &&
        (a.mode == Mode::kOk || a.mode == Mode::kDelay || a.mode == Mode::kBadCheckDigit)) {
        if (++numbering_requests_ % options_.fail_every == 0) a.mode = Mode::kErrors;
    }

    if (!chosen && IsNumbering(request.operation) && options_.busy_every > 0 &&
        ++busy_count_ % options_.busy_every == 0)
        a.mode = Mode::kBusy;

    if (!chosen && IsNumbering(request.operation) && options_.reset_every > 0 &&
        a.mode == Mode::kOk && ++reset_count_ % options_.reset_every == 0)
        a.mode = Mode::kReset;

    // The transport-level failures do not depend on what was asked.
    switch (a.mode) {
        case Mode::kBusy:
            // Refused before any work: no number is handed out.
            a.status = 503;
            a.retry_after.assign(1, '1');
            a.content_type = "text/plain; charset=utf-8";
            a.body = "Servicio ocupado: vuelva a intentarlo en unos segundos.\n";
            return a;
        case Mode::kFault:
            a.status = 500;
            a.body = FaultEnvelope("Server",
                                   "Error interno del servicio: no se pudo acceder al registro "
                                   "de env\xC3\xAD"
                                   "os.");
            return a;
        case Mode::kHtml:
        case Mode::kHtml200:
            a.status = a.mode == Mode::kHtml ? 502 : 200;
            a.content_type = "text/html; charset=utf-8";
            a.body = std::string(a.mode == Mode::kHtml ? kHtmlPage : kPortalPage);
            return a;
        case Mode::kEmpty:
            a.content_type = "text/xml; charset=utf-8";
            return a;
        default:
            break;
    }

    // A request the service cannot read is the caller's fault.
    if (!request.well_formed) {
        a.status = 500;
        a.body =
            FaultEnvelope("Client", "La solicitud no es XML bien formado: " + request.parse_error);
        return a;
    }
    if (request.operation.empty()) {
        a.status = 500;
        a.body =
            FaultEnvelope("Client", "La solicitud no es un sobre SOAP con una operaci\xC3\xB3n.");
        return a;
    }
    const bool known = IsNumbering(request.operation) || request.operation == kVersion;
    if (!known ||
        (options_.strict_namespace && request.namespace_uri != options_.service_namespace)) {
        a.status = 500;
        a.body = FaultEnvelope("Client", "No se encuentra la operaci\xC3\xB3n {" +
                                             request.namespace_uri + "}" + request.operation + ".");
        return a;
    }

    const std::string ns =
        request.namespace_uri.empty() ? options_.service_namespace : request.namespace_uri;
    const std::string_view op = request.operation;

    if (a.mode == Mode::kNoReturn) {
        a.body = ResponseEnvelope(op, ns, {{"status", "OK"}}, false);
        return a;
    }
    if (!options_.user.empty() &&
        (request.user != options_.user || request.password != options_.password)) {
        a.body = ResponseEnvelope(op, ns, ErrorChildren(op, {kBadLogin}));
        return a;
    }
    if (a.mode == Mode::kNoNumber) {
        a.body = ResponseEnvelope(op, ns,
                                  op == kDispatch ? std::vector<ReturnChild>{{"error", "false"}}
                                                  : std::vector<ReturnChild>{});
        return a;
    }
    if (a.mode == Mode::kBlankError) {
        a.body = ResponseEnvelope(op, ns, ErrorChildren(op, {""}));
        return a;
    }
    if (a.mode == Mode::kErrors) {
        const ErrorTexts texts = ErrorTextsFor(op);
        a.body = ResponseEnvelope(op, ns, ErrorChildren(op, {texts.first, texts.second}));
        return a;
    }

    // kOk and kDelay: a number and the documents.
    if (op == kVersion) {
        a.body = ResponseEnvelope(op, ns, {{"version", options_.version}});
    } else if (op == kShip) {
        PackageData p = request.package;
        p.tracking_number = numbering_.NextPackage();
        if (a.mode == Mode::kBadCheckDigit) {
            // One more than the right check digit: a number no S10 check passes.
            char& d = p.tracking_number[10];
            d = static_cast<char>('0' + (d - '0' + 1) % 10);
        }
        a.number = p.tracking_number;
        a.body = ResponseEnvelope(op, ns,
                                  {{"etiquetaCN15", Base64(ReturnLabelPdf(p))},
                                   {"etiquetaGenerada", Base64(PackageLabelPdf(p))},
                                   {"trackingNumber", p.tracking_number}});
    } else if (op == kBag) {
        BagData b = request.bag;
        b.service_subclass = BagSubclass(numbering_.Plan(), b.service_subclass);
        b.number = numbering_.NextBag(b.service_subclass, Number(b.weight_empty_grams));
        a.number = b.number;
        a.body = ResponseEnvelope(
            op, ns,
            {{"etiquetasGeneradas", Base64(BagLabelsPdf(b, options_.bag_label_copies))},
             {"manifiesto", Base64(BagManifestPdf(b))},
             {"trackingNumber", b.number}});
    } else {
        DispatchData d = request.dispatch;
        d.number = numbering_.NextDispatch();
        a.number = d.number;
        a.body = ResponseEnvelope(op, ns,
                                  {{"dispatchNumber", d.number},
                                   {"error", "false"},
                                   {"facturaCN38", Base64(Cn38Pdf(d))},
                                   {"responseDescription", "Despacho registrado correctamente."}});
    }
    if (NumberThenOther(a.mode) && !a.number.empty()) {
        switch (a.mode) {
            case Mode::kNumber429:
                a.status = 429;
                break;
            case Mode::kNumber503:
                a.status = 503;
                break;
            case Mode::kGateway502:
                a.status = 502;
                a.content_type = "text/html; charset=utf-8";
                a.body = std::string(kHtmlPage);
                break;
            case Mode::kGateway504:
                a.status = 504;
                a.content_type = "text/html; charset=utf-8";
                a.body = std::string(kTimeoutPage);
                break;
            case Mode::kGateway503:
                a.status = 503;
                a.content_type = "text/html; charset=utf-8";
                a.body = std::string(kUnavailablePage);
                break;
            case Mode::kGateway500:
                a.status = 500;
                a.content_type = "text/plain; charset=utf-8";
                a.body = std::string(kInternalText);
                break;
            case Mode::kGatewayEmpty:
                a.body.clear();
                break;
            default:  // kReset
                a.reset = true;
                a.body.clear();
                break;
        }
    }
    return a;
}

}  // namespace bultera::postal_sim
