// Numbering with the postal service: the methods of the three records that
// send a record and store the reply, and the steps they share.

#include "records/numeracion.h"

#include <exception>
#include <string_view>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/def_tablas.h"
#include "data/transaccion.h"
#include "https/HttpsClient.h"
#include "platform/list_model.h"
#include "records/Config.h"
#include "records/Despacho.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/despacho_checks.h"
#include "records/estadosBrasileros.h"
#include "records/modoDeDistribucion.h"
#include "records/paises.h"
#include "records/paquete.h"
#include "records/paquetes_pendientes.h"
#include "records/tiposDeDocumentos.h"
#include "records/verificaciones.h"
#include "shell/Funciones.h"
#include "shell/Funciones_Xml.h"
#include "shell/text_utils.h"

namespace bultera {

namespace numeracion {

namespace {

// One row of BUL00013 carries this many characters of a document.
constexpr std::size_t kLargoFila = kLargoTexto * kPiezasPorFila;

// A sentence ends in one period, whatever the quoted text brought.
std::string frase(std::string texto) {
    texto = Trim(texto);
    while (!texto.empty() && texto.back() == '.') texto.pop_back();
    return texto + ".";
}

// The operator must learn why nothing was numbered: the web client's own
// failure when the exchange broke, otherwise what the reply was.
std::string respuesta_ilegible(const THttpsClient& cliente, const std::string& motivo) {
    const std::string fallo = Trim(cliente.LastError());
    // Nothing went out: there is no reply to speak of.
    if (!cliente.ProxyError().empty())
        return frase("No se envió nada al servicio postal: el archivo del proxy no se puede usar. " +
                     Trim(cliente.ProxyError()) +
                     ". Corríjalo, o bórrelo para trabajar sin proxy");
    std::string mensaje = "No se pudo leer la respuesta del servicio postal";
    if (!fallo.empty()) return frase(mensaje + ": " + fallo);
    if (cliente.httpRes != 0) mensaje += " (HTTP " + std::to_string(cliente.httpRes) + ")";
    if (!motivo.empty()) mensaje += ": " + motivo;
    return frase(mensaje);
}

}  // namespace

pugi::xml_node LeerRetorno(pugi::xml_document& xml, const std::vector<std::string>& resp,
                           const THttpsClient& cliente) {
    std::string texto;
    for (std::size_t i = 0; i < resp.size(); ++i) {
        if (i > 0) texto += "\r\n";
        texto += resp[i];
    }
    xml.reset();
    // The caller leaves an empty body for anything that was not a SOAP
    // message: no reply at all, an HTML page from a proxy, plain text.
    if (Trim(texto).empty())
        throw BulteraError(respuesta_ilegible(cliente, "la respuesta no es un mensaje SOAP"));
    const pugi::xml_parse_result leido =
        xml.load_buffer(texto.data(), texto.size(), pugi::parse_default, pugi::encoding_auto);
    if (!leido)
        throw BulteraError(respuesta_ilegible(
            cliente, std::string("la respuesta no es XML válido (") + leido.description() + ")"));

    // The response element, whatever the operation and its namespace.
    const pugi::xml_node respuesta = xml.document_element();
    const pugi::xml_node retorno = IXMLFind_Child_Node(respuesta, "return");
    if (retorno) return retorno;
    if (SameText(NodeName_sin_NS(respuesta.name()), "Fault")) {
        const std::string motivo = Texto(IXMLFind_Child_Node(respuesta, "faultstring"));
        throw BulteraError(respuesta_ilegible(
            cliente, motivo.empty() ? std::string("el servicio respondió con un error SOAP")
                                    : "el servicio respondió con un error SOAP: " + motivo));
    }
    throw BulteraError(respuesta_ilegible(cliente, "falta el elemento return"));
}

std::string Texto(pugi::xml_node elemento) {
    std::string texto;
    for (pugi::xml_node hijo : elemento.children())
        if (hijo.type() == pugi::node_pcdata || hijo.type() == pugi::node_cdata)
            texto += hijo.value();
    return Trim(texto);
}

std::string PrimerosCaracteres(const std::string& texto, std::size_t largo) {
    std::size_t vistos = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const bool empieza = (static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80;
        if (empieza && vistos++ == largo) return texto.substr(0, i);
    }
    return texto;
}

std::string ElNivel(const std::string& nivel) { return (nivel == "saca" ? "la " : "el ") + nivel; }

void ExplicoFallo(std::vector<std::string>& errores, bool rechazado, const std::string& numero,
                  const std::string& nivel) {
    bool con_texto = false;
    for (const std::string& e : errores) con_texto = con_texto || !e.empty();
    if (rechazado && !con_texto)
        errores = {"El servicio rechazó " + ElNivel(nivel) + " sin indicar el motivo."};
    else if (!rechazado && numero.empty())
        errores = {"El servicio postal no devolvió número ni errores para " + ElNivel(nivel) +
                   ": sigue sin numerar."};
}

void BorrarErrores(TImpQuery& q, int tipo, int id) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("delete from ") + Tabla_errores);
    q.SQL().Add("where id=" + std::to_string(id));
    q.SQL().Add("and tipo=" + std::to_string(tipo));
    q.ExecSQL();
}

