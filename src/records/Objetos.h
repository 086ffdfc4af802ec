#pragma once

#include <memory>

namespace bultera {

class DBConn;
class TConfiguracion;
class TPaquete;
class TModoDeDistribucion;
class TTiposDeDocumentos;
class TEstadosBrasileros;
class TPaises;
class TMonedas;
class TMetodoDePago;
class TSaca;
class TDespacho;

// The shared business objects of a run, over one connection and living as
// long as it. Records reach the catalogs and each other through it; the
// start-up layer fills it, in the fixed order (Inicializo_Objetos).
struct Objetos {
    explicit Objetos(DBConn& Db);
    ~Objetos();
    Objetos(const Objetos&) = delete;
    Objetos& operator=(const Objetos&) = delete;

    DBConn& dbBultera;
    std::unique_ptr<TConfiguracion> _Configuracion;
    std::unique_ptr<TPaquete> _paquete;
    std::unique_ptr<TModoDeDistribucion> _modoDeDistribucion;
    std::unique_ptr<TTiposDeDocumentos> _tipoDeDocumentos;
    std::unique_ptr<TEstadosBrasileros> _estadosBrasileros;
    std::unique_ptr<TPaises> _paises;
    std::unique_ptr<TMonedas> _monedas;
    std::unique_ptr<TMetodoDePago> _metodoDePago;
    std::unique_ptr<TSaca> _Saca;
    std::unique_ptr<TDespacho> _Despacho;
};

}  // namespace bultera
