// bultera-cli numerar: the numbering pass of the numbering windows.

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "app/cli/cli_printer_dialog.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "records/Config.h"
#include "records/Despacho.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/lote_impresion.h"
#include "records/numerable.h"
#include "records/paquete.h"
#include "numbering/pasada_numeracion.h"
#include "startup/carril_numeracion.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"

namespace bultera::cli {

namespace {

int usage(const std::string& error) { return ErrorDeUsoDe("numerar", error); }

// Joins the texts with " | " between them, so {"a","b"} gives "a | b" and an empty list gives "".
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) {
        if (!out.empty()) out += " | ";
        out += t;
    }
    return out;
}

// Any name other than paquetes or sacas maps to Despachos; cmd_numerar checks the name before
// calling this.
TipoLote lote_de(const std::string& nombre) {
    if (nombre == "paquetes") return TipoLote::Paquetes;
    if (nombre == "sacas") return TipoLote::Sacas;
    return TipoLote::Despachos;
}

// Returns the record object owned by Objetos, with the same fall back to despachos as lote_de.
numeracion::Numerable& nivel_de(const std::string& nombre, Objetos& o) {
    if (nombre == "paquetes") return *o._paquete;
    if (nombre == "sacas") return *o._Saca;
    return *o._Despacho;
}

}  // namespace

