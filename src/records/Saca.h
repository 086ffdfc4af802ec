#pragma once

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "data/ImpQuery.h"
#include "postal/EnviosCorreo.h"
#include "postal/PostRequest.h"
#include "records/guardado_verificado.h"
#include "records/numerable.h"
#include "shell/coleccion.h"

namespace bultera {

struct Objetos;
class TListView;

// One package of a bag, known by its tracking number.
class TSacaPaquete {
public:
    std::string TRackingNumber;
    // Kilograms; kept in memory only (the lines table has no weight), so an
    // entry loaded from the database weighs 0 until a window fills it in.
    double Peso = 0;
};

// The packages of a bag in bag order; a package's position is its `orden`.
class TSacaPaquetes : public TColeccion<TSacaPaquete> {
public:
    // The sum of the entries' weights.
    double Peso() const;
    // True when an entry has exactly this tracking number (letter case counts).
    bool esta_paquete(const std::string& TrackingNumber) const;
};

// A bag: a sealed sack of numbered packages of one distribution mode
// (BUL00014, its packages in BUL00015).
class TSaca : public numeracion::Numerable {
public:
    explicit TSaca(Objetos& o);
    TSaca(const TSaca&) = delete;
    TSaca& operator=(const TSaca&) = delete;

    // A new, empty bag. Fecha, BagContent, the documents and the errors keep
    // their values: a save dates a new bag, the bag window always sets the
    // content flag, and documents and errors are loaded afresh when used.
    void Inicializo();
    // Loads bag IdSaca with its packages and stored errors, and with its
    // documents when cargo_etiquetas. False when no bag has that id; the
    // record is then reset.
    bool cargo(int IdSaca, bool cargo_etiquetas);
    // Writes the bag, reserving an id and dating it when new, and rewrites its
    // package lines whole; callers run it in a transaction. Only the
    // operator's columns, and only while the row is as cargo left it:
    // otherwise GuardadoRechazado (kSacaCambiada), nothing written. A
    // numbered bag keeps its packages: changing them raises BulteraError.
    void salvo();
    // Whether a pass holds a claim on the loaded bag: shown read-only.
    bool ConPedidoEnCurso();
    // Whether the packages differ from those the bag was loaded with.
    bool PaquetesCambiados() const;
    // True when a saved bag, this one included, lists the tracking number.
    bool Paquete_en_Saca(const std::string& TrackingNumber);

    // The bag list: bags whose seal number and tracking number contain the
    // given texts (an empty text does not filter), in id order. With
    // `para_despacho`, only the numbered bags that no saved dispatch holds.
    void cargo_listview(TListView& lista, const std::string& precinto, const std::string& traking,
                        bool para_despacho = false);
    // The bags not yet numbered, ticked, in id order.
    void cargo_listview_Numerar(TListView& lista);

    // The stored documents of this record's level: bag labels and manifest.
    void cargar_etiquetas(int id);

    // Prints a document of the bag on ImpresoraSacas (impresion.cpp): tipo 1
    // the bag labels, turned 180 degrees when ImpresionApaisada; tipo 2 the
    // manifest. Any other tipo, or an empty text, prints nothing. Returns the
    // print job's id, 0 when nothing was printed.
    int imprimir_Etiqueta(int tipo);

    int Id() const { return fId; }
    const std::string& Fecha() const { return fFecha; }
    void SetFecha(const std::string& Value) { fFecha = Value; }
    int BagContent() const { return fBagContent; }
    void SetBagContent(int Value) { fBagContent = Value; }
    const std::string& CountryOfOrigin() const { return fCountryOfOrigin; }
    void SetCountryOfOrigin(const std::string& Value) { fCountryOfOrigin = Value; }
    TSacaPaquetes& Paquetes() { return fPaquetes; }
    const TSacaPaquetes& Paquetes() const { return fPaquetes; }
    double WeightEmptyBag() const { return fWeightEmptyBag; }
    void SetWeightEmptyBag(double Value) { fWeightEmptyBag = Value; }
    const std::string& NroPrecinto() const { return fNroPrecinto; }
    void SetNroPrecinto(const std::string& Value) { fNroPrecinto = Value; }
    const std::string& ServiceSubClass() const { return fServiceSubClass; }
    void SetServiceSubClass(const std::string& Value) { fServiceSubClass = Value; }
    const std::string& TrackingNumber() const { return fTrackingNumber; }
    const std::string& Manifiesto() const { return fManifiesto; }
    void SetManifiesto(const std::string& Value) { fManifiesto = Value; }
    const std::string& Etiquetas() const { return fEtiquetas; }
    void SetEtiquetas(const std::string& Value) { fEtiquetas = Value; }

    // The error texts stored by the bag's last numbering.
    std::vector<std::string> ListaErrores;

    // ---- Numbering with the postal service (numeracion.cpp) ----

    // Copies the credentials and the service address of the settings into
    // EnviosCorreo and PostRequest. Once per numbering pass.
    void Cargo_Config() override;
    // Sends the bag loaded with cargo and stores what the reply brings: the
    // number, the labels and the manifest, or the error texts. A reply that
    // cannot be read raises BulteraError; database errors propagate.
    void NumerarTracking();
    // Copies the bag and the tracking numbers of its packages into
    // EnviosCorreo.Saca().
    void Asignar_Datos();
    // Reads a reply body: the old error rows go first, then the number and
    // documents, or the errors, are stored in one transaction.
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
    // An empty bag is never sent (an older database may hold one).
    std::string NuncaEnviar() override;

    TEnviosCorreo EnviosCorreo;
    TPostRequest PostRequest{LoadTransportSettings()};

private:
    void cargar_errores(int id);
    std::vector<ColumnaGuardada> columnas() const;
    FilaCargada cargada_;
    std::vector<std::string> paquetesCargados_;

    // The last reply, parsed.
    pugi::xml_document xml;

    Objetos& Obj;
    TImpQuery Cons;
    int fId = 0;
    std::string fFecha;
    int fBagContent = 0;
    std::string fCountryOfOrigin;
    TSacaPaquetes fPaquetes;
    double fWeightEmptyBag = 0;
    std::string fNroPrecinto;
    std::string fServiceSubClass;
    std::string fTrackingNumber;
    std::string fManifiesto;
    std::string fEtiquetas;
};

}  // namespace bultera
