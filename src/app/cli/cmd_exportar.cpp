// exportar paquetes: the packages as a sheet for another program.

#include <cmath>
#include <iostream>
#include <map>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "data/ImpQuery.h"
#include "numbering/exportacion.h"
#include "records/impuesto_estimado.h"
#include "records/reglas_brasil.h"
#include "shell/hoja_escrita.h"
#include "shell/text_utils.h"

namespace bultera::cli {

namespace {

// A positive id option; 0 when absent; raises ErrorDeUso when it is not one.
int id_de(const Options& o, const std::string& nombre) {
    if (!o.Has(nombre)) return 0;
    std::vector<int> ids;
    if (!ParseIds(o.Get(nombre), ids) || ids.size() != 1)
        throw ErrorDeUso("Id no válido: " + o.Get(nombre));
    return ids[0];
}

}  // namespace

int cmd_exportar(Context& ctx) {
    Options o;
    if (!o.Parse(ctx.words, {"--desde", "--hasta", "--saca", "--despacho"}, {"--pendientes"}) ||
        o.positional().size() != 2 || LowerCase(o.positional()[0]) != "paquetes")
        return ErrorDeUsoDe("exportar", o.error());
    FiltroExportacion filtro;
    filtro.desde = o.Date("--desde");
    filtro.hasta = o.Date("--hasta");
    filtro.saca = id_de(o, "--saca");
    filtro.despacho = id_de(o, "--despacho");
    filtro.pendientes = o.Has("--pendientes");
    const std::string archivo = o.positional()[1];
    const std::string nombre = LowerCase(archivo);
    if (!nombre.ends_with(".xlsx") && !nombre.ends_with(".ods") && !nombre.ends_with(".csv"))
        return ErrorDeUsoDe("exportar",
                            "El archivo " + archivo + " debe terminar en .xlsx, .ods o .csv");

    TImpQuery q(ctx.objetos().dbBultera, true);
    const std::vector<PaqueteExportado> paquetes = PaquetesParaExportar(q, filtro);

    std::vector<std::vector<Celda>> filas;
    filas.reserve(paquetes.size() + 1);
    auto& titulos = filas.emplace_back();
    for (const char* t :
         {"Id", "Fecha", "Tracking", "Estado", "Tracking de la saca", "Tracking del despacho",
          "Destinatario", "Documento", "CEP", "UF", "Ciudad", "Peso", "Valor declarado", "Moneda",
          "Códigos HS", "Último error", "Impuesto estimado (US$)"})
        titulos.push_back(Celda::DeTexto(t));
    // The rules in force on each package's date, read once per date.
    std::map<std::string, TReglasBrasil> reglas;
    const auto impuesto = [&](const PaqueteExportado& p) {
        auto it = reglas.find(p.fecha);
        if (it == reglas.end())
            it = reglas.emplace(p.fecha, ReglasEn(ctx.objetos().dbBultera, p.fecha)).first;
        if (const auto i = ImpuestoEstimado(it->second, p.moneda, p.valor))
            return Celda::DeNumero(std::round(i->total() * 100) / 100);
        return Celda::DeTexto(TextoDeImpuesto(it->second, p.moneda, p.valor));
    };
    for (const PaqueteExportado& p : paquetes)
        filas.push_back({Celda::DeNumero(p.id), Celda::DeFecha(p.fecha), Celda::DeTexto(p.tracking),
                         Celda::DeTexto(p.estado), Celda::DeTexto(p.tracking_saca),
                         Celda::DeTexto(p.tracking_despacho), Celda::DeTexto(p.destinatario),
                         Celda::DeTexto(p.documento), Celda::DeTexto(p.cep), Celda::DeTexto(p.uf),
                         Celda::DeTexto(p.ciudad), Celda::DeNumero(p.peso),
                         Celda::DeNumero(p.valor), Celda::DeTexto(p.moneda),
                         Celda::DeTexto(p.codigos_hs), Celda::DeTexto(p.ultimo_error),
                         impuesto(p)});
    EscribirHojaDeDatos(archivo, filas);
    std::cout << paquetes.size() << " paquetes exportados a " << archivo << "\n";
    return kOk;
}

}  // namespace bultera::cli
