#include "records/importacion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <optional>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/transaccion.h"
#include "platform/list_model.h"
#include "records/Objetos.h"
#include "records/estadosBrasileros.h"
#include "records/importacion_columnas.h"
#include "records/importacion_titulos.h"
#include "records/metodoDePago.h"
#include "records/modoDeDistribucion.h"
#include "records/monedas.h"
#include "records/paises.h"
#include "records/paquete.h"
#include "records/paquete_checks.h"
#include "records/verificaciones.h"
#include "shell/Funciones.h"
#include "shell/hoja_escrita.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

// Column k (from 1) of a line; empty past its last column.
const std::string& columna(const std::vector<std::string>& c, std::size_t k) {
    static const std::string empty;
    return k <= c.size() ? c[k - 1] : empty;
}

// The first three comma-separated parts of a text, each trimmed; missing
// parts empty, a fourth and later ones ignored.
void tres_lineas(const std::string& s, std::string& l1, std::string& l2, std::string& l3) {
    std::string* out[] = {&l1, &l2, &l3};
    std::size_t start = 0;
    for (std::string* l : out) {
        if (start > s.size()) {
            l->clear();
            continue;
        }
        const std::size_t comma = std::min(s.find(',', start), s.size());
        *l = Trim(std::string_view(s).substr(start, comma - start));
        start = comma + 1;
    }
}

// "+55 11 5555-0000" is stored as the local number: the prefix and the
// character after it go.
std::string telefono(const std::string& s) {
    return Trim(s.starts_with("+55") ? std::string_view(s).substr(std::min<std::size_t>(4, s.size()))
                                     : std::string_view(s));
}

std::string sin_guiones(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
    return s;
}

// [sign] digits [. digits] [e [sign] digits], with at least one digit before the exponent.
bool bien_formado(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

// The connection or the data service is gone: nothing further can be saved,
// and what the last statement did is not known.
bool conexion_perdida(const std::exception& e) {
    const auto* db = dynamic_cast<const DbError*>(&e);
    return db && db->is_connection_error();
}

// Makes the entry pass the check of `control`, so that the next failing
// one shows; false for a control this does not know.
bool apago(TEntradaPaquete& e, const std::string& control) {
    const std::map<std::string, int*> combos = {
        {"cmbModoDistribucionDescripcion", &e.idModo}, {"cmbMoneda", &e.idMoneda},
        {"cmbMetodoDePago", &e.idMetodoDePago},         {"cmbRecTipoDoc", &e.recIdTipoDocumento},
        {"cmbEstadosBraDescripcion", &e.recIdEstado},   {"cmbRemPais", &e.remIdPais},
    };
    const std::map<std::string, std::string*> textos = {
        {"txtFlete", &e.flete},
        {"txtAlto", &e.alto},
        {"txtLargo", &e.largo},
        {"txtPeso", &e.peso},
        {"txtAncho", &e.ancho},
        {"txtRecNombre", &e.recNombre},
        {"txtRecDocumento", &e.recDocumento},
        {"txtRecDireccion", &e.recDireccion},
        {"txtRecDireccionNumero", &e.recDireccionNumero},
        {"txtRecCodPostal", &e.recCodPostal},
        {"txtRecCiudad", &e.recCiudad},
        {"txtRemNombre", &e.remNombre},
        {"txtRemDireccion", &e.remDireccion},
        {"txtRemDireccionNumero", &e.remDireccionNumero},
        {"txtRemCodPostal", &e.remCodPostal},
        {"txtRemCiudad", &e.remCiudad},
    };
    if (const auto c = combos.find(control); c != combos.end()) {
        *c->second = 1;
        return true;
    }
    if (const auto t = textos.find(control); t != textos.end()) {
        *t->second = "1";
        return true;
    }
    return false;
}

bool apago(TEntradaMercaderia& e, const std::string& control) {
    // A valid stand-in for the field, so the next check is reached.
    std::string* campo = nullptr;
    if (control == "txtDescripcion") campo = &e.descripcion;
    else if (control == "txtCodigoHs") campo = &e.codigoHs;
    else if (control == "txtCantidad") campo = &e.cantidad;
    else if (control == "txtValor") campo = &e.valor;
    if (campo == nullptr) return false;
    campo->assign(1, '1');
    return true;
}

// Every check the entry fails, in the editor's order, not only the first.
template <typename Entrada, typename Chequeo>
void todos_los_fallos(Entrada e, Chequeo chequeo, std::vector<std::string>& fallos) {
    while (const auto fallo = chequeo(e)) {
        if (std::find(fallos.begin(), fallos.end(), fallo->mensaje) == fallos.end())
            fallos.push_back(fallo->mensaje);
        if (!apago(e, fallo->control)) break;
    }
}

// A cell's text, past the row's end empty.
std::string celda_de(const std::vector<std::string>& c, int indice) {
    return indice >= 0 && static_cast<std::size_t>(indice) < c.size()
               ? c[static_cast<std::size_t>(indice)]
               : std::string{};
}

std::string texto_de_numero(double x) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
    return ec == std::errc() ? std::string(buf, end) : std::string{};
}

