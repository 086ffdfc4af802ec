// The number and date readers on any text: what an operator types in a
// number box, a yyyyMMdd date, a database field, a reply element. Whatever a
// reader accepts as a finite number is written back by the fixed-decimal
// formatter and read again to the value it rounds to.

#include <pugixml.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "shell/Funciones.h"
#include "shell/Funciones_Xml.h"

namespace {

void ida_y_vuelta(double x) {
    using namespace bultera;
    if (!std::isfinite(x)) {
        bool refused = false;
        try {
            (void)FormatoFijo(x, 2);
        } catch (const BulteraError&) {
            refused = true;
        }
        if (!refused) __builtin_trap();
        return;
    }
    for (int decimales : {0, 1, 2, 3, 6}) {
        const std::string texto = FormatoFijo(x, decimales);
        const double leido = ValorDeTexto(texto);
        // Rounded to `decimales`, the value moves by half a unit at most.
        const double unidad = std::pow(10.0, -decimales);
        if (std::fabs(leido - x) > unidad * 0.5000001 + std::fabs(x) * 1e-15) __builtin_trap();
        if (texto.find(',') != std::string::npos) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace bultera;
    const std::string text(reinterpret_cast<const char*>(data), size);

    ida_y_vuelta(ValorDeTexto(text));
    const TField campo("valor", text);
    ida_y_vuelta(campo.AsFloat());
    (void)campo.AsLargeInt();
    (void)campo.AsInteger();

    const TDate fecha = strYYYYMMDDtodate(text);
    if (fecha != ZeroDate) {
        if (!fecha.ok()) __builtin_trap();
        if (DateToYYYYMMDD(fecha) != text.substr(0, 8)) __builtin_trap();
    }
    (void)strYYYYMMDDtostr(text, "dd/MM/yyyy");

    // The same text as the content of a reply element.
    pugi::xml_document doc;
    pugi::xml_node nodo = doc.append_child("r");
    nodo.append_child("v").text().set(text.c_str());
    ida_y_vuelta(IXmlValorReal(nodo, "v"));
    (void)IXmlValorInt(nodo, "v");
    for (const char* formato : {"yyyy-MM-dd", "yyyy/MM/dd", "yyyyMMdd"})
        if (const TDate d = IXmlValorDate(nodo, "v", formato); d != ZeroDate && !d.ok())
            __builtin_trap();
    return 0;
}
