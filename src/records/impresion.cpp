#include "records/impresion.h"

#include <optional>
#include <vector>

#include "data/db_error.h"
#include "platform/printing.h"
#include "postal/base64.h"
#include "records/Config.h"
#include "records/Despacho.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/paquete.h"
#include "shell/Funciones.h"

namespace bultera {

namespace {

std::string NombreDeImpresora(const TConfiguracion& Configuracion, TImpresoraDocumento impresora) {
    switch (impresora) {
        case TImpresoraDocumento::Etiquetas:
            return Configuracion.ImpresoraEtiquetas;
        case TImpresoraDocumento::Sacas:
            return Configuracion.ImpresoraSacas;
        case TImpresoraDocumento::Ninguna:
            break;
    }
    return {};
}

}  // namespace

int ImprimirDocumento(TConfiguracion& Configuracion, const std::string& documento,
                      TImpresoraDocumento impresora, bool giraSiApaisada,
                      const std::string& titulo) {
    if (documento.empty()) return 0;
    Configuracion.Cargo();

    const std::vector<unsigned char> pdf = DecodeBase64(documento);
    if (!EsPdf(pdf)) return 0;
    const bool girar = giraSiApaisada && Configuracion.ImpresionApaisada;

    std::string nombre = NombreDeImpresora(Configuracion, impresora);
    if (!ImpresoraInstalada(nombre)) {
        TDialogoImpresora* dialogo = DialogoImpresora();
        if (dialogo == nullptr) {
            std::string mensaje = "No hay impresora elegida para imprimir \"" + titulo + "\"";
            if (!nombre.empty()) mensaje += ": la impresora \"" + nombre + "\" no está instalada";
            throw BulteraError(mensaje + ".");
        }
        const std::optional<std::string> elegida = dialogo->ElegirImpresora(titulo);
        if (!elegida || elegida->empty()) return 0;
        nombre = *elegida;
    }
    return ImprimirPdf(nombre, pdf, girar, titulo);
}

int TPaquete::imprimir_Etiqueta(int tipo) {
    const std::string ceros = pongo_ceros_id(Id, 8);
    switch (tipo) {
        case 1:
            return ImprimirDocumento(*objetos_._Configuracion, EtiquetaCN15,
                                     TImpresoraDocumento::Ninguna, false,
                                     "Etiqueta de devolución del paquete " + ceros);
        case 2:
            return ImprimirDocumento(*objetos_._Configuracion, Etiqueta,
                                     TImpresoraDocumento::Etiquetas, false,
                                     "Etiqueta del paquete " + ceros);
        default:
            return 0;
    }
}

int TSaca::imprimir_Etiqueta(int tipo) {
    const std::string ceros = pongo_ceros_id(fId, 8);
    switch (tipo) {
        case 1:
            return ImprimirDocumento(*Obj._Configuracion, fEtiquetas, TImpresoraDocumento::Sacas,
                                     true, "Etiquetas de la saca " + ceros);
        case 2:
            return ImprimirDocumento(*Obj._Configuracion, fManifiesto, TImpresoraDocumento::Sacas,
                                     false, "Manifiesto de la saca " + ceros);
        default:
            return 0;
    }
}

int TDespacho::imprimir_Etiqueta() {
    return ImprimirDocumento(*Obj._Configuracion, ffacturaCN38, TImpresoraDocumento::Ninguna, false,
                             "Factura CN 38 del despacho " + pongo_ceros_id(fId, 8));
}

}  // namespace bultera
