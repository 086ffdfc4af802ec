#pragma once

#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "data/ImpQuery.h"
#include "postal/EnviosCorreo.h"
#include "postal/PostRequest.h"
#include "records/guardado_verificado.h"
#include "records/numerable.h"
#include "shell/Funciones.h"
#include "shell/coleccion.h"

namespace bultera {

class TListView;
struct Objetos;

// One merchandise line of a package.
class TMercaderia {
public:
    void inicializar();

    int id = 0;  // always 0: the line is keyed by the package id and its position
    std::string descripcion;
    std::string codigoHs;
    double cantidad = 0.0;
    double valor = 0.0;
};

// The merchandise lines of a package, in order. A line's position, counted
// from 0, is its `orden` in BUL00002: saving renumbers them.
class TMercaderias : public TColeccion<TMercaderia> {
public:
    explicit TMercaderias(DBConn& Db);
    TMercaderias(const TMercaderias&) = delete;
    TMercaderias& operator=(const TMercaderias&) = delete;

    // Replaces the lines with those stored for the package, in `orden` order.
    void cargar(int idPaquete);
    // Deletes the package's stored lines and writes these ones, numbered 0, 1, ...
    void salvar(int idPaquete);
    // One row per line: description, then HS code, quantity and value.
    void listar(TListView& lista) const;

private:
    DBConn& db_;
};

// One parcel: recipient, sender, money figures, measures, merchandise lines
// and, once numbered, its tracking number, documents and error texts.
class TPaquete : public numeracion::Numerable {
public:
    explicit TPaquete(Objetos& o);
    TPaquete(const TPaquete&) = delete;
    TPaquete& operator=(const TPaquete&) = delete;

    // Empties every data field and the merchandise lines; ListaErrores stays.
    void inicializar();

    // Loads the package with that id, its merchandise lines, its stored error
    // texts and, when cargo_etiquetas, its documents. False, with the package
    // reset, when no row has the id.
    bool cargo(int idPaquete, bool cargo_etiquetas);
    // The same by tracking number.
    bool cargo(const std::string& TrackingNumber, bool cargo_etiquetas);

    // Saves the package; a new one gets the next id and today's date first.
    // Only the operator's columns are written, and only while the row is as
    // cargo left it: otherwise GuardadoRechazado is raised (kPaqueteCambiado)
    // and nothing is written. Any other failed save is shown in the error
    // report and gives false.
    bool salvo();
    // The same save, raising the failure instead of reporting it: for callers
    // that report many saves at once (the spreadsheet import).
    void salvo_o_error();

    // Copies an imported row into the package: figures, recipient, sender
    // and one merchandise line per commodity, codes turned into catalog ids
    // (0 when the catalog lacks the code). Id, Fecha and trackingnumber stay.
    void Copiar_Datos(const TDatosEnvio& Datos);
    // The same with the catalog ids of the row's codes already looked up.
    struct TIdsDeCatalogo {
        int idMetodoDePago = 0;
        int idModo = 0;
        int receptorIdEstado = 0;
        int remitenteIdPais = 0;
    };
    void Copiar_Datos(const TDatosEnvio& Datos, const TIdsDeCatalogo& ids);

    // The package, with the Id and Fecha it is given, as values of a
    // multi-row insert of new packages (the import stores a group of rows
    // in two statements): the column list, the "(...)" of its row in
    // BUL00001, and one "(...)" per merchandise line of BUL00002 appended
    // to `lineas`, in the columns of ColumnasMercaderia.
    void valores_nuevos(std::string& columnas_sql, std::string& fila,
                        std::vector<std::string>& lineas) const;
    static constexpr const char* ColumnasMercaderia = "id, orden, descripcion, codigoHS, cantidad, valor";

    // Stores a copy of package `id` as a new package: a new id, today's
    // date, no tracking number and no documents; every other field and all
    // merchandise lines as they are. False when `id` is not stored or the
    // save fails (the save has shown its error report then).
    bool duplico(int id);

    // The packages first saved between desde and hasta (both included) whose
    // recipient and tracking number contain the filters (empty: no filter).
    void cargo_Lista(TListView& lista, const std::string& destinatario, const std::string& Tracking,
                     TDate desde, TDate hasta);
    // The numbered packages that are in no bag.
    void cargo_Lista_sin_Saca(TListView& lista);
    // Whether a pass holds a claim on the loaded package (a request out, or
    // its result unknown): the editor shows it read-only.
    bool ConPedidoEnCurso();