bool es_columna_de_error(const std::vector<std::string>& titulos) {
    return !titulos.empty() && LowerCase(Trim(titulos[0])) == "error";
}

}  // namespace

double NumeroImportado(const std::string& campo) {
    std::string s = Trim(campo);
    if (s.find('.') == std::string::npos && std::count(s.begin(), s.end(), ',') == 1)
        std::replace(s.begin(), s.end(), ',', '.');
    if (!bien_formado(s)) return 0.0;
    const char* first = s.data() + (s.front() == '+' ? 1 : 0);  // from_chars takes no "+"
    double x = 0.0;
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), x);
    if (ec == std::errc::result_out_of_range) {
        // Too small rounds to 0; too large stays too large.
        const bool tiny = s.find_first_of("eE") != std::string::npos &&
                          s[s.find_first_of("eE") + 1] == '-';
        if (tiny) return 0.0;
        return s.front() == '-' ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity();
    }
    return x;
}

bool EsNumeroImportado(const std::string& campo) {
    std::string s = Trim(campo);
    if (s.find('.') == std::string::npos && std::count(s.begin(), s.end(), ',') == 1)
        std::replace(s.begin(), s.end(), ',', '.');
    return bien_formado(s);
}

std::optional<TFalloEmisor> ControlarEmisor(const TEmisor& e) {
    if (Trim(e.nombre).empty())
        return TFalloEmisor{TCampoEmisor::Nombre, "Falta ingresar el nombre del emisor"};
    if (Trim(e.direccion).empty())
        return TFalloEmisor{TCampoEmisor::Direccion, "Falta ingresar la dirección del emisor"};
    if (Trim(e.ciudad).empty())
        return TFalloEmisor{TCampoEmisor::Ciudad, "Falta ingresar la ciudad del emisor"};
    if (Trim(e.pais).empty())
        return TFalloEmisor{TCampoEmisor::Pais, "Falta seleccionar el pais del emisor"};
    if (Trim(e.email).empty())
        return TFalloEmisor{TCampoEmisor::Email, "Falta ingresar el mail del emisor"};
    if (Trim(e.codigopostal).empty())
        return TFalloEmisor{TCampoEmisor::CodigoPostal,
                            "Falta ingresar el codigo postal del emisor"};
    return std::nullopt;
}

TImportacion::TImportacion(Objetos& o) : objetos_(o) {}

std::string TImportacion::codigo_de_estado(const std::string& nombre) {
    auto it = estados_.find(nombre);
    if (it == estados_.end()) {
        std::string codigo = objetos_._estadosBrasileros->doy_codigo_por_Nombre(nombre);
        // A state given by its code ("SP", "sp").
        const std::string como_codigo = UpperCase(Trim(nombre));
        if (codigo.empty() && como_codigo.size() == 2 &&
            objetos_._estadosBrasileros->doy_id_por_codigo(como_codigo) != 0)
            codigo = como_codigo;
        it = estados_.emplace(nombre, codigo).first;
    }
    return it->second;
}

int TImportacion::Pegar(const std::string& texto, TEmisor& emisor,
                        const TAvanceImportacion& avance) {
    return Leer(LeerTextoTabulado(texto), emisor, avance);
}

