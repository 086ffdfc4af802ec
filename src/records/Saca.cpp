/*
 * Keeps a bag's row and its ordered package lines in step with the database, and lists bags into
 * list views. cargo fills the fields and then takes two snapshots: cargada_, with the operator's
 * columns and the tracking number as loaded, and paquetesCargados_, with the package tracking
 * numbers in order. salvo hands cargada_ to UpdateVerificado and checks PaquetesCambiados before
 * writing, then refreshes both snapshots, so a second save compares against what was just written.
 * Every method reuses the one query Cons, closing and clearing it first, so a result set stays
 * readable only until the next call.
 */
#include "records/Saca.h"

#include <string>

#include "data/def_tablas.h"
#include "platform/list_model.h"
#include "records/Objetos.h"
#include "records/numeracion.h"
#include "records/saca_checks.h"
#include "shell/Funciones.h"

namespace bultera {

// Sums in-memory weights only, so a bag of three packages that was just loaded returns 0 until a
// window sets the weights.
double TSacaPaquetes::Peso() const {
    double total = 0;
    for (int i = 0; i < Count(); ++i) total += get_item(i).Peso;
    return total;
}

bool TSacaPaquetes::esta_paquete(const std::string& TrackingNumber) const {
    for (int i = 0; i < Count(); ++i)
        if (get_item(i).TRackingNumber == TrackingNumber) return true;
    return false;
}

// The query runs on the run's shared connection taken from Objetos.
TSaca::TSaca(Objetos& o) : Obj(o), Cons(o.dbBultera, true) {}

// Dropping both snapshots keeps a previous bag's loaded state from being compared on the next
// save.
void TSaca::Inicializo() {
    fId = 0;
    fCountryOfOrigin.clear();
    fNroPrecinto.clear();
    fServiceSubClass.clear();
    fTrackingNumber.clear();
    fWeightEmptyBag = 0;
    fPaquetes.Clear();
    cargada_ = {};
    paquetesCargados_.clear();
}

// Resetting first means a failed lookup leaves fId at 0, so a later salvo treats the record as a
// new bag.
bool TSaca::cargo(int IdSaca, bool cargo_etiquetas) {
    Inicializo();
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add(std::string("select * from ") + Tabla_Sacas);
    Cons.SQL().Add("where id=" + std::to_string(IdSaca));
    Cons.Open();
    if (Cons.Eof()) return false;

    fId = IdSaca;
    fFecha = Cons.FieldByName("fecha").AsString();
    fBagContent = Cons.FieldByName("bagcontent").AsInteger();
    fCountryOfOrigin = Cons.FieldByName("CountryOfOrigin").AsString();
    fNroPrecinto = Cons.FieldByName("NroPrecinto").AsString();
    fServiceSubClass = Cons.FieldByName("ServiceSubClass").AsString();
    fWeightEmptyBag = Cons.FieldByName("weightEmptyBag").AsFloat();
    fTrackingNumber = Cons.FieldByName("TrackingNumber").AsString();

    // Lines come back ordered by orden, which salvo writes as each package's position, so the
    // order matches the last save.
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add(std::string("select * from ") + Tabla_Sacas_Paquetes);
    Cons.SQL().Add("where id=" + std::to_string(IdSaca));
    Cons.SQL().Add("order by orden");
    Cons.Open();
    while (!Cons.Eof()) {
        fPaquetes.add().TRackingNumber = Cons.FieldByName("trackingnumber").AsString();
        Cons.Next();
    }

    // Errors are always reloaded; the documents only on request, since they can be large texts.
    cargar_errores(IdSaca);
    if (cargo_etiquetas) cargar_etiquetas(IdSaca);
    // Taken after every field is set; the tracking number stored here is the number salvo later
    // keeps.
    cargada_ = {true, columnas(), fTrackingNumber};
    paquetesCargados_.clear();
    for (int k = 0; k < fPaquetes.Count(); ++k)
        paquetesCargados_.push_back(fPaquetes.get_item(k).TRackingNumber);
    return true;
}

// TrackingNumber is not among these, so no save writes the number a numbering pass stored.
std::vector<ColumnaGuardada> TSaca::columnas() const {
    return {Texto(Cons, "CountryOfOrigin", fCountryOfOrigin),
            Texto(Cons, "fecha", fFecha),
            Entero("bagcontent", fBagContent),
            Texto(Cons, "NroPrecinto", fNroPrecinto),
            Texto(Cons, "ServiceSubClass", fServiceSubClass),
            Real(Cons, "weightEmptyBag", fWeightEmptyBag)};
}

// Compares position by position, so the same numbers in another order count as changed: [A,B]
// loaded and [B,A] now returns true.
bool TSaca::PaquetesCambiados() const {
    if (static_cast<int>(paquetesCargados_.size()) != fPaquetes.Count()) return true;
    for (int k = 0; k < fPaquetes.Count(); ++k)
        if (fPaquetes.get_item(k).TRackingNumber != paquetesCargados_[static_cast<std::size_t>(k)])
            return true;
    return false;
}

// A bag not yet saved has no claim, and the database is not queried for it.
bool TSaca::ConPedidoEnCurso() {
    return fId != 0 && bultera::ConPedidoEnCurso(Cons, numeracion::kTipoSaca, fId);
}

// Returns the reason Verifico_Saca gives, or an empty text when it gives none.
std::string TSaca::NuncaEnviar() {
    const auto falta = Verifico_Saca(*this);
    return falta ? *falta : std::string{};
}

void TSaca::salvo() {
    // The id and date are set before any check, so a save that throws still leaves them in the
    // object.
    if (fId == 0) {
        fId = Cons.ProximoCodigo(Tabla_Sacas, 0, "id");
        fFecha = HoyYYYYMMDD();
    }

    // The service was sent these packages: a numbered bag keeps them.
    if (const auto fijo = Verifico_Paquetes_Modificables(*this); fijo && PaquetesCambiados())
        throw BulteraError(*fijo);
    // The operator's columns only: the number and documents are the pass's.
    UpdateVerificado(Cons, Tabla_Sacas, numeracion::kTipoSaca, fId, columnas(), cargada_,
                     kSacaCambiada);

    // Lines are rewritten whole: all are deleted, then each is inserted with orden equal to its
    // index, so the third package gets orden 2.
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add(std::string("delete from ") + Tabla_Sacas_Paquetes);
    Cons.SQL().Add("where id=" + std::to_string(fId));
    Cons.ExecSQL();

    for (int k = 0; k < fPaquetes.Count(); ++k) {
        Cons.Close();
        Cons.SQL().Clear();
        Cons.SQL().Add(std::string("insert into ") + Tabla_Sacas_Paquetes +
                       " (id,orden,trackingnumber) values (");
        Cons.SQL().Add(std::to_string(fId) + ",");
        Cons.SQL().Add(std::to_string(k) + ",");
        Cons.SQL().Add(Cons.StrQuoted(fPaquetes.get_item(k).TRackingNumber) + ")");
        Cons.ExecSQL();
    }
    // The number stays as loaded: the object's may be a pass's, never written here.
    cargada_ = {true, columnas(), cargada_.numero};
    // Refreshing this snapshot lets PaquetesCambiados compare against the list just saved.
    paquetesCargados_.clear();
    for (int k = 0; k < fPaquetes.Count(); ++k)
        paquetesCargados_.push_back(fPaquetes.get_item(k).TRackingNumber);
}

// Searches the lines of every bag by exact tracking number, not only this bag's lines.
bool TSaca::Paquete_en_Saca(const std::string& TrackingNumber) {
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add(std::string("select * from ") + Tabla_Sacas_Paquetes);
    Cons.SQL().Add("where TrackingNumber=" + Cons.StrQuoted(TrackingNumber));
    Cons.Open();
    return !Cons.Eof();
}

void TSaca::cargo_listview(TListView& lista, const std::string& precinto,
                           const std::string& traking, bool para_despacho) {
    ScopedListUpdate update(lista);
    lista.Clear();
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add(std::string("select * from ") + Tabla_Sacas);
    // An always-true first condition lets each optional filter below start with "and".
    Cons.SQL().Add("where 1 = 1");
    if (!traking.empty())
        Cons.SQL().Add("and TrackingNumber like " + Cons.StrQuoted("%" + traking + "%"));
    if (!precinto.empty())
        Cons.SQL().Add("and NroPrecinto like " + Cons.StrQuoted("%" + precinto + "%"));
    // Numbered bags only, held by no dispatch; the subquery drops null idsaca because a NOT IN
    // list holding NULL matches no row at all.
    if (para_despacho) {
        Cons.SQL().Add("and TrackingNumber <> " + Cons.StrQuoted(""));
        Cons.SQL().Add(std::string("and id not in (select idsaca from ") + Tabla_Despachos_Sacas +
                       " where idsaca is not null)");
    }
    Cons.SQL().Add("order by id");
    Cons.Open();
    while (!Cons.Eof()) {
        const int id = Cons.FieldByName("id").AsInteger();
        TListItem& item = lista.Add();
        // The id is shown zero-padded to eight digits, while Data keeps it as a number for the
        // caller.
        item.Caption = pongo_ceros_id(id, 8);
        item.SubItems.push_back(Cons.FieldByName("CountryOfOrigin").AsString());
        item.SubItems.push_back(Cons.FieldByName("NroPrecinto").AsString());
        item.SubItems.push_back(Cons.FieldByName("TrackingNumber").AsString());
        item.SubItems.push_back(Cons.FloatToStr(Cons.FieldByName("weightEmptyBag").AsFloat()));
        item.SubItems.push_back(Cons.FieldByName("ServiceSubClass").AsString());
        item.Data = id;
        Cons.Next();
    }
}

void TSaca::cargo_listview_Numerar(TListView& lista) {
    ScopedListUpdate update(lista);
    lista.Clear();
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add(std::string("select * from ") + Tabla_Sacas);
    // Bags are saved with this same literal while unnumbered, whatever the
    // dialect writes for an empty text.
    Cons.SQL().Add("where trackingnumber=" + Cons.StrQuoted(""));
    Cons.SQL().Add("order by id");
    Cons.Open();
    while (!Cons.Eof()) {
        const int id = Cons.FieldByName("id").AsInteger();
        TListItem& item = lista.Add();
        item.Caption = pongo_ceros_id(id, 8);
        // Every listed bag starts selected, so a pass numbers them all unless the operator unticks
        // some.
        item.Checked = true;
        item.SubItems.push_back(Cons.FieldByName("servicesubclass").AsString());
        item.SubItems.push_back(Cons.FieldByName("nroprecinto").AsString());
        // Tracking number and errors: the numbering window fills them in.
        item.SubItems.push_back("");
        item.SubItems.push_back("");
        item.Data = id;
        Cons.Next();
    }
}

void TSaca::cargar_errores(int id) {
    // Replaces the in-memory errors with the stored ones, so Con_Errores reflects the database
    // after a load.
    ListaErrores = numeracion::LeerErrores(Cons, numeracion::kTipoSaca, id);
}

void TSaca::cargar_etiquetas(int id) {
    fEtiquetas =
        numeracion::LeerDocumento(Cons, numeracion::kTipoSaca, numeracion::kSubtipoEtiquetas, id);
    fManifiesto =
        numeracion::LeerDocumento(Cons, numeracion::kTipoSaca, numeracion::kSubtipoManifiesto, id);
}

}  // namespace bultera