    // Every stored package, captioned with its parcela column.
    void listo(TListView& lista);

    // The description of the package's first merchandise line, or
    // "-- Sin Mercaderias --" when it has none.
    std::string Doy_Mercaderias(int id);

    // Reads the documents stored for the package: the return label from the
    // rows of id 0, the label from the package's own rows.
    void cargar_etiquetas(int id);
    // Reads the error texts of the package's last numbering into ListaErrores.
    void cargar_errores(int id);

    // Prints a document of the package (impresion.cpp): tipo 1 the return
    // label, always through the print setup dialog; tipo 2 the label, on
    // ImpresoraEtiquetas. Any other tipo, or an empty text, prints nothing.
    // Returns the print job's id, 0 when nothing was printed.
    int imprimir_Etiqueta(int tipo);

    int Id = 0;
    std::string Fecha;  // yyyyMMdd of the first save
    int idModo = 0;
    std::string moneda;  // currency code, not an id
    double valorDelFlete = 0.0;
    double valorSeguro = 0.0;
    int idMetodoDePago = 0;
    double altura = 0.0;
    double largo = 0.0;
    double peso = 0.0;
    double ancho = 0.0;
    std::string parcela;  // never loaded nor saved
    std::string receptorNombre;
    std::string receptorDocumento;
    int receptorIdTipoDocumento = 0;
    int receptorIdEstado = 0;
    std::string receptorDireccion;
    std::string receptorDireccionNumero;
    std::string receptorCodigoPostal;
    std::string receptorDireccionOtrosDatos;
    std::string receptorCiudad;
    std::string receptorTelefono;
    std::string receptorEmail;
    std::string remitenteNombre;
    std::string remitenteDireccion;
    std::string remitenteDireccionNumero;
    std::string remitenteDireccionOtrosDatos;
    std::string remitenteCodigoPostal;
    int remitenteIdPais = 0;
    std::string remitenteCiudad;
    std::string remitenteEmail;
    std::string remitenteDireccionWeb;
    std::string remitenteEstado;  // in memory only: there is no column for it
    std::string trackingnumber;   // empty until the postal service numbers the package
    std::string EtiquetaCN15;     // return label, Base64 PDF
    std::string Etiqueta;         // label, Base64 PDF
    TMercaderias mercaderias;
    std::vector<std::string> ListaErrores;

    // ---- Numbering with the postal service (numeracion.cpp) ----

    // Copies the credentials and the service address of the settings into
    // EnviosCorreo and PostRequest. Once per numbering pass, after the pass
    // has reloaded the settings.
    void Cargo_Config() override;
    // Sends the package loaded with cargo and stores what the reply brings:
    // the number and the label, or the error texts. A reply that cannot be
    // read raises BulteraError; database errors propagate.
    void NumerarTracking();
    // Copies the package, with its catalog ids turned into codes, into
    // EnviosCorreo.Datos().
    void Asignar_Datos();
    // Reads a reply body (the lines of PostRequest.Response()): the old error
    // rows go first, then the number and label, or the errors, are stored in
    // one transaction.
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
    std::string SinRenumerar(TImpQuery& q, int id) override;
    std::string NoEnviar() override;
    std::string NumeroInvalido(const std::string& numero) const override;
    // Never sent, whatever the operator says (paquete_nunca_enviar.cpp): a figure
    // the request cannot carry as the operator meant it, an annulled parcel, a
    // prohibited HS code.
    std::string NuncaEnviar() override;

    TEnviosCorreo EnviosCorreo;
    TPostRequest PostRequest{LoadTransportSettings()};

    static constexpr const char* kSinMercaderias = "-- Sin Mercaderias --";

private:
    // The select and from lines shared by the package lists.
    void columnas_de_lista();
    void lleno_lista(TListView& lista);
    // Steps of salvo after the key: the update, then the merchandise lines.
    void escribo();
    // The operator's columns of BUL00001, with their values: what a save
    // writes, and what cargo loaded.
    std::vector<ColumnaGuardada> columnas() const;
    FilaCargada cargada_;

    Objetos& objetos_;
    TImpQuery Cons;
    TImpQuery Cons1;  // free while Cons walks a list, for the merchandise summary
    // The last reply, parsed.
    pugi::xml_document xml;
};

}  // namespace bultera
