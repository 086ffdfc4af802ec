#include "records/paquete_checks.h"

#include <array>
#include <charconv>
#include <vector>

#include "records/paquete.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

bool vacio(const std::string& s) { return Trim(s).empty(); }
bool cero(const std::string& s) { return ValorDeTexto(s) == 0; }

}  // namespace

std::optional<TFalloDeEntrada> ChequeoPaquete(const TEntradaPaquete& e) {
    struct Chequeo {
        bool falla;
        const char* control;
        const char* mensaje;
    };
    const std::array<Chequeo, 22> chequeos{{
        {e.idModo == 0, "cmbModoDistribucionDescripcion",
         "Falta seleccionar el modo de distribución"},
        {e.idMoneda == 0, "cmbMoneda", "Falta seleccionar la moneda"},
        {cero(e.flete), "txtFlete", "Monto de Flete incorrecto"},
        {e.idMetodoDePago == 0, "cmbMetodoDePago", "Falta seleccionar el metodo de pago"},
        {cero(e.alto), "txtAlto", "Falta ingresar el alto del paquete"},
        {cero(e.largo), "txtLargo", "Falta ingresar el largo del paquete"},
        {cero(e.peso), "txtPeso", "Falta ingresar el peso del paquete"},
        {cero(e.ancho), "txtAncho", "Falta ingresar el ancho del paquete"},
        {vacio(e.recNombre), "txtRecNombre", "Falta ingresar el nombre del receptor"},
        {vacio(e.recDocumento), "txtRecDocumento", "Falta ingresar el documento del receptor"},
        {e.recIdTipoDocumento == 0, "cmbRecTipoDoc",
         "Falta seleccionar el tipo de ducumento del receptor"},
        {e.recIdEstado == 0, "cmbEstadosBraDescripcion", "Falta seleccionar el estado brasileño"},
        {vacio(e.recDireccion), "txtRecDireccion", "Falta ingresar la direccion del receptor"},
        {vacio(e.recDireccionNumero), "txtRecDireccionNumero",
         "Falta ingresar el número de la dirección"},
        {vacio(e.recCodPostal), "txtRecCodPostal", "Falta ingresar el código postal receptor"},
        {vacio(e.recCiudad), "txtRecCiudad", "Falta ingresar la ciudad del receptor"},
        {vacio(e.remNombre), "txtRemNombre", "Falta ingresar el nombre del remitente"},
        {vacio(e.remDireccion), "txtRemDireccion", "Falta ingresar la dirección del remitente"},
        {vacio(e.remDireccionNumero), "txtRemDireccionNumero",
         "Falta ingresar el número de la dirección"},
        {vacio(e.remCodPostal), "txtRemCodPostal",
         "Falta ingresar el código postal del remitente"},
        {e.remIdPais == 0, "cmbRemPais", "Falta seleccionar el país del remitente"},
        {vacio(e.remCiudad), "txtRemCiudad", "Falta ingresar la ciudad del remitente"},
    }};
    for (const Chequeo& c : chequeos)
        if (c.falla) return TFalloDeEntrada{c.control, c.mensaje};
    return std::nullopt;
}

void CopioEntrada(const TEntradaPaquete& e, TPaquete& p) {
    p.idModo = e.idModo;
    p.moneda = e.moneda;
    p.valorDelFlete = ValorDeTexto(e.flete);
    p.valorSeguro = ValorDeTexto(e.seguro);
    p.idMetodoDePago = e.idMetodoDePago;
    p.altura = ValorDeTexto(e.alto);
    p.largo = ValorDeTexto(e.largo);
    p.peso = ValorDeTexto(e.peso);
    p.ancho = ValorDeTexto(e.ancho);

    p.receptorNombre = Trim(e.recNombre);
    p.receptorDocumento = Trim(e.recDocumento);
    p.receptorIdTipoDocumento = e.recIdTipoDocumento;
    p.receptorIdEstado = e.recIdEstado;
    p.receptorDireccion = Trim(e.recDireccion);
    p.receptorDireccionNumero = Trim(e.recDireccionNumero);
    p.receptorCodigoPostal = Trim(e.recCodPostal);
    p.receptorDireccionOtrosDatos = Trim(e.recDireccionOtrosDatos);
    p.receptorCiudad = Trim(e.recCiudad);
    p.receptorTelefono = Trim(e.recTelefono);
    p.receptorEmail = Trim(e.recEMail);

    p.remitenteNombre = Trim(e.remNombre);
    p.remitenteDireccion = Trim(e.remDireccion);
    p.remitenteDireccionNumero = Trim(e.remDireccionNumero);
    p.remitenteCodigoPostal = Trim(e.remCodPostal);
    p.remitenteDireccionOtrosDatos = Trim(e.remDireccionOtrosDatos);
    p.remitenteIdPais = e.remIdPais;
    p.remitenteCiudad = Trim(e.remCiudad);
    p.remitenteEmail = Trim(e.remEmail);
    p.remitenteDireccionWeb = Trim(e.remSitioWeb);
}

