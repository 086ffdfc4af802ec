#include "records/lote_impresion.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/printing.h"
#include "postal/base64.h"
#include "records/Config.h"

namespace bultera {

namespace {

// Where the documents table keeps each kind: its `tipo`, and the `subtipo`s
// of a record's documents in the order they print.
struct Documentos {
    int tipo;
    std::vector<int> subtipos;
};

Documentos DocumentosDe(TipoLote tipo) {
    switch (tipo) {
        case TipoLote::Sacas:
            return {2, {1, 2}};  // labels, then the manifest
        case TipoLote::Despachos:
            return {3, {1}};  // CN 38 invoice
        case TipoLote::Paquetes:
            break;
    }
    return {1, {1}};  // label
}

const char* TablaDe(TipoLote tipo) {
    switch (tipo) {
        case TipoLote::Sacas:
            return "BUL00014";
        case TipoLote::Despachos:
            return "BUL00016";
        case TipoLote::Paquetes:
            break;
    }
    return "BUL00001";
}

std::string Lista(const std::vector<int>& ids, std::size_t desde, std::size_t hasta) {
    std::string texto;
    for (std::size_t i = desde; i < hasta; ++i) {
        if (!texto.empty()) texto += ",";
        texto += std::to_string(ids[i]);
    }
    return texto;
}

std::string NombreDeImpresora(const TConfiguracion& Configuracion, TipoLote tipo) {
    switch (tipo) {
        case TipoLote::Paquetes:
            return Configuracion.ImpresoraEtiquetas;
        case TipoLote::Sacas:
            return Configuracion.ImpresoraSacas;
        case TipoLote::Despachos:
            break;
    }
    return {};
}

// The stored documents of `ids`, by record and subtipo, as Base64 text.
std::map<std::pair<int, int>, std::string> LeerTextos(DBConn& Db, TipoLote tipo,
                                                      const std::vector<int>& ids) {
    const Documentos docs = DocumentosDe(tipo);
    std::string subtipos;
    for (int s : docs.subtipos) {
        if (!subtipos.empty()) subtipos.push_back(',');
        subtipos.append(std::to_string(s));
    }
    std::map<std::pair<int, int>, std::string> textos;
    TImpQuery q(Db);
    // A few hundred ids a statement: a day's batch is a handful of round trips.
    constexpr std::size_t kPorConsulta = 400;
    for (std::size_t desde = 0; desde < ids.size(); desde += kPorConsulta) {
        const std::size_t hasta = std::min(ids.size(), desde + kPorConsulta);
        q.Close();
        q.SQL().Clear();
        q.SQL().Add("select id, subtipo, texto1, texto2, texto3, texto4, texto5 from BUL00013");
        q.SQL().Add("where tipo=" + std::to_string(docs.tipo));
        q.SQL().Add("and subtipo in (" + subtipos + ")");
        q.SQL().Add("and id in (" + Lista(ids, desde, hasta) + ")");
        q.SQL().Add("order by id, subtipo, orden");
        q.Open();
        while (!q.Eof()) {
            std::string& texto =
                textos[{q.FieldByName("id").AsInteger(), q.FieldByName("subtipo").AsInteger()}];
            for (const char* columna : {"texto1", "texto2", "texto3", "texto4", "texto5"})
                texto += q.FieldByName(columna).AsString();
            q.Next();
        }
    }
    return textos;
}

std::string Fecha(TDate fecha) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "%02u/%02u/%04d", static_cast<unsigned>(fecha.day()),
                  static_cast<unsigned>(fecha.month()), static_cast<int>(fecha.year()));
    return texto;
}

}  // namespace

OpcionesDeImpresion LeerOpcionesDeImpresion() {
    OpcionesDeImpresion opciones;
    IniFile ini(LocalSettingsPath());
    try {
        ini.Load();
    } catch (const std::exception&) {
        return opciones;
    }
    if (auto formato = FormatoDeNombre(ini.Get("Impresion", "Formato")))
        opciones.Formato = *formato;
    opciones.UnTrabajoPorLote = ini.GetInt("Impresion", "UnTrabajoPorLote", 1) != 0;
    return opciones;
}

void GuardarFormatoDeImpresion(FormatoLote formato) {
    IniFile ini(LocalSettingsPath());
    ini.Load();
    ini.Set("Impresion", "Formato", NombreDeFormato(formato));
    ini.Save();
}

