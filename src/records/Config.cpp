#include "records/Config.h"

#include "data/def_tablas.h"

namespace bultera {

TConfiguracion::TConfiguracion(DBConn& Db) : Cons(Db, true) {}

void TConfiguracion::Cargo() {
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add(std::string("select * from ") + Tabla_Configuracion);
    Cons.Open();
    // Without a row every field reads as NULL: empty texts and 0.
    User = Cons.FieldByName("usuario").AsString();
    Password = Cons.FieldByName("password").AsString();
    Account = Cons.FieldByName("account").AsString();
    SubAccount = Cons.FieldByName("subaccount").AsString();
    ImpresoraEtiquetas = Cons.FieldByName("ImpresoraEtiquetas").AsString();
    ImpresoraSacas = Cons.FieldByName("ImpresoraSacas").AsString();
    ImpresionApaisada = Cons.FieldByName("impresionapaisada").AsInteger() == 1;
    Host = Cons.FieldByName("host").AsString();
}

void TConfiguracion::Salvo() {
    const std::string tabla = Tabla_Configuracion;
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add("select * from " + tabla);
    Cons.Open();
    if (Cons.Eof()) {
        Cons.Close();
        Cons.SQL().Clear();
        Cons.SQL().Add("insert into " + tabla + " (usuario) values (" + Cons.StrQuoted(User) + ")");
        Cons.ExecSQL();
    }
    Cons.Close();
    Cons.SQL().Clear();
    Cons.SQL().Add("update " + tabla + " set ");
    Cons.SQL().Add("usuario=" + Cons.StrQuoted(User) + ",");
    Cons.SQL().Add("password=" + Cons.StrQuoted(Password) + ",");
    Cons.SQL().Add("account=" + Cons.StrQuoted(Account) + ",");
    Cons.SQL().Add("subaccount=" + Cons.StrQuoted(SubAccount) + ",");
    Cons.SQL().Add(ImpresionApaisada ? "impresionapaisada=1," : "impresionapaisada=0,");
    Cons.SQL().Add("ImpresoraEtiquetas=" + Cons.StrQuoted(ImpresoraEtiquetas) + ",");
    Cons.SQL().Add("Impresorasacas=" + Cons.StrQuoted(ImpresoraSacas) + ",");
    Cons.SQL().Add("host=" + Cons.StrQuoted(Host));
    Cons.ExecSQL();
}

}  // namespace bultera
