#include "records/importacion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "data/DbObj.h"
#include "data/db_error.h"
#include "platform/list_model.h"
#include "records/estadosBrasileros.h"
#include "records/paises.h"
#include "records/paquete.h"
#include "shell/Objetos.h"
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

constexpr const char* kSavepoint = "fila_importada";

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
    if (it == estados_.end())
        it = estados_.emplace(nombre, objetos_._estadosBrasileros->doy_codigo_por_Nombre(nombre)).first;
    return it->second;
}

int TImportacion::Pegar(const std::string& texto, TEmisor& emisor,
                        const TAvanceImportacion& avance) {
    return Leer(LeerTextoTabulado(texto), emisor, avance);
}

int TImportacion::Leer(const TFilasHoja& filas, TEmisor& emisor,
                       const TAvanceImportacion& avance) {
    int agregadas = 0;
    const int total = static_cast<int>(filas.size());
    for (int i = 0; i < total; ++i) {
        if (agrego_fila(filas[static_cast<std::size_t>(i)], emisor)) ++agregadas;
        if (avance) avance(i + 1, total);
    }
    return agregadas;
}

bool TImportacion::agrego_fila(const TFilaHoja& fila, TEmisor& emisor) {
    const std::vector<std::string>& c = fila.columnas;
    if (columna(c, 2).empty()) return false;
    TEnvioXls& p = Paquetes.add();
    p.Linea = fila.linea;
    TDatosEnvio& e = p.Envio;
    e.Recipient_name = columna(c, 6);
    e.Recipient_state = codigo_de_estado(columna(c, 7));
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
    e.Recipient_documentType = "1";
    if (!columna(c, 31).empty()) agrego_remitente(c, p, emisor);
    return true;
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
        const TDatosEnvio& e = Paquetes.get_item(i).Envio;
        TListItem& item = lista.Add();
        item.Caption = e.Recipient_name;
        item.SubItems = {e.Recipient_address_1, e.Recipient_city, e.Recipient_state,
                         e.Recipient_Phone,     e.Recipient_postal_code,
                         e.Mercaderias.Count() > 0
                             ? e.Mercaderias.get_item(0).commodity_description
                             : std::string{}};
    }
}

TResultadoImportacion TImportacion::Guardar(const TEmisor& emisor,
                                            const TAvanceImportacion& avance) {
    if (auto fallo = ControlarEmisor(emisor)) throw BulteraError(fallo->mensaje);
    std::string dir1, dir2, dir3;
    tres_lineas(emisor.direccion, dir1, dir2, dir3);

    DBConn& db = objetos_.dbBultera;
    TPaquete& paquete = *objetos_._paquete;
    TResultadoImportacion r;
    struct Guardada {
        int linea;
        int id;
    };
    std::vector<Guardada> grupo;  // saved in the open group, not yet committed
    bool abierto = false;
    auto desde = std::chrono::steady_clock::now();

    const auto confirmar = [&] {
        abierto = false;
        try {
            db.EndTransaction();
            for (const Guardada& g : grupo) {
                ++r.guardados;
                r.ids.push_back(g.id);
            }
        } catch (const std::exception& e) {
            for (const Guardada& g : grupo) r.fallidas.push_back({g.linea, e.what()});
        }
        grupo.clear();
    };

    const int total = Paquetes.Count();
    for (int i = 0; i < total; ++i) {
        TEnvioXls& fila = Paquetes.get_item(i);
        TDatosEnvio& e = fila.Envio;
        if (e.Sender_name.empty()) {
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
        if (!abierto) {
            try {
                db.BeginWriteTransaction("BUL00001");
            } catch (const std::exception& ex) {
                // The database stayed busy past its time-out: this row is not
                // saved; the next one tries again.
                r.fallidas.push_back({fila.Linea, ex.what()});
                if (avance) avance(i + 1, total);
                continue;
            }
            abierto = true;
            desde = std::chrono::steady_clock::now();
        }
        db.Savepoint(kSavepoint);
        try {
            paquete.inicializar();
            paquete.Copiar_Datos(e);
            paquete.salvo_o_error();
            db.ReleaseSavepoint(kSavepoint);
            grupo.push_back({fila.Linea, paquete.Id});
        } catch (const std::exception& ex) {
            r.fallidas.push_back({fila.Linea, ex.what()});
            try {
                db.RollbackToSavepoint(kSavepoint);
                db.ReleaseSavepoint(kSavepoint);
            } catch (...) {
                // Without its savepoint the group cannot be kept apart from
                // the failed row: none of it is committed.
                db.RollbackTransaction();
                throw;
            }
        }
        const auto abierto_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - desde)
                                    .count();
        if (static_cast<int>(grupo.size()) >= FilasPorGrupo || abierto_ms >= MilisegundosPorGrupo)
            confirmar();
        if (avance) avance(i + 1, total);
    }
    if (abierto) confirmar();
    // A group that could not be committed reports its rows after later ones.
    std::stable_sort(r.fallidas.begin(), r.fallidas.end(),
                     [](const TFilaFallida& a, const TFilaFallida& b) { return a.linea < b.linea; });
    return r;
}

}  // namespace bultera
