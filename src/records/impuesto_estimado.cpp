#include "records/impuesto_estimado.h"

#include <algorithm>

#include "records/verificaciones_brasil.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"

namespace bultera {

TImpuestoEstimado ImpuestoEstimado(double valorUsd, const std::vector<TTramoImpuesto>& tramos,
                                   double icmsPorcentaje) {
    TImpuestoEstimado r;
    r.valorUsd = valorUsd;
    if (tramos.empty() || !(valorUsd > 0)) return r;
    const auto tramo = std::find_if(tramos.begin(), tramos.end(),
                                    [&](const TTramoImpuesto& t) { return valorUsd <= t.hasta; });
    const TTramoImpuesto& t = tramo == tramos.end() ? tramos.back() : *tramo;
    r.importacion = std::max(0.0, valorUsd * t.porcentaje / 100.0 - t.deduccion);
    const double base = valorUsd + r.importacion;
    r.icms = base / (1.0 - icmsPorcentaje / 100.0) - base;
    return r;
}

double ValorDeclarado(const std::vector<TLineaDeReglas>& lineas) {
    double total = 0.0;
    for (const TLineaDeReglas& l : lineas) total += l.cantidad * l.valor;
    return total;
}

std::optional<double> ValorEnDolares(const TReglasBrasil& reglas, const std::string& moneda,
                                     double valor) {
    const std::string codigo = UpperCase(Trim(moneda));
    if (codigo.empty() || codigo == "USD") return valor;
    const auto tasa = reglas.tasasUsd.find(codigo);
    if (tasa == reglas.tasasUsd.end()) return std::nullopt;
    return valor / tasa->second;
}

std::optional<TImpuestoEstimado> ImpuestoEstimado(const TReglasBrasil& reglas,
                                                  const std::string& moneda, double valor) {
    if (reglas.tramos.empty()) return std::nullopt;
    const auto usd = ValorEnDolares(reglas, moneda, valor);
    if (!usd) return std::nullopt;
    return ImpuestoEstimado(*usd, reglas.tramos, reglas.icmsPorcentaje.value_or(0.0));
}

std::string TextoDeImpuesto(const TReglasBrasil& reglas, const std::string& moneda, double valor) {
    if (reglas.tramos.empty() || !(valor > 0)) return {};
    const auto i = ImpuestoEstimado(reglas, moneda, valor);
    if (!i) return "sin tasa " + UpperCase(Trim(moneda));
    return "US$ " + FormatoFijo(i->total(), 2);
}

std::string TextoDeValorEImpuesto(const TReglasBrasil& reglas, const std::string& moneda,
                                  double valor) {
    const std::string codigo = Trim(moneda).empty() ? "USD" : UpperCase(Trim(moneda));
    std::string texto = "Valor total: " + FormatoFijo(valor, 2) + " " + codigo;
    if (reglas.tramos.empty()) return texto;
    const auto i = ImpuestoEstimado(reglas, moneda, valor);
    if (!i)
        return texto + "    Impuesto estimado: no hay tasa de cambio para " + codigo + " (regla " +
               kReglaTasaUsd + codigo + ")";
    return texto + "    Impuesto estimado en Brasil: US$ " + FormatoFijo(i->total(), 2) +
           " (importación " + FormatoFijo(i->importacion, 2) + " + ICMS " +
           FormatoFijo(i->icms, 2) + "; es una estimación)";
}

}  // namespace bultera
