#include "records/Despacho.h"

#include <ctime>
#include <string>

#include "data/def_tablas.h"
#include "platform/list_model.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/numeracion.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

std::string dos_digitos(long long n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

// Digits only, one or two of them for `min_digitos` 1, exactly two for 2.
bool lee_numero(const std::string& s, int min_digitos, int& valor) {
    if (s.size() < static_cast<std::size_t>(min_digitos) || s.size() > 2) return false;
    valor = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        valor = valor * 10 + (c - '0');
    }
    return true;
}

// The stored departure day; unlike strYYYYMMDDtodate, a text that is not a
// date is an error here: the row was written by other means.
TDate fecha_guardada(const std::string& texto) {
    const TDate fecha = strYYYYMMDDtodate(texto);
    if (texto.size() != 8 || fecha == ZeroDate)
        throw EConvertError("'" + texto + "' no es una fecha válida");
    return fecha;
}

}  // namespace

TFechaHora Ahora() { return std::chrono::floor<seconds>(AhoraAlMilisegundo()); }

TFechaHora FechaHora(TDate fecha, seconds hora) { return std::chrono::local_days{fecha} + hora; }

TDate FechaDe(TFechaHora momento) { return TDate{std::chrono::floor<std::chrono::days>(momento)}; }

std::string HoraDe(TFechaHora momento, bool segundos) {
    const std::chrono::hh_mm_ss hms{momento - std::chrono::floor<std::chrono::days>(momento)};
    // Appended piece by piece: "x" + std::string makes GCC 12 warn (-Wrestrict)
    // in optimised builds.
    std::string texto = dos_digitos(hms.hours().count());
    texto += ':';
    texto += dos_digitos(hms.minutes().count());
    if (segundos) {
        texto += ':';
        texto += dos_digitos(hms.seconds().count());
    }
    return texto;
}

seconds StrToHora(const std::string& texto) {
    const std::string t = Trim(texto);
    const auto no_es_hora = [&texto] {
        return EConvertError("'" + texto + "' no es una hora válida");
    };
    const std::size_t p1 = t.find(':');
    if (p1 == std::string::npos) throw no_es_hora();
    const std::size_t p2 = t.find(':', p1 + 1);
    int h = 0, n = 0, s = 0;
    if (!lee_numero(t.substr(0, p1), 1, h)) throw no_es_hora();
    const std::string min =
        p2 == std::string::npos ? t.substr(p1 + 1) : t.substr(p1 + 1, p2 - p1 - 1);
    if (!lee_numero(min, 2, n)) throw no_es_hora();
    if (p2 != std::string::npos && !lee_numero(t.substr(p2 + 1), 2, s)) throw no_es_hora();
    if (h > 23 || n > 59 || s > 59) throw no_es_hora();
    return hours{h} + minutes{n} + seconds{s};
}

TDespacho::TDespacho(Objetos& o) : Obj(o), Cons(o.dbBultera, true), fFechaSalida(Ahora()) {}

void TDespacho::Inicializo() {
    fId = 0;
    fFechaSalida = Ahora();
    fAirportOrigin.clear();
    fAirportTransshipment.clear();
    fAirportOfOffloading.clear();
    fAirline.clear();
    fFlightNumber.clear();
    fTrackingNumber.clear();
    fSacas.Clear();
    cargada_ = {};
}

bool TDespacho::cargo(int IdDespacho, bool cargo_etiquetas) {
    Inicializo();
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add(std::string("select * from ") + Tabla_Despachos);
    Cons.SQL().Add("where id=" + std::to_string(IdDespacho));
    Cons.Open();
    if (Cons.Eof()) return false;

    fId = IdDespacho;
    fFecha = Cons.FieldByName("fechaalta").AsString();
    fFechaSalida = FechaHora(fecha_guardada(Cons.FieldByName("fecha").AsString()),
                             StrToHora(Cons.FieldByName("hora").AsString()));
    fAirportOrigin = Cons.FieldByName("aeroporigen").AsString();
    fAirportTransshipment = Cons.FieldByName("aeroptrasb").AsString();
    fAirportOfOffloading = Cons.FieldByName("aeropdestino").AsString();
    fTrackingNumber = Cons.FieldByName("TrackingNumber").AsString();
    fAirline = Cons.FieldByName("aerolinea").AsString();
    fFlightNumber = Cons.FieldByName("vuelo").AsString();

    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add(std::string("select * from ") + Tabla_Despachos_Sacas);
    Cons.SQL().Add("where id=" + std::to_string(IdDespacho));
    Cons.SQL().Add("order by idsaca");
    Cons.Open();
    while (!Cons.Eof()) {
        fSacas.add().id = Cons.FieldByName("idsaca").AsInteger();
        Cons.Next();
    }

    cargar_errores(IdDespacho);
    if (cargo_etiquetas) cargar_etiquetas(IdDespacho);
    cargada_ = {true, columnas(), fTrackingNumber};
    return true;
}

std::vector<ColumnaGuardada> TDespacho::columnas() const {
    return {Texto(Cons, "fechaalta", fFecha),
            Texto(Cons, "fecha", DateToYYYYMMDD(FechaDe(fFechaSalida))),
            Texto(Cons, "hora", HoraDe(fFechaSalida)),
            Texto(Cons, "aerolinea", fAirline),
            Texto(Cons, "vuelo", fFlightNumber),
            Texto(Cons, "aeroporigen", fAirportOrigin),
            Texto(Cons, "aeroptrasb", fAirportTransshipment),
            Texto(Cons, "aeropdestino", fAirportOfOffloading)};
}