std::vector<int> IdsPorFecha(DBConn& Db, TipoLote tipo, TDate desde, TDate hasta) {
    TImpQuery q(Db);
    q.SQL().Add(std::string("select id from ") + TablaDe(tipo));
    q.SQL().Add("where fecha>=" + q.StrQuoted(DateToYYYYMMDD(desde)));
    q.SQL().Add("and fecha<=" + q.StrQuoted(DateToYYYYMMDD(hasta)));
    q.SQL().Add("order by id");
    q.Open();
    std::vector<int> ids;
    for (; !q.Eof(); q.Next()) ids.push_back(q.FieldByName("id").AsInteger());
    return ids;
}

std::vector<int> IdsDePaquetesDeSaca(DBConn& Db, int idSaca) {
    TImpQuery q(Db);
    q.SQL().Add("select p.id from BUL00015 s, BUL00001 p");
    q.SQL().Add("where s.id=" + std::to_string(idSaca));
    q.SQL().Add("and p.trackingnumber=s.trackingnumber");
    q.SQL().Add("order by s.orden, p.id");
    q.Open();
    std::vector<int> ids;
    for (; !q.Eof(); q.Next()) ids.push_back(q.FieldByName("id").AsInteger());
    return ids;
}

DocumentoUnido ArmarLote(DBConn& Db, const TConfiguracion& Configuracion, TipoLote tipo,
                         const std::vector<int>& ids, FormatoLote formato,
                         std::vector<int>& sinDocumento) {
    const Documentos docs = DocumentosDe(tipo);
    const auto textos = LeerTextos(Db, tipo, ids);
    std::vector<DocumentoDeLote> documentos;
    std::vector<int> duenos;  // the record of each document
    sinDocumento.clear();
    for (int id : ids) {
        bool alguno = false;
        for (int subtipo : docs.subtipos) {
            const auto texto = textos.find({id, subtipo});
            if (texto == textos.end() || texto->second.empty()) continue;
            DocumentoDeLote documento;
            documento.pdf = DecodeBase64(texto->second);
            documento.girar180 =
                tipo == TipoLote::Sacas && subtipo == 1 && Configuracion.ImpresionApaisada;
            documentos.push_back(std::move(documento));
            duenos.push_back(id);
            alguno = true;
        }
        if (!alguno) sinDocumento.push_back(id);
    }
    DocumentoUnido unido = UnirDocumentos(documentos, formato);
    for (std::size_t i : unido.ilegibles)
        if (std::find(sinDocumento.begin(), sinDocumento.end(), duenos[i]) == sinDocumento.end())
            sinDocumento.push_back(duenos[i]);
    return unido;
}

std::string TituloDeLote(TipoLote tipo, int documentos, TDate fecha) {
    const bool una = documentos == 1;
    std::string que = una ? "etiqueta" : "etiquetas";
    if (tipo == TipoLote::Sacas) que = una ? "página de sacas" : "páginas de sacas";
    if (tipo == TipoLote::Despachos) que = una ? "página de CN 38" : "páginas de CN 38";
    return "Bultera: " + std::to_string(documentos) + " " + que + " " + Fecha(fecha);
}

std::string ResultadoLote::Mensaje() const {
    if (trabajos.empty()) return {};
    std::string texto = "Enviado a " + impresora + ": " + std::to_string(trabajos.size()) +
                        (trabajos.size() == 1 ? " trabajo, " : " trabajos, ") +
                        std::to_string(paginas) + (paginas == 1 ? " página" : " páginas");
    std::string detalle;
    for (std::size_t i = 0; i < trabajos.size(); ++i) {
        if (i >= estados.size() || estados[i].empty()) continue;
        if (!detalle.empty()) detalle += ", ";
        detalle += "trabajo " + std::to_string(trabajos[i]) + ": " + estados[i];
    }
    return detalle.empty() ? texto : texto + " (" + detalle + ")";
}