void SalvarErrores(TImpQuery& q, int tipo, int id, const std::vector<std::string>& errores) {
    int orden = 0;
    for (const std::string& error : errores) {
        // An empty text still made the reply a failure, but says nothing.
        if (error.empty()) continue;
        ++orden;
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(std::string("insert into ") + Tabla_errores + " values (" +
                    std::to_string(tipo) + ",");
        q.SQL().Add(std::to_string(id) + ",");
        q.SQL().Add(std::to_string(orden) + ",");
        q.SQL().Add(q.StrQuoted(PrimerosCaracteres(error, kLargoTexto)) + ")");
        q.ExecSQL();
    }
}

void SalvarNumero(TImpQuery& q, const std::string& tabla, int id, const std::string& numero) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("update " + tabla + " set");
    q.SQL().Add("trackingnumber=" + q.StrQuoted(numero));
    q.SQL().Add("where id=" + std::to_string(id));
    q.ExecSQL();
    // Read back in the same transaction: the remote kind reports no count of
    // rows, and a number written nowhere must not pass for stored.
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("select count(*) from " + tabla);
    q.SQL().Add("where id=" + std::to_string(id));
    q.Open();
    const bool guardado = !q.Eof() && q.Field(0).AsInteger() > 0;
    q.Close();
    if (!guardado)
        throw SinDestino("No existe el registro " + std::to_string(id) + " de " + tabla +
                         ": el número " + numero + " no quedó guardado en ninguno");
}

void SalvarDocumento(TImpQuery& q, int tipo, int subtipo, int id, const std::string& texto) {
    // A record numbered again keeps only the documents of its new number:
    // an old label beside the new number would print the wrong parcel.
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("delete from ") + Tabla_Etiquetas);
    q.SQL().Add("where id=" + std::to_string(id));
    q.SQL().Add("and tipo=" + std::to_string(tipo));
    q.SQL().Add("and subtipo=" + std::to_string(subtipo));
    q.ExecSQL();
    if (texto.empty()) return;

    // Base64 is ASCII, so cutting bytes cuts characters.
    int orden = 0;
    for (std::size_t fila = 0; fila < texto.size(); fila += kLargoFila) {
        ++orden;
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(std::string("insert into ") + Tabla_Etiquetas + " values(");
        q.SQL().Add(std::to_string(tipo) + "," + std::to_string(subtipo) + ",");
        q.SQL().Add(std::to_string(id) + ",");
        q.SQL().Add(std::to_string(orden) + ",");
        for (int k = 0; k < kPiezasPorFila; ++k) {
            const std::size_t desde = fila + static_cast<std::size_t>(k) * kLargoTexto;
            const std::string pieza =
                desde < texto.size() ? texto.substr(desde, kLargoTexto) : std::string();
            q.SQL().Add(q.StrQuoted(pieza) + (k + 1 < kPiezasPorFila ? "," : ")"));
        }
        q.ExecSQL();
    }
}

std::vector<std::string> LeerErrores(TImpQuery& q, int tipo, int id) {
    std::vector<std::string> errores;
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("select * from BUL00012");
    q.SQL().Add("where id=" + std::to_string(id));
    q.SQL().Add("and tipo=" + std::to_string(tipo));
    q.SQL().Add("order by orden");
    q.Open();
    while (!q.Eof()) {
        errores.push_back(q.FieldByName("texto").AsString());
        q.Next();
    }
    return errores;
}

