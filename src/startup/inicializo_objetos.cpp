#include "startup/inicializo_objetos.h"

#include "data/identidad.h"
#include "records/Config.h"
#include "records/Despacho.h"
#include "records/Saca.h"
#include "records/estadosBrasileros.h"
#include "records/metodoDePago.h"
#include "records/modoDeDistribucion.h"
#include "records/monedas.h"
#include "records/paises.h"
#include "records/paquete.h"
#include "records/tiposDeDocumentos.h"

namespace bultera {

std::unique_ptr<Objetos> Inicializo_Objetos(DBConn& Db) {
    // The first open by this version gives an older database its identity.
    IdentidadDeLaBase(Db);
    auto o = std::make_unique<Objetos>(Db);
    o->_Configuracion = std::make_unique<TConfiguracion>(Db);
    o->_paquete = std::make_unique<TPaquete>(*o);
    o->_modoDeDistribucion = std::make_unique<TModoDeDistribucion>(Db);
    o->_tipoDeDocumentos = std::make_unique<TTiposDeDocumentos>(Db);
    o->_estadosBrasileros = std::make_unique<TEstadosBrasileros>(Db);
    o->_paises = std::make_unique<TPaises>(Db);
    o->_monedas = std::make_unique<TMonedas>(Db);
    o->_metodoDePago = std::make_unique<TMetodoDePago>(Db);
    o->_Saca = std::make_unique<TSaca>(*o);
    o->_Despacho = std::make_unique<TDespacho>(*o);
    return o;
}

}  // namespace bultera