std::optional<TCorrespondencia> TImportacion::leo_titulos(const std::vector<std::string>& titulos) {
    if (Perfil) {
        std::vector<std::string> faltan;
        auto c = CorrespondenciaDePerfil(*Perfil, titulos, faltan);
        if (!c) {
            std::string lista;
            for (const std::string& f : faltan) lista += (lista.empty() ? "\"" : ", \"") + f + "\"";
            throw BulteraError("La planilla no tiene las columnas del perfil " + Perfil->nombre +
                               ": " + lista + ". No se importó nada.");
        }
        for (const auto& [campo, valor] : ValoresFijos) c->valores[campo] = valor;
        c->gramos = c->gramos || PesoEnGramos;
        return c;
    }
    if (EsTituloDePlantilla(titulos)) return std::nullopt;
    auto c = CorrespondenciaPorTitulos(titulos);
    if (c) {
        for (const auto& [campo, valor] : ValoresFijos) c->valores[campo] = valor;
        c->gramos = c->gramos || PesoEnGramos;
    }
    return c;
}

int TImportacion::Leer(const TFilasHoja& filas, TEmisor& emisor,
                       const TAvanceImportacion& avance) {
    int agregadas = 0;
    const int total = static_cast<int>(filas.size());
    bool primera = true;
    bool sin_error = false;  // the first column is the "Error" of refused rows
    std::optional<TCorrespondencia> por_titulos;
    const int habia = Paquetes.Count();
    try {
        for (int i = 0; i < total; ++i) {
            const TFilaHoja& original = filas[static_cast<std::size_t>(i)];
            const bool algo = std::any_of(original.columnas.begin(), original.columnas.end(),
                                          [](const std::string& c) { return !c.empty(); });
            if (primera && algo) sin_error = es_columna_de_error(original.columnas);
            TFilaHoja sin_col;
            if (sin_error) {
                sin_col.linea = original.linea;
                sin_col.columnas.assign(original.columnas.begin() + (original.columnas.empty() ? 0 : 1),
                                        original.columnas.end());
            }
            const TFilaHoja& fila = sin_error ? sin_col : original;
            if (primera && algo) {
                primera = false;
                por_titulos = leo_titulos(fila.columnas);
                // Titles read as data would fill the sender group and make a package.
                if (por_titulos || sin_error || EsFilaDeTitulos(fila.columnas)) {
                    LineasDeTitulos.push_back(fila.linea);
                    TitulosDeEntrada = fila.columnas;
                    Correspondencia = por_titulos;
                    ColumnasSinUso.clear();
                    if (por_titulos)
                        for (int k : por_titulos->SinUso())
                            ColumnasSinUso.push_back(por_titulos->titulos[static_cast<std::size_t>(k)]);
                    if (avance) avance(i + 1, total);
                    continue;
                }
            }
            if (por_titulos ? agrego_por_titulos(fila, *por_titulos, emisor)
                            : agrego_fila(fila, emisor))
                ++agregadas;
            if (avance) avance(i + 1, total);
        }
    } catch (...) {
        // A read that stops half way adds nothing.
        while (Paquetes.Count() > habia) Paquetes.Delete(Paquetes.Count() - 1);
        throw;
    }
    return agregadas;
}

bool TImportacion::agrego_fila(const TFilaHoja& fila, TEmisor& emisor) {
    const std::vector<std::string>& c = fila.columnas;
    if (columna(c, 2).empty()) return false;
    TEnvioXls& p = Paquetes.add();
    p.Linea = fila.linea;
    p.Celdas.push_back(c);
    if (auto control = ColumnaConControl(c)) p.Rechazo = *control;
    if (auto palabra = ColumnaNoNumerica(c)) p.NoNumero = *palabra;
    TDatosEnvio& e = p.Envio;
    e.Recipient_name = columna(c, 6);
    // A refused row asks the catalog nothing: a NUL would make the engine
    // refuse the lookup, and with it the whole file.
    e.Recipient_state = p.Rechazo.empty() ? codigo_de_estado(columna(c, 7)) : columna(c, 7);
    e.Recipient_city = columna(c, 8);
    tres_lineas(columna(c, 9), e.Recipient_address_1, e.Recipient_address_2, e.Recipient_address_3);
    e.Recipient_Phone = telefono(columna(c, 10));
    e.Recipient_postal_code = sin_guiones(columna(c, 11));
    e.Recipient_documentNumber = columna(c, 15);
    TCommodity& m = e.Mercaderias.add();
    m.commodity_quantity = NumeroImportado(columna(c, 16));
    e.Weight_total_parcel = NumeroImportado(columna(c, 17));
    m.commodity_description = columna(c, 19);
    m.commodity_value = NumeroImportado(columna(c, 23)) * m.commodity_quantity;
    m.commodity_hs_code = columna(c, 24);
    e.Long_parcel = NumeroImportado(columna(c, 25));
    e.Width_parcel = NumeroImportado(columna(c, 26));
    e.High_parcel = NumeroImportado(columna(c, 27));
    e.Freight = NumeroImportado(columna(c, 28));
    e.Insure_value = NumeroImportado(columna(c, 29));
    e.Recipient_email = columna(c, 30);
    e.Currency_type = "USD";
    e.Distribution_mode = "33170";
    e.Payment_taxes_mode = "DDU";
    // assign(1, ...), not = "1": the latter makes GCC 12 warn (-Wrestrict)
    e.Recipient_documentType.assign(1, '1');
    // Nor does it lend the import its sender.
    if (!columna(c, 31).empty() && p.Rechazo.empty()) agrego_remitente(c, p, emisor);
    return true;
}