std::string LeerDocumento(TImpQuery& q, int tipo, int subtipo, int id) {
    std::string texto;
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("select * from BUL00013");
    q.SQL().Add("where id=" + std::to_string(id));
    q.SQL().Add("and tipo=" + std::to_string(tipo));
    q.SQL().Add("and subtipo=" + std::to_string(subtipo));
    q.SQL().Add("order by orden");
    q.Open();
    while (!q.Eof()) {
        for (const char* columna : {"texto1", "texto2", "texto3", "texto4", "texto5"})
            texto += q.FieldByName(columna).AsString();
        q.Next();
    }
    return texto;
}

}  // namespace numeracion

namespace {

using numeracion::Texto;

// The web-service settings go into the request builder and the caller.
void copio_config(const TConfiguracion& config, TEnviosCorreo& envios, TPostRequest& post) {
    envios.setUser(config.User);
    envios.setPassword(config.Password);
    envios.setAccount(config.Account);
    envios.setSubAccount(config.SubAccount);
    post.setHost(config.Host);
}

std::vector<int> ids_de(const TListView& lista) {
    std::vector<int> ids;
    for (int i = 0; i < lista.Count(); ++i) ids.push_back(lista.Item(i).Data);
    return ids;
}

// Each level walks the direct children of `return` in document order. Names
// are compared whole and with case: a prefixed element matches nothing.
template <class Lee>
void recorro_retorno(pugi::xml_node retorno, Lee lee) {
    for (pugi::xml_node hijo : retorno.children())
        if (hijo.type() == pugi::node_element) lee(std::string_view(hijo.name()), hijo);
}

// The reply of a package or a bag: error texts, the tracking number and the
// two documents under the level's own names.
numeracion::RespuestaLeida leo_respuesta_con_errores(pugi::xml_node retorno,
                                                     std::string_view documento,
                                                     std::string_view documento2) {
    numeracion::RespuestaLeida r;
    recorro_retorno(retorno, [&](std::string_view nombre, pugi::xml_node hijo) {
        if (nombre == "errorDescription")
            r.errores.push_back(Texto(hijo));
        else if (nombre == "trackingNumber")
            r.numero = Texto(hijo);
        else if (nombre == documento)
            r.documento = Texto(hijo);
        else if (nombre == documento2)
            r.documento2 = Texto(hijo);
    });
    // Any error text, even an empty one, makes the reply a failure.
    r.rechazado = !r.errores.empty();
    return r;
}

}  // namespace

namespace numeracion {

const DescripcionDeNivel kNivelPaquete{kTipoPaquete, "paquete", Tabla_paquetes,
                                       LeerRespuestaPaquete, kSubtipoEtiqueta, 0};
const DescripcionDeNivel kNivelSaca{kTipoSaca,      "saca",           Tabla_Sacas, LeerRespuestaSaca,
                                    kSubtipoEtiquetas, kSubtipoManifiesto};
const DescripcionDeNivel kNivelDespacho{kTipoDespacho, "despacho", Tabla_Despachos,
                                        LeerRespuestaDespacho, kSubtipoFacturaCN38, 0};

void GuardoRespuesta(const DescripcionDeNivel& nivel, TImpQuery& q, pugi::xml_document& xml,
                     int id, const std::vector<std::string>& resp, const THttpsClient& cliente,
                     const std::function<void(const RespuestaLeida&)>& leida) {
    Transaccion transaccion(q.Database());
    transaccion.AlFallarConfirmar(true);
    BorrarErrores(q, nivel.tipo, id);
    RespuestaLeida r = nivel.leer(LeerRetorno(xml, resp, cliente));
    transaccion.AlFallarConfirmar(false);
    ExplicoFallo(r.errores, r.rechazado, r.numero, nivel.nombre);
    leida(r);
    if (!r.errores.empty())
        SalvarErrores(q, nivel.tipo, id, r.errores);
    else
        SalvarNumeracion(nivel, q, id, r.numero, r.documento, r.documento2);
    transaccion.Confirmar();
}

void SalvarNumeracion(const DescripcionDeNivel& nivel, TImpQuery& q, int id,
                      const std::string& numero, const std::string& documento,
                      const std::string& documento2) {
    SalvarNumero(q, nivel.tabla, id, numero);
    SalvarDocumento(q, nivel.tipo, nivel.subtipo_documento, id, documento);
    if (nivel.subtipo_documento2 != 0)
        SalvarDocumento(q, nivel.tipo, nivel.subtipo_documento2, id, documento2);
}

RespuestaLeida LeerRespuestaPaquete(pugi::xml_node retorno) {
    return leo_respuesta_con_errores(retorno, "etiquetaGenerada", "etiquetaCN15");
}

RespuestaLeida LeerRespuestaSaca(pugi::xml_node retorno) {
    return leo_respuesta_con_errores(retorno, "etiquetasGeneradas", "manifiesto");
}

RespuestaLeida LeerRespuestaDespacho(pugi::xml_node retorno) {
    RespuestaLeida r;
    std::string error;
    recorro_retorno(retorno, [&](std::string_view nombre, pugi::xml_node hijo) {
        if (nombre == "error")
            error = Texto(hijo);
        else if (nombre == "responseDescription")
            r.errores.push_back(Texto(hijo));
        else if (nombre == "dispatchNumber")
            r.numero = Texto(hijo);
        else if (nombre == "facturaCN38")
            r.documento = Texto(hijo);
    });
    r.rechazado = error == "true";
    if (!r.rechazado) r.errores.clear();
    return r;
}

}  // namespace numeracion