TEntradaPaquete EntradaDe(const TPaquete& p, int idMoneda) {
    TEntradaPaquete e;
    e.idModo = p.idModo;
    e.idMoneda = idMoneda;
    e.moneda = p.moneda;
    e.flete = TextoDeImporte(p.valorDelFlete);
    e.seguro = TextoDeImporte(p.valorSeguro);
    e.idMetodoDePago = p.idMetodoDePago;
    e.alto = TextoDeImporte(p.altura);
    e.largo = TextoDeImporte(p.largo);
    e.peso = TextoDeImporte(p.peso);
    e.ancho = TextoDeImporte(p.ancho);
    e.recNombre = p.receptorNombre;
    e.recDocumento = p.receptorDocumento;
    e.recIdTipoDocumento = p.receptorIdTipoDocumento;
    e.recIdEstado = p.receptorIdEstado;
    e.recDireccion = p.receptorDireccion;
    e.recDireccionNumero = p.receptorDireccionNumero;
    e.recCodPostal = p.receptorCodigoPostal;
    e.recDireccionOtrosDatos = p.receptorDireccionOtrosDatos;
    e.recCiudad = p.receptorCiudad;
    e.recTelefono = p.receptorTelefono;
    e.recEMail = p.receptorEmail;
    e.remNombre = p.remitenteNombre;
    e.remDireccion = p.remitenteDireccion;
    e.remDireccionNumero = p.remitenteDireccionNumero;
    e.remCodPostal = p.remitenteCodigoPostal;
    e.remDireccionOtrosDatos = p.remitenteDireccionOtrosDatos;
    e.remIdPais = p.remitenteIdPais;
    e.remCiudad = p.remitenteCiudad;
    e.remEmail = p.remitenteEmail;
    e.remSitioWeb = p.remitenteDireccionWeb;
    return e;
}

TEntradaMercaderia EntradaDe(const TMercaderia& m) {
    return {m.descripcion, m.codigoHs, TextoGeneral(m.cantidad), TextoGeneral(m.valor)};
}

std::optional<TFalloDeEntrada> ChequeoMercaderia(const TEntradaMercaderia& e) {
    if (vacio(e.descripcion)) return TFalloDeEntrada{"txtDescripcion", "La descripción es necesaria"};
    if (vacio(e.codigoHs)) return TFalloDeEntrada{"txtCodigoHs", "Falta ingresar el código "};
    if (cero(e.cantidad)) return TFalloDeEntrada{"txtCantidad", "Falta ingresar la cantidad"};
    if (cero(e.valor)) return TFalloDeEntrada{"txtValor", "Falta ingresar el valor"};
    return std::nullopt;
}

void CopioEntrada(const TEntradaMercaderia& e, TMercaderia& m) {
    m.descripcion = e.descripcion;
    m.codigoHs = e.codigoHs;
    m.cantidad = ValorDeTexto(e.cantidad);
    m.valor = ValorDeTexto(e.valor);
}

std::string TextoDeImporte(double x) {
    std::string texto = FormatoFijo(x, 2);
    if (texto.size() < 10) texto.insert(0, 10 - texto.size(), ' ');
    return texto;
}

std::string TextoGeneral(double x) {
    std::array<char, 64> buf{};
    const auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::general, 15);
    return ec == std::errc() ? std::string(buf.data(), end) : std::string();
}

}  // namespace bultera
