#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <functional>
#include <locale>
#include <stdexcept>
#include <string>

#include "postal/EnviosCorreo.h"
#include "servicios.h"

namespace bultera {
namespace {

using namespace std::chrono;

// Texts on the wire are compared whole; on a mismatch, gtest shows both.
void ExpectSameText(const std::string& actual, const std::string& expected) {
    EXPECT_EQ(actual, expected);
}

void FillCredentials(TEnviosCorreo& e) {
    e.setUser("usuario1");
    e.setPassword("cl@ve&1");
    e.setAccount("0001234");
    e.setSubAccount("01");
}

// A package with two merchandise lines, some optional fields left empty and
// names holding accents, quotes, an apostrophe, "&" and "<".
void FillPackage(TDatosEnvio& d) {
    TCommodity& c1 = d.Mercaderias.add();
    c1.commodity_description = "Remera de algodón";
    c1.commodity_hs_code = "6109.10";
    c1.commodity_quantity = 2;
    c1.commodity_value = 15.5;
    TCommodity& c2 = d.Mercaderias.add();
    c2.commodity_description = "Libro \"Cien años\" & otros";
    c2.commodity_hs_code = "4901.99";
    c2.commodity_quantity = 1;
    c2.commodity_value = 120;

    d.Currency_type = "USD";
    d.Distribution_mode = "33162";
    d.Freight = 12.34;
    d.High_parcel = 20.6;
    d.Insure_value = 150;
    d.Long_parcel = 30.4;
    d.Parcel_number = 7;
    d.Payment_taxes_mode = "1";
    d.Recipient_Phone = "+55 11 5555-0101";
    d.Recipient_address_1 = "Rua das Flores";
    d.Recipient_address_2 = "120";
    d.Recipient_city = "São Paulo";
    d.Recipient_documentNumber = "123.456.789-09";
    d.Recipient_documentType = "1";
    d.Recipient_email = "ana@example.com.br";
    d.Recipient_name = "Ana Conceição";
    d.Recipient_postal_code = "01310-100";
    d.Recipient_state = "SP";
    d.Sender_address_line_1 = "Av. 18 de Julio";
    d.Sender_address_line_2 = "1234";
    d.Sender_city = "Montevideo";
    d.Sender_country = "UY";
    d.Sender_email = "envios@example.com.uy";
    d.Sender_name = "O'Brien & Hijos <SRL>";
    d.Sender_postal_code = "11200";
    d.Weight_total_parcel = 1.25;
    d.Width_parcel = 20;
}

TEST(EnviosCorreo, ShipRequestWithTwoMerchandiseLines) {
    TEnviosCorreo e;
    FillCredentials(e);
    FillPackage(e.Datos());

    ExpectSameText(e.RequestShipTrackingNumber(),
                   "<web:RequestShipTrackingNumber>\r\n"
                   "<user>usuario1</user>\r\n"
                   "<password>cl@ve&amp;1</password>\r\n"
                   "<account>0001234</account>\r\n"
                   "<subaccount>01</subaccount>\r\n"
                   "<ship>\r\n"
                   "<commodities>\r\n"
                   "<commodity_description>Remera de algodón</commodity_description>\r\n"
                   "<commodity_hs_code>6109.10</commodity_hs_code>\r\n"
                   "<commodity_quantity>2</commodity_quantity>\r\n"
                   "<commodity_value>15.50</commodity_value>\r\n"
                   "</commodities>\r\n"
                   "<commodities>\r\n"
                   "<commodity_description>Libro \"Cien años\" &amp; otros</commodity_description>\r\n"
                   "<commodity_hs_code>4901.99</commodity_hs_code>\r\n"
                   "<commodity_quantity>1</commodity_quantity>\r\n"
                   "<commodity_value>120.00</commodity_value>\r\n"
                   "</commodities>\r\n"
                   "<currency_type>USD</currency_type>\r\n"
                   "<distribution_mode>33162</distribution_mode>\r\n"
                   "<freight>12.3</freight>\r\n"
                   "<high_parcel>21</high_parcel>\r\n"
                   "<insure_value>150</insure_value>\r\n"
                   "<long_parcel>30</long_parcel>\r\n"
                   "<parcel_number>0007</parcel_number>\r\n"
                   "<payment_taxes_mode>1</payment_taxes_mode>\r\n"
                   "<recipient_Phone>+55 11 5555-0101</recipient_Phone>\r\n"
                   "<recipient_address_1>Rua das Flores</recipient_address_1>\r\n"
                   "<recipient_address_2>120</recipient_address_2>\r\n"
                   "<recipient_address_3></recipient_address_3>\r\n"
                   "<recipient_city>São Paulo</recipient_city>\r\n"
                   "<recipient_documentNumber>123.456.789-09</recipient_documentNumber>\r\n"
                   "<recipient_documentType>1</recipient_documentType>\r\n"
                   "<recipient_email>ana@example.com.br</recipient_email>\r\n"
                   "<recipient_name>Ana Conceição</recipient_name>\r\n"
                   "<recipient_postal_code>01310-100</recipient_postal_code>\r\n"
                   "<recipient_state>SP</recipient_state>\r\n"
                   "<sender_address_line_1>Av. 18 de Julio</sender_address_line_1>\r\n"
                   "<sender_address_line_2>1234</sender_address_line_2>\r\n"
                   "<sender_address_line_3></sender_address_line_3>\r\n"
                   "<sender_city>Montevideo</sender_city>\r\n"
                   "<sender_country>UY</sender_country>\r\n"
                   "<sender_email>envios@example.com.uy</sender_email>\r\n"
                   "<sender_name>O'Brien &amp; Hijos &lt;SRL&gt;</sender_name>\r\n"
                   "<sender_postal_code>11200</sender_postal_code>\r\n"
                   "<sender_site></sender_site>\r\n"
                   "<sender_state></sender_state>\r\n"
                   "<weight_total_parcel>1250.00</weight_total_parcel>\r\n"
                   "<width_parcel>20.00</width_parcel>\r\n"
                   "</ship>\r\n"
                   "</web:RequestShipTrackingNumber>\r\n");
}

TEST(EnviosCorreo, ShipPayloadWithoutMerchandiseHasNoCommodities) {
    TDatosEnvio d;
    ExpectSameText(d.Request(),
                   "<ship>\r\n"
                   "<currency_type></currency_type>\r\n"
                   "<distribution_mode></distribution_mode>\r\n"
                   "<freight>0.0</freight>\r\n"
                   "<high_parcel>0</high_parcel>\r\n"
                   "<insure_value>0</insure_value>\r\n"
                   "<long_parcel>0</long_parcel>\r\n"
                   "<parcel_number>0000</parcel_number>\r\n"
                   "<payment_taxes_mode></payment_taxes_mode>\r\n"
                   "<recipient_Phone></recipient_Phone>\r\n"
                   "<recipient_address_1></recipient_address_1>\r\n"
                   "<recipient_address_2></recipient_address_2>\r\n"
                   "<recipient_address_3></recipient_address_3>\r\n"
                   "<recipient_city></recipient_city>\r\n"
                   "<recipient_documentNumber></recipient_documentNumber>\r\n"
                   "<recipient_documentType></recipient_documentType>\r\n"
                   "<recipient_email></recipient_email>\r\n"
                   "<recipient_name></recipient_name>\r\n"
                   "<recipient_postal_code></recipient_postal_code>\r\n"
                   "<recipient_state></recipient_state>\r\n"
                   "<sender_address_line_1></sender_address_line_1>\r\n"
                   "<sender_address_line_2></sender_address_line_2>\r\n"
                   "<sender_address_line_3></sender_address_line_3>\r\n"
                   "<sender_city></sender_city>\r\n"
                   "<sender_country></sender_country>\r\n"
                   "<sender_email></sender_email>\r\n"
                   "<sender_name></sender_name>\r\n"
                   "<sender_postal_code></sender_postal_code>\r\n"
                   "<sender_site></sender_site>\r\n"
                   "<sender_state></sender_state>\r\n"
                   "<weight_total_parcel> 0.00</weight_total_parcel>\r\n"
                   "<width_parcel>0.00</width_parcel>\r\n"
                   "</ship>");
}

// Each number format, seen as the element line it produces.
TEST(EnviosCorreo, ShipNumberFormats) {
    const struct {
        std::function<void(TDatosEnvio&)> set;
        const char* line;
    } cases[] = {
        // Weight: grams, two decimals, right-aligned in 5.
        {[](TDatosEnvio& d) { d.Weight_total_parcel = 1.25; },
         "<weight_total_parcel>1250.00</weight_total_parcel>"},
        {[](TDatosEnvio& d) { d.Weight_total_parcel = 0.005; },
         "<weight_total_parcel> 5.00</weight_total_parcel>"},
        {[](TDatosEnvio& d) { d.Weight_total_parcel = 0.01234; },
         "<weight_total_parcel>12.34</weight_total_parcel>"},
        {[](TDatosEnvio& d) { d.Weight_total_parcel = 0.0012345; },
         "<weight_total_parcel> 1.23</weight_total_parcel>"},
        {[](TDatosEnvio& d) { d.Weight_total_parcel = -0.002; },
         "<weight_total_parcel>-2.00</weight_total_parcel>"},
        {[](TDatosEnvio& d) { d.Weight_total_parcel = 123456.789; },
         "<weight_total_parcel>123456789.00</weight_total_parcel>"},
        // Width: two decimals; never short enough to be padded.
        {[](TDatosEnvio& d) { d.Width_parcel = 20; }, "<width_parcel>20.00</width_parcel>"},
        {[](TDatosEnvio& d) { d.Width_parcel = 7.125; }, "<width_parcel>7.13</width_parcel>"},
        {[](TDatosEnvio& d) { d.Width_parcel = -3.5; }, "<width_parcel>-3.50</width_parcel>"},
        // Height and length whole; halves away from zero.
        {[](TDatosEnvio& d) { d.High_parcel = 20.6; }, "<high_parcel>21</high_parcel>"},
        {[](TDatosEnvio& d) { d.High_parcel = 20.5; }, "<high_parcel>21</high_parcel>"},
        {[](TDatosEnvio& d) { d.High_parcel = -20.5; }, "<high_parcel>-21</high_parcel>"},
        {[](TDatosEnvio& d) { d.High_parcel = -0.4; }, "<high_parcel>0</high_parcel>"},
        {[](TDatosEnvio& d) { d.Long_parcel = 99.5; }, "<long_parcel>100</long_parcel>"},
        // Freight: one decimal, on the decimal value (12.35 is a hair below in binary).
        {[](TDatosEnvio& d) { d.Freight = 12.34; }, "<freight>12.3</freight>"},
        {[](TDatosEnvio& d) { d.Freight = 12.35; }, "<freight>12.4</freight>"},
        {[](TDatosEnvio& d) { d.Freight = 99.96; }, "<freight>100.0</freight>"},
        {[](TDatosEnvio& d) { d.Freight = -1.25; }, "<freight>-1.3</freight>"},
        // Insured value: whole, no grouping however large.
        {[](TDatosEnvio& d) { d.Insure_value = 1234567890.4; },
         "<insure_value>1234567890</insure_value>"},
        {[](TDatosEnvio& d) { d.Insure_value = 1e20; },
         "<insure_value>100000000000000000000</insure_value>"},
        // Parcel number: right-aligned in 4, blanks turned into zeros.
        {[](TDatosEnvio& d) { d.Parcel_number = 7; }, "<parcel_number>0007</parcel_number>"},
        {[](TDatosEnvio& d) { d.Parcel_number = 12345; }, "<parcel_number>12345</parcel_number>"},
        {[](TDatosEnvio& d) { d.Parcel_number = -7; }, "<parcel_number>00-7</parcel_number>"},
        // Merchandise: quantity whole, value with two decimals.
        {[](TDatosEnvio& d) { d.Mercaderias.add().commodity_quantity = 2.5; },
         "<commodity_quantity>3</commodity_quantity>"},
        {[](TDatosEnvio& d) { d.Mercaderias.add().commodity_value = 1234567.891; },
         "<commodity_value>1234567.89</commodity_value>"},
        {[](TDatosEnvio& d) { d.Mercaderias.add().commodity_value = -0.005; },
         "<commodity_value>-0.01</commodity_value>"},
    };
    for (const auto& c : cases) {
        TDatosEnvio d;
        c.set(d);
        const std::string text = d.Request();
        EXPECT_NE(text.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos)
            << "expected line " << c.line << " in\n"
            << text;
    }
}

TEST(EnviosCorreo, BagPayloads) {
    const struct {
        const char* name;
        std::function<void(TSacaCorreo&)> fill;
        const char* expected;
    } cases[] = {
        {"three packages",
         [](TSacaCorreo& s) {
             s.BagContent = 1;
             s.CountryOfOrigin = "UY";
             s.NroPrecinto = "PR-000123";
             s.ServiceSubclass = "EX";
             s.Paquetes.add().TrackingNumber = "LX000000001UY";
             s.Paquetes.add().TrackingNumber = "LX000000002UY";
             s.Paquetes.add().TrackingNumber = "LX000000003UY";
             s.ShippingNumber = 42;
             s.WeightEmptyBag = 0.25;
         },
         "<bag>\r\n"
         "<bagContent>1</bagContent>\r\n"
         "<countryOfOrigin>UY</countryOfOrigin>\r\n"
         "<nroPrecinto>PR-000123</nroPrecinto>\r\n"
         "<serviceSubclass>EX</serviceSubclass>\r\n"
         "<shipTrackingNumbers>LX000000001UY</shipTrackingNumbers>\r\n"
         "<shipTrackingNumbers>LX000000002UY</shipTrackingNumbers>\r\n"
         "<shipTrackingNumbers>LX000000003UY</shipTrackingNumbers>\r\n"
         "<shippingNumber>0042</shippingNumber>\r\n"
         "<weightEmptyBag>250</weightEmptyBag>\r\n"
         "</bag>"},
        {"no package, empty texts",
         [](TSacaCorreo& s) {
             s.BagContent = -3;
             s.CountryOfOrigin = "UY";
             s.ShippingNumber = 12345;
             s.WeightEmptyBag = 1.2346;
         },
         "<bag>\r\n"
         "<bagContent>-3</bagContent>\r\n"
         "<countryOfOrigin>UY</countryOfOrigin>\r\n"
         "<nroPrecinto></nroPrecinto>\r\n"
         "<serviceSubclass></serviceSubclass>\r\n"
         "<shippingNumber>12345</shippingNumber>\r\n"
         "<weightEmptyBag>1235</weightEmptyBag>\r\n"
         "</bag>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSacaCorreo s;
        c.fill(s);
        ExpectSameText(s.Request(), c.expected);
    }
}

TEST(EnviosCorreo, BagRequestWrapsPayloadInOperation) {
    TEnviosCorreo e;
    FillCredentials(e);
    e.Saca().BagContent = 2;
    e.Saca().CountryOfOrigin = "UY";
    e.Saca().NroPrecinto = "P1";
    e.Saca().ServiceSubclass = "EX";
    e.Saca().Paquetes.add().TrackingNumber = "LX000000009UY";
    e.Saca().ShippingNumber = 3;
    e.Saca().WeightEmptyBag = 0.5;

    ExpectSameText(e.RequestBagTrackingNumber(),
                   "<web:RequestBagTrackingNumber>\r\n"
                   "<user>usuario1</user>\r\n"
                   "<password>cl@ve&amp;1</password>\r\n"
                   "<account>0001234</account>\r\n"
                   "<subaccount>01</subaccount>\r\n"
                   "<bag>\r\n"
                   "<bagContent>2</bagContent>\r\n"
                   "<countryOfOrigin>UY</countryOfOrigin>\r\n"
                   "<nroPrecinto>P1</nroPrecinto>\r\n"
                   "<serviceSubclass>EX</serviceSubclass>\r\n"
                   "<shipTrackingNumbers>LX000000009UY</shipTrackingNumbers>\r\n"
                   "<shippingNumber>0003</shippingNumber>\r\n"
                   "<weightEmptyBag>500</weightEmptyBag>\r\n"
                   "</bag>\r\n"
                   "</web:RequestBagTrackingNumber>\r\n");
}

void FillDispatch(correo::TDespacho& d) {
    // Seconds are dropped, not rounded: 09:05:59 goes out as 0905.
    d.Departure = local_days{2024y / January / 31} + 9h + 5min + 59s;
    d.AirportOfLoading = "GRU";
    d.AirportOfDeparture = "MVD";
    d.Airline = "Aerolíneas Sur";
    d.FlightNumber = "AS 1234";
    d.Sacas.add().ShippingNumber = "0042";
    d.Sacas.add().ShippingNumber = "12345";
}

// The operation text's final line break is trimmed into the envelope, while
// the payload's own line breaks stay.
TEST(EnviosCorreo, DispatchRequestInEnvelope) {
    TEnviosCorreo e;
    FillCredentials(e);
    FillDispatch(e.Despacho());

    ExpectSameText(e.SoapEnv(e.RequestDispatchNumber()),
                   "<soapenv:Envelope"
                   " xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
                   " xmlns:web=\"" BULTERA_SERVICE_NAMESPACE
                   "\">\r\n"
                   "<soapenv:Header/>\r\n"
                   "<soapenv:Body>\r\n"
                   "<web:RequestDispatchNumber>\r\n"
                   "<user>usuario1</user>\r\n"
                   "<password>cl@ve&amp;1</password>\r\n"
                   "<account>0001234</account>\r\n"
                   "<subaccount>01</subaccount>\r\n"
                   "<departureDate>20240131</departureDate>\r\n"
                   "<timeOfDeparture>0905</timeOfDeparture>\r\n"
                   "<airportOfOffloading>GRU</airportOfOffloading>\r\n"
                   "<airportTransshipment></airportTransshipment>\r\n"
                   "<airline>Aerolíneas Sur</airline>\r\n"
                   "<flightNumber>AS 1234</flightNumber>\r\n"
                   "<airportOfDeparture>MVD</airportOfDeparture>\r\n"
                   "<shippingNumber>0042</shippingNumber>\r\n"
                   "<shippingNumber>12345</shippingNumber>\r\n"
                   "</web:RequestDispatchNumber>\r\n"
                   "</soapenv:Body>\r\n"
                   "</soapenv:Envelope>\r\n");
}

TEST(EnviosCorreo, DispatchTimesAndNoBags) {
    const struct {
        local_seconds departure;
        const char* expected;
    } cases[] = {
        {local_days{2024y / January / 31} + 9h + 5min,
         "<departureDate>20240131</departureDate>\r\n"
         "<timeOfDeparture>0905</timeOfDeparture>\r\n"},
        {local_days{2022y / September / 2} + 23h + 59min + 59s,
         "<departureDate>20220902</departureDate>\r\n"
         "<timeOfDeparture>2359</timeOfDeparture>\r\n"},
        {local_days{2025y / December / 1},
         "<departureDate>20251201</departureDate>\r\n"
         "<timeOfDeparture>0000</timeOfDeparture>\r\n"},
    };
    for (const auto& c : cases) {
        correo::TDespacho d;
        d.Departure = c.departure;
        ExpectSameText(d.Request(), std::string(c.expected) +
                                        "<airportOfOffloading></airportOfOffloading>\r\n"
                                        "<airportTransshipment></airportTransshipment>\r\n"
                                        "<airline></airline>\r\n"
                                        "<flightNumber></flightNumber>\r\n"
                                        "<airportOfDeparture></airportOfDeparture>");
    }
}

TEST(EnviosCorreo, VersionRequestAndItsEnvelope) {
    TEnviosCorreo e;
    FillCredentials(e);
    // Carriers filled or not, the version request carries no payload.
    FillPackage(e.Datos());

    const std::string request = e.RequestVersion();
    ExpectSameText(request,
                   "<web:RequestVersion>\r\n"
                   "<user>usuario1</user>\r\n"
                   "<password>cl@ve&amp;1</password>\r\n"
                   "<account>0001234</account>\r\n"
                   "<subaccount>01</subaccount>\r\n"
                   "</web:RequestVersion>\r\n");
    ExpectSameText(e.SoapEnv(request),
                   "<soapenv:Envelope"
                   " xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
                   " xmlns:web=\"" BULTERA_SERVICE_NAMESPACE
                   "\">\r\n"
                   "<soapenv:Header/>\r\n"
                   "<soapenv:Body>\r\n"
                   "<web:RequestVersion>\r\n"
                   "<user>usuario1</user>\r\n"
                   "<password>cl@ve&amp;1</password>\r\n"
                   "<account>0001234</account>\r\n"
                   "<subaccount>01</subaccount>\r\n"
                   "</web:RequestVersion>\r\n"
                   "</soapenv:Body>\r\n"
                   "</soapenv:Envelope>\r\n");
}

TEST(EnviosCorreo, EnvelopeTrimsOnlyTheEnds) {
    TEnviosCorreo e;
    ExpectSameText(e.SoapEnv(" \t\r\n<a>\r\n x \r\n</a>\r\n\r\n"),
                   "<soapenv:Envelope"
                   " xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
                   " xmlns:web=\"" BULTERA_SERVICE_NAMESPACE
                   "\">\r\n"
                   "<soapenv:Header/>\r\n"
                   "<soapenv:Body>\r\n"
                   "<a>\r\n x \r\n</a>\r\n"
                   "</soapenv:Body>\r\n"
                   "</soapenv:Envelope>\r\n");
}

TEST(EnviosCorreo, PrefixOfTheOperationElement) {
    const struct {
        const char* assigned;
        const char* stored;
        const char* first_line;
    } cases[] = {
        {"web:", "web:", "<web:RequestVersion>\r\n"},
        {"web", "web:", "<web:RequestVersion>\r\n"},
        {"ns1", "ns1:", "<ns1:RequestVersion>\r\n"},
        {"", "", "<RequestVersion>\r\n"},
    };
    TEnviosCorreo e;
    EXPECT_EQ(e.NS(), "web:");
    for (const auto& c : cases) {
        e.setNS(c.assigned);
        EXPECT_EQ(e.NS(), c.stored) << c.assigned;
        const std::string text = e.RequestVersion();
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.first_line) << c.assigned;
        const std::string last = std::string("</") + c.stored + "RequestVersion>\r\n";
        EXPECT_EQ(text.substr(text.size() - last.size()), last) << c.assigned;
    }
}

// Numbers keep their point under a comma-decimal locale, for the C library
// and for C++ streams alike.
TEST(EnviosCorreo, NumbersUseAPointUnderCommaLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "es_UY.UTF-8") == nullptr)
        REQUIRE_SERVICE("es_UY.UTF-8 not installed");
    const std::locale previous_global = std::locale::global(std::locale("es_UY.UTF-8"));
    struct Restore {
        std::string c;
        std::locale cpp;
        ~Restore() {
            std::locale::global(cpp);
            std::setlocale(LC_ALL, c.c_str());
        }
    } restore{previous, previous_global};
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    TEnviosCorreo e;
    FillPackage(e.Datos());
    e.Datos().Weight_total_parcel = 1234.5678;
    e.Saca().WeightEmptyBag = 1234.5;
    const std::string ship = e.RequestShipTrackingNumber();
    const std::string bag = e.RequestBagTrackingNumber();