// ---- TPaquete -------------------------------------------------------------

void TPaquete::Cargo_Config() { copio_config(*objetos_._Configuracion, EnviosCorreo, PostRequest); }

void TPaquete::NumerarTracking() {
    PedirNumero();
    Proceso_Respuesta(PostRequest.Response());
}

void TPaquete::Asignar_Datos() {
    TDatosEnvio& datos = EnviosCorreo.Datos();
    datos.Currency_type = moneda;
    datos.Distribution_mode = objetos_._modoDeDistribucion->doy_codigo(idModo);
    datos.Freight = valorDelFlete;
    datos.Insure_value = valorSeguro;
    datos.High_parcel = altura;
    datos.Long_parcel = largo;
    datos.Width_parcel = ancho;
    // The service takes the local ids of these two, not catalog codes.
    datos.Payment_taxes_mode = std::to_string(idMetodoDePago);
    datos.Recipient_Phone = receptorTelefono;
    datos.Recipient_address_1 = receptorDireccion;
    datos.Recipient_address_2 = receptorDireccionNumero;
    datos.Recipient_address_3 = receptorDireccionOtrosDatos;
    datos.Recipient_city = receptorCiudad;
    datos.Recipient_documentNumber = DocumentoParaEnviar(
        objetos_._tipoDeDocumentos->doy_codigo(receptorIdTipoDocumento), receptorDocumento);
    datos.Recipient_documentType = std::to_string(receptorIdTipoDocumento);
    datos.Recipient_email = receptorEmail;
    datos.Recipient_name = receptorNombre;
    datos.Recipient_postal_code = receptorCodigoPostal;
    datos.Recipient_state = objetos_._estadosBrasileros->doy_codigo(receptorIdEstado);
    datos.Sender_address_line_1 = remitenteDireccion;
    datos.Sender_address_line_2 = remitenteDireccionNumero;
    datos.Sender_address_line_3 = remitenteDireccionOtrosDatos;
    datos.Sender_city = remitenteCiudad;
    datos.Sender_country = objetos_._paises->doy_codigo(remitenteIdPais);
    datos.Sender_email = remitenteEmail;
    datos.Sender_name = remitenteNombre;
    datos.Sender_postal_code = remitenteCodigoPostal;
    datos.Sender_site = remitenteDireccionWeb;
    datos.Sender_state = remitenteEstado;
    datos.Parcel_number = Id;
    datos.Weight_total_parcel = peso;

    datos.Mercaderias.Clear();
    for (int i = 0; i < mercaderias.Count(); ++i) {
        const TMercaderia& linea = mercaderias.get_item(i);
        TCommodity& commodity = datos.Mercaderias.add();
        commodity.commodity_description = linea.descripcion;
        commodity.commodity_hs_code = linea.codigoHs;
        commodity.commodity_quantity = linea.cantidad;
        commodity.commodity_value = linea.valor;
    }
}

void TPaquete::Proceso_Respuesta(const std::vector<std::string>& resp) {
    // Only what came with this reply may be stored.
    ListaErrores.clear();
    trackingnumber.clear();
    EtiquetaCN15.clear();
    Etiqueta.clear();
    numeracion::GuardoRespuesta(numeracion::kNivelPaquete, Cons, xml, Id, resp, PostRequest.Pag(),
                                [this](const numeracion::RespuestaLeida& leida) {
                                    ListaErrores = leida.errores;
                                    trackingnumber = leida.numero;
                                    Etiqueta = leida.documento;
                                    // The return label is kept in memory only.
                                    EtiquetaCN15 = leida.documento2;
                                });
}