bool TImportacion::agrego_por_titulos(const TFilaHoja& fila, const TCorrespondencia& co,
                                      TEmisor& emisor) {
    const std::vector<std::string>& entrada = fila.columnas;
    if (std::all_of(entrada.begin(), entrada.end(), [](const std::string& x) { return Trim(x).empty(); }))
        return false;
    // The row in the fixed order, so that it is read as every other row.
    std::vector<std::string> c(TitulosDeColumnas().size());
    const auto de = [&](int campo) -> std::string {
        const auto it = co.columnas.find(campo);
        std::string v = it != co.columnas.end() ? Trim(celda_de(entrada, it->second)) : std::string{};
        if (v.empty())
            if (const auto fijo = co.valores.find(campo); fijo != co.valores.end()) v = fijo->second;
        return v;
    };
    for (int k = 1; k <= static_cast<int>(c.size()); ++k) c[static_cast<std::size_t>(k - 1)] = de(k);
    for (int k : ColumnasNumericas()) {
        std::string& v = c[static_cast<std::size_t>(k - 1)];
        v = NumeroConPunto(v);
        if (k == kCampoPeso && co.gramos && EsNumeroImportado(v))
            v = texto_de_numero(NumeroImportado(v) / 1000.0);
    }
    c[kCampoDocumento - 1] = SinPuntuacion(c[kCampoDocumento - 1]);
    c[kCampoCodigoPostal - 1] = SinPuntuacion(c[kCampoCodigoPostal - 1]);
    const std::string numero = de(kCampoNumero), complemento = de(kCampoComplemento);
    if (!numero.empty() || !complemento.empty()) {
        std::string& calle = c[kCampoDireccion - 1];
        // The street's own commas would move the number out of its place.
        std::replace(calle.begin(), calle.end(), ',', ' ');
        calle = Trim(calle) + ", " + numero + ", " + complemento;
    }
    if (!co.columnas.count(kCampoCantidad) && !co.valores.count(kCampoCantidad) &&
        c[kCampoCantidad - 1].empty())
        c[kCampoCantidad - 1] = "1";
    const std::string pedido = c[kCampoPedido - 1];
    // Column 2 only says the row is one; every row with something is.
    if (pedido.empty()) c[kCampoPedido - 1] = "-";

    const bool mismo_pedido = !pedido.empty() && Paquetes.Count() > 0 &&
                              Paquetes.get_item(Paquetes.Count() - 1).Pedido == pedido;
    TFilaHoja leida{fila.linea, std::move(c)};
    if (!agrego_fila(leida, emisor)) return false;
    TEnvioXls& nueva = Paquetes.get_item(Paquetes.Count() - 1);
    nueva.Celdas.back() = entrada;
    nueva.Pedido = pedido;
    if (!mismo_pedido) return true;
    // Another line of the parcel above: its merchandise and weight join it.
    TEnvioXls& parcela = Paquetes.get_item(Paquetes.Count() - 2);
    for (int m = 0; m < nueva.Envio.Mercaderias.Count(); ++m)
        parcela.Envio.Mercaderias.add() = nueva.Envio.Mercaderias.get_item(m);
    parcela.Envio.Weight_total_parcel += nueva.Envio.Weight_total_parcel;
    parcela.Celdas.push_back(entrada);
    if (parcela.Rechazo.empty()) parcela.Rechazo = nueva.Rechazo;
    if (parcela.NoNumero.empty()) parcela.NoNumero = nueva.NoNumero;
    Paquetes.Delete(Paquetes.Count() - 1);
    return false;
}

