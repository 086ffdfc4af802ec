#pragma once

// The tables of the application, one constant per table number.
namespace bultera {

inline constexpr const char* Tabla_paquetes = "BUL00001";
inline constexpr const char* Tabla_mercaderias = "BUL00002";
inline constexpr const char* Tabla_paqueresMercaderias = "BUL00003";
inline constexpr const char* Tabla_Configuracion = "BUL00004";
inline constexpr const char* Tabla_modoDeDistribucion = "BUL00005";
inline constexpr const char* Tabla_metodoDePago = "BUL00006";
inline constexpr const char* Tabla_tiposDeDocumentos = "BUL00007";
inline constexpr const char* Tabla_estadosBasileros = "BUL00008";
inline constexpr const char* Tabla_paises = "BUL00009";
inline constexpr const char* Tabla_ciudades = "BUL00010";
inline constexpr const char* Tabla_monedas = "BUL00011";
inline constexpr const char* Tabla_errores = "BUL00012";
inline constexpr const char* Tabla_Etiquetas = "BUL00013";
inline constexpr const char* Tabla_Sacas = "BUL00014";
inline constexpr const char* Tabla_Sacas_Paquetes = "BUL00015";
inline constexpr const char* Tabla_Despachos = "BUL00016";
inline constexpr const char* Tabla_Despachos_Sacas = "BUL00017";
inline constexpr const char* Tabla_Reclamos = "BUL00018";  // numbering claims, ours alone

}  // namespace bultera