void TPaquete::Salvar_Numeracion(int id) {
    numeracion::SalvarNumeracion(numeracion::kNivelPaquete, Cons, id, trackingnumber, Etiqueta, {});
}
void TPaquete::Salvar_Errores(int id) {
    numeracion::SalvarErrores(Cons, numeracion::kTipoPaquete, id, ListaErrores);
}
void TPaquete::Borrar_Errores(int id) {
    numeracion::BorrarErrores(Cons, numeracion::kTipoPaquete, id);
}

// ---- TPaquete as a numeracion::Numerable --------------------------------------

const numeracion::DescripcionDeNivel& TPaquete::Nivel() const { return numeracion::kNivelPaquete; }
DBConn& TPaquete::BaseNumeracion() { return objetos_.dbBultera; }

std::vector<int> TPaquete::IdsPendientes() {
    // Its own query: the list reads each package's first line through Cons.
    TImpQuery cons(objetos_.dbBultera, true);
    TListView lista;
    cargo_pendientes(cons, *this, lista);
    return ids_de(lista);
}

bool TPaquete::CargoParaNumerar(int id) { return cargo(id, false); }

std::string TPaquete::NoEnviar() { return TextoDeAvisos(AvisosAntesDeComprar(objetos_, *this)); }

std::string TPaquete::NumeroInvalido(const std::string& numero) const {
    if (S10Valido(numero)) return {};
    return "El número " + numero +
           " que devolvió el servicio no es un identificador S10 válido (dos letras, ocho "
           "dígitos, el dígito verificador y dos letras): se guardó porque se pagó; consulte al "
           "operador postal antes de usar la etiqueta";
}

std::string TPaquete::NumeroCargado() const { return trackingnumber; }

void TPaquete::PedirNumero() {
    Asignar_Datos();
    PostRequest.RequestTrackingNumber(EnviosCorreo, objetos_._Configuracion->Debug);
}

void TPaquete::ImprimirNumerado() { imprimir_Etiqueta(2); }

// A bag is sent with the numbers of its packages: a package that got another
// one would travel under a number the bag does not carry.
std::string TPaquete::SinRenumerar(TImpQuery& q, int id) {
    q.Close();
    q.SQL().Clear();
    q.SQL().Add(std::string("select s.id from ") + Tabla_Sacas_Paquetes + " s, " + Tabla_paquetes +
                " p");
    q.SQL().Add("where p.id=" + std::to_string(id));
    q.SQL().Add("and p.trackingnumber<>" + q.StrQuoted(""));
    q.SQL().Add("and s.trackingnumber=p.trackingnumber");
    q.Open();
    const int saca = q.Eof() ? 0 : q.Field(0).AsInteger();
    q.Close();
    if (saca == 0) return {};
    return "está en la saca " + pongo_ceros_id(saca, 8) + ": no se le pide otro número";
}

// ---- TSaca ----------------------------------------------------------------

void TSaca::Cargo_Config() { copio_config(*Obj._Configuracion, EnviosCorreo, PostRequest); }

void TSaca::NumerarTracking() {
    PedirNumero();
    Proceso_Respuesta(PostRequest.Response());
}

void TSaca::Asignar_Datos() {
    TSacaCorreo& saca = EnviosCorreo.Saca();
    saca.BagContent = fBagContent;
    saca.CountryOfOrigin = fCountryOfOrigin;
    saca.NroPrecinto = fNroPrecinto;
    saca.ServiceSubclass = fServiceSubClass;
    saca.WeightEmptyBag = fWeightEmptyBag;
    saca.ShippingNumber = fId;
    // The service knows the packages by their tracking numbers alone.
    saca.Paquetes.Clear();
    for (int i = 0; i < fPaquetes.Count(); ++i)
        saca.Paquetes.add().TrackingNumber = fPaquetes.get_item(i).TRackingNumber;
}

void TSaca::Proceso_Respuesta(const std::vector<std::string>& resp) {
    ListaErrores.clear();
    fTrackingNumber.clear();
    fEtiquetas.clear();
    fManifiesto.clear();
    numeracion::GuardoRespuesta(numeracion::kNivelSaca, Cons, xml, fId, resp, PostRequest.Pag(),
                                [this](const numeracion::RespuestaLeida& leida) {
                                    ListaErrores = leida.errores;
                                    fTrackingNumber = leida.numero;
                                    fEtiquetas = leida.documento;
                                    fManifiesto = leida.documento2;
                                });
}

