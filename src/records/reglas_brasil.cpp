/*
 * Reads, checks and stores dated import rules, and works out which value of each key is in force
 * on a day. Every row is (clave, desde, valor). ReglaMalFormada is the one check used both before
 * GuardoRegla writes and when ReglasEn reads, so a value typed into the table by hand that does
 * not pass counts as absent. ReglaVigente picks, for one key, the row with the latest desde not
 * after the date; ReglasEn does this for every key and parses the values into TReglasBrasil, and
 * ListoReglasVigentes shows the same choice in a list view. Dates are yyyyMMdd texts, so comparing
 * them as strings orders them by day.
 */
#include "records/reglas_brasil.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "data/ImpQuery.h"
#include "data/transaccion.h"
#include "platform/list_model.h"
#include "shell/Funciones.h"
#include "shell/bultera_error.h"
#include "shell/busqueda.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

constexpr const char* kTabla = "BUL00025";

// A decimal number with a point, nothing else around it but blanks.
std::optional<double> numero(const std::string& texto) {
    const std::string t = Trim(texto);
    double x = 0.0;
    const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
    if (t.empty() || ec != std::errc() || fin != t.data() + t.size() || !std::isfinite(x))
        return std::nullopt;
    return x;
}

// Splits at every separator and trims each piece, and it always returns at least one piece: ""
// gives one empty piece, "24, 854340" gives "24" and "854340", and "a,,b" gives an empty middle
// piece.
std::vector<std::string> partes(const std::string& texto, char separador) {
    std::vector<std::string> p;
    std::size_t desde = 0;
    for (;;) {
        const std::size_t fin = texto.find(separador, desde);
        p.push_back(Trim(texto.substr(desde, fin == std::string::npos ? fin : fin - desde)));
        if (fin == std::string::npos) return p;
        desde = fin + 1;
    }
}

