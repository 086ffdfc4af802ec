#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/Funciones.h"

namespace bultera {

class TImpQuery;

// Where a package stands, as the export and the day's summary name it.
inline constexpr const char* kEstadoPendiente = "Pendiente";
inline constexpr const char* kEstadoDesconocido = "Desconocido";
inline constexpr const char* kEstadoNumerado = "Numerado";
inline constexpr const char* kEstadoEnSaca = "En saca";
inline constexpr const char* kEstadoDespachado = "Despachado";

// Which packages an export takes; every part left empty takes them all.
struct FiltroExportacion {
    std::optional<TDate> desde, hasta;
    int saca = 0;             // only the packages of this bag
    int despacho = 0;         // only the packages in the bags of this dispatch
    bool pendientes = false;  // only those still without a number
};

// One package as the export writes it.
struct PaqueteExportado {
    int id = 0;
    std::string fecha;  // yyyyMMdd
    std::string tracking;
    std::string estado;
    std::string tracking_saca;
    std::string tracking_despacho;
    std::string destinatario;
    std::string documento;
    std::string cep;
    std::string uf;
    std::string ciudad;
    double peso = 0;
    double valor = 0;  // the merchandise lines' values added up
    std::string moneda;
    std::string codigos_hs;    // the lines' HS codes, in their order, separated by commas
    std::string ultimo_error;  // the service's texts of the last numbering, separated by " | "
};

// The packages that pass the filter, by id. A few statements for the whole
// list, however long. A package whose number was asked for by a pass that
// died, and never stored, is "Desconocido"; one without a number, "Pendiente";
// one numbered, "Numerado", "En saca" once a bag holds it, "Despachado" once
// that bag is in a dispatch.
std::vector<PaqueteExportado> PaquetesParaExportar(TImpQuery& q, const FiltroExportacion& filtro);

// The figures of one day's packages (those dated that day).
struct ResumenDelDia {
    int total = 0;
    // Every state, in the order above, with its count (zero included).
    std::vector<std::pair<std::string, int>> por_estado;
    double peso = 0;
    double valor = 0;
};
ResumenDelDia ResumenDe(TImpQuery& q, TDate dia);

}  // namespace bultera
