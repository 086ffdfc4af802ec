#include "service_request.h"

#include <cctype>
#include <pugixml.hpp>

namespace bultera::postal_sim {

namespace {

std::string_view LocalName(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string_view Prefix(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

// pugixml keeps prefixes as written; the declaration is looked up through
// the ancestors.
std::string NamespaceOf(pugi::xml_node element) {
    std::string declaration = "xmlns";
    const std::string_view prefix = Prefix(element.name());
    if (!prefix.empty()) declaration.append(":").append(prefix);
    for (pugi::xml_node n = element; n.type() == pugi::node_element; n = n.parent()) {
        if (pugi::xml_attribute a = n.attribute(declaration.c_str())) return a.value();
    }
    return {};
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view local_name) {
    for (pugi::xml_node c : parent.children()) {
        if (c.type() == pugi::node_element && LocalName(c.name()) == local_name) return c;
    }
    return {};
}

std::string Text(pugi::xml_node parent, std::string_view local_name) {
    return Child(parent, local_name).text().get();
}

std::vector<std::string> Texts(pugi::xml_node parent, std::string_view local_name) {
    std::vector<std::string> values;
    for (pugi::xml_node c : parent.children()) {
        if (c.type() == pugi::node_element && LocalName(c.name()) == local_name) {
            values.emplace_back(c.text().get());
        }
    }
    return values;
}

void ReadShip(pugi::xml_node ship, PackageData& p) {
    p.parcel_number = Text(ship, "parcel_number");
    p.currency = Text(ship, "currency_type");
    p.distribution_mode = Text(ship, "distribution_mode");
    p.weight_grams = Text(ship, "weight_total_parcel");
    p.recipient_name = Text(ship, "recipient_name");
    p.recipient_address[0] = Text(ship, "recipient_address_1");
    p.recipient_address[1] = Text(ship, "recipient_address_2");
    p.recipient_address[2] = Text(ship, "recipient_address_3");
    p.recipient_city = Text(ship, "recipient_city");
    p.recipient_state = Text(ship, "recipient_state");
    p.recipient_postal_code = Text(ship, "recipient_postal_code");
    p.recipient_phone = Text(ship, "recipient_Phone");
    p.recipient_document = Text(ship, "recipient_documentNumber");
    p.sender_name = Text(ship, "sender_name");
    p.sender_address[0] = Text(ship, "sender_address_line_1");
    p.sender_address[1] = Text(ship, "sender_address_line_2");
    p.sender_address[2] = Text(ship, "sender_address_line_3");
    p.sender_city = Text(ship, "sender_city");
    p.sender_state = Text(ship, "sender_state");
    p.sender_postal_code = Text(ship, "sender_postal_code");
    p.sender_country = Text(ship, "sender_country");
    for (pugi::xml_node c : ship.children()) {
        if (c.type() != pugi::node_element || LocalName(c.name()) != "commodities") continue;
        p.commodities.push_back({Text(c, "commodity_description"), Text(c, "commodity_hs_code"),
                                 Text(c, "commodity_quantity"), Text(c, "commodity_value")});
    }
}

void ReadBag(pugi::xml_node bag, BagData& b) {
    b.bag_content = Text(bag, "bagContent");
    b.country_of_origin = Text(bag, "countryOfOrigin");
    b.seal = Text(bag, "nroPrecinto");
    b.service_subclass = Text(bag, "serviceSubclass");
    b.packages = Texts(bag, "shipTrackingNumbers");
    b.shipping_number = Text(bag, "shippingNumber");
    b.weight_empty_grams = Text(bag, "weightEmptyBag");
}

void ReadDispatch(pugi::xml_node op, DispatchData& d) {
    d.departure_date = Text(op, "departureDate");
    d.departure_time = Text(op, "timeOfDeparture");
    d.airport_offloading = Text(op, "airportOfOffloading");
    d.airport_transshipment = Text(op, "airportTransshipment");
    d.airline = Text(op, "airline");
    d.flight = Text(op, "flightNumber");
    d.airport_departure = Text(op, "airportOfDeparture");
    d.bags = Texts(op, "shippingNumber");
}

// Offset of the first "&" that starts no character or entity reference, or
// npos. The XML parser lets such an ampersand through as text; a service
// would refuse the request, and so does the simulator.
std::size_t BareAmpersand(std::string_view body) {
    for (std::size_t i = body.find('&'); i != std::string_view::npos; i = body.find('&', i + 1)) {
        std::size_t j = i + 1;
        if (j < body.size() && body[j] == '#') {
            ++j;
            const bool hex = j < body.size() && body[j] == 'x';
            if (hex) ++j;
            const std::size_t digits = j;
            while (j < body.size() && (hex ? std::isxdigit(static_cast<unsigned char>(body[j]))
                                           : std::isdigit(static_cast<unsigned char>(body[j])))) {
                ++j;
            }
            if (j == digits) return i;
        } else {
            const std::size_t name = j;
            while (j < body.size() && (std::isalnum(static_cast<unsigned char>(body[j])) ||
                                       body[j] == '_' || body[j] == '-' || body[j] == '.')) {
                ++j;
            }
            if (j == name) return i;
        }
        if (j >= body.size() || body[j] != ';') return i;
    }
    return std::string_view::npos;
}

}  // namespace

ServiceRequest ParseServiceRequest(std::string_view body) {
    ServiceRequest r;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        r.parse_error =
            std::string(parsed.description()) + " (offset " + std::to_string(parsed.offset) + ")";
        return r;
    }
    if (const std::size_t amp = BareAmpersand(body); amp != std::string_view::npos) {
        r.parse_error = "Unescaped '&' (offset " + std::to_string(amp) + ")";
        return r;
    }
    // A strict parser refuses the control characters XML 1.0 does not allow
    // (pugixml takes them).
    for (std::size_t i = 0; i < body.size(); ++i) {
        const auto c = static_cast<unsigned char>(body[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            static const char* const kHex = "0123456789ABCDEF";
            r.parse_error = std::string("Invalid XML character U+00") + kHex[c >> 4] +
                            kHex[c & 15] + " (offset " + std::to_string(i) + ")";
            return r;
        }
    }
    r.well_formed = true;
    const pugi::xml_node envelope = doc.document_element();
    if (LocalName(envelope.name()) != "Envelope") return r;
    pugi::xml_node op;
    for (pugi::xml_node c : Child(envelope, "Body").children()) {
        if (c.type() == pugi::node_element) {
            op = c;
            break;
        }
    }
    if (!op) return r;
    r.operation = std::string(LocalName(op.name()));
    r.namespace_uri = NamespaceOf(op);
    r.user = Text(op, "user");
    r.password = Text(op, "password");
    r.account = Text(op, "account");
    r.subaccount = Text(op, "subaccount");
    if (r.operation == "RequestShipTrackingNumber") {
        ReadShip(Child(op, "ship"), r.package);
    } else if (r.operation == "RequestBagTrackingNumber") {
        ReadBag(Child(op, "bag"), r.bag);
    } else if (r.operation == "RequestDispatchNumber") {
        ReadDispatch(op, r.dispatch);
    }
    return r;
}

}  // namespace bultera::postal_sim
