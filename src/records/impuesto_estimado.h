#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/reglas_brasil.h"

namespace bultera {

// What Brazil is likely to charge the recipient of a parcel, in US$: the
// import tax of its bracket, then the state tax (ICMS) on top. An estimate:
// customs has the last word.
struct TImpuestoEstimado {
    double valorUsd = 0.0;
    double importacion = 0.0;
    double icms = 0.0;
    double total() const { return importacion + icms; }
};

// The import tax is the bracket's percentage of the value less its
// deduction, never below 0; a value above the last bracket's limit pays as
// the last bracket. ICMS is charged "por dentro": it is part of its own base,
// so it is (value + import tax) / (1 - ICMS) - (value + import tax).
TImpuestoEstimado ImpuestoEstimado(double valorUsd, const std::vector<TTramoImpuesto>& tramos,
                                   double icmsPorcentaje);

// The declared value of merchandise lines: quantity times unit value, summed.
struct TLineaDeReglas;
double ValorDeclarado(const std::vector<TLineaDeReglas>& lineas);
// A value in `moneda` turned into US$ with the rules' rates; an empty code
// is taken as US$. Nothing when the currency has no rate.
std::optional<double> ValorEnDolares(const TReglasBrasil& reglas, const std::string& moneda,
                                     double valor);

// The estimate for a parcel's value in its currency, or nothing when the
// rules give no brackets or the currency has no rate.
std::optional<TImpuestoEstimado> ImpuestoEstimado(const TReglasBrasil& reglas,
                                                  const std::string& moneda, double valor);

// The estimate as the lists show it: "US$ 22.30", or "sin tasa BRL" when
// the currency has no rate, or empty without brackets or without a value.
std::string TextoDeImpuesto(const TReglasBrasil& reglas, const std::string& moneda, double valor);
// As the package editor shows it beside the total value, labelled as an
// estimate.
std::string TextoDeValorEImpuesto(const TReglasBrasil& reglas, const std::string& moneda,
                                  double valor);

}  // namespace bultera
