#include "records/lista_paquetes_brasil.h"

#include "records/impuesto_estimado.h"

namespace bultera {

TColumnasBrasil::TColumnasBrasil(DBConn& db) : reglas_(LeoReglas(db)) {}

std::string TColumnasBrasil::Impuesto(const std::string& fecha, const std::string& moneda,
                                      double valor) {
    auto r = por_fecha_.find(fecha);
    if (r == por_fecha_.end()) r = por_fecha_.emplace(fecha, ReglasEn(reglas_, fecha)).first;
    return TextoDeImpuesto(r->second, moneda, valor);
}

std::string TColumnasBrasil::Anulado(const std::string& motivo) {
    return motivo.empty() ? std::string{} : "Anulado: " + motivo;
}

}  // namespace bultera
