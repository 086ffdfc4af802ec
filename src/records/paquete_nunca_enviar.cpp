// What no operator may have sent for a package, whatever the checks before
// buying say: the label would be paid for a parcel that cannot travel.

#include "records/Objetos.h"
#include "records/anulacion.h"
#include "records/paquete.h"
#include "records/verificaciones.h"
#include "records/verificaciones_brasil.h"

namespace bultera {

std::string TPaquete::NuncaEnviar() {
    if (std::string cifras = TextoDeAvisos(CifrasQueNoSeEnvian(CifrasDelPedido(*this)));
        !cifras.empty())
        return cifras;
    if (std::string anulado = TextoDeAnulado(objetos_.dbBultera, Id); !anulado.empty())
        return anulado;
    const TDatosDeReglas d = DatosDeReglas(*this);
    return MercaderiaProhibida(ReglasEn(objetos_.dbBultera, d.fecha), d);
}

}  // namespace bultera
