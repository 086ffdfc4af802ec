#pragma once

#include <chrono>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "postal/EnviosCorreo.h"
#include "postal/PostRequest.h"
#include "records/guardado_verificado.h"
#include "records/numerable.h"
#include "shell/Funciones.h"
#include "shell/coleccion.h"

namespace bultera {

struct Objetos;
class TListView;
struct TListItem;

// A moment in local time, to the second: a flight's departure.
using TFechaHora = std::chrono::local_seconds;

// A text that is not a date or a time of day.
class EConvertError : public BulteraError {
public:
    using BulteraError::BulteraError;
};

// Now, in local time.
TFechaHora Ahora();
// `fecha` at the time of day `hora`.
TFechaHora FechaHora(TDate fecha, std::chrono::seconds hora);
TDate FechaDe(TFechaHora momento);
// The time of day as "hh:nn:ss" (14:05:00) or, with segundos false, "hh:nn".
// Always ":" between the parts, whatever the locale: other clients read the
// stored times.
std::string HoraDe(TFechaHora momento, bool segundos = true);
// The time of day in "h:nn", "hh:nn" or "hh:nn:ss" (blanks around it
// allowed); raises EConvertError for anything else, an hour of 24 or more
// included.
std::chrono::seconds StrToHora(const std::string& texto);

// One bag of a dispatch: its id in BUL00014.
class TDespachoSaca {
public:
    int id = 0;
};

// The bags of a dispatch in the order they were added; saved ones load back
// in ascending id.
class TDespachoSacas : public TColeccion<TDespachoSaca> {};

// A dispatch: the bags handed to an airline for one flight (BUL00016, its
// bags in BUL00017).
class TDespacho : public numeracion::Numerable {
public:
    explicit TDespacho(Objetos& o);
    TDespacho(const TDespacho&) = delete;
    TDespacho& operator=(const TDespacho&) = delete;

    // A new dispatch departing now, with no bags. The creation date, the
    // invoice and the errors keep their values: a save dates a new dispatch,
    // and the document and errors are loaded afresh when used.
    void Inicializo();
    // Loads dispatch IdDespacho with its bags and stored errors, and with its
    // CN 38 invoice when cargo_etiquetas. False when no dispatch has that id;
    // the record is then reset. A stored departure that is not a date and a
    // time raises EConvertError.
    bool cargo(int IdDespacho, bool cargo_etiquetas);
    // Writes the dispatch, reserving an id and dating it when new, and
    // rewrites its bag list. No transaction: a database error stops it
    // between statements.
    void salvo();
    // Whether a pass holds a claim on the loaded dispatch: shown read-only.
    bool ConPedidoEnCurso();

    // The dispatch window's bags: id (six digits), tracking number and number
    // of packages. Loads each bag into the shared bag record.
    void Listo_Sacas(TListView& lista);
    // The dispatch list, in id order: those whose tracking number contains
    // `tracking`; else those whose flight contains `vuelo`; else those
    // departing from `desde` to `hasta`, both days included.
    void cargo_listview(TListView& lista, TDate desde, TDate hasta, const std::string& tracking,
                        const std::string& vuelo);
    // The dispatches not yet numbered, unticked, in id order.
    void cargo_listview_Para_Numerar(TListView& lista);

    // The stored CN 38 invoice of dispatch `id`.
    void cargar_etiquetas(int id);

    // Prints the CN 38 invoice (impresion.cpp), always through the print
    // setup dialog; an empty text prints nothing. Returns the print job's id,
    // 0 when nothing was printed.
    int imprimir_Etiqueta();

    int Id() const { return fId; }
    TFechaHora Fecha() const { return fFechaSalida; }
    void SetFecha(TFechaHora Value) { fFechaSalida = Value; }
    const std::string& AirportOrigin() const { return fAirportOrigin; }
    void SetAirportOrigin(const std::string& Value) { fAirportOrigin = Value; }
    const std::string& AirportTransshipment() const { return fAirportTransshipment; }
    void SetAirportTransshipment(const std::string& Value) { fAirportTransshipment = Value; }
    const std::string& AirportOfOffloading() const { return fAirportOfOffloading; }
    void SetAirportOfOffloading(const std::string& Value) { fAirportOfOffloading = Value; }
    const std::string& Airline() const { return fAirline; }
    void SetAirline(const std::string& Value) { fAirline = Value; }
    const std::string& FlightNumber() const { return fFlightNumber; }
    void SetFlightNumber(const std::string& Value) { fFlightNumber = Value; }
    const std::string& TrackingNumber() const { return fTrackingNumber; }
    TDespachoSacas& Sacas() { return fSacas; }
    const TDespachoSacas& Sacas() const { return fSacas; }
    // The CN 38 invoice as Base64 text of a PDF, once loaded.
    const std::string& facturaCN38() const { return ffacturaCN38; }

    // The error texts stored by the dispatch's last numbering.
    std::vector<std::string> ListaErrores;

    // ---- Numbering with the postal service (numeracion.cpp) ----

    // Copies the credentials and the service address of the settings into
    // EnviosCorreo and PostRequest. Once per numbering pass.
    void Cargo_Config() override;
    // Sends the dispatch loaded with cargo and stores what the reply brings:
    // the dispatch number and the CN 38 invoice, or the error texts. A reply
    // that cannot be read raises BulteraError; database errors propagate.
    void NumerarTracking();
    // Copies the flight and the ids of the bags into EnviosCorreo.Despacho().
    void Asignar_Datos();
    // Reads a reply body: the old error rows go first; then, as the reply's
    // "error" element says, the number and invoice or the errors are stored
    // in one transaction. A refusal that gives no reason still counts as an
    // error, with a text of its own.
    void Proceso_Respuesta(const std::vector<std::string>& resp) override;
    void Salvar_Numeracion(int id);
    void Salvar_Errores(int id);
    void Borrar_Errores(int id);
    // True when the last reply, or the last load, brought error texts.
    bool Con_Errores() const { return !ListaErrores.empty(); }

    // ---- numeracion::Numerable ----
    const numeracion::DescripcionDeNivel& Nivel() const override;
    DBConn& BaseNumeracion() override;
    std::vector<int> IdsPendientes() override;
    bool CargoParaNumerar(int id) override;
    bool CargoConDocumentos(int id) override { return cargo(id, true); }
    std::string NumeroCargado() const override;
    void PedirNumero() override;
    TPostRequest& PedidoNumeracion() override { return PostRequest; }
    const std::vector<std::string>& ErroresNumeracion() const override { return ListaErrores; }
    void ImprimirNumerado() override;
    std::string NuncaEnviar() override;

    TEnviosCorreo EnviosCorreo;
    TPostRequest PostRequest{LoadTransportSettings()};

private:
    void cargar_errores(int id);
    std::vector<ColumnaGuardada> columnas() const;
    FilaCargada cargada_;
    void listo_fila(TListItem& item);

    // The last reply, parsed.
    pugi::xml_document xml;

    Objetos& Obj;
    TImpQuery Cons;
    int fId = 0;
    std::string fFecha;  // the day of the first save, yyyyMMdd
    TFechaHora fFechaSalida;
    std::string fAirportOrigin;
    std::string fAirportTransshipment;
    std::string fAirportOfOffloading;
    std::string fAirline;
    std::string fFlightNumber;
    std::string fTrackingNumber;
    std::string ffacturaCN38;
    TDespachoSacas fSacas;
};

}  // namespace bultera
