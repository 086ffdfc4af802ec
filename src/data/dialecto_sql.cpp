#include "data/dialecto_sql.h"

#include <array>
#include <charconv>
#include <string_view>

namespace bultera {

namespace {

std::string padded(long long value, std::size_t width) {
    std::array<char, 24> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value < 0 ? -value : value);
    (void)ec;
    std::string s(buf.data(), end);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return value < 0 ? "-" + s : s;
}

// The date patterns of a dialect, without and with time; nullptr for none.
struct Patrones {
    const char* sin_hora;
    const char* con_hora;
};

const Patrones* patrones_de(const std::string& dialecto) {
    static constexpr std::pair<std::string_view, Patrones> kPatrones[] = {
        {"INTERBASE", {"MM/dd/yyyy", "MM/dd/yyyy HH:nn:ss"}},
        {"SQLSERVER", {"MM/dd/yyyy", "MM/dd/yyyy HH:nn:ss"}},
        {"SYBASE", {"yyyy-MM-dd HH:nn:ss", "yyyy-MM-dd HH:nn:ss"}},
        {"ORACLE", {"DD/MM/YY", "DD/MM/YY HH:nn:ss"}},
        {"MYSQL", {"yyyy-MM-dd HH:nn:ss", "yyyy-MM-dd HH:nn:ss"}},
    };
    for (const auto& [nombre, p] : kPatrones)
        if (dialecto == nombre) return &p;
    return nullptr;
}

}  // namespace

std::string FormatoFechaHora(TDateTime f, const std::string& patron) {
    using namespace std::chrono;
    const auto dia = floor<days>(f);
    const year_month_day ymd{dia};
    const hh_mm_ss hora{f - dia};
    const int anio = static_cast<int>(ymd.year());
    struct Token {
        std::string_view texto;
        std::string valor;
    };
    const Token tokens[] = {
        {"yyyy", padded(anio, 4)},
        {"zzz", padded(hora.subseconds().count(), 3)},
        {"YY", padded(((anio % 100) + 100) % 100, 2)},
        {"MM", padded(static_cast<unsigned>(ymd.month()), 2)},
        {"dd", padded(static_cast<unsigned>(ymd.day()), 2)},
        {"DD", padded(static_cast<unsigned>(ymd.day()), 2)},
        {"HH", padded(hora.hours().count(), 2)},
        {"hh", padded(hora.hours().count(), 2)},
        {"nn", padded(hora.minutes().count(), 2)},
        {"ss", padded(hora.seconds().count(), 2)},
    };
    std::string out;
    for (std::size_t i = 0; i < patron.size();) {
        bool hecho = false;
        for (const Token& t : tokens) {
            if (patron.compare(i, t.texto.size(), t.texto) == 0) {
                out += t.valor;
                i += t.texto.size();
                hecho = true;
                break;
            }
        }
        if (!hecho) out += patron[i++];
    }
    return out;
}

std::string NumeroDeSerie(TDateTime f) {
    using namespace std::chrono;
    const auto dia = floor<days>(f);
    const long long dias = (dia - local_days{ZeroDate}).count();
    const double fraccion = static_cast<double>((f - dia).count()) / 86'400'000.0;
    const double serie =
        dias >= 0 ? static_cast<double>(dias) + fraccion : static_cast<double>(dias) - fraccion;
    return FormatoFijo(serie, 10);
}

std::string FechaSql(const std::string& dialecto, TDateTime f) {
    if (dialecto == "ACCESS") return NumeroDeSerie(f);
    const Patrones* p = patrones_de(dialecto);
    if (!p) return {};
    const bool con_hora = f != TDateTime{std::chrono::floor<std::chrono::days>(f)};
    // Appended rather than concatenated: GCC's release build warns falsely
    // (-Wrestrict) on "'" + temporary + "'".
    std::string literal = "'";
    literal += FormatoFechaHora(f, con_hora ? p->con_hora : p->sin_hora);
    literal += '\'';
    return literal;
}

std::string BoolSql(const std::string& dialecto, bool valor) {
    if (dialecto == "ACCESS") return valor ? "-1" : "0";
    if (dialecto == "DEFAULT") return valor ? "TRUE" : "FALSE";
    if (dialecto == "INTERBASE" || dialecto == "SQLSERVER" || dialecto == "ORACLE" ||
        dialecto == "MYSQL")
        return valor ? "'T'" : "'F'";
    return {};  // SYBASE, DBF, PARADOX, empty and unknown names
}

std::string DoubleDefSql(const std::string& dialecto) {
    return dialecto == "ACCESS" ? "DOUBLE" : "DOUBLE PRECISION";
}

TDateTime FechaHoraDeYYYYMMDD(const std::string& s) {
    return TDateTime{std::chrono::local_days{strYYYYMMDDtodate(s)}};
}

std::string VigenciaDe(TDateTime f) { return FormatoFechaHora(f, "yyyyMMddhhnnsszzz"); }

}  // namespace bultera
