/*
 * Builds the rows of a package export and a one-day summary from them. PaquetesParaExportar runs
 * three queries on the one TImpQuery, each filtered by the same where clause from condicion. The
 * first reads the packages with their bag and dispatch, the second their HS codes, the third their
 * error texts, and each later result is matched back to its row through an id-to-index map. A
 * package without a tracking number is Desconocido when a claim on it is no longer current, and
 * Pendiente otherwise. ResumenDe counts one day's rows per state and totals their weight and
 * value.
 */
#include "numbering/exportacion.h"

#include <map>

#include "data/ImpQuery.h"
#include "records/numeracion.h"
#include "numbering/reclamos.h"

namespace bultera {

namespace {

// The condition on the packages (alias p) that the filter asks for.
std::string condicion(TImpQuery& q, const FiltroExportacion& f) {
    // "where 1=1" lets each filter append " and …" without checking whether it is the first; with
    // no filter set every package matches.
    std::string w = "where 1=1";
    if (f.desde) w += " and p.fecha>=" + q.StrQuoted(DateToYYYYMMDD(*f.desde));
    if (f.hasta) w += " and p.fecha<=" + q.StrQuoted(DateToYYYYMMDD(*f.hasta));
    // A zero saca or despacho means no filter; the ids are numbers, so they go into the text
    // unquoted.
    if (f.saca)
        w += " and p.trackingnumber in (select b.trackingnumber from BUL00015 b where b.id=" +
             std::to_string(f.saca) + ")";
    if (f.despacho)
        w += " and p.trackingnumber in (select b.trackingnumber from BUL00015 b, BUL00017 ds"
             " where ds.idsaca=b.id and ds.id=" +
             std::to_string(f.despacho) + ")";
    if (f.pendientes) w += " and (p.trackingnumber is null or p.trackingnumber='')";
    return w;
}

// Claims of packages left by a pass that is over: their result is unknown.
std::map<int, bool> desconocidos(TImpQuery& q) {
    std::map<int, bool> ids;
    // Every package claim in BUL00018 is read; only those Vigente rejects get a key, and the map's
    // value is always true, as only the key is looked up.
    numeracion::Reclamos reclamos(q, {}, numeracion::kTipoPaquete);
    std::vector<std::pair<int, numeracion::Reclamo>> leidos;
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("select id, desde, puesto, proceso from BUL00018 where tipo=" +
                std::to_string(numeracion::kTipoPaquete));
    q.Open();
    while (!q.Eof()) {
        numeracion::Reclamo r;
        r.existe = true;
        r.desde = q.FieldByName("desde").AsLargeInt();
        r.puesto = q.FieldByName("puesto").AsString();
        r.proceso = q.FieldByName("proceso").AsInteger();
        leidos.emplace_back(q.FieldByName("id").AsInteger(), r);
        q.Next();
    }
    q.Close();
    for (const auto& [id, r] : leidos)
        if (!reclamos.Vigente(r, id)) ids[id] = true;
    return ids;
}

}  // namespace

std::vector<PaqueteExportado> PaquetesParaExportar(TImpQuery& q, const FiltroExportacion& filtro) {
    // condicion and desconocidos both use q, so both run before the package query is built on it.
    const std::string donde = condicion(q, filtro);
    const std::map<int, bool> sin_resultado = desconocidos(q);

    std::vector<PaqueteExportado> filas;
    // Package id to its index in filas: it merges duplicate join rows and directs the code and
    // error rows to their package.
    std::map<int, std::size_t> fila_de;
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("select p.id, p.fecha, p.trackingnumber, p.receptornombre, p.receptordocumento,");
    q.SQL().Add("  p.receptorcodigopostal, e.codigo as uf, p.receptorciudad, p.peso, p.moneda,");
    q.SQL().Add("  (select sum(m.valor) from BUL00002 m where m.id=p.id) as valor,");
    q.SQL().Add("  s.trackingnumber as tsaca, ds.id as iddespacho, d.trackingnumber as tdespacho");
    q.SQL().Add("from BUL00001 p");
    q.SQL().Add("left join BUL00008 e on e.id=p.receptoridestado");
    // The <>'' test keeps a package with an empty number from joining bag entries whose number is
    // also empty.
    q.SQL().Add(
        "left join BUL00015 b on b.trackingnumber=p.trackingnumber and p.trackingnumber<>''");
    q.SQL().Add("left join BUL00014 s on s.id=b.id");
    q.SQL().Add("left join BUL00017 ds on ds.idsaca=s.id");
    q.SQL().Add("left join BUL00016 d on d.id=ds.id");
    q.SQL().Add(donde);
    q.SQL().Add("order by p.id");
    q.Open();
    while (!q.Eof()) {
        const int id = q.FieldByName("id").AsInteger();
        // A number listed in two bags still makes one row.
        if (fila_de.emplace(id, filas.size()).second) {
            PaqueteExportado& f = filas.emplace_back();
            f.id = id;
            f.fecha = q.FieldByName("fecha").AsString();
            f.tracking = q.FieldByName("trackingnumber").AsString();
            f.destinatario = q.FieldByName("receptornombre").AsString();
            f.documento = q.FieldByName("receptordocumento").AsString();
            f.cep = q.FieldByName("receptorcodigopostal").AsString();
            f.uf = q.FieldByName("uf").AsString();
            f.ciudad = q.FieldByName("receptorciudad").AsString();
            f.peso = q.FieldByName("peso").AsFloat();
            f.valor = q.FieldByName("valor").AsFloat();
            f.moneda = q.FieldByName("moneda").AsString();
            f.tracking_saca = q.FieldByName("tsaca").AsString();
            f.tracking_despacho = q.FieldByName("tdespacho").AsString();
            // A null tsaca means no bag row joined; a null iddespacho means the bag has no
            // dispatch.
            const bool en_saca = !q.FieldByName("tsaca").IsNull();
            const bool despachado = !q.FieldByName("iddespacho").IsNull();
            // A missing tracking number decides first; after that dispatch outranks bag. Example:
            // numbered, in a bag, and that bag dispatched gives kEstadoDespachado.
            if (f.tracking.empty())
                f.estado = sin_resultado.count(id) ? kEstadoDesconocido : kEstadoPendiente;
            else if (despachado)
                f.estado = kEstadoDespachado;
            else if (en_saca)
                f.estado = kEstadoEnSaca;
            else
                f.estado = kEstadoNumerado;
        }
        q.Next();
    }
    q.Close();
    // With no rows the two detail queries are skipped.
    if (filas.empty()) return filas;

    q.SQL().Clear();
    q.SQL().Add("select m.id, m.codigohs from BUL00002 m, BUL00001 p");
    // Reuses the package filter on alias p. Codes join in orden with commas, empty ones skipped:
    // 8471 then 8528 give "8471,8528".
    q.SQL().Add(donde + " and m.id=p.id");
    q.SQL().Add("order by m.id, m.orden");
    q.Open();
    while (!q.Eof()) {
        const auto it = fila_de.find(q.FieldByName("id").AsInteger());
        const std::string hs = q.FieldByName("codigohs").AsString();
        if (it != fila_de.end() && !hs.empty()) {
            std::string& todos = filas[it->second].codigos_hs;
            todos += (todos.empty() ? "" : ",") + hs;
        }
        q.Next();
    }
    q.Close();

    q.SQL().Clear();
    q.SQL().Add("select r.id, r.texto from BUL00012 r, BUL00001 p");
    // Only error texts of package type; every one of a package is kept, joined in orden with " |
    // ".
    q.SQL().Add(donde + " and r.id=p.id and r.tipo=" + std::to_string(numeracion::kTipoPaquete));
    q.SQL().Add("order by r.id, r.orden");
    q.Open();
    while (!q.Eof()) {
        const auto it = fila_de.find(q.FieldByName("id").AsInteger());
        if (it != fila_de.end()) {
            std::string& todos = filas[it->second].ultimo_error;
            todos += (todos.empty() ? "" : " | ") + q.FieldByName("texto").AsString();
        }
        q.Next();
    }
    q.Close();
    return filas;
}

ResumenDelDia ResumenDe(TImpQuery& q, TDate dia) {
    FiltroExportacion filtro;
    // Equal bounds pick one date, compared as YYYYMMDD text.
    filtro.desde = dia;
    filtro.hasta = dia;
    ResumenDelDia r;
    for (const char* estado :
         {kEstadoPendiente, kEstadoDesconocido, kEstadoNumerado, kEstadoEnSaca, kEstadoDespachado})
        r.por_estado.emplace_back(estado, 0);
    for (const PaqueteExportado& p : PaquetesParaExportar(q, filtro)) {
        ++r.total;
        r.peso += p.peso;
        r.valor += p.valor;
        for (auto& [estado, cuantos] : r.por_estado)
            if (estado == p.estado) ++cuantos;
    }
    return r;
}

}  // namespace bultera