void TSaca::Salvar_Numeracion(int id) {
    numeracion::SalvarNumeracion(numeracion::kNivelSaca, Cons, id, fTrackingNumber, fEtiquetas,
                                 fManifiesto);
}
void TSaca::Salvar_Errores(int id) {
    numeracion::SalvarErrores(Cons, numeracion::kTipoSaca, id, ListaErrores);
}
void TSaca::Borrar_Errores(int id) { numeracion::BorrarErrores(Cons, numeracion::kTipoSaca, id); }

// ---- TSaca as a numeracion::Numerable -----------------------------------------

const numeracion::DescripcionDeNivel& TSaca::Nivel() const { return numeracion::kNivelSaca; }
DBConn& TSaca::BaseNumeracion() { return Obj.dbBultera; }

std::vector<int> TSaca::IdsPendientes() {
    TListView lista;
    cargo_listview_Numerar(lista);
    return ids_de(lista);
}

bool TSaca::CargoParaNumerar(int id) { return cargo(id, false); }
std::string TSaca::NumeroCargado() const { return fTrackingNumber; }

void TSaca::PedirNumero() {
    Asignar_Datos();
    PostRequest.RequestBagTrackingNumber(EnviosCorreo, Obj._Configuracion->Debug);
}

void TSaca::ImprimirNumerado() {
    imprimir_Etiqueta(1);
    imprimir_Etiqueta(2);
}

// ---- TDespacho ------------------------------------------------------------

void TDespacho::Cargo_Config() { copio_config(*Obj._Configuracion, EnviosCorreo, PostRequest); }

void TDespacho::NumerarTracking() {
    PedirNumero();
    Proceso_Respuesta(PostRequest.Response());
}

void TDespacho::Asignar_Datos() {
    correo::TDespacho& despacho = EnviosCorreo.Despacho();
    despacho.Sacas.Clear();
    despacho.Departure = fFechaSalida;
    // The carrier's "loading" airport is sent as the airport of offloading.
    despacho.AirportOfLoading = fAirportOfOffloading;
    despacho.AirportOfDeparture = fAirportOrigin;
    despacho.AirporttransShipment = fAirportTransshipment;
    despacho.Airline = fAirline;
    despacho.FlightNumber = fFlightNumber;
    for (int i = 0; i < fSacas.Count(); ++i)
        despacho.Sacas.add().ShippingNumber = pongo_ceros_id(fSacas.get_item(i).id, 4);
}

void TDespacho::Proceso_Respuesta(const std::vector<std::string>& resp) {
    ListaErrores.clear();
    fTrackingNumber.clear();
    ffacturaCN38.clear();
    numeracion::GuardoRespuesta(numeracion::kNivelDespacho, Cons, xml, fId, resp,
                                PostRequest.Pag(), [this](const numeracion::RespuestaLeida& leida) {
                                    ListaErrores = leida.errores;
                                    fTrackingNumber = leida.numero;
                                    ffacturaCN38 = leida.documento;
                                });
}

void TDespacho::Salvar_Numeracion(int id) {
    numeracion::SalvarNumeracion(numeracion::kNivelDespacho, Cons, id, fTrackingNumber,
                                 ffacturaCN38, {});
}
void TDespacho::Salvar_Errores(int id) {
    numeracion::SalvarErrores(Cons, numeracion::kTipoDespacho, id, ListaErrores);
}
void TDespacho::Borrar_Errores(int id) {
    numeracion::BorrarErrores(Cons, numeracion::kTipoDespacho, id);
}

// ---- TDespacho as a numeracion::Numerable -------------------------------------

const numeracion::DescripcionDeNivel& TDespacho::Nivel() const { return numeracion::kNivelDespacho; }
DBConn& TDespacho::BaseNumeracion() { return Obj.dbBultera; }

std::vector<int> TDespacho::IdsPendientes() {
    TListView lista;
    cargo_listview_Para_Numerar(lista);
    return ids_de(lista);
}

bool TDespacho::CargoParaNumerar(int id) { return cargo(id, false); }

std::string TDespacho::NuncaEnviar() { return Verifico_Despacho_Para_Enviar(Obj, *this); }

std::string TDespacho::NumeroCargado() const { return fTrackingNumber; }

void TDespacho::PedirNumero() {
    Asignar_Datos();
    PostRequest.RequestDispatchNumber(EnviosCorreo, Obj._Configuracion->Debug);
}

// The numbering window prints nothing for a dispatch.
void TDespacho::ImprimirNumerado() {}

}  // namespace bultera
