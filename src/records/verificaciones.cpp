#include "records/verificaciones.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "records/Objetos.h"
#include "records/estadosBrasileros.h"
#include "records/paquete.h"
#include "records/tiposDeDocumentos.h"
#include "records/verificaciones_brasil.h"
#include "shell/Funciones.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }

// The digits of a text once the characters in `pasar` are passed over; empty
// when any other character is there.
std::string solo_digitos(std::string_view s, std::string_view pasar) {
    std::string d;
    for (char c : s) {
        if (digito(c))
            d += c;
        else if (pasar.find(c) == std::string_view::npos)
            return {};
    }
    return d;
}

bool un_solo_digito(const std::string& d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [&d](char c) { return c == d[0]; });
}

// Modulus-11 digit of the taxpayer numbers: the remainder below 2 gives 0.
int digito_mod11(const std::string& d, std::size_t n, const int* pesos) {
    int suma = 0;
    for (std::size_t i = 0; i < n; ++i) suma += (d[i] - '0') * pesos[i];
    const int resto = suma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

// The public CEP ranges of the 27 federative units, both ends included; a
// state may have more than one.
struct RangoCep {
    const char* estado;
    long desde, hasta;
};
constexpr std::array<RangoCep, 30> kRangosCep{{
    {"SP", 1000000, 19999999}, {"RJ", 20000000, 28999999}, {"ES", 29000000, 29999999},
    {"MG", 30000000, 39999999}, {"BA", 40000000, 48999999}, {"SE", 49000000, 49999999},
    {"PE", 50000000, 56999999}, {"AL", 57000000, 57999999}, {"PB", 58000000, 58999999},
    {"RN", 59000000, 59999999}, {"CE", 60000000, 63999999}, {"PI", 64000000, 64999999},
    {"MA", 65000000, 65999999}, {"PA", 66000000, 68899999}, {"AP", 68900000, 68999999},
    {"AM", 69000000, 69299999}, {"RR", 69300000, 69399999}, {"AM", 69400000, 69899999},
    {"AC", 69900000, 69999999}, {"DF", 70000000, 72799999}, {"GO", 72800000, 72999999},
    {"DF", 73000000, 73699999}, {"GO", 73700000, 76799999}, {"RO", 76800000, 76999999},
    {"TO", 77000000, 77999999}, {"MT", 78000000, 78899999}, {"MS", 79000000, 79999999},
    {"PR", 80000000, 87999999}, {"SC", 88000000, 89999999}, {"RS", 90000000, 99999999},
}};

TFalloDeEntrada aviso(const char* control, std::string mensaje) {
    return TFalloDeEntrada{control, std::move(mensaje)};
}

}  // namespace

bool CpfValido(std::string_view documento) {
    const std::string d = solo_digitos(documento, ".-/ ");
    if (d.size() != 11 || un_solo_digito(d)) return false;
    static constexpr int p1[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int p2[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    return digito_mod11(d, 9, p1) == d[9] - '0' && digito_mod11(d, 10, p2) == d[10] - '0';
}

bool CnpjValido(std::string_view documento) {
    const std::string d = solo_digitos(documento, ".-/ ");
    if (d.size() != 14 || un_solo_digito(d)) return false;
    static constexpr int p1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int p2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    return digito_mod11(d, 12, p1) == d[12] - '0' && digito_mod11(d, 13, p2) == d[13] - '0';
}

std::string DigitosDeCep(std::string_view cep) {
    const std::string t = Trim(cep);
    const std::size_t guion = t.find('-');
    // The hyphen only where it is written: after the fifth digit.
    if (guion != std::string::npos && (guion != 5 || t.size() != 9)) return {};
    const std::string d = solo_digitos(t, "-");
    return d.size() == 8 ? d : std::string{};
}

bool CepDelEstado(std::string_view cep8, std::string_view estado) {
    if (cep8.size() != 8 || !std::all_of(cep8.begin(), cep8.end(), digito)) return false;
    const long n = std::stol(std::string(cep8));
    return std::any_of(kRangosCep.begin(), kRangosCep.end(), [&](const RangoCep& r) {
        return estado == r.estado && n >= r.desde && n <= r.hasta;
    });
}

bool CodigoArancelValido(std::string_view codigo) {
    const std::string d = solo_digitos(Trim(codigo), ".");
    return d.size() >= 6 && d.size() <= 8;
}

bool TelefonoValido(std::string_view telefono) {
    std::string t = Trim(telefono);
    if (t.starts_with("+55")) t.erase(0, 3);
    const std::string d = solo_digitos(t, " +-().");
    return d.size() == 10 || d.size() == 11;
}

bool EmailValido(std::string_view email) {
    const std::string t = Trim(email);
    const std::size_t arroba = t.find('@');
    if (arroba == std::string::npos || arroba == 0 || t.find('@', arroba + 1) != std::string::npos)
        return false;
    if (std::any_of(t.begin(), t.end(), [](char c) {
            return std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c));
        }))
        return false;
    const std::string dominio = t.substr(arroba + 1);
    if (dominio.find('.') == std::string::npos || dominio.front() == '.' || dominio.back() == '.' ||
        dominio.find("..") != std::string::npos)
        return false;
    return true;
}

