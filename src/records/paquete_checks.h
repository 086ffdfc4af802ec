#pragma once

#include <optional>
#include <string>

namespace bultera {

class TPaquete;
class TMercaderia;

// What the operator typed in the package editor, as the editor reads it:
// combos by the code of their selection, number boxes by their converted
// value, texts as typed. The command-line tool and the windows check and
// copy through the same functions.
struct TEntradaPaquete {
    int idModo = 0;
    int idMoneda = 0;
    std::string moneda;  // text of the currency code combo
    std::string flete, seguro, alto, largo, peso, ancho;  // number boxes, as typed
    int idMetodoDePago = 0;
    std::string recNombre, recDocumento;
    int recIdTipoDocumento = 0;
    int recIdEstado = 0;
    std::string recDireccion, recDireccionNumero, recCodPostal, recDireccionOtrosDatos,
        recCiudad, recTelefono, recEMail;
    std::string remNombre, remDireccion, remDireccionNumero, remCodPostal,
        remDireccionOtrosDatos;
    int remIdPais = 0;
    std::string remCiudad, remEmail, remSitioWeb;
};

// A failed entry check: the message for the operator and the name of the
// control that gets the focus (the editor's control names).
struct TFalloDeEntrada {
    std::string control;
    std::string mensaje;
};

// The editor's checks, in their fixed order; the first that fails, or
// nothing when all pass. Only zero fails a number: a negative one passes.
std::optional<TFalloDeEntrada> ChequeoPaquete(const TEntradaPaquete& e);

// Copies a checked entry into the package: texts trimmed (the web site as
// well), numbers converted, combos by code, the currency by its code text.
void CopioEntrada(const TEntradaPaquete& e, TPaquete& p);

// The entry the editor would read after showing the package: numbers as its
// boxes show them (TextoDeImporte), combos by the ids of the record. The
// currency combo's id is the caller's (a catalog lookup of `p.moneda`).
// Lets a package made elsewhere (an imported row) go through ChequeoPaquete.
TEntradaPaquete EntradaDe(const TPaquete& p, int idMoneda);

// The merchandise window's entry.
struct TEntradaMercaderia {
    std::string descripcion, codigoHs, cantidad, valor;
};
std::optional<TFalloDeEntrada> ChequeoMercaderia(const TEntradaMercaderia& e);
// Description and HS code as typed (not trimmed), the numbers converted.
void CopioEntrada(const TEntradaMercaderia& e, TMercaderia& m);
// The merchandise window's entry for a line, as it shows one.
TEntradaMercaderia EntradaDe(const TMercaderia& m);

// How the editor shows a measure or an amount: two decimals, right-aligned
// in ten characters ("      0.00").
std::string TextoDeImporte(double x);
// How the merchandise window shows a quantity or a value: up to 15
// significant digits, no trailing zeros, no point for whole numbers (2, 2.5).
std::string TextoGeneral(double x);

}  // namespace bultera
