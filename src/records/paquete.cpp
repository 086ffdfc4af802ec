#include "records/paquete.h"

#include <charconv>
#include <exception>

#include "data/DbObj.h"
#include "data/def_tablas.h"
#include "platform/list_model.h"
#include "records/Objetos.h"
#include "records/guardado_verificado.h"
#include "records/guardar_en_transaccion.h"
#include "records/estadosBrasileros.h"
#include "records/metodoDePago.h"
#include "records/modoDeDistribucion.h"
#include "records/numeracion.h"
#include "records/lista_paquetes_brasil.h"
#include "records/paises.h"
#include "shell/bultera_error.h"
#include "shell/busqueda.h"
#include "shell/error_report.h"

namespace bultera {

// ---- TMercaderia ------------------------------------------------------------

void TMercaderia::inicializar() {
    id = 0;
    descripcion.clear();
    codigoHs.clear();
    cantidad = 0.0;
    valor = 0.0;
}

// ---- TMercaderias -----------------------------------------------------------

TMercaderias::TMercaderias(DBConn& Db) : db_(Db) {}

void TMercaderias::cargar(int idPaquete) {
    Clear();
    TImpQuery q(db_, true);
    q.SQL().Add("select * from BUL00002");
    q.SQL().Add("where id=" + std::to_string(idPaquete));
    q.SQL().Add("order by orden");
    q.Open();
    while (!q.Eof()) {
        TMercaderia& m = add();
        m.descripcion = q.FieldByName("descripcion").AsString();
        m.codigoHs = q.FieldByName("codigoHs").AsString();
        m.cantidad = q.FieldByName("cantidad").AsFloat();
        m.valor = q.FieldByName("valor").AsFloat();
        q.Next();
    }
}

void TMercaderias::salvar(int idPaquete) {
    TImpQuery q(db_, true);
    q.SQL().Add("delete from BUL00002");
    q.SQL().Add("where id=" + std::to_string(idPaquete));
    q.ExecSQL();
    for (int p = 0; p < Count(); ++p) {
        const TMercaderia& m = get_item(p);
        // The row is created with its key alone and filled by an update, as
        // every record of the application is written.
        q.Close();
        q.SQL().Clear();
        q.SQL().Add("insert into BUL00002 (id, orden) values (");
        q.SQL().Add(std::to_string(idPaquete) + ",");
        q.SQL().Add(std::to_string(p) + ")");
        q.ExecSQL();

        q.Close();
        q.SQL().Clear();
        q.SQL().Add("update BUL00002 set");
        q.SQL().Add("descripcion = " + q.StrQuoted(m.descripcion) + ", ");
        q.SQL().Add("codigoHS = " + q.StrQuoted(m.codigoHs) + ", ");
        q.SQL().Add("cantidad = " + q.FloatToStr(m.cantidad) + ", ");
        q.SQL().Add("valor = " + q.FloatToStr(m.valor));
        q.SQL().Add("where id = " + std::to_string(idPaquete));
        q.SQL().Add("and orden=" + std::to_string(p));
        q.ExecSQL();
    }
}

void TMercaderias::listar(TListView& lista) const {
    ScopedListUpdate update(lista);
    lista.Clear();
    for (int i = 0; i < Count(); ++i) {
        const TMercaderia& m = get_item(i);
        TListItem& item = lista.Add();
        item.Caption = m.descripcion;
        item.SubItems = {m.codigoHs, FloatStr(m.cantidad), FloatStr(m.valor)};
    }
}

// ---- TPaquete ---------------------------------------------------------------

TPaquete::TPaquete(Objetos& o)
    : mercaderias(o.dbBultera), objetos_(o), Cons(o.dbBultera, true), Cons1(o.dbBultera, true) {}

void TPaquete::inicializar() {
    Id = 0;
    Fecha.clear();
    idModo = 0;
    moneda.clear();
    valorDelFlete = 0.0;
    valorSeguro = 0.0;
    idMetodoDePago = 0;
    altura = 0.0;
    largo = 0.0;
    peso = 0.0;
    ancho = 0.0;
    parcela.clear();
    receptorNombre.clear();
    receptorDocumento.clear();
    receptorIdTipoDocumento = 0;
    receptorIdEstado = 0;
    receptorDireccion.clear();
    receptorDireccionNumero.clear();
    receptorCodigoPostal.clear();
    receptorDireccionOtrosDatos.clear();
    receptorCiudad.clear();
    receptorTelefono.clear();
    receptorEmail.clear();
    remitenteNombre.clear();
    remitenteDireccion.clear();
    remitenteDireccionNumero.clear();
    remitenteDireccionOtrosDatos.clear();
    remitenteCodigoPostal.clear();
    remitenteIdPais = 0;
    remitenteCiudad.clear();
    remitenteEmail.clear();
    remitenteDireccionWeb.clear();
    remitenteEstado.clear();
    trackingnumber.clear();
    EtiquetaCN15.clear();
    Etiqueta.clear();
    mercaderias.Clear();
    cargada_ = {};
}

bool TPaquete::cargo(int idPaquete, bool cargo_etiquetas) {
    inicializar();
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add("select * from BUL00001");
    Cons.SQL().Add("where id=" + std::to_string(idPaquete));
    Cons.Open();
    if (Cons.Eof()) return false;

    Id = Cons.FieldByName("id").AsInteger();
    Fecha = Cons.FieldByName("fecha").AsString();
    moneda = Cons.FieldByName("moneda").AsString();
    idModo = Cons.FieldByName("idModoDeDistribucion").AsInteger();
    valorDelFlete = Cons.FieldByName("valorDelFlete").AsFloat();
    altura = Cons.FieldByName("altura").AsFloat();
    valorSeguro = Cons.FieldByName("valorSeguro").AsFloat();
    largo = Cons.FieldByName("largo").AsFloat();
    idMetodoDePago = Cons.FieldByName("idMetodoDePago").AsInteger();
    receptorTelefono = Cons.FieldByName("receptorTelefono").AsString();
    receptorDireccion = Cons.FieldByName("receptorDireccion").AsString();
    receptorDireccionNumero = Cons.FieldByName("receptorDireccionNumero").AsString();
    receptorDireccionOtrosDatos = Cons.FieldByName("receptorDireccionOtrosDatos").AsString();
    receptorCiudad = Cons.FieldByName("receptorCiudad").AsString();
    receptorDocumento = Cons.FieldByName("receptorDocumento").AsString();
    receptorIdTipoDocumento = Cons.FieldByName("receptorIdTipoDocumento").AsInteger();
    receptorEmail = Cons.FieldByName("receptorEmail").AsString();
    receptorNombre = Cons.FieldByName("receptorNombre").AsString();
    receptorCodigoPostal = Cons.FieldByName("receptorCodigoPostal").AsString();
    receptorIdEstado = Cons.FieldByName("receptorIdEstado").AsInteger();
    remitenteDireccion = Cons.FieldByName("remitenteDireccion").AsString();
    remitenteDireccionNumero = Cons.FieldByName("remitenteDireccionNumero").AsString();
    remitenteDireccionOtrosDatos = Cons.FieldByName("remitenteDireccionOtrosDatos").AsString();
    remitenteCiudad = Cons.FieldByName("remitenteCiudad").AsString();
    remitenteIdPais = Cons.FieldByName("remitenteIdPais").AsInteger();
    remitenteEmail = Cons.FieldByName("remitenteEmail").AsString();
    remitenteNombre = Cons.FieldByName("remitenteNombre").AsString();
    remitenteCodigoPostal = Cons.FieldByName("remitenteCodigoPostal").AsString();
    remitenteDireccionWeb = Cons.FieldByName("remitenteDireccionWeb").AsString();
    trackingnumber = Cons.FieldByName("trackingnumber").AsString();
    peso = Cons.FieldByName("peso").AsFloat();
    ancho = Cons.FieldByName("ancho").AsFloat();

    mercaderias.cargar(Id);
    if (cargo_etiquetas) cargar_etiquetas(Id);
    cargar_errores(Id);
    try {
        cargada_ = {true, columnas(), trackingnumber};
    } catch (const BulteraError&) {
        // A figure no statement can write (not finite, put there by hand):
        // the save still checks the number and the claim, and the checks
        // refuse the figure before anything is sent or saved.
        cargada_ = {true, {}, trackingnumber};
    }
    return true;
}

bool TPaquete::cargo(const std::string& TrackingNumber, bool cargo_etiquetas) {
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add("select id from BUL00001");
    Cons.SQL().Add("where trackingnumber=" + Cons.StrQuoted(TrackingNumber));
    Cons.Open();
    // Ids start at 1, so 0 finds nothing and leaves the package reset.
    const int id = Cons.Eof() ? 0 : Cons.Field(0).AsInteger();
    return cargo(id, cargo_etiquetas);
}

bool TPaquete::salvo() {
    if (Id == 0) {
        Id = Cons.ProximoCodigo("BUL00001", 0, "id");
        Fecha = HoyYYYYMMDD();
    }
    try {
        GuardarEnTransaccion(objetos_.dbBultera, [this] { escribo(); });
        return true;
    } catch (const GuardadoRechazado&) {
        throw;
    } catch (const std::exception& e) {
        // The reserved key stays with its row and in Id, so saving again
        // fills that row.
        muestroAvisoDeError("Paquete", "Error al intentar guardar los datos del paquete", e,
                            Cons.SQL().Text());
        return false;
    }
}

void TPaquete::salvo_o_error() {
    if (Id == 0) {
        Id = Cons.ProximoCodigo("BUL00001", 0, "id");
        Fecha = HoyYYYYMMDD();
    }
    GuardarEnTransaccion(objetos_.dbBultera, [this] { escribo(); });
}

std::vector<ColumnaGuardada> TPaquete::columnas() const {
    const auto q = [this](const char* c, const std::string& s) { return Texto(Cons, c, s); };
    const auto n = [this](const char* c, double x) { return Real(Cons, c, x); };
    const auto i = [](const char* c, int x) { return Entero(c, x); };
    return {q("fecha", Fecha),
            q("moneda", moneda),
            i("idModoDeDistribucion", idModo),
            n("valorDelFlete", valorDelFlete),
            n("altura", altura),
            n("valorSeguro", valorSeguro),
            n("largo", largo),
            i("idMetodoDePago", idMetodoDePago),
            q("receptorTelefono", receptorTelefono),
            q("receptorDireccion", receptorDireccion),
            q("receptorDireccionNumero", receptorDireccionNumero),
            q("receptorDireccionOtrosDatos", receptorDireccionOtrosDatos),
            q("receptorCiudad", receptorCiudad),
            q("receptorDocumento", receptorDocumento),
            i("receptorIdTipoDocumento", receptorIdTipoDocumento),
            q("receptorEmail", receptorEmail),
            q("receptorNombre", receptorNombre),
            q("receptorCodigoPostal", receptorCodigoPostal),
            i("receptorIdEstado", receptorIdEstado),
            q("remitenteDireccion", remitenteDireccion),
            q("remitenteDireccionNumero", remitenteDireccionNumero),
            q("remitenteDireccionOtrosDatos", remitenteDireccionOtrosDatos),
            q("remitenteCiudad", remitenteCiudad),
            i("remitenteIdPais", remitenteIdPais),
            q("remitenteEmail", remitenteEmail),
            q("remitenteNombre", remitenteNombre),
            q("remitenteCodigoPostal", remitenteCodigoPostal),
            q("remitenteDireccionWeb", remitenteDireccionWeb),
            n("peso", peso),
            n("ancho", ancho)};
}

void TPaquete::escribo() {
    // The operator's columns only: the number, the documents and the error
    // texts are the pass's. The search forms follow the names.
    std::vector<ColumnaGuardada> nuevas = columnas();
    nuevas.push_back(Texto(Cons, "receptorBusqueda", NormalizoParaBusqueda(receptorNombre)));
    nuevas.push_back(Texto(Cons, "remitenteBusqueda", NormalizoParaBusqueda(remitenteNombre)));
    UpdateVerificado(Cons, Tabla_paquetes, numeracion::kTipoPaquete, Id, nuevas, cargada_,
                     kPaqueteCambiado);
    mercaderias.salvar(Id);
    // The number stays as loaded: the object's may be a pass's, never written here.
    cargada_ = {true, columnas(), cargada_.numero};
}

bool TPaquete::ConPedidoEnCurso() {
    return Id != 0 && bultera::ConPedidoEnCurso(Cons, numeracion::kTipoPaquete, Id);
}

void TPaquete::valores_nuevos(std::string& columnas_sql, std::string& fila,
                              std::vector<std::string>& lineas) const {
    columnas_sql = "id";
    fila = "(" + std::to_string(Id);
    std::vector<ColumnaGuardada> todas = columnas();
    todas.push_back(Texto(Cons, "receptorBusqueda", NormalizoParaBusqueda(receptorNombre)));
    todas.push_back(Texto(Cons, "remitenteBusqueda", NormalizoParaBusqueda(remitenteNombre)));
    // A new package is pending: the empty number the lists look for.
    todas.push_back(Texto(Cons, "trackingnumber", ""));
    for (const ColumnaGuardada& c : todas) {
        columnas_sql.append(", ").append(c.nombre);
        fila.append(", ").append(c.literal);
    }
    fila += ")";
    for (int p = 0; p < mercaderias.Count(); ++p) {
        const TMercaderia& m = mercaderias.get_item(p);
        lineas.push_back("(" + std::to_string(Id) + ", " + std::to_string(p) + ", " +
                         Cons.StrQuoted(m.descripcion) + ", " + Cons.StrQuoted(m.codigoHs) + ", " +
                         Cons.FloatToStr(m.cantidad) + ", " + Cons.FloatToStr(m.valor) + ")");
    }
}

void TPaquete::Copiar_Datos(const TDatosEnvio& Datos) {
    Copiar_Datos(Datos,
                 {objetos_._metodoDePago->doy_id_por_codigo(Datos.Payment_taxes_mode),
                  objetos_._modoDeDistribucion->doy_id_por_codigo(Datos.Distribution_mode),
                  objetos_._estadosBrasileros->doy_id_por_codigo(Datos.Recipient_state),
                  objetos_._paises->doy_id_por_codigo(Datos.Sender_country)});
}

void TPaquete::Copiar_Datos(const TDatosEnvio& Datos, const TIdsDeCatalogo& ids) {
    moneda = Datos.Currency_type;
    valorDelFlete = Datos.Freight;
    valorSeguro = Datos.Insure_value;
    idMetodoDePago = ids.idMetodoDePago;
    idModo = ids.idModo;
    altura = Datos.High_parcel;
    largo = Datos.Long_parcel;
    peso = Datos.Weight_total_parcel;
    ancho = Datos.Width_parcel;
    receptorNombre = Datos.Recipient_name;
    receptorDocumento = Datos.Recipient_documentNumber;
    // The document type travels as the catalog id itself, not as a code.
    receptorIdTipoDocumento = 0;
    const std::string& tipo = Datos.Recipient_documentType;
    std::from_chars(tipo.data(), tipo.data() + tipo.size(), receptorIdTipoDocumento);
    receptorIdEstado = ids.receptorIdEstado;
    receptorDireccion = Datos.Recipient_address_1;
    receptorDireccionNumero = Datos.Recipient_address_2;
    receptorDireccionOtrosDatos = Datos.Recipient_address_3;
    receptorCodigoPostal = Datos.Recipient_postal_code;
    receptorCiudad = Datos.Recipient_city;
    receptorTelefono = Datos.Recipient_Phone;
    receptorEmail = Datos.Recipient_email;
    remitenteNombre = Datos.Sender_name;
    remitenteDireccion = Datos.Sender_address_line_1;
    remitenteDireccionNumero = Datos.Sender_address_line_2;
    remitenteDireccionOtrosDatos = Datos.Sender_address_line_3;
    remitenteCodigoPostal = Datos.Sender_postal_code;
    remitenteIdPais = ids.remitenteIdPais;
    remitenteCiudad = Datos.Sender_city;
    remitenteEmail = Datos.Sender_email;
    remitenteDireccionWeb = Datos.Sender_site;
    remitenteEstado = Datos.Sender_state;
    for (int i = 0; i < Datos.Mercaderias.Count(); ++i) {
        const TCommodity& c = Datos.Mercaderias.get_item(i);
        TMercaderia& m = mercaderias.add();
        m.descripcion = c.commodity_description;
        m.codigoHs = c.commodity_hs_code;
        m.cantidad = c.commodity_quantity;
        m.valor = c.commodity_value;
    }
}

bool TPaquete::duplico(int id) {
    if (!cargo(id, false)) return false;
    Id = 0;
    cargada_ = {};
    EtiquetaCN15.clear();
    Etiqueta.clear();
    trackingnumber.clear();
    return salvo();
}

void TPaquete::cargo_Lista(TListView& lista, const std::string& destinatario,
                           const std::string& Tracking, TDate desde, TDate hasta) {
    ScopedListUpdate update(lista);
    lista.Clear();
    Cons.Close();
    Cons.SQL().Clear();
    columnas_de_lista();
    Cons.SQL().Add("where fecha>=" + Cons.StrQuoted(DateToYYYYMMDD(desde)));
    Cons.SQL().Add("and   fecha<=" + Cons.StrQuoted(DateToYYYYMMDD(hasta)));
    // Whatever its case and accents, through the search form the save keeps;
    // a row another program wrote without it, by the name as it stands.
    if (!destinatario.empty())
        Cons.SQL().Add("and (receptorbusqueda like " +
                       Cons.StrQuoted("%" + NormalizoParaBusqueda(destinatario) + "%") +
                       " or (receptorbusqueda is null and receptornombre like " +
                       Cons.StrQuoted("%" + destinatario + "%") + "))");
    if (!Tracking.empty())
        Cons.SQL().Add("and trackingnumber like " + Cons.StrQuoted("%" + Tracking + "%"));
    Cons.SQL().Add("order by id");
    Cons.Open();
    lleno_lista(lista);
}

void TPaquete::cargo_Lista_sin_Saca(TListView& lista) {
    ScopedListUpdate update(lista);
    lista.Clear();
    Cons.Close();
    Cons.SQL().Clear();
    columnas_de_lista();
    Cons.SQL().Add("where trackingnumber<>" + Cons.StrQuoted(""));
    Cons.SQL().Add("and trackingnumber not in (select trackingnumber from BUL00015)");
    Cons.SQL().Add("and id not in (select id from BUL00026)");  // annulled: they will not travel
    Cons.SQL().Add("order by id");
    Cons.Open();
    lleno_lista(lista);
}

void TPaquete::columnas_de_lista() {
    // The merchandise summary comes in the same statement, so a list of
    // thousands of rows is one round trip to the server: the description of
    // the line with the lowest `orden` (what Doy_Mercaderias reads), and how
    // many lines there are, to tell "no lines" from a line without text. The
    // aggregates make each sub-select one value on every engine.
    Cons.SQL().Add("select p.id, p.remitentenombre, p.receptornombre, p.trackingnumber,");
    Cons.SQL().Add(kColumnasBrasilSql);
    Cons.SQL().Add("  (select count(*) from BUL00002 c where c.id=p.id) as lineas,");
    Cons.SQL().Add("  (select min(m.descripcion) from BUL00002 m where m.id=p.id");
    Cons.SQL().Add("     and m.orden=(select min(o.orden) from BUL00002 o where o.id=p.id))"
                   " as mercaderia");
    Cons.SQL().Add("from BUL00001 p");
}

void TPaquete::lleno_lista(TListView& lista) {
    TColumnasBrasil brasil(objetos_.dbBultera);
    while (!Cons.Eof()) {
        const int id = Cons.FieldByName("id").AsInteger();
        TListItem& item = lista.Add();
        item.Caption = pongo_ceros_id(id, 8);
        item.SubItems = {Cons.FieldByName("remitentenombre").AsString(),
                         Cons.FieldByName("receptornombre").AsString(),
                         Cons.FieldByName("lineas").AsInteger() == 0
                             ? std::string(kSinMercaderias)
                             : Cons.FieldByName("mercaderia").AsString(),
                         Cons.FieldByName("trackingnumber").AsString(),
                         brasil.Impuesto(Cons.FieldByName("fecha").AsString(),
                                         Cons.FieldByName("moneda").AsString(),
                                         Cons.FieldByName("valortotal").AsFloat()),
                         TColumnasBrasil::Anulado(Cons.FieldByName("anulado").AsString())};
        item.Data = id;
        Cons.Next();
    }
}

void TPaquete::listo(TListView& lista) {
    ScopedListUpdate update(lista);
    lista.Clear();
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add("select * from BUL00001");
    Cons.SQL().Add("order by id");
    Cons.Open();
    while (!Cons.Eof()) {
        TListItem& item = lista.Add();
        item.Caption = Cons.FieldByName("parcela").AsString();
        item.Data = Cons.FieldByName("id").AsInteger();
        Cons.Next();
    }
}

std::string TPaquete::Doy_Mercaderias(int id) {
    Cons1.Close();
    Cons1.SQL().Clear();
    Cons1.SQL().Add("select * from BUL00002");
    Cons1.SQL().Add("where id=" + std::to_string(id));
    Cons1.SQL().Add("order by orden");
    Cons1.Open();
    if (Cons1.Eof()) return kSinMercaderias;
    return Cons1.FieldByName("descripcion").AsString();
}

void TPaquete::cargar_etiquetas(int id) {
    // The return label is read from the rows of id 0, the same for every package.
    EtiquetaCN15 =
        numeracion::LeerDocumento(Cons, numeracion::kTipoPaquete, numeracion::kSubtipoEtiqueta, 0);
    Etiqueta =
        numeracion::LeerDocumento(Cons, numeracion::kTipoPaquete, numeracion::kSubtipoEtiqueta, id);
}

void TPaquete::cargar_errores(int id) {
    ListaErrores = numeracion::LeerErrores(Cons, numeracion::kTipoPaquete, id);
}

}  // namespace bultera