char DigitoS10(std::string_view ocho) {
    if (ocho.size() != 8 || !std::all_of(ocho.begin(), ocho.end(), digito)) return '\0';
    static constexpr int pesos[] = {8, 6, 4, 2, 3, 5, 9, 7};
    int suma = 0;
    for (std::size_t i = 0; i < 8; ++i) suma += (ocho[i] - '0') * pesos[i];
    const int d = 11 - suma % 11;
    return static_cast<char>('0' + (d == 10 ? 0 : d == 11 ? 5 : d));
}

bool S10Valido(std::string_view n) {
    const auto letra = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (n.size() != 13 || !letra(n[0]) || !letra(n[1]) || !letra(n[11]) || !letra(n[12]))
        return false;
    const char d = DigitoS10(n.substr(2, 8));
    return d != '\0' && d == n[10];
}

std::vector<TFalloDeEntrada> AvisosAntesDeComprar(const TDatosVerificables& d) {
    std::vector<TFalloDeEntrada> avisos;
    if (d.mercaderias.empty())
        avisos.push_back(aviso("listaMercaderia", "El paquete no tiene ninguna línea de mercadería"));

    const std::string tipo = UpperCase(Trim(d.tipoDocumento));
    if (tipo == "CPF" && !CpfValido(d.documento))
        avisos.push_back(aviso("txtRecDocumento",
                               "El CPF del receptor no es válido: son 11 dígitos y los dos "
                               "últimos deben ser sus dígitos verificadores"));
    else if (tipo == "CNPJ" && !CnpjValido(d.documento))
        avisos.push_back(aviso("txtRecDocumento",
                               "El CNPJ del receptor no es válido: son 14 dígitos y los dos "
                               "últimos deben ser sus dígitos verificadores"));
    else if (tipo == "PASSAPORTE" && Trim(d.documento).empty())
        avisos.push_back(aviso("txtRecDocumento", "Falta el número de pasaporte del receptor"));
    else if (tipo != "CPF" && tipo != "CNPJ" && tipo != "PASSAPORTE")
        avisos.push_back(aviso("cmbRecTipoDoc",
                               tipo.empty() ? std::string("Falta el tipo de documento del receptor")
                                            : "El tipo de documento " + tipo +
                                                  " del receptor no se puede comprobar: use "
                                                  "CPF, CNPJ o PASSAPORTE"));

    const std::string cep = DigitosDeCep(d.cep);
    if (cep.empty())
        avisos.push_back(aviso("txtRecCodPostal",
                               "El código postal del receptor debe tener 8 dígitos (por ejemplo "
                               "01310-100)"));
    else if (Trim(d.estado).empty())
        avisos.push_back(aviso("cmbEstadosBraDescripcion",
                               "Falta el estado del receptor: sin él no se puede comprobar el "
                               "código postal"));
    else if (!CepDelEstado(cep, Trim(d.estado)))
        avisos.push_back(aviso("txtRecCodPostal", "El código postal " + cep +
                                                      " no corresponde al estado " +
                                                      Trim(d.estado)));

    for (std::size_t i = 0; i < d.mercaderias.size(); ++i) {
        const TLineaVerificable& m = d.mercaderias[i];
        const std::string linea = std::to_string(i + 1);
        if (!CodigoArancelValido(m.codigoHs))
            avisos.push_back(aviso("listaMercaderia", "El código arancelario de la mercadería " +
                                                          linea + " debe tener de 6 a 8 dígitos"));
        if (!(m.cantidad > 0))
            avisos.push_back(aviso("listaMercaderia", "La cantidad de la mercadería " + linea +
                                                          " debe ser mayor que 0"));
        if (!(m.valor > 0))
            avisos.push_back(aviso("listaMercaderia",
                                   "El valor de la mercadería " + linea + " debe ser mayor que 0"));
    }
    if (!(d.peso > 0)) avisos.push_back(aviso("txtPeso", "El peso del paquete debe ser mayor que 0"));
    if (!Trim(d.email).empty() && !EmailValido(d.email))
        avisos.push_back(aviso("txtRecEMail", "El e-mail del receptor no tiene la forma "
                                              "nombre@dominio"));
    if (!Trim(d.telefono).empty() && !TelefonoValido(d.telefono))
        avisos.push_back(aviso("txtRecTelefono",
                               "El teléfono del receptor debe tener 10 u 11 dígitos (código de "
                               "área y número)"));
    return avisos;
}

