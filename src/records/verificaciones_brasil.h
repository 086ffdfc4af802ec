#pragma once

#include <string>
#include <vector>

#include "records/paquete_checks.h"
#include "records/reglas_brasil.h"

namespace bultera {

class DBConn;
class TMercaderias;
class TPaquete;

// What Brazil's rules look at in a parcel.
struct TLineaDeReglas {
    std::string descripcion;
    std::string codigoHs;
    double cantidad = 0.0;
    double valor = 0.0;  // unit value, in the parcel's currency
};
struct TDatosDeReglas {
    std::string fecha;   // yyyyMMdd; empty: today
    std::string moneda;  // currency code; empty is US$
    double peso = 0.0;   // kg
    std::vector<TLineaDeReglas> lineas;
};

// The warnings of Brazil's rules in force, each naming its rule: declared
// value over valor-maximo-usd once converted (or no rate to convert it), weight
// over peso-maximo-kg, a line without a description, a description that is
// only vague words or has fewer than 3 letters, an HS code with a prohibited
// prefix.
std::vector<TFalloDeEntrada> AvisosDeReglas(const TReglasBrasil& reglas, const TDatosDeReglas& d);

// The lines whose HS code starts with a prohibited prefix, one message each
// joined by "; " ("Mercadería prohibida para Brasil: NCM 240220 (regla
// ncm-prohibidos)"); empty when there are none. No operator may send these.
std::string MercaderiaProhibida(const TReglasBrasil& reglas, const TDatosDeReglas& d);

// Whether a description says nothing of the content: empty, only words of
// the vague list, or fewer than 3 letters.
bool DescripcionVaga(const TReglasBrasil& reglas, const std::string& descripcion);

TDatosDeReglas DatosDeReglas(const TPaquete& p);
TDatosDeReglas DatosDeReglas(const std::string& moneda, double peso, const TMercaderias& lineas);

// The package editor's line beside the merchandise: the total value and
// the estimated tax, by the rules in force on `fecha` (empty: today).
std::string ValorEImpuestoDelEditor(DBConn& db, const std::string& fecha, const std::string& moneda,
                                    const TMercaderias& lineas);

// Appends the warnings of the rules in force on the parcel's date, read from
// the database.
void AgregoAvisosDeReglas(DBConn& db, const TDatosDeReglas& d,
                          std::vector<TFalloDeEntrada>& avisos);

}  // namespace bultera
