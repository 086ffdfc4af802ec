#include "records/catalogo.h"

#include <utility>

#include "platform/combo_model.h"

namespace bultera {

TCatalogo::TCatalogo(DBConn& Db, std::string Tabla) : Cons(Db, true), tabla_(std::move(Tabla)) {}

TCatalogo::~TCatalogo() = default;

void TCatalogo::cargoComboColumna(TComboBox& combo, const std::string& Columna,
                                  const std::string& Orden, const std::string& PrimerItem) {
    combo.Clear();
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add("select id, " + Columna + " from " + tabla_);
    Cons.SQL().Add("order by " + Orden);
    Cons.Open();
    combo.AddItem(PrimerItem, 0);
    while (!Cons.Eof()) {
        combo.AddItem(Cons.FieldByName(Columna).AsString(), Cons.FieldByName("id").AsInteger());
        Cons.Next();
    }
}

std::string TCatalogo::doy_codigo(int id) {
    return primerValor("codigo", "id=" + std::to_string(id)).AsString();
}

int TCatalogo::doy_id_por_codigo(const std::string& codigo) {
    return primerValor("id", "codigo=" + Quoted(codigo)).AsInteger();
}

TField TCatalogo::primerValor(const std::string& Columna, const std::string& Condicion) {
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add("select " + Columna + " from " + tabla_);
    Cons.SQL().Add("where " + Condicion);
    Cons.Open();
    return Cons.Field(0);
}

}  // namespace bultera