// Runs a numbering pass over the given ids, or over the pending records of a level. Each number
// goes to stdout and each problem to stderr, and documents can be printed as the pass goes. Any
// failure, including printing, makes the exit code kFailed, even though the numbers already stored
// are kept.
int cmd_numerar(Context& ctx) {
    Options o;
    if (!o.Parse(ctx.words, {"--ids", "--impresora", "--conexiones"},
                 {"--imprimir", "--debug", "--renumerar", "--reenviar-desconocidos",
                  "--sin-verificar"}))
        return usage(o.error());
    if (o.positional().size() != 1) return usage("");
    const std::string nombre = LowerCase(o.positional()[0]);
    // This check is required because lote_de and nivel_de turn any other name into despachos.
    if (nombre != "paquetes" && nombre != "sacas" && nombre != "despachos")
        return usage("Nivel desconocido: " + o.positional()[0]);
    std::vector<int> ids;
    if (o.Has("--ids") && !ParseIds(o.Get("--ids"), ids))
        return usage("Lista de ids no válida: " + o.Get("--ids"));
    int conexiones = ConexionesDeNumeracion();
    if (o.Has("--conexiones")) {
        std::vector<int> n;
        // ParseIds is reused to read one integer, which must be between 1 and kMaxConexiones.
        if (!ParseIds(o.Get("--conexiones"), n) || n.size() != 1 || n[0] < 1 ||
            n[0] > numeracion::kMaxConexiones)
            return usage("--conexiones va de 1 a " + std::to_string(numeracion::kMaxConexiones) +
                         ": " + o.Get("--conexiones"));
        conexiones = n[0];
    }

    Objetos& objetos = ctx.objetos();
    // The dialog object stays in scope until the command returns, across the printing done inside
    // the pass callbacks.
    DialogoImpresoraCli dialogo(o.Has("--impresora") ? std::optional(o.Get("--impresora"))
                                                     : std::nullopt);
    numeracion::Numerable& nivel = nivel_de(nombre, objetos);

    // The pass reloads the settings, as the windows do.
    objetos._Configuracion->Cargo();
    // The flag is set after Cargo, so reloading the settings cannot overwrite what was asked for
    // on the command line.
    objetos._Configuracion->Debug = o.Has("--debug");
    if (o.Has("--debug")) {
        // The service call writes its files only into a folder that exists;
        // asked for them here, the folder is made.
        std::error_code ec;
        // create_directory reports no error when the folder already exists. The permissions are
        // then replaced with owner-only access in either case.
        std::filesystem::create_directory("debug", ec);
        if (!ec)
            std::filesystem::permissions("debug", std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
        if (ec) {
            std::cerr << "No se pudo crear la carpeta debug: " << ec.message() << "\n";
            return kFailed;
        }
    }
    // Called once the settings are loaded and Debug is set, so the level reads the final
    // configuration.
    nivel.Cargo_Config();

    numeracion::PasadaNumeracion pasada(nivel);
    pasada.Renumerar = o.Has("--renumerar");
    pasada.SinVerificar = o.Has("--sin-verificar");
    pasada.Conexiones = conexiones;
    // Each call builds a new CarrilDeNumeracion on the shared database, with the level's numbering
    // type and the debug flag captured once here. objetos is captured by reference and outlives
    // the pass.
    pasada.NuevoCarril = [&objetos, tipo = nivel.TipoNumeracion(), debug = o.Has("--debug")] {
        return std::make_unique<CarrilDeNumeracion>(objetos.dbBultera, tipo, debug);
    };
    const bool reenviar = o.Has("--reenviar-desconocidos");
    // Every unknown answer gets the same reply: a new send only with --reenviar-desconocidos.
    pasada.ConfirmarReenvio = [reenviar](int, const std::string&) { return reenviar; };

    // Progress is drawn only when stderr is a terminal, so logs that are redirected receive no
    // carriage-return lines.
    const bool progreso = isatty(STDERR_FILENO);
    const bool imprimir = o.Has("--imprimir");
    bool fallo = false;
    // Printing comes after each number is stored, and never ends the pass:
    // the pass's documents go as one job (every kDocumentosPorTrabajo), or
    // each as its own when the setting keeps one job per document.
    const OpcionesDeImpresion impresion = LeerOpcionesDeImpresion();
    // The batch printer exists only when printing was asked for and the setting groups jobs.
    // Otherwise each record is printed inside the callback.
    std::optional<ImpresionDePasada> lote;
    if (imprimir && impresion.UnTrabajoPorLote)
        lote.emplace(objetos.dbBultera, *objetos._Configuracion, lote_de(nombre),
                     impresion.Formato);
    std::vector<int> numerados, sinImprimir;
    std::string fallaDeImpresion;
    // hechos counts finished records, so it is shown plus one; hechos 0 of 10 shows "1 de 10".
    pasada.AlAvanzar = [&](std::size_t hechos, std::size_t total, int) {
        if (progreso)
            std::cerr << "\rNumerando " << nivel.NombreNivel() << " " << (hechos + 1) << " de "
                      << total << "..." << std::flush;
    };
    pasada.AlTerminarRegistro = [&](const numeracion::ResultadoNumeracion& r) {
        using numeracion::Desenlace;
        // Clears the progress line before anything about the record is written.
        if (progreso) std::cerr << "\r\033[K";
        // Ids are padded with zeros to 8 digits, so the output columns line up.
        const std::string columna = pongo_ceros_id(r.id, 8);
        if (r.desenlace == Desenlace::Numerado) {
            // endl flushes stdout, so each number is seen as soon as it is stored.
            std::cout << columna << "\t" << r.numero << std::endl;
            if (!r.textos.empty()) {
                // A number that came back wrong: kept, and told.
                std::cerr << columna << "\t" << TextoDeLinea(joined(r.textos)) << "\n";
                // Returning here keeps such a record out of numerados and off the printer.
                fallo = true;
                return;
            }
            numerados.push_back(r.id);
            if (lote) {
                lote->Numerado(r.id);
            } else if (imprimir && fallaDeImpresion.empty()) {
                try {
                    // Loaded again here: another connection may have stored it.
                    if (nivel.CargoConDocumentos(r.id)) nivel.ImprimirNumerado();
                } catch (const std::exception& e) {
                    fallaDeImpresion = e.what();
                    sinImprimir.push_back(r.id);
                }
            } else if (imprimir) {
                sinImprimir.push_back(r.id);
            }
            return;
        }
        std::string texto = joined(r.textos);
        // A refusal because the record already has a number gets a hint about --renumerar.
        if (r.desenlace == Desenlace::NoAdmitido && texto.starts_with("ya tiene el número"))
            texto += " (use --renumerar para pedir otro)";
        if (r.desenlace == Desenlace::Desconocido && !reenviar)
            texto += " Para un nuevo envío: bultera-cli numerar " + nombre + " --ids " +
                     std::to_string(r.id) + " --reenviar-desconocidos";
        std::cerr << columna << "\t" << TextoDeLinea(texto) << "\n";
        // Records another pass is numbering are its work, not a failure of this one.
        if (r.desenlace != Desenlace::Omitido) fallo = true;
    };

    // Explicit ids are prepared as given; without --ids the pass takes the pending records itself.
    if (o.Has("--ids"))
        pasada.Preparar(ids);
    else
        pasada.PrepararPendientes();
    // The warning about other answers is shown once, before any record is processed.
    if (const std::string aviso = numeracion::AvisoRespuestasAjenas(pasada.RespuestasAjenas()); !aviso.empty())
        std::cerr << aviso << "\n";
    pasada.Ejecutar();
    // Failures reported by the pass after its run also make the exit status kFailed.
    for (const std::string& f : pasada.FallosAlAvisar()) {
        std::cerr << TextoDeLinea(f) << "\n";
        fallo = true;
    }
    if (pasada.Interrumpida() && pasada.SinProcesar() > 0)
        std::cerr << "Numeración interrumpida: " << pasada.SinProcesar() << " sin procesar.\n";
    // Terminar runs after the pass so the last group of documents is sent. Its failure and
    // unprinted ids then replace the variables, which the callback leaves untouched in batch mode.
    if (lote) {
        lote->Terminar();
        for (const std::string& enviado : lote->Enviados()) std::cerr << enviado << "\n";
        fallaDeImpresion = lote->Falla();
        sinImprimir = lote->NoImpresos();
    }
    // A ready "imprimir ... --ids" command is printed, using the same range format as the list of
    // ids left unprinted.
    if (!sinImprimir.empty()) {
        // Once for the whole pass: the numbers are stored whatever the printer did.
        if (!fallaDeImpresion.empty()) std::cerr << fallaDeImpresion << "\n";
        std::cerr << "Números guardados: " << RangosDeIds(numerados)
                  << ". Sin imprimir: " << RangosDeIds(sinImprimir)
                  << ". Para imprimirlos: bultera-cli imprimir " << nombre << " --ids "
                  << RangosDeIds(sinImprimir) << "\n";
        fallo = true;
    }
    return fallo ? kFailed : kOk;
}

// Plural level words hand the whole command to cmd_imprimir_lote. Singular ones print one stored
// document of one record.
int cmd_imprimir(Context& ctx) {
    const char* uso = UsoDe("imprimir").c_str();
    if (!ctx.words.empty()) {
        const std::string plural = LowerCase(ctx.words[0]);
        // The routing happens before Options parses anything, so the batch options never meet this
        // command's option list.
        if (plural == "paquetes" || plural == "sacas" || plural == "despachos")
            return cmd_imprimir_lote(ctx);
    }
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
        // Type 1 is the return label (EtiquetaCN15) and type 2 the normal one. --manifiesto is
        // accepted here but has no effect on a paquete.
        const int tipo = o.Has("--devolucion") ? 1 : 2;
        // The stored field is read so that a missing document is reported before any print is
        // tried.
        documento = tipo == 1 ? p.EtiquetaCN15 : p.Etiqueta;
        que = tipo == 1 ? "etiqueta de devolución" : "etiqueta";
        // The lambda holds a reference to the record inside Objetos and runs only after the checks
        // below.
        imprimir = [&p, tipo] { return p.imprimir_Etiqueta(tipo); };
    } else if (nivel == "saca") {
        TSaca& s = *objetos._Saca;
        found = s.cargo(id, true);
        // For a saca, type 1 is the labels and type 2 the manifest; --devolucion has no effect
        // here.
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
    // A job number of 0 from imprimir_Etiqueta is reported as an invalid stored PDF.
    if (trabajo == 0) {
        std::cerr << "No se imprimió: el documento guardado no es un PDF válido\n";
        return kFailed;
    }
    std::cout << "Trabajo de impresión " << trabajo << " enviado\n";
    return kOk;
}

}  // namespace bultera::cli
