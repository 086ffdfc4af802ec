/*
 * Holds the run's shared business objects over one connection; the destructor is defined here,
 * where every record type is complete, as unique_ptr members require.
 */
#include "records/Objetos.h"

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

Objetos::Objetos(DBConn& Db) : dbBultera(Db) {}

Objetos::~Objetos() = default;

}  // namespace bultera
