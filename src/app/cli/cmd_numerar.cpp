// bultera-cli numerar: the numbering pass of the numbering windows.

#include <unistd.h>

#include <functional>
#include <iostream>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "app/cli/cli_printer_dialog.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "platform/list_model.h"
#include "records/Config.h"
#include "records/Despacho.h"
#include "records/Saca.h"
#include "records/paquete.h"
#include "records/paquetes_pendientes.h"
#include "shell/Funciones.h"
#include "shell/Objetos.h"
#include "shell/text_utils.h"

namespace bultera::cli {

namespace {

const char* kUsoNumerar =
    "numerar paquetes|sacas|despachos [--ids ID,ID,...] [--imprimir] [--debug] [--impresora "
    "NOMBRE]";

int usage(const std::string& error) {
    if (!error.empty()) std::cerr << error << "\n";
    std::cerr << "Uso: bultera-cli " << kUsoNumerar << "\n";
    return kUsage;
}

std::vector<int> ids_of(const TListView& lista) {
    std::vector<int> ids;
    for (int i = 0; i < lista.Count(); ++i) ids.push_back(lista.Item(i).Data);
    return ids;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) {
        if (!out.empty()) out += " | ";
        out += t;
    }
    return out;
}

// What a pass does with one record of its level.
struct Nivel {
    const char* nombre;  // "paquete", "saca", "despacho"
    std::function<std::vector<int>()> pendientes;
    std::function<void()> cargo_config;
    std::function<bool(int)> cargo;
    std::function<void()> numerar;
    std::function<const std::vector<std::string>&()> errores;
    std::function<std::string()> numero;
    std::function<void()> imprimir;  // the documents a window prints after a success
};

Nivel nivel_de(const std::string& nombre, Objetos& o) {
    if (nombre == "paquetes") {
        TPaquete& p = *o._paquete;
        return {"paquete",
                [&o] {
                    TImpQuery cons(o.dbBultera, true);
                    TListView lista;
                    cargo_pendientes(cons, *o._paquete, lista);
                    return ids_of(lista);
                },
                [&p] { p.Cargo_Config(); },
                [&p](int id) { return p.cargo(id, false); },
                [&p] { p.NumerarTracking(); },
                [&p]() -> const std::vector<std::string>& { return p.ListaErrores; },
                [&p] { return p.trackingnumber; },
                [&p] { p.imprimir_Etiqueta(2); }};
    }
    if (nombre == "sacas") {
        TSaca& s = *o._Saca;
        return {"saca",
                [&s] {
                    TListView lista;
                    s.cargo_listview_Numerar(lista);
                    return ids_of(lista);
                },
                [&s] { s.Cargo_Config(); },
                [&s](int id) { return s.cargo(id, false); },
                [&s] { s.NumerarTracking(); },
                [&s]() -> const std::vector<std::string>& { return s.ListaErrores; },
                [&s] { return s.TrackingNumber(); },
                [&s] {
                    s.imprimir_Etiqueta(1);
                    s.imprimir_Etiqueta(2);
                }};
    }
    TDespacho& d = *o._Despacho;
    return {"despacho",
            [&d] {
                TListView lista;
                d.cargo_listview_Para_Numerar(lista);
                return ids_of(lista);
            },
            [&d] { d.Cargo_Config(); },
            [&d](int id) { return d.cargo(id, false); },
            [&d] { d.NumerarTracking(); },
            [&d]() -> const std::vector<std::string>& { return d.ListaErrores; },
            [&d] { return d.TrackingNumber(); },
            [] {}};
}

}  // namespace