namespace {
std::vector<TLineaVerificable> lineas_de(const TMercaderias& mercaderias) {
    std::vector<TLineaVerificable> lineas;
    for (int i = 0; i < mercaderias.Count(); ++i) {
        const TMercaderia& m = mercaderias.get_item(i);
        lineas.push_back({m.codigoHs, m.cantidad, m.valor});
    }
    return lineas;
}
}  // namespace

std::vector<TFalloDeEntrada> AvisosAntesDeComprar(Objetos& o, const TEntradaPaquete& e,
                                                  const TMercaderias& lineas) {
    TDatosVerificables d;
    d.tipoDocumento = o._tipoDeDocumentos->doy_codigo(e.recIdTipoDocumento);
    d.documento = e.recDocumento;
    d.estado = o._estadosBrasileros->doy_codigo(e.recIdEstado);
    d.cep = e.recCodPostal;
    d.peso = ValorDeTexto(e.peso);
    d.telefono = e.recTelefono;
    d.email = e.recEMail;
    d.mercaderias = lineas_de(lineas);
    auto avisos = AvisosAntesDeComprar(d);
    AgregoAvisosDeReglas(o.dbBultera, DatosDeReglas(e.moneda, d.peso, lineas), avisos);
    return avisos;
}

TDatosVerificables DatosVerificables(Objetos& o, const TPaquete& p) {
    TDatosVerificables d;
    d.tipoDocumento = o._tipoDeDocumentos->doy_codigo(p.receptorIdTipoDocumento);
    d.documento = p.receptorDocumento;
    d.estado = o._estadosBrasileros->doy_codigo(p.receptorIdEstado);
    d.cep = p.receptorCodigoPostal;
    d.peso = p.peso;
    d.telefono = p.receptorTelefono;
    d.email = p.receptorEmail;
    d.mercaderias = lineas_de(p.mercaderias);
    return d;
}

std::vector<TFalloDeEntrada> AvisosAntesDeComprar(Objetos& o, const TPaquete& p) {
    auto avisos = AvisosAntesDeComprar(DatosVerificables(o, p));
    AgregoAvisosDeReglas(o.dbBultera, DatosDeReglas(p), avisos);
    return avisos;
}

std::string DocumentoParaEnviar(std::string_view tipoDocumento, std::string_view documento) {
    const std::string tipo = UpperCase(Trim(std::string(tipoDocumento)));
    if (tipo != "CPF" && tipo != "CNPJ") return Trim(std::string(documento));
    std::string d;
    for (char c : documento)
        if (digito(c)) d += c;
    return d;
}

