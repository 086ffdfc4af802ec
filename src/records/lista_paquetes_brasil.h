#pragma once

#include <map>
#include <string>
#include <vector>

#include "records/reglas_brasil.h"

namespace bultera {

class DBConn;

// The package list's columns that come from Brazil's rules and the
// annulments: the estimated tax of each row by the rules of its date, read
// once per list, and the annulment's reason.
class TColumnasBrasil {
public:
    explicit TColumnasBrasil(DBConn& db);
    // "US$ 22.30", "sin tasa EUR", or empty when no brackets are in force.
    std::string Impuesto(const std::string& fecha, const std::string& moneda, double valor);
    // "Anulado: <motivo>", or empty for a package that was not annulled.
    static std::string Anulado(const std::string& motivo);

private:
    std::vector<TRegla> reglas_;
    std::map<std::string, TReglasBrasil> por_fecha_;
};

// The select items the list reads them from, for a package aliased "p".
inline constexpr const char* kColumnasBrasilSql =
    "  p.moneda, p.fecha, (select sum(v.cantidad*v.valor) from BUL00002 v where v.id=p.id) as "
    "valortotal, (select a.motivo from BUL00026 a where a.id=p.id) as anulado,";

}  // namespace bultera
