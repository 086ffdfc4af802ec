// The tool's commands: each one's usage is written once, here, and is what
// the command prints when it is used wrongly and what --help lists, so the
// two cannot tell different stories.

#include <iostream>

#include "app/cli/cli_context.h"

namespace bultera::cli {

const std::vector<Comando>& Comandos() {
    static const std::vector<Comando> todos = {
        {"init", cmd_init, "init [--file RUTA]",
         "crea la base de datos embebida y su origen de datos; en una base existente, la "
         "actualiza a esta versión y crea las tablas y catálogos que falten"},
        {"version", cmd_version, "version", "muestra la versión"},
        {"config", cmd_config, "config [CLAVE[=VALOR]]",
         "muestra la configuración, una clave, o cambia una; \"config password\" lee la "
         "contraseña de la entrada estándar. Claves: " +
             ClavesDeConfig()},
        {"paquetes", cmd_paquetes,
         "paquetes [--desde AAAAMMDD] [--hasta AAAAMMDD] [--destinatario T] [--tracking T] "
         "[--pendientes] [--sin-saca]",
         "lista de paquetes (por omisión, de los últimos cinco días)"},
        {"sacas", cmd_sacas, "sacas [--precinto T] [--tracking T] [--pendientes]", "lista de sacas"},
        {"despachos", cmd_despachos,
         "despachos [--desde AAAAMMDD] [--hasta AAAAMMDD] [--tracking T] [--vuelo T] [--pendientes]",
         "lista de despachos (por omisión, los de hoy)"},
        {"saca", cmd_saca, "saca nueva --tracking T1,T2,... [--precinto P] [--pais CC] [--peligrosa]",
         "nueva saca con esos paquetes, como si se escanearan en la ventana"},
        {"despacho", cmd_despacho,
         "despacho nuevo --fecha AAAAMMDD --hora HH:NN --aerolinea A --vuelo V --origen XXX "
         "--destino XXX [--trasbordo XXX] --sacas ID,ID,...",
         "nuevo despacho con esas sacas"},
        {"errores", cmd_errores, "errores paquete|saca|despacho ID",
         "errores que el servicio devolvió en la última numeración"},
        {"numerar", cmd_numerar,
         "numerar paquetes|sacas|despachos [--ids ID,ID,...] [--renumerar] "
         "[--reenviar-desconocidos] [--sin-verificar] [--conexiones N] [--imprimir] [--debug] "
         "[--impresora NOMBRE]",
         "numera con el servicio postal (sin --ids, todos los pendientes)"},
        {"imprimir", cmd_imprimir,
         "imprimir paquete ID [--devolucion] | saca ID [--manifiesto] | despacho ID "
         "[--impresora NOMBRE] | imprimir paquetes|sacas|despachos --ids 1-20,25 | "
         "--fecha AAAAMMDD [--hasta AAAAMMDD] | --saca ID [--formato original|10x15|a4-4] "
         "[--archivo SALIDA.pdf] [--impresora NOMBRE]",
         "imprime un documento guardado; con paquetes, sacas o despachos, los documentos de "
         "la selección en un solo trabajo de impresión (o en un solo archivo con --archivo)"},
        {"importar", cmd_importar,
         "importar ARCHIVO [--remitente-nombre T] [--remitente-direccion T] "
         "[--remitente-ciudad T] [--remitente-pais CC] [--remitente-email T] [--remitente-cp T] "
         "[--remitente-web T] [--remitente-estado T] [--modo CODIGO] [--perfil NOMBRE] "
         "[--valor \"CAMPO=VALOR;...\"] "
         "[--errores SALIDA.xlsx|SALIDA.ods|SALIDA.tsv] | importar --plantilla "
         "ARCHIVO.tsv|ARCHIVO.xlsx|ARCHIVO.ods",
         "crea un paquete por fila de una planilla (.xlsx, .ods, .csv o texto separado por "
         "tabulaciones); las columnas se toman por sus títulos cuando los hay (o por los del "
         "perfil), si no en el orden de la plantilla; el remitente que falte se toma de la "
         "primera fila que traiga uno; --modo da el modo de distribución (33170 por omisión); "
         "--errores escribe las filas que no se guardaron, con su motivo, en una planilla que "
         "se importa tal como está una vez corregida. Con --plantilla, escribe una planilla "
         "vacía con los títulos de las columnas"},
        {"perfil", cmd_perfil,
         "perfil nuevo NOMBRE --desde ARCHIVO | perfil columna NOMBRE \"CAMPO=TÍTULO\" | perfil "
         "valor NOMBRE \"CAMPO=VALOR\" | perfil ver NOMBRE | perfil borrar NOMBRE",
         "perfiles de planilla guardados en la base de datos: qué título (o letra de columna) "
         "de la planilla de un cliente llena cada campo (CAMPO, un título de la plantilla), y "
         "el valor fijo de los campos que la planilla no trae (también \"Unidad de peso=g\" y "
         "\"Modo=CODIGO\")"},
        {"perfiles", cmd_perfiles, "perfiles", "lista los perfiles de planilla guardados"},
        {"exportar", cmd_exportar,
         "exportar paquetes [--desde AAAAMMDD] [--hasta AAAAMMDD] [--saca ID] [--despacho ID] "
         "[--pendientes] ARCHIVO.xlsx|ARCHIVO.ods|ARCHIVO.csv",
         "escribe una fila por paquete: id, fecha, tracking, estado, trackings de la saca y del "
         "despacho, destinatario, documento, CEP, UF, ciudad, peso, valor declarado y moneda, "
         "códigos HS y último error (sin filtros, todos los paquetes)"},
        {"resumen", cmd_resumen, "resumen [--fecha AAAAMMDD]",
         "paquetes del día (por omisión, hoy) por estado, peso total y valor declarado"},
        {"respaldo", cmd_respaldo, "respaldo ARCHIVO",
         "copia coherente de la base de datos embebida, aun mientras otros programas trabajan "
         "en ella (en PostgreSQL, indica la orden pg_dump)"},
        {"restaurar", cmd_restaurar, "restaurar ARCHIVO",
         "verifica la copia y la pone en lugar de la base de datos embebida cuando ningún otro "
         "programa la tiene abierta; la actual queda al lado"},
        {"reglas", cmd_reglas, "reglas [CLAVE[=VALOR] [--desde AAAAMMDD]]",
         "reglas de importación de Brasil: sin argumentos, las que rigen hoy; con CLAVE, sus "
         "valores por fecha; con CLAVE=VALOR, un valor nuevo desde hoy o desde --desde. Claves: "
         "valor-maximo-usd, peso-maximo-kg, ncm-prohibidos, descripciones-vagas, "
         "tasa-usd-MONEDA (unidades de la moneda por dólar), impuesto-tramos, icms-porcentaje, "
         "remessa-conforme"},
        {"anular", cmd_anular, "anular paquete ID --motivo TEXTO",
         "un paquete que no viajará: conserva su número y su etiqueta, no entra en ninguna saca "
         "ni llega al servicio postal"},
        {"restituir", cmd_restituir, "restituir paquete ID", "deshace la anulación de un paquete"},
    };
    return todos;
}

const std::string& UsoDe(const std::string& nombre) {
    for (const Comando& c : Comandos())
        if (nombre == c.nombre) return c.uso;
    static const std::string ninguno;
    return ninguno;
}

int ErrorDeUsoDe(const std::string& nombre, const std::string& error) {
    if (!error.empty()) std::cerr << error << "\n";
    std::cerr << "Uso: bultera-cli " << UsoDe(nombre) << "\n";
    return kUsage;
}

namespace {

// Words wrapped to the width of a terminal, each line after `sangria` blanks.
std::string envuelto(const std::string& texto, std::size_t sangria, std::size_t ancho = 96) {
    std::string out, linea;
    std::size_t desde = 0;
    while (desde < texto.size()) {
        std::size_t fin = texto.find(' ', desde);
        if (fin == std::string::npos) fin = texto.size();
        const std::string palabra = texto.substr(desde, fin - desde);
        if (!linea.empty() && sangria + linea.size() + 1 + palabra.size() > ancho) {
            out += std::string(sangria, ' ') + linea + "\n";
            linea.clear();
        }
        linea += (linea.empty() ? "" : " ") + palabra;
        desde = fin + 1;
    }
    if (!linea.empty()) out += std::string(sangria, ' ') + linea + "\n";
    return out;
}

}  // namespace

std::string TextoDeAyuda() {
    std::string out =
        "Uso: bultera-cli [/ALIAS=nombre] [/USER=...] [/PASSWORD=...] [/HOST=URL] COMANDO ...\n"
        "\nComandos:\n";
    for (const Comando& c : Comandos()) {
        out += envuelto(c.uso, 2);
        out += envuelto(c.que_hace, 6);
    }
    out +=
        "\nEl usuario y la contraseña de la base de datos se toman de /USER= y /PASSWORD=,\n"
        "de BULTERA_DB_USER y BULTERA_DB_PASSWORD, o de ~/.config/Quenlor/Bultera.ini.\n"
        "En una máquina que usan otros, prefiera BULTERA_DB_PASSWORD a /PASSWORD=: la línea de\n"
        "comandos se ve en ps y queda en el historial.\n";
    return out;
}

}  // namespace bultera::cli