void TImportacion::agrego_remitente(const std::vector<std::string>& c, TEnvioXls& p,
                                    TEmisor& emisor) {
    const std::string pais = UpperCase(columna(c, 34));
    if (emisor.nombre.empty()) {
        emisor.nombre = columna(c, 31);
        emisor.direccion = columna(c, 32);
        emisor.ciudad = columna(c, 33);
        emisor.email = columna(c, 35);
        emisor.codigopostal = columna(c, 36);
        emisor.web = columna(c, 37);
        emisor.estado = columna(c, 38);
        // The window's country box offers the catalog's codes only: a code it
        // lacks selects nothing.
        emisor.pais = objetos_._paises->doy_id_por_codigo(pais) != 0 ? pais : std::string{};
    }
    TDatosEnvio& e = p.Envio;
    e.Sender_name = columna(c, 31);
    tres_lineas(columna(c, 32), e.Sender_address_line_1, e.Sender_address_line_2,
                e.Sender_address_line_3);
    e.Sender_city = columna(c, 33);
    e.Sender_country = pais;
    e.Sender_email = columna(c, 35);
    e.Sender_postal_code = columna(c, 36);
    e.Sender_site = columna(c, 37);
    e.Sender_state = columna(c, 38);
}

void TImportacion::Listar_Paquetes(TListView& lista) const {
    ScopedListUpdate update(lista);
    lista.Clear();
    for (int i = 0; i < Paquetes.Count(); ++i) {
        const TEnvioXls& fila = Paquetes.get_item(i);
        const TDatosEnvio& e = fila.Envio;
        TListItem& item = lista.Add();
        item.Caption = e.Recipient_name;
        item.SubItems = {e.Recipient_address_1, e.Recipient_city, e.Recipient_state,
                         e.Recipient_Phone,     e.Recipient_postal_code,
                         e.Mercaderias.Count() > 0
                             ? e.Mercaderias.get_item(0).commodity_description
                             : std::string{},
                         TextoDeEstado(fila)};
    }
}

TPaquete::TIdsDeCatalogo TImportacion::ids_de(const TDatosEnvio& e) {
    const auto buscar = [](std::map<std::string, int>& memo, const std::string& codigo,
                           auto&& consulta) {
        auto it = memo.find(codigo);
        if (it == memo.end()) it = memo.emplace(codigo, consulta(codigo)).first;
        return it->second;
    };
    Objetos& o = objetos_;
    return {buscar(metodos_, e.Payment_taxes_mode,
                   [&o](const std::string& c) { return o._metodoDePago->doy_id_por_codigo(c); }),
            buscar(modos_, e.Distribution_mode,
                   [&o](const std::string& c) { return o._modoDeDistribucion->doy_id_por_codigo(c); }),
            buscar(ids_estados_, e.Recipient_state,
                   [&o](const std::string& c) { return o._estadosBrasileros->doy_id_por_codigo(c); }),
            buscar(paises_, e.Sender_country,
                   [&o](const std::string& c) { return o._paises->doy_id_por_codigo(c); })};
}

namespace {

void marco_guardada(TEnvioXls& fila) {
    fila.Estado = fila.Resultado.empty() ? TEstadoFila::Guardada : TEstadoFila::ConAviso;
}

}  // namespace

