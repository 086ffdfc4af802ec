// The dispatch window's rules without a window: required entries, the time
// box and the departure it makes.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "records/Despacho.h"
#include "records/despacho_checks.h"

namespace bultera {
namespace {

using namespace std::chrono_literals;

// A fixed date keeps the departure checks independent of today.
const TDate k2Sep2022{std::chrono::year{2022}, std::chrono::September, std::chrono::day{2}};

// Each case is filled up to one field that is empty or only whitespace ("   ", "\t", " "). The
// first missing field is reported in the order airline, flight, origin, destination.
TEST(DespachoChecks, RequiredEntriesInOrderAfterTrimming) {
    struct Caso {
        std::string aerolinea, vuelo, origen, destino;
        std::optional<TCampoDespacho> campo;
        std::string mensaje;
    };
    using C = TCampoDespacho;
    const std::vector<Caso> casos = {
        {"   ", "", "", "", C::Aerolinea, "Es necesario la aerolinea"},
        {"LATAM", "\t", "", "", C::Vuelo, "Es necesario el vuelo"},
        {"LATAM", "PU1", " ", "GRU", C::AeropuertoOrigen, "Falta el aeropuerto de origen"},
        {"LATAM", "PU1", "MVD", "", C::AeropuertoDestino, "Falta el aeropuerto de destino"},
        {"LATAM", "PU1", "MVD", "GRU", std::nullopt, ""},
    };
    for (const auto& c : casos) {
        const auto falta = Verifico_Despacho(c.aerolinea, c.vuelo, c.origen, c.destino);
        ASSERT_EQ(falta.has_value(), c.campo.has_value()) << c.mensaje;
        if (!falta) continue;
        EXPECT_EQ(falta->Campo, *c.campo);
        EXPECT_EQ(falta->Mensaje, c.mensaje);
    }
}

// The command line has no boxes that stop at three characters; the window's
// boxes stop there but take fewer, and digits.
TEST(DespachoChecks, AirportCodesThatAreNotThreeLettersAreRefusedFirstToLast) {
    using C = TCampoDespacho;
    // Codes are trimmed and lower case is accepted. An empty transfer is allowed. When several
    // codes are wrong, the earliest field is reported. Two letters, a digit, an accented letter or
    // an inner space are refused.
    const struct {
        const char *origen, *trasbordo, *destino;
        std::optional<C> campo;
    } casos[] = {
        {" MVD ", "", "GRU", std::nullopt},
        {"MVDX", "GRUX", "MADX", C::AeropuertoOrigen},
        {"MVD", "GRUX", "MADX", C::AeropuertoTrasbordo},
        {"MVD", "", "MADX", C::AeropuertoDestino},
        {"mvd", " gru ", "mad", std::nullopt},
        {"MV", "", "MAD", C::AeropuertoOrigen},
        {"M1D", "", "MAD", C::AeropuertoOrigen},
        {"MVD", "GR", "MAD", C::AeropuertoTrasbordo},
        {"MVD", "", "MA", C::AeropuertoDestino},
        {"MVD", "", "MÁD", C::AeropuertoDestino},
        {"MVD", "", "M D", C::AeropuertoDestino},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.origen) + "|" + c.trasbordo + "|" + c.destino);
        const auto largo = Verifico_Aeropuertos(c.origen, c.trasbordo, c.destino);
        ASSERT_EQ(largo.has_value(), c.campo.has_value());
        if (largo) {
            EXPECT_EQ(largo->Campo, *c.campo);
        }
    }
    EXPECT_EQ(Verifico_Aeropuertos("MV", "", "MAD")->Mensaje,
              "El aeropuerto de origen debe tener tres letras (A-Z)");
    // The text is trimmed before it is quoted: " 25:00 " appears as "25:00".
    EXPECT_EQ(MensajeHoraInvalida(" 25:00 "),
              "La hora \"25:00\" no es válida: escríbala como hh:mm, de 00:00 a 23:59. "
              "No se guardó el despacho.");
}

// Zero bags is refused and one is enough.
TEST(DespachoChecks, ADispatchNeedsABag) {
    ASSERT_TRUE(Verifico_Sacas(0).has_value());
    EXPECT_EQ(Verifico_Sacas(0)->Campo, TCampoDespacho::Sacas);
    EXPECT_EQ(Verifico_Sacas(0)->Mensaje, "Es necesario al menos una saca");
    EXPECT_FALSE(Verifico_Sacas(1).has_value());
}

TEST(DespachoChecks, TimeTextsThatConvertAndThoseThatDoNot) {
    // A one-digit hour, a leading space and optional seconds are all accepted.
    const std::vector<std::pair<std::string, std::chrono::seconds>> buenas = {
        {"14:05", 14h + 5min},           {"9:30", 9h + 30min},
        {" 9:30", 9h + 30min},           {"00:00", 0s},
        {"23:59:59", 23h + 59min + 59s}, {"07:08:09", 7h + 8min + 9s},
    };
    for (const auto& [texto, hora] : buenas) EXPECT_EQ(StrToHora(texto), hora) << texto;

    // Refused inputs include empty text, the blank input mask, hours of 24 or more, 60 minutes or
    // seconds, one-digit minutes, a missing colon, a sign, letters, a three-digit hour and a
    // trailing colon.
    for (const std::string texto : {"", "__:__", "24:00", "25:00", "12:60", "12:5", "1230",
                                    "12:30:60", "-1:00", "12:3a", "123:00", "12:30:"}) {
        EXPECT_THROW(StrToHora(texto), EConvertError) << texto;
    }
}

TEST(DespachoChecks, DepartureIsThePickedDayAtTheTypedTime) {
    // The departure is the picked day's midnight plus the typed time. FechaDe and HoraDe read it
    // back. HoraDe shows seconds unless passed false, so 5 min 7 s gives "00:05:07".
    const TFechaHora salida = Salida_Despacho(k2Sep2022, "23:30");
    EXPECT_EQ(salida, std::chrono::local_days{k2Sep2022} + 23h + 30min);
    EXPECT_EQ(FechaDe(salida), k2Sep2022);
    EXPECT_EQ(HoraDe(salida), "23:30:00");
    EXPECT_EQ(HoraDe(salida, false), "23:30");
    EXPECT_EQ(HoraDe(FechaHora(k2Sep2022, 5min + 7s)), "00:05:07");
    // A time that StrToHora refuses makes the whole departure throw EConvertError.
    EXPECT_THROW(Salida_Despacho(k2Sep2022, "25:00"), EConvertError);
}

}  // namespace
}  // namespace bultera
