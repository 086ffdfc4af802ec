#include "shell/Objetos.h"

#include "data/DbObj.h"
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

Objetos::Objetos(DBConn& Db) : dbBultera(Db) {
    _Configuracion = std::make_unique<TConfiguracion>(Db);
    _paquete = std::make_unique<TPaquete>(*this);
    _modoDeDistribucion = std::make_unique<TModoDeDistribucion>(Db);
    _tipoDeDocumentos = std::make_unique<TTiposDeDocumentos>(Db);
    _estadosBrasileros = std::make_unique<TEstadosBrasileros>(Db);
    _paises = std::make_unique<TPaises>(Db);
    _monedas = std::make_unique<TMonedas>(Db);
    _metodoDePago = std::make_unique<TMetodoDePago>(Db);
    _Saca = std::make_unique<TSaca>(*this);
    _Despacho = std::make_unique<TDespacho>(*this);
}

Objetos::~Objetos() = default;

std::unique_ptr<Objetos> Inicializo_Objetos(DBConn& Db) { return std::make_unique<Objetos>(Db); }

}  // namespace bultera
