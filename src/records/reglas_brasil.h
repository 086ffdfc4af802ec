#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bultera {

class DBConn;
class TListView;

// Brazil's import rules, kept as data (BUL00025) because the law changes
// them: each key has values, each from the day it takes effect. The value in
// force on a parcel's date is the one with the latest "válida desde" on or
// before it.
inline constexpr const char* kReglaValorMaximo = "valor-maximo-usd";
inline constexpr const char* kReglaPesoMaximo = "peso-maximo-kg";
inline constexpr const char* kReglaNcmProhibidos = "ncm-prohibidos";
inline constexpr const char* kReglaDescripcionesVagas = "descripciones-vagas";
inline constexpr const char* kReglaTasaUsd = "tasa-usd-";  // + currency code: units of it per US$
inline constexpr const char* kReglaImpuestoTramos = "impuesto-tramos";
inline constexpr const char* kReglaIcms = "icms-porcentaje";
inline constexpr const char* kReglaRemessaConforme = "remessa-conforme";

struct TRegla {
    std::string clave;
    std::string desde;  // yyyyMMdd
    std::string valor;
};

// Why `valor` cannot be the value of `clave` (an unknown key, a malformed
// value), or an empty text when it can.
std::string ReglaMalFormada(const std::string& clave, const std::string& valor);

// Every stored rule, by key and then date.
std::vector<TRegla> LeoReglas(DBConn& db);
// Stores `valor` for `clave` from `desde` (yyyyMMdd) on, replacing a value
// given for that same day. A malformed value raises BulteraError with its
// reason and nothing is written: the value in force stays.
void GuardoRegla(DBConn& db, const std::string& clave, const std::string& valor,
                 const std::string& desde);

// One bracket of the import tax: up to `hasta` US$, `porcentaje` of the
// value less `deduccion` US$.
struct TTramoImpuesto {
    double hasta = 0.0;
    double porcentaje = 0.0;
    double deduccion = 0.0;
};

// The rules in force on one day, read. A key with no value in force on that
// day checks nothing.
struct TReglasBrasil {
    std::string fecha;  // yyyyMMdd they are in force on
    std::optional<double> valorMaximoUsd;
    std::optional<double> pesoMaximoKg;
    std::vector<std::string> ncmProhibidos;       // digit prefixes
    std::vector<std::string> descripcionesVagas;  // as searched: lower case, no accents
    std::map<std::string, double> tasasUsd;       // currency code -> units of it per US$
    std::vector<TTramoImpuesto> tramos;           // ascending
    std::optional<double> icmsPorcentaje;
    bool remessaConforme = false;
};

// The value of `clave` in force on `fecha` among `reglas`, if any.
std::optional<std::string> ReglaVigente(const std::vector<TRegla>& reglas, const std::string& clave,
                                        const std::string& fecha);
// The rules in force on `fecha` (yyyyMMdd; empty: today).
TReglasBrasil ReglasEn(const std::vector<TRegla>& reglas, std::string fecha);
TReglasBrasil ReglasEn(DBConn& db, const std::string& fecha);

// Each key once, with the value in force on `fecha` and since when: the
// key as caption, then value and "válida desde" (yyyyMMdd).
void ListoReglasVigentes(const std::vector<TRegla>& reglas, const std::string& fecha,
                         TListView& lista);

// Reads the brackets "hasta:porcentaje[-deduccion];..." ("50:20;3000:60-20").
// Its reason in `error` when malformed.
std::vector<TTramoImpuesto> LeoTramos(const std::string& valor, std::string* error = nullptr);

}  // namespace bultera