ResultadoLote ImprimirLote(DBConn& Db, TConfiguracion& Configuracion, TipoLote tipo,
                           const std::vector<int>& ids, FormatoLote formato,
                           const std::optional<std::string>& impresora) {
    ResultadoLote resultado;
    if (ids.empty()) return resultado;
    Configuracion.Cargo();
    const DocumentoUnido unido =
        ArmarLote(Db, Configuracion, tipo, ids, formato, resultado.sinDocumento);
    if (unido.pdf.empty()) return resultado;
    const std::string titulo = TituloDeLote(tipo, unido.etiquetas, Hoy());

    std::string nombre;
    if (impresora) {
        nombre = *impresora;
        if (!ImpresoraInstalada(nombre))
            throw BulteraError("No se imprimió \"" + titulo + "\": la impresora \"" + nombre +
                               "\" no está instalada.");
    } else {
        nombre = NombreDeImpresora(Configuracion, tipo);
        if (!ImpresoraInstalada(nombre)) {
            TDialogoImpresora* dialogo = DialogoImpresora();
            if (dialogo == nullptr) {
                std::string mensaje = "No hay impresora elegida para imprimir \"" + titulo + "\"";
                if (!nombre.empty())
                    mensaje += ": la impresora \"" + nombre + "\" no está instalada";
                throw BulteraError(mensaje + ".");
            }
            const std::optional<std::string> elegida = dialogo->ElegirImpresora(titulo);
            if (!elegida || elegida->empty()) return resultado;
            nombre = *elegida;
        }
    }
    // The turns are in the merged pages themselves: the job goes as it is.
    const int trabajo = ImprimirPdf(nombre, unido.pdf, false, titulo);
    resultado.impresora = nombre;
    resultado.trabajos.push_back(trabajo);
    resultado.estados.push_back(EstadoDeTrabajo(nombre, trabajo));
    resultado.paginas = unido.paginas;
    for (int id : ids)
        if (std::find(resultado.sinDocumento.begin(), resultado.sinDocumento.end(), id) ==
            resultado.sinDocumento.end())
            resultado.impresos.push_back(id);
    return resultado;
}

ImpresionDePasada::ImpresionDePasada(DBConn& Db, TConfiguracion& Configuracion, TipoLote tipo,
                                     FormatoLote formato, std::size_t porTrabajo)
    : Db_(Db),
      Configuracion_(Configuracion),
      tipo_(tipo),
      formato_(formato),
      porTrabajo_(std::max<std::size_t>(porTrabajo, 1)) {}

void ImpresionDePasada::Numerado(int id) {
    std::unique_lock<std::mutex> bloqueo(m_);
    if (!falla_.empty()) {
        noImpresos_.push_back(id);
        return;
    }
    pendientes_.push_back(id);
    if (pendientes_.size() >= porTrabajo_) imprimir(bloqueo);
}

void ImpresionDePasada::Terminar() {
    std::unique_lock<std::mutex> bloqueo(m_);
    if (!pendientes_.empty()) imprimir(bloqueo);
}

void ImpresionDePasada::imprimir(std::unique_lock<std::mutex>&) {
    std::vector<int> ids = std::move(pendientes_);
    pendientes_.clear();
    // The list's order, whatever order the lanes finished in.
    std::sort(ids.begin(), ids.end());
    try {
        const ResultadoLote r = ImprimirLote(Db_, Configuracion_, tipo_, ids, formato_);
        if (r.trabajos.empty()) {
            // Nothing chosen to print on, or nothing readable to print.
            noImpresos_.insert(noImpresos_.end(), ids.begin(), ids.end());
            if (r.sinDocumento.size() == ids.size())
                enviados_.push_back("Sin documentos para imprimir: " + RangosDeIds(ids));
            return;
        }
        enviados_.push_back(r.Mensaje());
        if (!r.sinDocumento.empty()) {
            noImpresos_.insert(noImpresos_.end(), r.sinDocumento.begin(), r.sinDocumento.end());
            enviados_.push_back("Sin documento para imprimir: " + RangosDeIds(r.sinDocumento));
        }
    } catch (const std::exception& e) {
        falla_ = e.what();
        noImpresos_.insert(noImpresos_.end(), ids.begin(), ids.end());
    }
}

std::vector<std::string> ImpresionDePasada::Enviados() const {
    std::lock_guard<std::mutex> bloqueo(m_);
    return enviados_;
}

std::string ImpresionDePasada::Falla() const {
    std::lock_guard<std::mutex> bloqueo(m_);
    return falla_;
}

std::vector<int> ImpresionDePasada::NoImpresos() const {
    std::lock_guard<std::mutex> bloqueo(m_);
    std::vector<int> ids = noImpresos_;
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::string RangosDeIds(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string texto;
    for (std::size_t i = 0; i < ids.size();) {
        std::size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
        if (!texto.empty()) texto += ",";
        texto += std::to_string(ids[i]);
        if (j > i) texto.append("-").append(std::to_string(ids[j]));
        i = j + 1;
    }
    return texto;
}

}  // namespace bultera
