#pragma once

#include <chrono>
#include <string>

namespace bultera {

// A calendar day. Dates travel as yyyyMMdd text in the tables; this is what
// that text turns into.
using TDate = std::chrono::year_month_day;

// 30 December 1899: the value that stands for "no date".
inline constexpr TDate ZeroDate{std::chrono::year{1899}, std::chrono::December,
                                std::chrono::day{30}};

// A local date and time of day, to the millisecond. A TFechaHora of the
// records (to the second) converts to it.
using TDateTime = std::chrono::local_time<std::chrono::milliseconds>;
// Midnight of ZeroDate: the zero date-time.
inline constexpr TDateTime ZeroDateTime{std::chrono::local_days{ZeroDate}};


// `x` with exactly `decimales` digits after a point (no point for 0), no
// grouping, "-" in front of a negative value, whatever the locale. Halves
// round away from zero on the value's shortest decimal form, so 12.35 gives
// 12.4 to one decimal although its binary value lies a hair below. A value
// that rounds to zero has no sign. Every finite value is written in full
// (1e300 too); NaN and the infinities raise BulteraError. The one formatter
// of fixed decimals: whatever is shown, stored or sent with a fixed number of
// decimals goes through it.
std::string FormatoFijo(double x, int decimales);

// Fixed point with exactly three decimals and a point whatever the locale
// (2.000, -0.250): FormatoFijo(x, 3), so 0.0625 gives 0.063 and 2.0005
// gives 2.001.
std::string FloatStr(double x);

// Every blank turned into "0".
std::string pongo_ceros(std::string s);
// `id` right-aligned in `width` characters and passed through pongo_ceros:
// (42, 8) gives 00000042; a number wider than `width` is left whole.
std::string pongo_ceros_id(int id, int width);

// The yyyyMMdd text `s` written with `format`, where "dd", "MM" and "yyyy"
// stand for day, month and year and any other character for itself. Empty
// when `s` is not a valid date or is on or before 30 December 1899.
std::string strYYYYMMDDtostr(const std::string& s, const std::string& format);
// The date in characters 1-8 of `s` (yyyyMMdd); ZeroDate when they do not
// make a valid date of the years 1 to 9999.
TDate strYYYYMMDDtodate(const std::string& s);
// The date as yyyyMMdd.
std::string DateToYYYYMMDD(TDate date);

// The value of a number box: its whole text read as a decimal number with a
// point, an optional sign and an optional exponent; blanks may precede it.
// Any other text (empty, a comma, a letter, a trailing blank) counts as 0.
double ValorDeTexto(const std::string& texto);

// Today in the local time zone.
TDate Hoy();
// Now in the local time zone, to the millisecond (records/Despacho.h has
// Ahora, to the second, for the flights).
TDateTime AhoraAlMilisegundo();
std::string HoyYYYYMMDD();

}  // namespace bultera
