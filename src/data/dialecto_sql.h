#pragma once

// The literals and column types that differ between the SQL dialects a query
// object may speak (TImpQuery::Driver(): "ACCESS", "INTERBASE", "SQLSERVER",
// "SYBASE", "ORACLE", "MYSQL", "DEFAULT", or another name, "DBF", "PARADOX"
// or empty, that has none of its own). Pure functions: the query object's
// fecha_sql, bool_sql, DoubleDef and strYYYYMMDDtodate call them with its
// dialect.

#include <string>

#include "shell/Funciones.h"

namespace bultera {

// `f` written with `patron`: yyyy the four-digit year, YY the two-digit
// year, MM the month 01-12, dd and DD the day 01-31, HH and hh the hour
// 00-23, nn the minutes, ss the seconds, zzz the milliseconds; "/" and ":"
// are the date and time separators, written as "/" and ":" (there are no
// regional settings to take others from); any other character stands for
// itself.
std::string FormatoFechaHora(TDateTime f, const std::string& patron);

// The serial number of `f`: days since 30 December 1899 with the time of day
// as fraction, exactly 10 decimals and "." (noon of 1 January 2020 gives
// 43831.5000000000). Before that day the whole days count back and the time
// of day is still added as a positive part of a day: 6:00 of 29 December
// 1899 is -1.2500000000, as the platform the dialects come from counts.
std::string NumeroDeSerie(TDateTime f);

// The date-time as an SQL literal of the dialect: quoted text with the
// dialect's pattern (the one with time when `f` has a time of day other than
// midnight), the bare serial number for "ACCESS", and the empty text for a
// dialect without a date pattern ("DEFAULT" and any other name).
std::string FechaSql(const std::string& dialecto, TDateTime f);

// The boolean as an SQL literal of the dialect: 'T'/'F' for most, -1/0 for
// "ACCESS", TRUE/FALSE for "DEFAULT", empty for "SYBASE" and any other name.
std::string BoolSql(const std::string& dialecto, bool valor);

// The column type for real numbers: "DOUBLE" for "ACCESS", otherwise
// "DOUBLE PRECISION".
std::string DoubleDefSql(const std::string& dialecto);

// Midnight of the date in characters 1-8 of `s` (yyyyMMdd); ZeroDateTime
// when they make no valid date.
TDateTime FechaHoraDeYYYYMMDD(const std::string& s);

// A table stamp: `f` as "yyyyMMddhhnnsszzz", which compares as text in the
// order of time.
std::string VigenciaDe(TDateTime f);

}  // namespace bultera