namespace {

// The text a figure goes out as, or why it cannot: `que` names it.
struct Cifra {
    std::string texto;
    std::string problema;
};

Cifra cifra(double x, int decimales, const std::string& que) {
    if (!std::isfinite(x)) return {"", que + " no es un número finito"};
    Cifra c{FormatoFijo(x, decimales), ""};
    if (c.texto.size() > kAnchoDeCifra)
        c.problema = que + " es demasiado grande para el pedido (" + std::to_string(c.texto.size()) +
                     " caracteres; caben " + std::to_string(kAnchoDeCifra) + ")";
    return c;
}

// Above 0 as written: a digit other than 0 and no sign.
bool mayor_que_cero(const std::string& texto) {
    return texto.find('-') == std::string::npos &&
           std::any_of(texto.begin(), texto.end(), [](char c) { return c >= '1' && c <= '9'; });
}

}  // namespace

TCifrasDelPedido CifrasDelPedido(const TPaquete& p) {
    TCifrasDelPedido c;
    c.peso = p.peso;
    c.flete = p.valorDelFlete;
    c.seguro = p.valorSeguro;
    c.altura = p.altura;
    c.largo = p.largo;
    c.ancho = p.ancho;
    for (int i = 0; i < p.mercaderias.Count(); ++i) {
        const TMercaderia& m = p.mercaderias.get_item(i);
        c.mercaderias.push_back({m.codigoHs, m.cantidad, m.valor});
    }
    return c;
}

std::vector<TFalloDeEntrada> CifrasQueNoSeEnvian(const TCifrasDelPedido& c) {
    std::vector<TFalloDeEntrada> fallos;
    const auto falla = [&fallos](const char* control, const std::string& mensaje) {
        fallos.push_back({control, mensaje});
    };
    // As the request writes them: the weight in grams with two decimals, the
    // quantity whole, the value with two, the measures each its own way.
    {
        const Cifra g = cifra(c.peso * 1000, 2, "El peso del paquete");
        if (!g.problema.empty())
            falla("txtPeso", g.problema);
        else if (!mayor_que_cero(g.texto))
            falla("txtPeso", "El peso del paquete se enviaría como " + g.texto +
                                 " g: debe ser mayor que 0");
    }
    const struct {
        double valor;
        int decimales;
        const char* que;
        const char* control;
    } medidas[] = {{c.flete, 1, "El flete", "txtFlete"},
                   {c.seguro, 0, "El valor del seguro", "txtSeguro"},
                   {c.altura, 0, "El alto", "txtAlto"},
                   {c.largo, 0, "El largo", "txtLargo"},
                   {c.ancho, 2, "El ancho", "txtAncho"}};
    for (const auto& m : medidas)
        if (const Cifra x = cifra(m.valor, m.decimales, m.que); !x.problema.empty())
            falla(m.control, x.problema);
    for (std::size_t i = 0; i < c.mercaderias.size(); ++i) {
        const TLineaVerificable& m = c.mercaderias[i];
        const std::string linea = std::to_string(i + 1);
        const Cifra q = cifra(m.cantidad, 0, "La cantidad de la mercadería " + linea);
        if (!q.problema.empty())
            falla("listaMercaderia", q.problema);
        else if (m.cantidad < 1 || std::floor(m.cantidad) != m.cantidad)
            falla("listaMercaderia", "La cantidad de la mercadería " + linea +
                                         " debe ser un número entero mayor que 0 (se enviaría " +
                                         q.texto + ")");
        const Cifra v = cifra(m.valor, 2, "El valor de la mercadería " + linea);
        if (!v.problema.empty())
            falla("listaMercaderia", v.problema);
        else if (!mayor_que_cero(v.texto))
            falla("listaMercaderia", "El valor de la mercadería " + linea + " se enviaría como " +
                                         v.texto + ": debe ser mayor que 0");
    }
    return fallos;
}

std::string TextoDeAvisos(const std::vector<TFalloDeEntrada>& avisos) {
    std::string texto;
    for (const TFalloDeEntrada& a : avisos) texto += (texto.empty() ? "" : "; ") + a.mensaje;
    return texto;
}

}  // namespace bultera
