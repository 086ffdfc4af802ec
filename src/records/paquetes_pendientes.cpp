#include "records/paquetes_pendientes.h"

#include "data/ImpQuery.h"
#include "platform/list_model.h"
#include "records/paquete.h"
#include "shell/Funciones.h"

namespace bultera {

void cargo_pendientes(TImpQuery& cons, TPaquete& paquete, TListView& lista) {
    ScopedListUpdate update(lista);
    lista.Clear();
    cons.Close();
    cons.SQL().Clear();
    cons.SQL().Add("select * from BUL00001");
    cons.SQL().Add("where trackingnumber=" + cons.StrQuoted(""));
    cons.SQL().Add("and id not in (select id from BUL00026)");  // annulled: they will not travel
    cons.SQL().Add("order by id");
    cons.Open();
    while (!cons.Eof()) {
        const int id = cons.FieldByName("id").AsInteger();
        TListItem& item = lista.Add();
        item.Caption = pongo_ceros_id(id, 8);
        item.SubItems = {cons.FieldByName("remitentenombre").AsString(),
                         cons.FieldByName("receptornombre").AsString(), paquete.Doy_Mercaderias(id),
                         "", ""};
        item.Data = id;
        cons.Next();
    }
}

}  // namespace bultera
