#pragma once

#include <string>

#include "data/ImpQuery.h"

namespace bultera {

class DBConn;
class TComboBox;

// What the six reference catalogs share: one forward-only query over one
// table of the shape (id, codigo, display column), the combo fillers and the
// id/code lookups. Nothing is cached; every call runs one query and leaves
// it open on its result. Each catalog publishes only the operations it offers.
class TCatalogo {
public:
    TCatalogo(const TCatalogo&) = delete;
    TCatalogo& operator=(const TCatalogo&) = delete;

protected:
    TCatalogo(DBConn& Db, std::string Tabla);
    ~TCatalogo();

    // The first item of a name filler; code fillers start with an empty item.
    static constexpr const char* Seleccionar = "- Seleccionar -";

    // Replaces the combo's items: `PrimerItem` carrying 0 (nothing chosen),
    // then one item per row showing `Columna` and carrying the row's id, in
    // the order of `Orden`. Selects nothing.
    void cargoComboColumna(TComboBox& combo, const std::string& Columna, const std::string& Orden,
                           const std::string& PrimerItem);

    // The `codigo` of the row with that id; empty when there is none.
    std::string doy_codigo(int id);
    // The id of the first row with exactly that code; 0 when there is none.
    int doy_id_por_codigo(const std::string& codigo);

    // The first column of "select Columna ... where Condicion" (NULL when no
    // row matches, which reads as 0 or an empty text).
    TField primerValor(const std::string& Columna, const std::string& Condicion);
    std::string Quoted(const std::string& texto) const { return Cons.StrQuoted(texto); }

private:
    TImpQuery Cons;
    std::string tabla_;
};

}  // namespace bultera
