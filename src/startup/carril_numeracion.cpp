#include "startup/carril_numeracion.h"

#include <algorithm>
#include <string>

#include "data/DbObj.h"
#include "data/otra_conexion.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "records/Config.h"
#include "records/Despacho.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/numerable.h"
#include "records/paquete.h"
#include "startup/inicializo_objetos.h"

namespace bultera {

numeracion::Numerable& NivelDeNumeracion(Objetos& o, int tipo) {
    if (tipo == numeracion::kTipoPaquete) return *o._paquete;
    if (tipo == numeracion::kTipoSaca) return *o._Saca;
    return *o._Despacho;
}

CarrilDeNumeracion::CarrilDeNumeracion(const DBConn& base, int tipo, std::optional<bool> debug)
    : conexion_(OtraConexion(base)), objetos_(Inicializo_Objetos(*conexion_)) {
    objetos_->_Configuracion->Cargo();
    if (debug) objetos_->_Configuracion->Debug = *debug;
    nivel_ = &NivelDeNumeracion(*objetos_, tipo);
    nivel_->Cargo_Config();
}

CarrilDeNumeracion::~CarrilDeNumeracion() = default;

int ConexionesDeNumeracion() {
    IniFile ini(LocalSettingsPath());
    try {
        ini.Load();
    } catch (const std::exception&) {
        return 1;
    }
    return std::clamp(ini.GetInt("Numeracion", "Conexiones", 1), 1, numeracion::kMaxConexiones);
}

void GuardarConexionesDeNumeracion(int conexiones) {
    IniFile ini(LocalSettingsPath());
    ini.Load();
    ini.Set("Numeracion", "Conexiones",
            std::to_string(std::clamp(conexiones, 1, numeracion::kMaxConexiones)));
    ini.Save();
}

}  // namespace bultera