bool TDespacho::ConPedidoEnCurso() {
    return fId != 0 && bultera::ConPedidoEnCurso(Cons, numeracion::kTipoDespacho, fId);
}

void TDespacho::salvo() {
    if (fId == 0) {
        fId = Cons.ProximoCodigo(Tabla_Despachos, 0, "id");
        fFecha = HoyYYYYMMDD();
    }
    // The operator's columns only: the number and the invoice are the pass's.
    UpdateVerificado(Cons, Tabla_Despachos, numeracion::kTipoDespacho, fId, columnas(), cargada_,
                     kDespachoCambiado);

    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add(std::string("delete from ") + Tabla_Despachos_Sacas);
    Cons.SQL().Add("where id=" + std::to_string(fId));
    Cons.ExecSQL();

    for (int i = 0; i < fSacas.Count(); ++i) {
        Cons.Close();
        Cons.SQL().Clear();
        Cons.SQL().Add(std::string("insert into ") + Tabla_Despachos_Sacas +
                       " (id,idsaca) values (");
        Cons.SQL().Add(std::to_string(fId) + ",");
        Cons.SQL().Add(std::to_string(fSacas.get_item(i).id) + ")");
        Cons.ExecSQL();
    }
    // The number stays as loaded: the object's may be a pass's, never written here.
    cargada_ = {true, columnas(), cargada_.numero};
}

void TDespacho::Listo_Sacas(TListView& lista) {
    ScopedListUpdate update(lista);
    lista.Clear();
    TSaca& saca = *Obj._Saca;
    for (int i = 0; i < fSacas.Count(); ++i) {
        const int id = fSacas.get_item(i).id;
        TListItem& item = lista.Add();
        item.Caption = pongo_ceros_id(id, 6);
        // A bag that is gone lists as the reset record: no number, no packages.
        saca.cargo(id, false);
        item.SubItems.push_back(saca.TrackingNumber());
        std::string cantidad = std::to_string(saca.Paquetes().Count());
        if (cantidad.size() < 10) cantidad.insert(0, 10 - cantidad.size(), ' ');
        item.SubItems.push_back(cantidad);
    }
}

void TDespacho::listo_fila(TListItem& item) {
    const int id = Cons.FieldByName("id").AsInteger();
    item.Caption = pongo_ceros_id(id, 8);
    item.SubItems.push_back(Cons.FieldByName("aeroporigen").AsString());
    item.SubItems.push_back(Cons.FieldByName("aeropdestino").AsString());
    item.SubItems.push_back(Cons.FieldByName("aerolinea").AsString());
    item.SubItems.push_back(Cons.FieldByName("vuelo").AsString());
    item.SubItems.push_back(strYYYYMMDDtostr(Cons.FieldByName("fecha").AsString(), "dd/MM/yyyy") +
                            " " + Cons.FieldByName("hora").AsString());
    item.Data = id;
}

void TDespacho::cargo_listview(TListView& lista, TDate desde, TDate hasta,
                               const std::string& tracking, const std::string& vuelo) {
    const std::string sdesde = DateToYYYYMMDD(desde);
    const std::string shasta = DateToYYYYMMDD(hasta);
    ScopedListUpdate update(lista);
    lista.Clear();
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add("select *");
    Cons.SQL().Add(std::string("from ") + Tabla_Despachos);
    Cons.SQL().Add("where id>0");
    // One filter only: a tracking or flight text ignores the date range.
    if (!tracking.empty()) {
        Cons.SQL().Add("and trackingnumber like " + Cons.StrQuoted("%" + tracking + "%"));
    } else if (!vuelo.empty()) {
        Cons.SQL().Add("and vuelo like " + Cons.StrQuoted("%" + vuelo + "%"));
    } else {
        Cons.SQL().Add("and fecha >= " + Cons.StrQuoted(sdesde));
        Cons.SQL().Add("and fecha <= " + Cons.StrQuoted(shasta));
    }
    Cons.SQL().Add("order by id");
    Cons.Open();
    while (!Cons.Eof()) {
        TListItem& item = lista.Add();
        listo_fila(item);
        item.SubItems.push_back(Cons.FieldByName("trackingnumber").AsString());
        Cons.Next();
    }
}

void TDespacho::cargo_listview_Para_Numerar(TListView& lista) {
    ScopedListUpdate update(lista);
    lista.Clear();
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add("select *");
    Cons.SQL().Add(std::string("from ") + Tabla_Despachos);
    Cons.SQL().Add("where id>0");
    Cons.SQL().Add("and trackingnumber=" + Cons.StrQuoted(""));
    Cons.SQL().Add("order by id");
    Cons.Open();
    while (!Cons.Eof()) {
        TListItem& item = lista.Add();
        listo_fila(item);
        // Number and errors: the numbering window fills them in.
        item.SubItems.push_back("");
        item.SubItems.push_back("");
        Cons.Next();
    }
}

void TDespacho::cargar_errores(int id) {
    ListaErrores = numeracion::LeerErrores(Cons, numeracion::kTipoDespacho, id);
}

void TDespacho::cargar_etiquetas(int id) {
    ffacturaCN38 = numeracion::LeerDocumento(Cons, numeracion::kTipoDespacho,
                                             numeracion::kSubtipoFacturaCN38, id);
}

}  // namespace bultera
