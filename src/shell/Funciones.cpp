#include "shell/Funciones.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <string_view>

#include "shell/bultera_error.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

// Unsigned decimal of `value` padded with zeros to `width` digits.
std::string zero_padded(unsigned value, std::size_t width) {
    std::array<char, 16> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    (void)ec;  // 16 characters always hold an unsigned int
    std::string digits(buf.data(), end);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// Adds one unit to the last digit of `digits`, carrying leftwards past the
// point. Returns false when the carry runs off the front (99.96 to 1 decimal).
bool increment_digits(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '.') continue;
        if (digits[i] != '9') {
            ++digits[i];
            return true;
        }
        digits[i] = '0';
    }
    return false;
}

}  // namespace

double ValorDeTexto(const std::string& texto) {
    std::string_view number(texto);
    while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
    // from_chars takes "-" but not "+"; it also reads "inf" and "nan", which
    // no one types as a measure.
    if (number.size() > 1 && number[0] == '+' && number[1] != '-') number.remove_prefix(1);
    const std::size_t first = (!number.empty() && number[0] == '-') ? 1 : 0;
    if (first >= number.size() ||
        !(number[first] == '.' || (number[first] >= '0' && number[first] <= '9'))) {
        return 0;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                           std::chars_format::general);
    return (ec == std::errc() && end == number.data() + number.size()) ? value : 0;
}

std::string FormatoFijo(double x, int decimales) {
    // Shortest round-trip digits in fixed notation: 2.0005 stays 2.0005 here
    // instead of the 2.000499… that the binary value holds, so the rounding
    // below treats it as the operator typed it. Room for the longest fixed
    // form of a double (about 330 characters).
    std::array<char, 512> buf{};
    auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed);
    if (!std::isfinite(x) || ec != std::errc())
        throw BulteraError("No se puede escribir el número \"" + std::string(buf.data(), end) +
                           "\": no es un valor finito");
    std::string text(buf.data(), end);

    const bool negative = text.front() == '-';
    if (negative) text.erase(0, 1);
    std::size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
        text += '.';
    }
    const std::size_t keep = point + 1 + static_cast<std::size_t>(std::max(decimales, 0));
    const bool round_up = text.size() > keep && text[keep] >= '5';
    text.resize(keep, '0');
    if (round_up && !increment_digits(text)) text.insert(0, 1, '1');
    if (decimales <= 0) text.pop_back();  // the point

    // A value that rounds to nothing is written without a sign.
    const bool all_zero = text.find_first_not_of("0.") == std::string::npos;
    return (negative && !all_zero) ? "-" + text : text;
}

std::string FloatStr(double x) { return FormatoFijo(x, 3); }

std::string pongo_ceros(std::string s) {
    for (char& c : s) {
        if (c == ' ') c = '0';
    }
    return s;
}

std::string pongo_ceros_id(int id, int width) {
    std::array<char, 16> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), id);
    (void)ec;  // 16 characters always hold an int
    std::string s(buf.data(), end);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return pongo_ceros(s);
}

TDate strYYYYMMDDtodate(const std::string& s) {
    if (s.size() < 8) return ZeroDate;
    int parts[3] = {0, 0, 0};
    const std::size_t widths[3] = {4, 2, 2};
    std::size_t pos = 0;
    for (int k = 0; k < 3; ++k) {
        for (std::size_t n = 0; n < widths[k]; ++n, ++pos) {
            const char c = s[pos];
            if (c < '0' || c > '9') return ZeroDate;
            parts[k] = parts[k] * 10 + (c - '0');
        }
    }
    const TDate date{std::chrono::year{parts[0]},
                     std::chrono::month{static_cast<unsigned>(parts[1])},
                     std::chrono::day{static_cast<unsigned>(parts[2])}};
    if (parts[0] < 1 || !date.ok()) return ZeroDate;
    return date;
}

std::string strYYYYMMDDtostr(const std::string& s, const std::string& format) {
    const TDate date = strYYYYMMDDtodate(s);
    if (date <= ZeroDate) return {};
    const std::string year = zero_padded(static_cast<unsigned>(static_cast<int>(date.year())), 4);
    const std::string month = zero_padded(static_cast<unsigned>(date.month()), 2);
    const std::string day = zero_padded(static_cast<unsigned>(date.day()), 2);
    std::string out;
    for (std::size_t i = 0; i < format.size();) {
        if (format.compare(i, 4, "yyyy") == 0) {
            out += year;
            i += 4;
        } else if (format.compare(i, 2, "MM") == 0) {
            out += month;
            i += 2;
        } else if (format.compare(i, 2, "dd") == 0) {
            out += day;
            i += 2;
        } else {
            out += format[i++];
        }
    }
    return out;
}

std::string DateToYYYYMMDD(TDate date) {
    return zero_padded(static_cast<unsigned>(static_cast<int>(date.year())), 4) +
           zero_padded(static_cast<unsigned>(date.month()), 2) +
           zero_padded(static_cast<unsigned>(date.day()), 2);
}

TDate Hoy() { return TDate{std::chrono::floor<std::chrono::days>(AhoraAlMilisegundo())}; }

TDateTime AhoraAlMilisegundo() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // to_time_t truncates toward zero after 1970: the milliseconds left over.
    auto ms = duration_cast<milliseconds>(now - system_clock::from_time_t(t)).count();
    if (ms < 0 || ms > 999) ms = 0;
    const TDate day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                    std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    // A leap second reads as the last second of its minute.
    return TDateTime{local_days{day}} + hours{local.tm_hour} + minutes{local.tm_min} +
           seconds{local.tm_sec > 59 ? 59 : local.tm_sec} + milliseconds{ms};
}

std::string HoyYYYYMMDD() { return DateToYYYYMMDD(Hoy()); }

}  // namespace bultera
