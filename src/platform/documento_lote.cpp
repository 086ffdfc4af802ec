#include "platform/documento_lote.h"

#include <algorithm>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

namespace bultera {

namespace {

constexpr double kPuntosPorMm = 72.0 / 25.4;
constexpr double kAncho10x15 = 100 * kPuntosPorMm;  // 283.46 pt
constexpr double kAlto10x15 = 150 * kPuntosPorMm;   // 425.20 pt
constexpr double kAnchoA4 = 210 * kPuntosPorMm;
constexpr double kAltoA4 = 297 * kPuntosPorMm;
// Room around each label on an A4 sheet, so that the cut lines cross no text.
constexpr double kMargenA4 = 4 * kPuntosPorMm;

using Rect = QPDFObjectHandle::Rectangle;

std::string Numero(double v) { return QUtil::double_to_string(v, 4); }

// The operators that draw form XObject `nombre` centred in `destino`, as
// large as it fits keeping its proportions, turned a quarter when it fits
// larger turned (a landscape label on a portrait roll).
std::string Colocar(QPDFObjectHandle forma, const std::string& nombre, const Rect& destino) {
    QPDFMatrix matriz;
    if (forma.getDict().getKey("/Matrix").isMatrix())
        matriz = QPDFMatrix(forma.getDict().getKey("/Matrix").getArrayAsMatrix());
    const Rect caja =
        matriz.transformRectangle(forma.getDict().getKey("/BBox").getArrayAsRectangle());
    const double W = caja.urx - caja.llx, H = caja.ury - caja.lly;
    const double w = destino.urx - destino.llx, h = destino.ury - destino.lly;
    if (W <= 0 || H <= 0) return {};
    const double derecho = std::min(w / W, h / H), girado = std::min(w / H, h / W);
    const bool girar = girado > derecho * 1.0001;
    const double s = girar ? girado : derecho;
    const double cx = (caja.llx + caja.urx) / 2, cy = (caja.lly + caja.ury) / 2;
    const double tx = (destino.llx + destino.urx) / 2, ty = (destino.lly + destino.ury) / 2;
    // Centre on the origin, scale, turn a quarter counter-clockwise if need be, centre on the
    // target.
    const double a = girar ? 0 : s, b = girar ? s : 0, c = girar ? -s : 0, d = girar ? 0 : s;
    const double e = girar ? tx + s * cy : tx - s * cx;
    const double f = girar ? ty - s * cx : ty - s * cy;
    return "q " + Numero(a) + " " + Numero(b) + " " + Numero(c) + " " + Numero(d) + " " +
           Numero(e) + " " + Numero(f) + " cm " + nombre + " Do Q\n";
}

// A new page of the merged document showing `formas` (name -> XObject).
void NuevaPagina(QPDF& salida, double ancho, double alto, QPDFObjectHandle formas,
                 const std::string& contenido) {
    QPDFObjectHandle pagina = QPDFObjectHandle::newDictionary();
    pagina.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    pagina.replaceKey("/MediaBox", QPDFObjectHandle::newArray(Rect(0, 0, ancho, alto)));
    QPDFObjectHandle recursos = QPDFObjectHandle::newDictionary();
    recursos.replaceKey("/XObject", formas);
    pagina.replaceKey("/Resources", recursos);
    pagina.replaceKey("/Contents", QPDFObjectHandle::newStream(&salida, contenido));
    QPDFPageDocumentHelper(salida).addPage(QPDFPageObjectHelper(salida.makeIndirectObject(pagina)),
                                           false);
}

// Collects placed pages and lays them out, one per page or four per sheet.
class Compaginador {
public:
    Compaginador(QPDF& salida, FormatoLote formato) : salida_(salida), formato_(formato) {}

    void Agregar(QPDFObjectHandle forma) {
        pendientes_.push_back(forma);
        if (pendientes_.size() == (formato_ == FormatoLote::A4x4 ? 4u : 1u)) Vaciar();
    }

