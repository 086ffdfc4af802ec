// bultera-cli importar: the spreadsheet import without its window.

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "records/Objetos.h"
#include "records/importacion.h"
#include "records/importacion_columnas.h"
#include "records/modoDeDistribucion.h"
#include "records/paises.h"
#include "records/perfiles_importacion.h"
#include "shell/bultera_error.h"
#include "shell/hoja_calculo.h"
#include "shell/text_utils.h"

namespace bultera::cli {

namespace {

int usage(const std::string& error) { return ErrorDeUsoDe("importar", error); }

// The option that fills each field of the sender group.
const std::map<TCampoEmisor, const char*> kOpcionDe = {
    {TCampoEmisor::Nombre, "--remitente-nombre"},  {TCampoEmisor::Direccion, "--remitente-direccion"},
    {TCampoEmisor::Ciudad, "--remitente-ciudad"},  {TCampoEmisor::Pais, "--remitente-pais"},
    {TCampoEmisor::Email, "--remitente-email"},    {TCampoEmisor::CodigoPostal, "--remitente-cp"},
};

bool TerminaComoHoja(const std::string& ruta) {
    const std::string r = LowerCase(ruta);
    for (const char* fin : {".xlsx", ".ods", ".tsv", ".txt"})
        if (r.ends_with(fin)) return true;
    return false;
}

// What the options leave empty is taken from the first row with a sender.
void completar(std::string& campo, const std::string& de_la_fila) {
    if (Trim(campo).empty()) campo = de_la_fila;
}

}  // namespace

int cmd_importar(Context& ctx) {
    Options opts;
    if (!opts.Parse(ctx.words,
                    {"--remitente-nombre", "--remitente-direccion", "--remitente-ciudad",
                     "--remitente-pais", "--remitente-email", "--remitente-cp", "--remitente-web",
                     "--remitente-estado", "--plantilla", "--modo", "--errores", "--perfil", "--valor"},
                    {}))
        return usage(opts.error());
    if (opts.Has("--plantilla")) {
        if (!opts.positional().empty()) return usage("--plantilla no lleva otro archivo.");
        EscribirPlantilla(opts.Get("--plantilla"));
        return kOk;
    }
    if (opts.positional().size() != 1) return usage("Indique un archivo.");

    TEmisor emisor;
    emisor.nombre = opts.Get("--remitente-nombre");
    emisor.direccion = opts.Get("--remitente-direccion");
    emisor.ciudad = opts.Get("--remitente-ciudad");
    emisor.pais = UpperCase(Trim(opts.Get("--remitente-pais")));
    emisor.email = opts.Get("--remitente-email");
    emisor.codigopostal = opts.Get("--remitente-cp");
    emisor.web = opts.Get("--remitente-web");
    emisor.estado = opts.Get("--remitente-estado");

    TAvisosHoja avisos;
    const TFilasHoja filas = LeerArchivoHoja(opts.positional()[0], &avisos);
    for (const std::string& a : avisos) std::cerr << a << "\n";

    Objetos& o = ctx.objetos();
    // The window offers the catalog's country codes only.
    if (!emisor.pais.empty() && o._paises->doy_id_por_codigo(emisor.pais) == 0)
        return usage("País desconocido: " + emisor.pais);

    const bool progreso = isatty(STDERR_FILENO);
    const auto linea_de_avance = [progreso](const char* que) -> TAvanceImportacion {
        if (!progreso) return {};
        return [que, ultimo = -1](int hechos, int total) mutable {
            const int pct = total > 0 ? hechos * 100 / total : 100;
            if (pct == ultimo) return;
            ultimo = pct;
            std::cerr << "\r" << que << " " << pct << "%" << std::flush;
        };
    };

    TImportacion imp(o);
    if (opts.Has("--perfil")) {
        auto perfil = CargarPerfil(o.dbBultera, opts.Get("--perfil"));
        if (!perfil) return usage("No hay un perfil llamado " + opts.Get("--perfil") + ".");
        imp.Perfil = *perfil;
        if (!perfil->modo.empty()) imp.ModoDeDistribucion = perfil->modo;
    }
    if (opts.Has("--valor")) {
        // "Flete=5;Largo=30": the fixed values of fields the sheet lacks.
        TPerfilHoja fijos;
        std::string resto = opts.Get("--valor");
        while (!resto.empty()) {
            const std::size_t corte = std::min(resto.find(';'), resto.size());
            const std::string uno = Trim(resto.substr(0, corte));
            resto.erase(0, std::min(corte + 1, resto.size()));
            if (uno.empty()) continue;
            try {
                AplicarValor(fijos, LeerAjustePerfil(uno, true));
            } catch (const BulteraError& e) {
                return usage(e.what());
            }
        }
        imp.ValoresFijos = fijos.valores;
        imp.PesoEnGramos = fijos.gramos;
        if (!fijos.modo.empty()) imp.ModoDeDistribucion = fijos.modo;
    }
    if (opts.Has("--modo")) imp.ModoDeDistribucion = Trim(opts.Get("--modo"));
    if (o._modoDeDistribucion->doy_id_por_codigo(imp.ModoDeDistribucion) == 0)
        return usage("Modo de distribución desconocido: " + imp.ModoDeDistribucion);
    const std::string errores = opts.Get("--errores");
    if (opts.Has("--errores") && !TerminaComoHoja(errores))
        return usage("--errores debe terminar en .xlsx, .ods o .tsv.");

    TEmisor de_la_fila;
    imp.Leer(filas, de_la_fila, linea_de_avance("Leyendo filas"));
    if (progreso) std::cerr << "\r\033[K";
    if (!imp.ColumnasSinUso.empty()) {
        std::string lista;
        for (const std::string& t : imp.ColumnasSinUso) lista += (lista.empty() ? "" : ", ") + t;
        std::cerr << "Columnas que no se usan: " << lista << "\n";
    }
    completar(emisor.nombre, de_la_fila.nombre);
    completar(emisor.direccion, de_la_fila.direccion);
    completar(emisor.ciudad, de_la_fila.ciudad);
    completar(emisor.pais, de_la_fila.pais);
    completar(emisor.email, de_la_fila.email);
    completar(emisor.codigopostal, de_la_fila.codigopostal);
    completar(emisor.web, de_la_fila.web);
    completar(emisor.estado, de_la_fila.estado);

    if (auto fallo = ControlarEmisor(emisor)) {
        std::cerr << fallo->mensaje << " (" << kOpcionDe.at(fallo->campo) << ")\n";
        return kFailed;
    }

    const TResultadoImportacion r = imp.Guardar(emisor, linea_de_avance("Guardando paquetes"));
    if (progreso) std::cerr << "\r\033[K";
    for (int linea : r.titulos)
        std::cerr << "Línea " << linea << ": " << kFilaDeTitulos << "\n";
    for (const TFilaFallida& f : r.fallidas)
        std::cerr << "Línea " << f.linea << ": " << f.motivo << "\n";
    for (const TFilaFallida& a : r.avisos)
        std::cerr << "Línea " << a.linea << ": aviso: " << a.motivo << "\n";
    if (r.detenida) {
        std::cerr << "La importación se detuvo en la línea " << r.detenida->linea << ": "
                  << r.detenida->motivo << "\n";
        if (!r.detenida->en_duda.empty()) std::cerr << r.detenida->en_duda << "\n";
    }
    if (opts.Has("--errores")) {
        const int escritas = imp.EscribirErrores(errores);
        std::cerr << "Filas con error escritas en " << errores << ": " << escritas << "\n";
    }
    std::cout << "Paquetes guardados: " << r.guardados << "\n";
    if (!r.fallidas.empty()) std::cout << "Filas con error: " << r.fallidas.size() << "\n";
    if (r.detenida)
        std::cout << "Importación detenida: siga desde la línea " << r.detenida->linea << "\n";
    return r.fallidas.empty() && !r.detenida ? kOk : kFailed;
}

}  // namespace bultera::cli