std::vector<TImportacion::TGuardada> TImportacion::guardo_juntas(int desde, int hasta) {
    DBConn& db = objetos_.dbBultera;
    TPaquete& paquete = *objetos_._paquete;
    TImpQuery q(db, true);
    // The group holds the write lock of the package table: no other client
    // can take a key until it commits, so the keys follow the largest one.
    q.SQL().Add("select max(id) as maximo from BUL00001");
    q.Open();
    const int base = q.FieldByName("maximo").AsInteger();
    q.Close();
    const std::string hoy = HoyYYYYMMDD();
    std::vector<TGuardada> guardadas;
    std::string columnas, paquetes, fila;
    std::vector<std::string> lineas;
    int clave = base;
    for (int i = desde; i < hasta; ++i) {
        if (rechazadas_[static_cast<std::size_t>(i)]) continue;
        const TEnvioXls& envio = Paquetes.get_item(i);
        paquete.inicializar();
        paquete.Copiar_Datos(envio.Envio, ids_de(envio.Envio));
        paquete.Id = ++clave;
        paquete.Fecha = hoy;
        paquete.valores_nuevos(columnas, fila, lineas);
        paquetes += (paquetes.empty() ? "" : ",\n") + fila;
        guardadas.push_back({envio.Linea, paquete.Id});
    }
    if (guardadas.empty()) return guardadas;
    q.SQL().Clear();
    q.SQL().Add("insert into BUL00001 (" + columnas + ") values");
    q.SQL().Add(paquetes);
    q.ExecSQL();
    if (!lineas.empty()) {
        std::string valores;
        for (std::size_t k = 0; k < lineas.size(); ++k) valores += (k ? ",\n" : "") + lineas[k];
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(std::string("insert into BUL00002 (") + TPaquete::ColumnasMercaderia +
                    ") values");
        q.SQL().Add(valores);
        q.ExecSQL();
    }
    return guardadas;
}

void TImportacion::detengo(TResultadoImportacion& r, int linea, const std::exception& e,
                           std::string en_duda) {
    r.detenida = TImportacionDetenida{linea, e.what(), std::move(en_duda)};
}

bool TImportacion::guardo_grupo(int desde, int hasta, TResultadoImportacion& r) {
    DBConn& db = objetos_.dbBultera;
    const int linea = Paquetes.get_item(desde).Linea;
    std::optional<Transaccion> transaccion;
    try {
        transaccion.emplace(db, "BUL00001");
    } catch (const std::exception& ex) {
        if (conexion_perdida(ex)) {
            detengo(r, linea, ex);
            return true;
        }
        // The database stayed busy past its time-out: this group is not
        // saved; the next one tries again.
        for (int i = desde; i < hasta; ++i)
            if (!rechazadas_[static_cast<std::size_t>(i)])
                r.fallidas.push_back({Paquetes.get_item(i).Linea, ex.what()});
        return true;
    }
    std::vector<TGuardada> grupo;
    try {
        grupo = guardo_juntas(desde, hasta);
    } catch (const std::exception& ex) {
        transaccion->Deshacer();
        if (!conexion_perdida(ex)) return false;  // row by row
        detengo(r, linea, ex);
        return true;
    }
    try {
        transaccion->Confirmar();
    } catch (const std::exception& ex) {
        if (!conexion_perdida(ex)) return false;
        // The commit went out and no answer came back.
        detengo(r, linea, ex,
                "Los paquetes de las líneas " + std::to_string(linea) + " a " +
                    std::to_string(Paquetes.get_item(hasta - 1).Linea) +
                    " pudieron quedar guardados: búsquelos antes de importarlas de nuevo.");
        return true;
    }
    for (const TGuardada& g : grupo) {
        ++r.guardados;
        r.ids.push_back(g.id);
    }
    for (int i = desde; i < hasta; ++i)
        if (!rechazadas_[static_cast<std::size_t>(i)]) marco_guardada(Paquetes.get_item(i));
    return true;
}

void TImportacion::guardo_fila(int i, TResultadoImportacion& r) {
    DBConn& db = objetos_.dbBultera;
    TPaquete& paquete = *objetos_._paquete;
    const TEnvioXls& fila = Paquetes.get_item(i);
    const bool transaccion = db.tipo == TDBAccess::BDAdo;
    paquete.inicializar();
    try {
        Transaccion unica(db, "BUL00001");
        paquete.Copiar_Datos(fila.Envio, ids_de(fila.Envio));
        paquete.salvo_o_error();
        unica.Confirmar();
        ++r.guardados;
        r.ids.push_back(paquete.Id);
        marco_guardada(Paquetes.get_item(i));
    } catch (const std::exception& ex) {
        // Rolled back as it went out of scope, when it was still open.
        if (conexion_perdida(ex)) {
            // Without a transaction, the row's statements that were answered
            // stay, and the last one may have been done unheard.
            std::string en_duda;
            if (!transaccion && paquete.Id != 0)
                en_duda = "El paquete " + pongo_ceros_id(paquete.Id, 8) + " de la línea " +
                          std::to_string(fila.Linea) +
                          " pudo quedar guardado, entero o en parte: búsquelo antes de importar "
                          "esa línea de nuevo.";
            detengo(r, fila.Linea, ex, std::move(en_duda));
            return;
        }
        std::string motivo = ex.what();
        if (!transaccion) motivo += quito_fila(paquete.Id);
        r.fallidas.push_back({fila.Linea, motivo});
        TEnvioXls& refusada = Paquetes.get_item(i);
        refusada.Estado = TEstadoFila::Rechazada;
        refusada.Resultado = motivo;
    }
}