    for (const char* line : {"<commodity_value>15.50</commodity_value>", "<freight>12.3</freight>",
                             "<weight_total_parcel>1234567.80</weight_total_parcel>",
                             "<width_parcel>20.00</width_parcel>"}) {
        EXPECT_NE(ship.find(line), std::string::npos) << line;
    }
    EXPECT_NE(bag.find("<weightEmptyBag>1234500</weightEmptyBag>"), std::string::npos);
    EXPECT_EQ(ship.find(','), std::string::npos) << ship;
}

TEST(EnviosCorreo, SacaPaquetesLookupAndWeight) {
    ISacaPaquetes p;
    EXPECT_FALSE(p.esta_paquete(""));
    EXPECT_EQ(p.peso(), 0.0);

    ISacaPaquete& first = p.add();
    first.TrackingNumber = "LX000000001UY";
    first.Peso = 1.25;
    for (int i = 0; i < 20; ++i) p.add();  // the first item must not move
    first.Peso = 1.5;
    p.get_item(1).TrackingNumber = "LX000000002UY";
    p.get_item(1).Peso = 0.25;

    EXPECT_TRUE(p.esta_paquete("LX000000001UY"));
    EXPECT_TRUE(p.esta_paquete("LX000000002UY"));
    EXPECT_FALSE(p.esta_paquete("lx000000001uy"));  // letter case counts
    EXPECT_FALSE(p.esta_paquete("LX000000001"));    // whole numbers only
    EXPECT_TRUE(p.esta_paquete(""));                // the items left empty
    EXPECT_DOUBLE_EQ(p.peso(), 1.75);
    EXPECT_EQ(p.Count(), 21);
    EXPECT_THROW(p.get_item(21), std::out_of_range);
    EXPECT_THROW(p.get_item(-1), std::out_of_range);

    p.Clear();
    EXPECT_EQ(p.Count(), 0);
    EXPECT_FALSE(p.esta_paquete("LX000000001UY"));
}

}  // namespace
}  // namespace bultera
