#include "records/verificaciones_brasil.h"

#include <algorithm>

#include "records/impuesto_estimado.h"
#include "records/paquete.h"
#include "shell/Funciones.h"
#include "shell/busqueda.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

TFalloDeEntrada aviso(const char* control, std::string mensaje) {
    return TFalloDeEntrada{control, std::move(mensaje)};
}

std::string regla(const std::string& clave) { return " (regla " + clave + ")"; }

bool alfanumerico(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
}

// Letters of a text as searched (lower case, no accents): a to z, and each
// other letter once (the first byte of its UTF-8 sequence).
int letras(const std::string& normalizada) {
    return static_cast<int>(std::count_if(normalizada.begin(), normalizada.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c >= 'a' && c <= 'z') || c >= 0xC0;
    }));
}

std::string digitos(const std::string& codigo) {
    std::string d;
    for (char c : codigo)
        if (c >= '0' && c <= '9') d += c;
    return d;
}

std::string cita(const std::string& texto) { return "«" + Trim(texto) + "»"; }

}  // namespace

bool DescripcionVaga(const TReglasBrasil& reglas, const std::string& descripcion) {
    const std::string n = NormalizoParaBusqueda(Trim(descripcion));
    if (letras(n) < 3) return true;
    const auto es_vaga = [&](const std::string& w) {
        return std::find(reglas.descripcionesVagas.begin(), reglas.descripcionesVagas.end(), w) !=
               reglas.descripcionesVagas.end();
    };
    if (es_vaga(n)) return true;
    // Every word of it vague ("ropa varios"): still nothing said.
    std::vector<std::string> palabras;
    std::string palabra;
    for (char ch : n + ' ') {
        if (alfanumerico(static_cast<unsigned char>(ch))) {
            palabra += ch;
        } else if (!palabra.empty()) {
            palabras.push_back(palabra);
            palabra.clear();
        }
    }
    return !palabras.empty() && std::all_of(palabras.begin(), palabras.end(), es_vaga);
}

std::string MercaderiaProhibida(const TReglasBrasil& reglas, const TDatosDeReglas& d) {
    std::string texto;
    for (const TLineaDeReglas& l : d.lineas) {
        const std::string ncm = digitos(l.codigoHs);
        if (ncm.empty()) continue;
        const bool prohibida =
            std::any_of(reglas.ncmProhibidos.begin(), reglas.ncmProhibidos.end(),
                        [&](const std::string& prefijo) { return ncm.starts_with(prefijo); });
        if (!prohibida) continue;
        texto += (texto.empty() ? "" : "; ") +
                 std::string("Mercadería prohibida para Brasil: NCM ") + ncm +
                 regla(kReglaNcmProhibidos);
    }
    return texto;
}

std::vector<TFalloDeEntrada> AvisosDeReglas(const TReglasBrasil& reglas, const TDatosDeReglas& d) {
    std::vector<TFalloDeEntrada> avisos;
    const std::string moneda = Trim(d.moneda).empty() ? "USD" : UpperCase(Trim(d.moneda));
    const double valor = ValorDeclarado(d.lineas);
    // Nothing declared yet (no lines): nothing to convert or compare.
    if (reglas.valorMaximoUsd && valor > 0) {
        const auto usd = ValorEnDolares(reglas, moneda, valor);
        const std::string maximo = "US$ " + FormatoFijo(*reglas.valorMaximoUsd, 2);
        if (!usd)
            avisos.push_back(aviso(
                "cmbMonedaCod", "No hay tasa de cambio para " + moneda +
                                    ": el valor declarado no se puede comparar con el máximo de " +
                                    maximo + regla(kReglaTasaUsd + moneda)));
        else if (*usd > *reglas.valorMaximoUsd)
            avisos.push_back(
                aviso("listaMercaderia",
                      "El valor declarado, " +
                          (moneda == "USD" ? "US$ " + FormatoFijo(valor, 2)
                                           : FormatoFijo(valor, 2) + " " + moneda + " (US$ " +
                                                 FormatoFijo(*usd, 2) + ")") +
                          ", supera el máximo de " + maximo + regla(kReglaValorMaximo)));
    }
    if (reglas.pesoMaximoKg && d.peso > *reglas.pesoMaximoKg)
        avisos.push_back(aviso("txtPeso", "El peso del paquete, " + FormatoFijo(d.peso, 2) +
                                              " kg, supera el máximo de " +
                                              FormatoFijo(*reglas.pesoMaximoKg, 2) + " kg" +
                                              regla(kReglaPesoMaximo)));
    for (std::size_t i = 0; i < d.lineas.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string& descripcion = d.lineas[i].descripcion;
        if (Trim(descripcion).empty())
            avisos.push_back(
                aviso("listaMercaderia", "La mercadería " + n + " no tiene descripción"));
        else if (letras(NormalizoParaBusqueda(Trim(descripcion))) < 3)
            avisos.push_back(aviso("listaMercaderia", "La descripción de la mercadería " + n +
                                                          ", " + cita(descripcion) +
                                                          ", tiene menos de 3 letras" +
                                                          regla(kReglaDescripcionesVagas)));
        else if (DescripcionVaga(reglas, descripcion))
            avisos.push_back(aviso("listaMercaderia", "La descripción de la mercadería " + n +
                                                          ", " + cita(descripcion) +
                                                          ", es vaga: diga qué contiene" +
                                                          regla(kReglaDescripcionesVagas)));
    }
    if (const std::string prohibida = MercaderiaProhibida(reglas, d); !prohibida.empty())
        avisos.push_back(aviso("listaMercaderia", prohibida));
    return avisos;
}

namespace {
std::vector<TLineaDeReglas> lineas_de(const TMercaderias& mercaderias) {
    std::vector<TLineaDeReglas> lineas;
    for (int i = 0; i < mercaderias.Count(); ++i) {
        const TMercaderia& m = mercaderias.get_item(i);
        lineas.push_back({m.descripcion, m.codigoHs, m.cantidad, m.valor});
    }
    return lineas;
}
}  // namespace

TDatosDeReglas DatosDeReglas(const TPaquete& p) {
    TDatosDeReglas d = DatosDeReglas(p.moneda, p.peso, p.mercaderias);
    d.fecha = p.Fecha;
    return d;
}

TDatosDeReglas DatosDeReglas(const std::string& moneda, double peso, const TMercaderias& lineas) {
    TDatosDeReglas d;
    d.moneda = moneda;
    d.peso = peso;
    d.lineas = lineas_de(lineas);
    return d;
}

std::string ValorEImpuestoDelEditor(DBConn& db, const std::string& fecha, const std::string& moneda,
                                    const TMercaderias& lineas) {
    const TDatosDeReglas d = DatosDeReglas(moneda, 0.0, lineas);
    return TextoDeValorEImpuesto(ReglasEn(db, fecha), moneda, ValorDeclarado(d.lineas));
}

void AgregoAvisosDeReglas(DBConn& db, const TDatosDeReglas& d,
                          std::vector<TFalloDeEntrada>& avisos) {
    for (TFalloDeEntrada& a : AvisosDeReglas(ReglasEn(db, d.fecha), d))
        avisos.push_back(std::move(a));
}

}  // namespace bultera