std::string TImportacion::quito_fila(int id) {
    if (id == 0) return {};  // it failed before its key was reserved
    try {
        TImpQuery q(objetos_.dbBultera, true);
        for (const char* tabla : {"BUL00002", "BUL00001"}) {
            q.Close();
            q.SQL().Clear();
            q.SQL().Add(std::string("delete from ") + tabla);
            q.SQL().Add("where id=" + std::to_string(id));
            q.ExecSQL();
        }
        return {};
    } catch (const std::exception& e) {
        return " (el paquete " + pongo_ceros_id(id, 8) + " quedó a medio guardar: " + e.what() +
               ")";
    }
}

std::string TImportacion::verifico(const TEnvioXls& fila, std::string& avisos) {
    avisos.clear();
    if (!fila.Rechazo.empty()) return fila.Rechazo;
    try {
        return verifico_copia(fila, avisos);
    } catch (const std::exception& e) {
        // A lost connection is not the row's fault: the import stops there.
        if (conexion_perdida(e)) throw;
        // A number no box can show ("1e999"): its conversion says why.
        return e.what();
    }
}

std::string TImportacion::verifico_copia(const TEnvioXls& fila, std::string& avisos) {
    TPaquete& paquete = *objetos_._paquete;
    paquete.inicializar();
    paquete.Copiar_Datos(fila.Envio, ids_de(fila.Envio));
    auto it = monedas_.find(paquete.moneda);
    if (it == monedas_.end())
        it = monedas_.emplace(paquete.moneda, objetos_._monedas->doy_id_por_codigo(paquete.moneda))
                 .first;
    // The editor's checks, as the editor would show this package: every one
    // that fails, so that the row is fixed once.
    std::vector<std::string> fallos;
    todos_los_fallos(EntradaDe(paquete, it->second), ChequeoPaquete, fallos);
    for (int k = 0; k < paquete.mercaderias.Count(); ++k)
        todos_los_fallos(EntradaDe(paquete.mercaderias.get_item(k)), ChequeoMercaderia, fallos);
    if (!fila.NoNumero.empty()) fallos.push_back(fila.NoNumero);
    if (!fallos.empty()) {
        std::string texto;
        for (const std::string& f : fallos) texto += (texto.empty() ? "" : "; ") + f;
        return texto;
    }
    avisos = TextoDeAvisos(AvisosAntesDeComprar(objetos_, paquete));
    return {};
}