bool solo_digitos(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Exactly three ASCII capitals: "BRL" passes, "brl" and "BR" do not.
bool codigo_de_moneda(const std::string& s) {
    return s.size() == 3 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string positivo(const std::string& valor) {
    const auto x = numero(valor);
    if (!x || *x <= 0)
        return "se espera un número mayor que 0, con punto decimal (por ejemplo 3000)";
    return {};
}

std::string lista_ncm(const std::string& valor) {
    for (std::string p : partes(valor, ',')) {
        // Dots are removed before counting, so "8543.40" counts as the six digits "854340".
        p.erase(std::remove(p.begin(), p.end(), '.'), p.end());
        if (!solo_digitos(p) || p.size() < 2 || p.size() > 8)
            return "se espera una lista de comienzos de código NCM de 2 a 8 dígitos separados "
                   "por comas (por ejemplo 24, 854340)";
    }
    return {};
}

std::string lista_palabras(const std::string& valor) {
    // Any empty piece fails, so a doubled or trailing comma is refused, and so is an empty value,
    // which gives one empty piece.
    for (const std::string& p : partes(valor, ','))
        if (p.empty()) return "se espera una lista de palabras separadas por comas, sin huecos";
    return {};
}

}  // namespace

// "50:20;3000:60-20" gives {50, 20, 0} and {3000, 60, 20}. The text after the colon is split at
// its first dash into percentage and deduction, and with no dash the deduction is 0. Any failure
// returns no brackets and sets the reason; success clears `error`.
std::vector<TTramoImpuesto> LeoTramos(const std::string& valor, std::string* error) {
    std::vector<TTramoImpuesto> tramos;
    auto falla = [&](const std::string& motivo) {
        if (error) *error = motivo;
        return std::vector<TTramoImpuesto>{};
    };
    for (const std::string& p : partes(valor, ';')) {
        const std::size_t dos_puntos = p.find(':');
        if (dos_puntos == std::string::npos)
            return falla(
                "cada tramo es hasta:porcentaje o hasta:porcentaje-deducción, separados "
                "por punto y coma (por ejemplo 50:20;3000:60-20)");
        const std::string tasa = p.substr(dos_puntos + 1);
        const std::size_t guion = tasa.find('-');
        const auto hasta = numero(p.substr(0, dos_puntos));
        const auto porcentaje = numero(tasa.substr(0, guion));
        const auto deduccion = guion == std::string::npos ? std::optional<double>(0.0)
                                                          : numero(tasa.substr(guion + 1));
        if (!hasta || !porcentaje || !deduccion)
            return falla("el tramo \"" + p +
                         "\" no es hasta:porcentaje o hasta:porcentaje-deducción");
        // Each limit must exceed the one before it, so "3000:60;50:20" is refused at its second
        // bracket.
        if (*hasta <= 0 || (!tramos.empty() && *hasta <= tramos.back().hasta))
            return falla("los límites de los tramos deben ser mayores que 0 y crecientes");
        if (*porcentaje < 0 || *porcentaje > 100)
            return falla("el porcentaje del tramo \"" + p + "\" debe estar entre 0 y 100");
        if (*deduccion < 0)
            return falla("la deducción del tramo \"" + p + "\" no puede ser negativa");
        tramos.push_back({*hasta, *porcentaje, *deduccion});
    }
    if (error) error->clear();
    return tramos;
}

std::string ReglaMalFormada(const std::string& clave, const std::string& valor) {
    if (clave == kReglaValorMaximo || clave == kReglaPesoMaximo) return positivo(valor);
    // The currency is whatever follows the prefix: "tasa-usd-BRL" checks "BRL", and the value must
    // be a positive rate.
    if (clave.starts_with(kReglaTasaUsd)) {
        if (!codigo_de_moneda(clave.substr(std::string_view(kReglaTasaUsd).size())))
            return "la moneda de una tasa es su código de tres letras mayúsculas (tasa-usd-BRL)";
        if (!positivo(valor).empty())
            return "se espera cuántas unidades de la moneda vale un dólar, un número mayor que 0 "
                   "con punto decimal (por ejemplo 5.45)";
        return {};
    }
    if (clave == kReglaNcmProhibidos) return lista_ncm(valor);
    if (clave == kReglaDescripcionesVagas) return lista_palabras(valor);
    if (clave == kReglaImpuestoTramos) {
        std::string error;
        // LeoTramos runs only for the reason it leaves in `error`; its brackets are thrown away.
        LeoTramos(valor, &error);
        return error;
    }
    if (clave == kReglaIcms) {
        const auto x = numero(valor);
        // The accepted range is from 0 up to, but not including, 100.
        if (!x || *x < 0 || *x >= 100) return "se espera un porcentaje de 0 a menos de 100";
        return {};
    }
    if (clave == kReglaRemessaConforme) {
        const std::string t = Trim(valor);
        if (t != "0" && t != "1") return "se espera 1 (en el programa) o 0";
        return {};
    }
    // Any other key gets a message that lists every known key, with the currency form shown as
    // "tasa-usd-MONEDA".
    return "no hay ninguna regla \"" + clave + "\" (reglas: " + kReglaValorMaximo + ", " +
           kReglaPesoMaximo + ", " + kReglaNcmProhibidos + ", " + kReglaDescripcionesVagas + ", " +
           kReglaTasaUsd + "MONEDA, " + kReglaImpuestoTramos + ", " + kReglaIcms + ", " +
           kReglaRemessaConforme + ")";
}

std::vector<TRegla> LeoReglas(DBConn& db) {
    TImpQuery q(db, true);
    // Ordering by key and then date places each key's rows together and in ascending date order,
    // which ListoReglasVigentes depends on.
    q.SQL().Add(std::string("select clave, desde, valor from ") + kTabla +
                " order by clave, desde");
    q.Open();
    std::vector<TRegla> reglas;
    while (!q.Eof()) {
        reglas.push_back({q.FieldByName("clave").AsString(), q.FieldByName("desde").AsString(),
                          q.FieldByName("valor").AsString()});
        q.Next();
    }
    return reglas;
}

void GuardoRegla(DBConn& db, const std::string& clave, const std::string& valor,
                 const std::string& desde) {
    // Both checks come before any write, so a refused value or date leaves the table as it was.
    if (const std::string motivo = ReglaMalFormada(clave, valor); !motivo.empty())
        throw BulteraError("Valor no válido para la regla " + clave + ": " + motivo +
                           ". Sigue en vigor el anterior.");
    // The date must be exactly 8 characters and must not become ZeroDate when strYYYYMMDDtodate
    // reads it.
    if (strYYYYMMDDtodate(desde) == ZeroDate || desde.size() != 8)
        throw BulteraError("La fecha desde la que vale la regla no es una fecha AAAAMMDD: " +
                           desde);
    TImpQuery q(db, true);
    Transaccion transaccion(db, kTabla);
    // Deleting and inserting the same (clave, desde) inside one Transaccion replaces only that
    // day's value; values from other days stay in the table.
    q.SQL().Add(std::string("delete from ") + kTabla + " where clave=" + q.StrQuoted(clave) +
                " and desde=" + q.StrQuoted(desde));
    q.ExecSQL();
    q.SQL().Clear();
    q.SQL().Add(std::string("insert into ") + kTabla + " (clave, desde, valor) values (" +
                q.StrQuoted(clave) + ", " + q.StrQuoted(desde) + ", " + q.StrQuoted(Trim(valor)) +
                ")");
    q.ExecSQL();
    transaccion.Confirmar();
}

std::optional<std::string> ReglaVigente(const std::vector<TRegla>& reglas, const std::string& clave,
                                        const std::string& fecha) {
    const TRegla* vigente = nullptr;
    // Row order does not matter here: the latest desde that is not after fecha wins. For rows from
    // day A and a later day B, a fecha between them gets A's value, B itself gets B's value, and a
    // fecha before A gets nothing.
    for (const TRegla& r : reglas)
        if (r.clave == clave && r.desde <= fecha && (!vigente || r.desde > vigente->desde))
            vigente = &r;
    if (!vigente) return std::nullopt;
    return vigente->valor;
}

TReglasBrasil ReglasEn(const std::vector<TRegla>& reglas, std::string fecha) {
    // An empty date means today.
    if (fecha.empty()) fecha = HoyYYYYMMDD();
    TReglasBrasil r;
    r.fecha = fecha;
    // A value written past the program (by hand in the table) that does not
    // read checks nothing, as a missing one.
    auto vigente = [&](const std::string& clave) -> std::optional<std::string> {
        auto v = ReglaVigente(reglas, clave, fecha);
        // A malformed newest value does not fall back to an earlier one: the key counts as unset
        // on that day.
        if (v && !ReglaMalFormada(clave, *v).empty()) return std::nullopt;
        return v;
    };
    // The values have already passed ReglaMalFormada, so numero reads them.
    if (auto v = vigente(kReglaValorMaximo)) r.valorMaximoUsd = numero(*v);
    if (auto v = vigente(kReglaPesoMaximo)) r.pesoMaximoKg = numero(*v);
    if (auto v = vigente(kReglaNcmProhibidos))
        for (std::string p : partes(*v, ',')) {
            // Dots are removed here as lista_ncm did when checking, so the stored prefixes are
            // digits only.
            p.erase(std::remove(p.begin(), p.end(), '.'), p.end());
            r.ncmProhibidos.push_back(p);
        }
    if (auto v = vigente(kReglaDescripcionesVagas))
        for (const std::string& p : partes(*v, ','))
            r.descripcionesVagas.push_back(NormalizoParaBusqueda(p));
    if (auto v = vigente(kReglaImpuestoTramos)) r.tramos = LeoTramos(*v);
    if (auto v = vigente(kReglaIcms)) r.icmsPorcentaje = numero(*v);
    if (auto v = vigente(kReglaRemessaConforme)) r.remessaConforme = Trim(*v) == "1";
    std::vector<std::string> monedas;
    // Each distinct tasa-usd- key is collected once and resolved on its own, so a currency with no
    // valid rate by fecha is left out of tasasUsd.
    for (const TRegla& regla : reglas)
        if (regla.clave.starts_with(kReglaTasaUsd) &&
            std::find(monedas.begin(), monedas.end(), regla.clave) == monedas.end())
            monedas.push_back(regla.clave);
    for (const std::string& clave : monedas)
        if (auto v = vigente(clave))
            r.tasasUsd[clave.substr(std::string_view(kReglaTasaUsd).size())] = *numero(*v);
    return r;
}

TReglasBrasil ReglasEn(DBConn& db, const std::string& fecha) {
    // Reads the whole table again on every call.
    return ReglasEn(LeoReglas(db), fecha);
}

void ListoReglasVigentes(const std::vector<TRegla>& reglas, const std::string& fecha,
                         TListView& lista) {
    ScopedListUpdate update(lista);
    lista.Clear();
    for (const TRegla& r : reglas) {
        // Relies on the rows being grouped by key in ascending date, as LeoReglas gives them. Once
        // a key has an item, its later rows are skipped. The inner loop keeps the last row not
        // after fecha, which is the latest in that order. Values are shown as stored, without
        // ReglaMalFormada.
        if (lista.Count() > 0 && lista.Item(lista.Count() - 1).Caption == r.clave) continue;
        const TRegla* vigente = nullptr;
        for (const TRegla& v : reglas)
            if (v.clave == r.clave && v.desde <= fecha) vigente = &v;
        // A key with no value by fecha gets no item.
        if (!vigente) continue;
        TListItem& item = lista.Add();
        item.Caption = vigente->clave;
        item.SubItems = {vigente->valor, vigente->desde};
    }
}

}  // namespace bultera