    void Vaciar() {
        if (pendientes_.empty()) return;
        QPDFObjectHandle formas = QPDFObjectHandle::newDictionary();
        std::string contenido;
        if (formato_ == FormatoLote::A4x4) {
            const double mx = kAnchoA4 / 2, my = kAltoA4 / 2;
            for (std::size_t i = 0; i < pendientes_.size(); ++i) {
                const std::string nombre = "/Fx" + std::to_string(i);
                formas.replaceKey(nombre, pendientes_[i]);
                // Left to right, top to bottom.
                const double x = (i % 2) * mx, y = (i < 2 ? my : 0);
                contenido += Colocar(
                    pendientes_[i], nombre,
                    Rect(x + kMargenA4, y + kMargenA4, x + mx - kMargenA4, y + my - kMargenA4));
            }
            contenido += "q 0.25 w 0.6 G [4 3] 0 d " + Numero(mx) + " 0 m " + Numero(mx) + " " +
                         Numero(kAltoA4) + " l S 0 " + Numero(my) + " m " + Numero(kAnchoA4) + " " +
                         Numero(my) + " l S Q\n";
            NuevaPagina(salida_, kAnchoA4, kAltoA4, formas, contenido);
        } else {
            formas.replaceKey("/Fx0", pendientes_.front());
            contenido = Colocar(pendientes_.front(), "/Fx0", Rect(0, 0, kAncho10x15, kAlto10x15));
            NuevaPagina(salida_, kAncho10x15, kAlto10x15, formas, contenido);
        }
        pendientes_.clear();
    }

private:
    QPDF& salida_;
    FormatoLote formato_;
    std::vector<QPDFObjectHandle> pendientes_;
};

}  // namespace

std::optional<FormatoLote> FormatoDeNombre(const std::string& nombre) {
    for (FormatoLote f : {FormatoLote::Original, FormatoLote::Rollo10x15, FormatoLote::A4x4})
        if (nombre == NombreDeFormato(f)) return f;
    return std::nullopt;
}

const char* NombreDeFormato(FormatoLote formato) {
    switch (formato) {
        case FormatoLote::Rollo10x15:
            return "10x15";
        case FormatoLote::A4x4:
            return "a4-4";
        case FormatoLote::Original:
            break;
    }
    return "original";
}

DocumentoUnido UnirDocumentos(const std::vector<DocumentoDeLote>& documentos, FormatoLote formato) {
    DocumentoUnido unido;
    QPDF salida;
    salida.setSuppressWarnings(true);
    salida.emptyPDF();
    QPDFPageDocumentHelper paginas_salida(salida);
    Compaginador compaginador(salida, formato);
    // Each source stays open until the merged document is written: the
    // copied pages' streams are read from it then.
    std::vector<std::unique_ptr<QPDF>> fuentes;
    fuentes.reserve(documentos.size());
    for (std::size_t i = 0; i < documentos.size(); ++i) {
        const DocumentoDeLote& documento = documentos[i];
        try {
            if (documento.pdf.empty()) throw std::runtime_error("vacío");
            auto fuente = std::make_unique<QPDF>();
            fuente->setSuppressWarnings(true);
            fuente->processMemoryFile(("documento " + std::to_string(i + 1)).c_str(),
                                      reinterpret_cast<const char*>(documento.pdf.data()),
                                      documento.pdf.size());
            std::vector<QPDFPageObjectHelper> paginas =
                QPDFPageDocumentHelper(*fuente).getAllPages();
            if (paginas.empty()) throw std::runtime_error("sin páginas");
            // Placed pages are made before any reaches the merged document,
            // so a damaged one leaves none of its document behind.
            std::vector<QPDFObjectHandle> formas;
            for (QPDFPageObjectHelper& pagina : paginas) {
                if (documento.girar180) pagina.rotatePage(180, true);
                if (formato != FormatoLote::Original)
                    formas.push_back(salida.copyForeignObject(pagina.getFormXObjectForPage()));
            }
            if (formato == FormatoLote::Original)
                for (QPDFPageObjectHelper& pagina : paginas) paginas_salida.addPage(pagina, false);
            else
                for (QPDFObjectHandle& forma : formas) compaginador.Agregar(forma);
            unido.etiquetas += static_cast<int>(paginas.size());
            fuentes.push_back(std::move(fuente));
        } catch (const std::exception&) {
            unido.ilegibles.push_back(i);
        }
    }
    compaginador.Vaciar();
    unido.paginas = static_cast<int>(paginas_salida.getAllPages().size());
    if (unido.paginas == 0) return unido;

    QPDFWriter escritor(salida);
    escritor.setOutputMemory();
    escritor.setObjectStreamMode(qpdf_o_generate);
    escritor.write();
    std::shared_ptr<Buffer> bytes = escritor.getBufferSharedPointer();
    unido.pdf.assign(bytes->getBuffer(), bytes->getBuffer() + bytes->getSize());
    return unido;
}

}  // namespace bultera