TResultadoImportacion TImportacion::Guardar(const TEmisor& emisor,
                                            const TAvanceImportacion& avance) {
    if (auto fallo = ControlarEmisor(emisor)) throw BulteraError(fallo->mensaje);
    std::string dir1, dir2, dir3;
    tres_lineas(emisor.direccion, dir1, dir2, dir3);

    DBConn& db = objetos_.dbBultera;
    // Without a real transaction a group that fails half way could not be
    // undone: rows are then written one by one.
    const bool juntas = db.tipo == TDBAccess::BDAdo;
    TResultadoImportacion r;
    r.titulos = LineasDeTitulos;

    const int total = Paquetes.Count();
    rechazadas_.assign(static_cast<std::size_t>(total), false);
    const int por_grupo = std::max(1, FilasPorGrupo);
    for (int desde = 0; desde < total; desde += por_grupo) {
        const int hasta = std::min(total, desde + por_grupo);
        for (int i = desde; i < hasta; ++i) {
            TDatosEnvio& e = Paquetes.get_item(i).Envio;
            e.Distribution_mode = ModoDeDistribucion;
            if (!e.Sender_name.empty()) continue;
            e.Sender_name = Trim(emisor.nombre);
            e.Sender_address_line_1 = dir1;
            e.Sender_address_line_2 = dir2;
            e.Sender_address_line_3 = dir3;
            e.Sender_city = Trim(emisor.ciudad);
            e.Sender_country = Trim(emisor.pais);
            e.Sender_email = Trim(emisor.email);
            e.Sender_postal_code = Trim(emisor.codigopostal);
            e.Sender_site = Trim(emisor.web);
            e.Sender_state = Trim(emisor.estado);
        }
        // Checked with the sender it will have; a refused row is reported
        // and left out of the group.
        int por_guardar = 0;
        for (int i = desde; i < hasta; ++i) {
            TEnvioXls& fila = Paquetes.get_item(i);
            // Saved by an earlier "Guardar" of the window: never twice.
            if (fila.Estado == TEstadoFila::Guardada || fila.Estado == TEstadoFila::ConAviso) {
                rechazadas_[static_cast<std::size_t>(i)] = true;
                continue;
            }
            std::string avisos, rechazo;
            try {
                rechazo = verifico(fila, avisos);
            } catch (const std::exception& ex) {
                // Nothing of this group is saved yet: it is where to go on from.
                detengo(r, Paquetes.get_item(desde).Linea, ex);
                break;
            }
            if (!rechazo.empty()) {
                rechazadas_[static_cast<std::size_t>(i)] = true;
                r.fallidas.push_back({fila.Linea, rechazo});
                fila.Estado = TEstadoFila::Rechazada;
                fila.Resultado = rechazo;
                continue;
            }
            fila.Estado = TEstadoFila::Leida;
            fila.Resultado = avisos;
            ++por_guardar;
            if (!avisos.empty()) r.avisos.push_back({fila.Linea, avisos});
        }
        if (r.detenida) break;
        // The whole group in one transaction and two statements; when the
        // database refuses it, whatever the reason, row by row, each in a
        // transaction of its own, to save all but the rows it refuses and to
        // tell them. A lost connection ends the import there.
        if (por_guardar > 0 && (!juntas || !guardo_grupo(desde, hasta, r)))
            for (int i = desde; i < hasta && !r.detenida; ++i)
                if (!rechazadas_[static_cast<std::size_t>(i)]) guardo_fila(i, r);
        if (r.detenida) break;
        if (avance) avance(hasta, total);
    }
    // Rows refused by the checks and rows the database refused, in line order;
    // a warned row whose save failed is reported by its failure alone.
    const auto por_linea = [](const TFilaFallida& a, const TFilaFallida& b) {
        return a.linea < b.linea;
    };
    std::stable_sort(r.fallidas.begin(), r.fallidas.end(), por_linea);
    std::erase_if(r.avisos, [&r](const TFilaFallida& a) {
        return std::any_of(r.fallidas.begin(), r.fallidas.end(),
                           [&a](const TFilaFallida& f) { return f.linea == a.linea; });
    });
    return r;
}

std::string TImportacion::TextoDeEstado(const TEnvioXls& fila) {
    switch (fila.Estado) {
        case TEstadoFila::Leida: return {};
        case TEstadoFila::Guardada: return "Guardado";
        case TEstadoFila::ConAviso: return "Guardado con aviso: " + fila.Resultado;
        case TEstadoFila::Rechazada: return "No se guardó: " + fila.Resultado;
    }
    return {};
}

int TImportacion::EscribirErrores(const std::string& ruta) const {
    std::vector<std::vector<std::string>> hoja;
    hoja.push_back({"Error"});
    const std::vector<std::string>& titulos =
        TitulosDeEntrada.empty() ? TitulosDeColumnas() : TitulosDeEntrada;
    hoja.back().insert(hoja.back().end(), titulos.begin(), titulos.end());
    int escritas = 0;
    for (int i = 0; i < Paquetes.Count(); ++i) {
        const TEnvioXls& fila = Paquetes.get_item(i);
        if (fila.Estado != TEstadoFila::Rechazada) continue;
        for (const auto& celdas : fila.Celdas) {
            // One line per cell: a reason on several lines would break a text file.
            std::string motivo = fila.Resultado;
            std::replace(motivo.begin(), motivo.end(), '\n', ' ');
            std::replace(motivo.begin(), motivo.end(), '\r', ' ');
            std::replace(motivo.begin(), motivo.end(), '\t', ' ');
            hoja.push_back({motivo});
            hoja.back().insert(hoja.back().end(), celdas.begin(), celdas.end());
            ++escritas;
        }
    }
    EscribirHoja(ruta, hoja);
    return escritas;
}

}  // namespace bultera
