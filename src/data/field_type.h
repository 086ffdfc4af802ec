#pragma once

namespace bultera {

// Column types of an in-memory table and of the schema tools of the query
// object (verificar_campo, set_value_for_all): the members of the data-access
// platform's field-type enumeration that the application meets.
enum class TFieldType { ftString, ftInteger, ftFloat, ftCurrency, ftDate, ftTime, ftDateTime };

}  // namespace bultera
