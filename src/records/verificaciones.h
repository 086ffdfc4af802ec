#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/paquete_checks.h"

namespace bultera {

struct Objetos;
class TPaquete;
class TMercaderias;

// Checks of what a paid label depends on: the service or customs refuses a
// wrong document, postal code or tariff code one paid request later. They
// come after the editor's checks (ChequeoPaquete) and warn; the caller
// decides whether a warning stops it.

// Brazilian individual taxpayer number: 11 digits with both check digits
// right, not all one digit. Dots, hyphens, slashes and blanks as typed are
// passed over; any other character fails.
bool CpfValido(std::string_view documento);
// Company taxpayer number: 14 digits with both check digits right.
bool CnpjValido(std::string_view documento);

// A postal code (CEP): 8 digits, a hyphen allowed ("01310-100"). The digits,
// or an empty text when it is not one.
std::string DigitosDeCep(std::string_view cep);
// Whether an 8-digit CEP lies inside the public CEP ranges of the state
// (its two-letter code). False for a state code not among the 27.
bool CepDelEstado(std::string_view cep8, std::string_view estado);

// A tariff (HS) code: 6 to 8 digits; dots as typed ("6109.10") are passed over.
bool CodigoArancelValido(std::string_view codigo);
// A telephone: 10 or 11 digits once blanks, signs ("+-().") and a leading
// "+55" are taken off.
bool TelefonoValido(std::string_view telefono);
// name@domain.tld: one "@", no blanks, a domain of dot-separated parts.
bool EmailValido(std::string_view email);

// A UPU S10 item identifier: two letters, eight digits, the check digit
// (weights 8 6 4 2 3 5 9 7; 11 minus the sum modulo 11, 10 gives 0 and 11
// gives 5) and two letters. Upper-case letters only, as the service issues them.
bool S10Valido(std::string_view numero);
// The check digit of eight digits; '\0' when they are not eight digits.
char DigitoS10(std::string_view ocho);

// What the checks look at, as codes (the catalogs' `codigo`), so they run
// without a database.
struct TLineaVerificable {
    std::string codigoHs;
    double cantidad = 0.0;
    double valor = 0.0;
};
struct TDatosVerificables {
    std::string tipoDocumento;  // "CPF", "CNPJ", "PASSAPORTE" (document type catalog)
    std::string documento;
    std::string estado;  // state code
    std::string cep;
    double peso = 0.0;
    std::string telefono;
    std::string email;  // recipient's
    std::vector<TLineaVerificable> mercaderias;
};

// Every warning, in a fixed order, each with the editor's control at fault:
// at least one merchandise line; the document by its type (a type other
// than those three cannot be checked, and is a warning itself); the CEP
// against the state (no state is a warning: nothing to check it by); each
// line's tariff code, quantity and value; the weight; the e-mail and the
// telephone when given. Empty when there is nothing to warn about.
std::vector<TFalloDeEntrada> AvisosAntesDeComprar(const TDatosVerificables& d);

// The same for a package record, its catalog ids turned into codes.
TDatosVerificables DatosVerificables(Objetos& o, const TPaquete& p);
std::vector<TFalloDeEntrada> AvisosAntesDeComprar(Objetos& o, const TPaquete& p);

// The same for the editor's entry and its merchandise lines, before they
// are copied into the record.
std::vector<TFalloDeEntrada> AvisosAntesDeComprar(Objetos& o, const TEntradaPaquete& e,
                                                  const TMercaderias& lineas);

// The document as the request carries it: a CPF or a CNPJ by its digits
// alone, any other trimmed.
std::string DocumentoParaEnviar(std::string_view tipoDocumento, std::string_view documento);

// The figures of a package's request, each checked as the request writes
// it: a figure that is not finite, or whose text is wider than
// kAnchoDeCifra, cannot be written; the weight and each line's value must
// come out above 0 once rounded, each line's quantity be a whole number
// from 1. The operator cannot send past these: the request would not say
// what was meant.
inline constexpr std::size_t kAnchoDeCifra = 12;
struct TCifrasDelPedido {
    double peso = 0.0;  // kilograms; the request writes grams with two decimals
    double flete = 0.0, seguro = 0.0, altura = 0.0, largo = 0.0, ancho = 0.0;
    std::vector<TLineaVerificable> mercaderias;
};
TCifrasDelPedido CifrasDelPedido(const TPaquete& p);
std::vector<TFalloDeEntrada> CifrasQueNoSeEnvian(const TCifrasDelPedido& c);

// The warnings as one line: their messages joined by "; ".
std::string TextoDeAvisos(const std::vector<TFalloDeEntrada>& avisos);

}  // namespace bultera
