#include "postal/EnviosCorreo.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "shell/Funciones.h"
#include "shell/text_utils.h"

// The service's target namespace is chosen when the program is built; the
// build passes it in, and this value only keeps a bare compile working.
#ifndef BULTERA_SERVICE_NAMESPACE
#define BULTERA_SERVICE_NAMESPACE "http://ws.correo.example/"
#endif

namespace bultera {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

// Spaces in front of `s` until it is `ancho` characters long; never cut.
std::string alineado(std::string s, std::size_t ancho) {
    if (s.size() < ancho) s.insert(0, ancho - s.size(), ' ');
    return s;
}

std::string entero(int n) {
    std::array<char, 16> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), n);
    (void)ec;  // 16 characters always hold an int
    return std::string(buf.data(), end);
}

// Right-aligned in 4, blanks turned into zeros: 7 gives 0007, 12345 stays.
std::string id_correo(int id) { return pongo_ceros(alineado(entero(id), 4)); }

std::string dos_digitos(long n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

// The length of the UTF-8 sequence at `i` when it encodes a character that
// XML 1.0 allows (tab, line breaks, U+0020 to U+D7FF, U+E000 to U+FFFD,
// U+10000 to U+10FFFF), or 0: other control characters, surrogates, U+FFFE,
// U+FFFF and bytes that start no valid sequence.
std::size_t caracter_xml(const std::string& s, std::size_t i) {
    const auto b = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
    std::size_t largo = 0;
    char32_t cp = 0;
    if (c >= 0xc2 && c <= 0xdf) {
        largo = 2;
        cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        largo = 3;
        cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        largo = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + largo > s.size()) return 0;
    for (std::size_t k = 1; k < largo; ++k) {
        if ((b(i + k) & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3f);
    }
    const char32_t minimo = largo == 2 ? 0x80 : largo == 3 ? 0x800 : 0x10000;
    if (cp < minimo || cp > 0x10ffff) return 0;  // overlong or out of range
    if ((cp >= 0xd800 && cp <= 0xdfff) || cp == 0xfffe || cp == 0xffff) return 0;
    return largo;
}

}  // namespace

std::string TextoParaXml(const std::string& valor) {
    std::string out;
    out.reserve(valor.size() + 16);
    for (std::size_t i = 0; i < valor.size();) {
        const std::size_t largo = caracter_xml(valor, i);
        if (largo == 0) {  // left out: a strict service refuses the whole request
            ++i;
            continue;
        }
        if (largo > 1) {
            out.append(valor, i, largo);
            i += largo;
            continue;
        }
        switch (const char c = valor[i++]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

// The request's lines: each value in its element on a line of its own.
class Lineas {
public:
    void add(std::string linea) { fLineas.push_back(std::move(linea)); }
    void elemento(const char* nombre, const std::string& valor) {
        std::string linea;
        const std::string texto = TextoParaXml(valor);
        linea.reserve(2 * std::char_traits<char>::length(nombre) + texto.size() + 5);
        linea.append("<").append(nombre).append(">").append(texto);
        linea.append("</").append(nombre).append(">");
        fLineas.push_back(std::move(linea));
    }
    // Every line followed by CR LF.
    std::string terminadas() const {
        std::string out;
        for (const auto& l : fLineas) out.append(l).append(kCrLf);
        return out;
    }
    // Joined with CR LF and trimmed, so no line break at the end.
    std::string unidas() const { return Trim(terminadas()); }

private:
    std::vector<std::string> fLineas;
};

}  // namespace

const char* ServiceNamespace() { return BULTERA_SERVICE_NAMESPACE; }

bool ISacaPaquetes::esta_paquete(const std::string& trackingnumber) const {
    for (int i = 0; i < Count(); ++i) {
        if (get_item(i).TrackingNumber == trackingnumber) return true;
    }
    return false;
}

double ISacaPaquetes::peso() const {
    double total = 0.0;
    for (int i = 0; i < Count(); ++i) total += get_item(i).Peso;
    return total;
}

std::string TDatosEnvio::Request() const {
    Lineas l;
    l.add("<ship>");
    for (int i = 0; i < Mercaderias.Count(); ++i) {
        const TCommodity& c = Mercaderias.get_item(i);
        l.add("<commodities>");
        l.elemento("commodity_description", c.commodity_description);
        l.elemento("commodity_hs_code", c.commodity_hs_code);
        l.elemento("commodity_quantity", FormatoFijo(c.commodity_quantity, 0));
        l.elemento("commodity_value", FormatoFijo(c.commodity_value, 2));
        l.add("</commodities>");
    }
    l.elemento("currency_type", Currency_type);
    l.elemento("distribution_mode", Distribution_mode);
    // The service reads each measure with its own precision: height and
    // length whole, width with two decimals, freight with one.
    l.elemento("freight", FormatoFijo(Freight, 1));
    l.elemento("high_parcel", FormatoFijo(High_parcel, 0));
    l.elemento("insure_value", FormatoFijo(Insure_value, 0));
    l.elemento("long_parcel", FormatoFijo(Long_parcel, 0));
    l.elemento("parcel_number", id_correo(Parcel_number));
    l.elemento("payment_taxes_mode", Payment_taxes_mode);
    l.elemento("recipient_Phone", Recipient_Phone);
    l.elemento("recipient_address_1", Recipient_address_1);
    l.elemento("recipient_address_2", Recipient_address_2);
    l.elemento("recipient_address_3", Recipient_address_3);
    l.elemento("recipient_city", Recipient_city);
    l.elemento("recipient_documentNumber", Recipient_documentNumber);
    l.elemento("recipient_documentType", Recipient_documentType);
    l.elemento("recipient_email", Recipient_email);
    l.elemento("recipient_name", Recipient_name);
    l.elemento("recipient_postal_code", Recipient_postal_code);
    l.elemento("recipient_state", Recipient_state);
    l.elemento("sender_address_line_1", Sender_address_line_1);
    l.elemento("sender_address_line_2", Sender_address_line_2);
    l.elemento("sender_address_line_3", Sender_address_line_3);
    l.elemento("sender_city", Sender_city);
    l.elemento("sender_country", Sender_country);
    l.elemento("sender_email", Sender_email);
    l.elemento("sender_name", Sender_name);
    l.elemento("sender_postal_code", Sender_postal_code);
    l.elemento("sender_site", Sender_site);
    l.elemento("sender_state", Sender_state);
    // Grams, right-aligned in 5: a light parcel keeps its leading space.
    l.elemento("weight_total_parcel", alineado(FormatoFijo(Weight_total_parcel * 1000, 2), 5));
    l.elemento("width_parcel", alineado(FormatoFijo(Width_parcel, 2), 3));
    l.add("</ship>");
    return l.unidas();
}

std::string TSacaCorreo::Request() const {
    Lineas l;
    l.add("<bag>");
    l.elemento("bagContent", entero(BagContent));
    l.elemento("countryOfOrigin", CountryOfOrigin);
    l.elemento("nroPrecinto", NroPrecinto);
    l.elemento("serviceSubclass", ServiceSubclass);
    // Plural name, one number each: the service's own naming.
    for (int i = 0; i < Paquetes.Count(); ++i)
        l.elemento("shipTrackingNumbers", Paquetes.get_item(i).TrackingNumber);
    l.elemento("shippingNumber", id_correo(ShippingNumber));
    l.elemento("weightEmptyBag", FormatoFijo(WeightEmptyBag * 1000, 0));
    l.add("</bag>");
    return l.unidas();
}

namespace correo {

std::string TDespacho::Request() const {
    using namespace std::chrono;
    const local_days dia = floor<days>(Departure);
    const hh_mm_ss<seconds> hora{Departure - dia};

    Lineas l;
    l.elemento("departureDate", DateToYYYYMMDD(year_month_day{dia}));
    l.elemento("timeOfDeparture", dos_digitos(static_cast<long>(hora.hours().count())) +
                                      dos_digitos(static_cast<long>(hora.minutes().count())));
    l.elemento("airportOfOffloading", AirportOfLoading);
    l.elemento("airportTransshipment", AirporttransShipment);
    l.elemento("airline", Airline);
    l.elemento("flightNumber", FlightNumber);
    l.elemento("airportOfDeparture", AirportOfDeparture);
    for (int i = 0; i < Sacas.Count(); ++i)
        l.elemento("shippingNumber", Sacas.get_item(i).ShippingNumber);
    return l.unidas();
}

}  // namespace correo

void TEnviosCorreo::setNS(const std::string& Value) {
    fNS = (Value.empty() || Value.back() == ':') ? Value : Value + ":";
}

std::string TEnviosCorreo::operacion(const char* nombre, const std::string* payload) const {
    Lineas l;
    l.add("<" + fNS + nombre + ">");
    l.elemento("user", fUser);
    l.elemento("password", fPassword);
    l.elemento("account", fAccount);
    l.elemento("subaccount", fSubAccount);
    if (payload != nullptr) l.add(*payload);
    l.add("</" + fNS + nombre + ">");
    return l.terminadas();
}

std::string TEnviosCorreo::RequestVersion() const { return operacion("RequestVersion", nullptr); }

std::string TEnviosCorreo::RequestShipTrackingNumber() const {
    const std::string payload = fDatos.Request();
    return operacion("RequestShipTrackingNumber", &payload);
}

std::string TEnviosCorreo::RequestBagTrackingNumber() const {
    const std::string payload = fSaca.Request();
    return operacion("RequestBagTrackingNumber", &payload);
}

std::string TEnviosCorreo::RequestDispatchNumber() const {
    const std::string payload = fDespacho.Request();
    return operacion("RequestDispatchNumber", &payload);
}

std::string TEnviosCorreo::SoapEnv(const std::string& request) const {
    Lineas l;
    l.add(std::string("<soapenv:Envelope xmlns:soapenv=\"") + kSoapEnvelopeNamespace +
          "\" xmlns:web=\"" + ServiceNamespace() + "\">");
    l.add("<soapenv:Header/>");
    l.add("<soapenv:Body>");
    l.add(Trim(request));
    l.add("</soapenv:Body>");
    l.add("</soapenv:Envelope>");
    return l.terminadas();
}

}  // namespace bultera