int cmd_numerar(Context& ctx) {
    Options o;
    if (!o.Parse(ctx.words, {"--ids", "--impresora"}, {"--imprimir", "--debug"}))
        return usage(o.error());
    if (o.positional().size() != 1) return usage("");
    const std::string nombre = LowerCase(o.positional()[0]);
    if (nombre != "paquetes" && nombre != "sacas" && nombre != "despachos")
        return usage("Nivel desconocido: " + o.positional()[0]);
    std::vector<int> ids;
    if (o.Has("--ids") && !ParseIds(o.Get("--ids"), ids))
        return usage("Lista de ids no válida: " + o.Get("--ids"));

    Objetos& objetos = ctx.objetos();
    DialogoImpresoraCli dialogo(o.Has("--impresora") ? std::optional(o.Get("--impresora"))
                                                     : std::nullopt);
    Nivel nivel = nivel_de(nombre, objetos);
    if (ids.empty() && !o.Has("--ids")) ids = nivel.pendientes();

    // The pass reloads the settings, as the windows do.
    objetos._Configuracion->Cargo();
    objetos._Configuracion->Debug = o.Has("--debug");
    nivel.cargo_config();

    const bool progreso = isatty(STDERR_FILENO);
    bool fallo = false;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int id = ids[i];
        const std::string columna = pongo_ceros_id(id, 8);
        if (progreso)
            std::cerr << "\rNumerando " << nivel.nombre << " " << (i + 1) << " de " << ids.size()
                      << "..." << std::flush;
        if (!nivel.cargo(id)) {
            if (progreso) std::cerr << "\r\033[K";
            std::cerr << columna << "\t" << NoExiste(nivel.nombre, id) << "\n";
            fallo = true;
            continue;
        }
        try {
            nivel.numerar();
            if (progreso) std::cerr << "\r\033[K";
            if (!nivel.errores().empty()) {
                std::cerr << columna << "\t" << joined(nivel.errores()) << "\n";
                fallo = true;
                continue;
            }
            std::cout << columna << "\t" << nivel.numero() << std::endl;
            if (o.Has("--imprimir")) nivel.imprimir();
        } catch (const std::exception& e) {
            // As in the window, an error that is not the service's answer
            // ends the pass: the rest would meet the same dead server.
            if (progreso) std::cerr << "\r\033[K";
            std::cerr << columna << "\t" << e.what() << "\n";
            if (i + 1 < ids.size())
                std::cerr << "Numeración interrumpida: " << (ids.size() - i - 1)
                          << " sin procesar.\n";
            return kFailed;
        }
    }
    return fallo ? kFailed : kOk;
}

int cmd_imprimir(Context& ctx) {
    const char* uso =
        "imprimir paquete ID [--devolucion] | saca ID [--manifiesto] | despacho ID "
        "[--impresora NOMBRE]";
    Options o;
    if (!o.Parse(ctx.words, {"--impresora"}, {"--devolucion", "--manifiesto"}) ||
        o.positional().size() != 2) {
        if (!o.error().empty()) std::cerr << o.error() << "\n";
        std::cerr << "Uso: bultera-cli " << uso << "\n";
        return kUsage;
    }
    const std::string nivel = LowerCase(o.positional()[0]);
    std::vector<int> ids;
    if (!ParseIds(o.positional()[1], ids) || ids.size() != 1) {
        std::cerr << "Id no válido: " << o.positional()[1] << "\n";
        return kUsage;
    }
    const int id = ids[0];
    Objetos& objetos = ctx.objetos();
    DialogoImpresoraCli dialogo(o.Has("--impresora") ? std::optional(o.Get("--impresora"))
                                                     : std::nullopt);
    bool found = false;
    std::string documento, que;
    std::function<int()> imprimir;
    if (nivel == "paquete") {
        TPaquete& p = *objetos._paquete;
        found = p.cargo(id, true);
        const int tipo = o.Has("--devolucion") ? 1 : 2;
        documento = tipo == 1 ? p.EtiquetaCN15 : p.Etiqueta;
        que = tipo == 1 ? "etiqueta de devolución" : "etiqueta";
        imprimir = [&p, tipo] { return p.imprimir_Etiqueta(tipo); };
    } else if (nivel == "saca") {
        TSaca& s = *objetos._Saca;
        found = s.cargo(id, true);
        const int tipo = o.Has("--manifiesto") ? 2 : 1;
        documento = tipo == 1 ? s.Etiquetas() : s.Manifiesto();
        que = tipo == 1 ? "etiquetas" : "manifiesto";
        imprimir = [&s, tipo] { return s.imprimir_Etiqueta(tipo); };
    } else if (nivel == "despacho") {
        TDespacho& d = *objetos._Despacho;
        found = d.cargo(id, true);
        documento = d.facturaCN38();
        que = "factura CN 38";
        imprimir = [&d] { return d.imprimir_Etiqueta(); };
    } else {
        std::cerr << "Nivel desconocido: " << o.positional()[0] << "\nUso: bultera-cli " << uso
                  << "\n";
        return kUsage;
    }
    if (!found) {
        std::cerr << NoExiste(nivel, id) << "\n";
        return kFailed;
    }
    if (documento.empty()) {
        std::cerr << (nivel == "saca" ? "La " : "El ") << nivel << " " << id << " no tiene " << que
                  << " guardada\n";
        return kFailed;
    }
    const int trabajo = imprimir();
    if (trabajo == 0) {
        std::cerr << "No se imprimió: el documento guardado no es un PDF válido\n";
        return kFailed;
    }
    std::cout << "Trabajo de impresión " << trabajo << " enviado\n";
    return kOk;
}

}  // namespace bultera::cli
