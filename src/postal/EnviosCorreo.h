#pragma once

#include <chrono>
#include <string>

#include "shell/coleccion.h"

namespace bultera {

// The request texts of the postal web service: the operation element with
// the account credentials and its payload, and the SOAP 1.1 envelope around
// it. The texts are built line by line, CR LF after each line; values go in
// through TextoParaXml.

// Element text for a request: "&", "<" and ">" written as entities, so that
// a name like "Pérez & Hijos" cannot break the request or add elements of its
// own; characters that XML 1.0 does not allow (control characters other than
// tab and line breaks, U+FFFE, U+FFFF, surrogates, bytes that are not UTF-8)
// left out, since a strict service refuses the whole request for one of
// them. The stored value keeps them: only what is sent is cleaned.
std::string TextoParaXml(const std::string& valor);

// URI of the service's target namespace, bound to the "web" prefix of the
// envelope. Fixed when the program is built (BULTERA_SERVICE_NAMESPACE).
const char* ServiceNamespace();

// One merchandise line as the service sees it.
struct TCommodity {
    std::string commodity_description;
    std::string commodity_hs_code;
    double commodity_quantity = 0.0;
    double commodity_value = 0.0;
};

class TCommodities : public TColeccion<TCommodity> {};

// One package as the service sees it. Filled by the numbering workflow from
// a package and by the spreadsheet import from a pasted row.
class TDatosEnvio {
public:
    // The <ship> element: the merchandise lines, then the package's fields in
    // the service's order, without a final line break.
    std::string Request() const;

    std::string Currency_type;
    std::string Distribution_mode;
    double Freight = 0.0;
    double High_parcel = 0.0;
    double Insure_value = 0.0;
    double Long_parcel = 0.0;
    int Parcel_number = 0;  // the package's local id
    std::string Payment_taxes_mode;
    std::string Recipient_Phone;
    std::string Recipient_address_1;
    std::string Recipient_address_2;
    std::string Recipient_address_3;
    std::string Recipient_city;
    std::string Recipient_documentNumber;
    std::string Recipient_documentType;
    std::string Recipient_email;
    std::string Recipient_name;
    std::string Recipient_postal_code;
    std::string Recipient_state;
    std::string Sender_address_line_1;
    std::string Sender_address_line_2;
    std::string Sender_address_line_3;
    std::string Sender_city;
    std::string Sender_country;
    std::string Sender_email;
    std::string Sender_name;
    std::string Sender_postal_code;
    std::string Sender_site;
    std::string Sender_state;
    double Weight_total_parcel = 0.0;  // kilograms; sent in grams
    double Width_parcel = 0.0;
    TCommodities Mercaderias;
};

// One package in a bag.
struct ISacaPaquete {
    std::string TrackingNumber;
    double Peso = 0.0;
};

class ISacaPaquetes : public TColeccion<ISacaPaquete> {
public:
    // True when an item has exactly that tracking number (letter case counts).
    bool esta_paquete(const std::string& trackingnumber) const;
    // The sum of the items' Peso.
    double peso() const;
};

// One bag as the service sees it.
class TSacaCorreo {
public:
    // The <bag> element, without a final line break.
    std::string Request() const;

    int BagContent = 0;
    std::string CountryOfOrigin;
    std::string NroPrecinto;
    std::string ServiceSubclass;
    int ShippingNumber = 0;       // the bag's local id
    double WeightEmptyBag = 0.0;  // kilograms; sent in grams
    ISacaPaquetes Paquetes;
};

// One bag of a dispatch: its id as the service expects it (zero-padded).
struct ISacaDespacho {
    std::string ShippingNumber;
};

class ISacasDespacho : public TColeccion<ISacaDespacho> {};

// The dispatch carrier bears the same name as the dispatch record, which is
// a different class; it lives in its own namespace so both can be used side
// by side (the record holds one of these through its TEnviosCorreo).
namespace correo {

// One dispatch as the service sees it.
class TDespacho {
public:
    // The dispatch's elements, with no wrapping element (they stand directly
    // in the operation element), without a final line break.
    std::string Request() const;

    // Local date and time of day. Starts at 30 December 1899, midnight: the
    // date that stands for none.
    std::chrono::local_seconds Departure{
        std::chrono::local_days{std::chrono::year{1899} / 12 / 30}};
    std::string AirportOfLoading;  // sent as airportOfOffloading: the destination
    std::string AirporttransShipment;
    std::string Airline;
    std::string FlightNumber;
    std::string AirportOfDeparture;
    ISacasDespacho Sacas;
};

}  // namespace correo

// Builds the four requests of the postal web service. Fill the credentials
// and the carrier of the operation, call the operation, and wrap its text
// with SoapEnv: SoapEnv(RequestShipTrackingNumber()) is the body to post.
// Building changes nothing; the carriers keep their content until refilled.
class TEnviosCorreo {
public:
    // Prefix of the operation element, colon included ("web:" at first).
    const std::string& NS() const { return fNS; }
    // A prefix without its final colon gets one; an empty one leaves the
    // operation element without prefix.
    void setNS(const std::string& Value);

    const std::string& User() const { return fUser; }
    void setUser(const std::string& Value) { fUser = Value; }
    // Sent in clear text inside the TLS connection.
    const std::string& Password() const { return fPassword; }
    void setPassword(const std::string& Value) { fPassword = Value; }
    const std::string& Account() const { return fAccount; }
    void setAccount(const std::string& Value) { fAccount = Value; }
    const std::string& SubAccount() const { return fSubAccount; }
    void setSubAccount(const std::string& Value) { fSubAccount = Value; }

    TDatosEnvio& Datos() { return fDatos; }
    const TDatosEnvio& Datos() const { return fDatos; }
    TSacaCorreo& Saca() { return fSaca; }
    const TSacaCorreo& Saca() const { return fSaca; }
    correo::TDespacho& Despacho() { return fDespacho; }
    const correo::TDespacho& Despacho() const { return fDespacho; }

    // The operation elements; each line, the last included, ends in CR LF.
    std::string RequestVersion() const;
    std::string RequestShipTrackingNumber() const;  // payload: Datos
    std::string RequestBagTrackingNumber() const;   // payload: Saca
    std::string RequestDispatchNumber() const;      // payload: Despacho

    // The SOAP 1.1 envelope around `request` (trimmed), six lines each ending
    // in CR LF, with no XML declaration.
    std::string SoapEnv(const std::string& request) const;

private:
    std::string operacion(const char* nombre, const std::string* payload) const;

    std::string fNS = "web:";
    std::string fUser;
    std::string fPassword;
    std::string fAccount;
    std::string fSubAccount;
    TDatosEnvio fDatos;
    TSacaCorreo fSaca;
    correo::TDespacho fDespacho;
};

}  // namespace bultera
