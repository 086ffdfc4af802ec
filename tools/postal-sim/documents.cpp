#include "documents.h"

#include <algorithm>
#include <string_view>

#include "pdf_writer.h"

namespace bultera::postal_sim {

namespace {

constexpr double kMm = 72.0 / 25.4;
constexpr std::string_view kDisclaimer = "SIMULADOR POSTAL - DOCUMENTO SIN VALOR POSTAL";

std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// Text cut so that it fits `width` points at `size`, judged by Helvetica's
// average advance; a cut text ends in an ellipsis.
std::string Fit(std::string_view utf8, double width, double size) {
    const auto max_chars = static_cast<std::size_t>(width / (size * 0.56));
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        if (++chars > max_chars && max_chars > 0) {
            std::string cut(utf8.substr(0, i));
            // Step back one character to make room for the ellipsis.
            while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) {
                cut.pop_back();
            }
            if (!cut.empty()) cut.pop_back();
            return cut + "\xE2\x80\xA6";
        }
    }
    return std::string(utf8);
}

std::string JoinNonEmpty(std::initializer_list<std::string_view> parts, std::string_view sep) {
    std::string out;
    for (std::string_view part : parts) {
        const std::string t = Trimmed(part);
        if (t.empty()) continue;
        if (!out.empty()) out += sep;
        out += t;
    }
    return out;
}

std::string PageOf(std::size_t page, std::size_t pages) {
    return "P\xC3\xA1gina " + std::to_string(page) + " de " + std::to_string(pages);
}

// Pages needed for `rows` lines at `per_page` a page; an empty list still
// gets one page.
std::size_t PageCount(std::size_t rows, std::size_t per_page) {
    return std::max<std::size_t>(1, (rows + per_page - 1) / per_page);
}

void Disclaimer(PdfPage& page, double x, double y) { page.Text(x, y, 7, kDisclaimer); }

// Writes the address block of one party; returns the baseline below it.
double AddressBlock(PdfPage& page, double x, double y, double width, std::string_view heading,
                    const std::string& name, const std::string (&lines)[3],
                    const std::string& place_line, const std::string& extra_line) {
    page.Text(x, y, 8, heading, true);
    y -= 14;
    page.Text(x, y, 11, Fit(Trimmed(name), width, 11), true);
    y -= 13;
    const std::string street = JoinNonEmpty({lines[0], lines[1]}, " ");
    for (const std::string& line : {street, Trimmed(lines[2]), place_line, extra_line}) {
        if (line.empty()) continue;
        page.Text(x, y, 9, Fit(line, width, 9));
        y -= 11;
    }
    return y;
}

}  // namespace

std::string PackageLabelPdf(const PackageData& p) {
    const double w = 100 * kMm;
    const double h = 150 * kMm;
    const double left = 16;
    const double inner = w - 2 * left;
    PdfPage page(w, h);
    page.Box(8, 8, w - 16, h - 16, 1.2);
    Disclaimer(page, left, h - 24);
    page.Text(left, h - 42, 13, "PAQUETE INTERNACIONAL", true);
    page.Text(w - 70, h - 42, 13, Fit(Trimmed(p.distribution_mode), 50, 13), true);
    page.Line(8, h - 50, w - 8, h - 50);

    const double module = 0.9;
    const double code_width =
        (11.0 * (static_cast<double>(p.tracking_number.size()) + 3) + 2) * module;
    page.Barcode128((w - code_width) / 2, h - 112, module, 52, p.tracking_number);
    page.Text((w - p.tracking_number.size() * 9.0) / 2, h - 128, 14, p.tracking_number, true);
    page.Line(8, h - 138, w - 8, h - 138);

    const std::string recipient_place =
        JoinNonEmpty({p.recipient_postal_code, p.recipient_city, p.recipient_state}, " - ");
    const std::string recipient_extra = JoinNonEmpty(
        {Trimmed(p.recipient_phone).empty() ? "" : "Tel.: " + Trimmed(p.recipient_phone),
         Trimmed(p.recipient_document).empty() ? "" : "Doc.: " + Trimmed(p.recipient_document)},
        "   ");
    double y = AddressBlock(page, left, h - 154, inner, "DESTINATARIO", p.recipient_name,
                            p.recipient_address, recipient_place + " - BRASIL", recipient_extra);
    page.Line(8, y + 2, w - 8, y + 2);

    const std::string sender_place = JoinNonEmpty(
        {p.sender_postal_code, p.sender_city, p.sender_state, p.sender_country}, " - ");
    y = AddressBlock(page, left, y - 12, inner, "REMITENTE", p.sender_name, p.sender_address,
                     sender_place, "");
    page.Line(8, y + 2, w - 8, y + 2);

    y -= 12;
    page.Text(left, y, 9,
              "Peso: " + Trimmed(p.weight_grams) + " g    Ref.: " + Trimmed(p.parcel_number) +
                  "    Moneda: " + Trimmed(p.currency));
    y -= 14;
    page.Text(left, y, 8, "CONTENIDO", true);
    y -= 11;
    const std::size_t shown = std::min<std::size_t>(p.commodities.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        const Commodity& c = p.commodities[i];
        page.Text(left, y, 8,
                  Fit(Trimmed(c.quantity) + " x " + Trimmed(c.description) + "  HS " +
                          Trimmed(c.hs_code) + "  " + Trimmed(c.value),
                      inner, 8));
        y -= 10;
    }
    if (p.commodities.size() > shown) {
        page.Text(left, y, 8,
                  "(y " + std::to_string(p.commodities.size() - shown) +
                      " art\xC3\xAD"
                      "culos m\xC3\xA1s)");
    }
    return WritePdf({page}, "Etiqueta " + p.tracking_number);
}

std::string ReturnLabelPdf(const PackageData& p) {
    const double w = 100 * kMm;
    const double h = 70 * kMm;
    const double left = 16;
    PdfPage page(w, h);
    page.Box(8, 8, w - 16, h - 16, 1.2);
    Disclaimer(page, left, h - 24);
    page.Text(left, h - 42, 13, "CN 15 - DEVOLUCI\xC3\x93N", true);
    page.Text(left, h - 58, 10, "Env\xC3\xADo " + p.tracking_number, true);
    const std::string sender_place = JoinNonEmpty(
        {p.sender_postal_code, p.sender_city, p.sender_state, p.sender_country}, " - ");
    AddressBlock(page, left, h - 80, w - 2 * left, "DEVOLVER A", p.sender_name, p.sender_address,
                 sender_place, "");
    return WritePdf({page}, "CN 15 " + p.tracking_number);
}

std::string BagLabelsPdf(const BagData& b, int copies) {
    const double w = 148 * kMm;
    const double h = 105 * kMm;
    const double left = 20;
    copies = std::max(1, copies);
    std::vector<PdfPage> pages;
    for (int i = 1; i <= copies; ++i) {
        PdfPage page(w, h);
        page.Box(8, 8, w - 16, h - 16, 1.5);
        Disclaimer(page, left, h - 24);
        page.Text(left, h - 44, 15, "ETIQUETA DE SACA", true);
        page.Text(w - 120, h - 44, 9,
                  "Etiqueta " + std::to_string(i) + " de " + std::to_string(copies));
        const double module = 0.85;
        const double code_width = (11.0 * (static_cast<double>(b.number.size()) + 3) + 2) * module;
        page.Barcode128((w - code_width) / 2, h - 120, module, 60, b.number);
        page.Text(left, h - 138, 12, b.number, true);
        double y = h - 160;
        const std::string content = Trimmed(b.bag_content) == "0" ? "Mercader\xC3\xAD"
                                                                    "a peligrosa"
                                                                  : "General";
        for (const std::string& line :
             {"Precinto: " + Trimmed(b.seal) + "    Subclase: " + Trimmed(b.service_subclass),
              "Pa\xC3\xADs de origen: " + Trimmed(b.country_of_origin) +
                  "    Saca local: " + Trimmed(b.shipping_number),
              "Paquetes: " + std::to_string(b.packages.size()) +
                  "    Peso saca vac\xC3\xAD"
                  "a: " +
                  Trimmed(b.weight_empty_grams) + " g",
              "Contenido: " + content}) {
            page.Text(left, y, 10, Fit(line, w - 2 * left, 10));
            y -= 14;
        }
        pages.push_back(std::move(page));
    }
    return WritePdf(pages, "Etiquetas de saca " + b.number);
}

std::string BagManifestPdf(const BagData& b) {
    const double w = 210 * kMm;
    const double h = 297 * kMm;
    const double left = 50;
    constexpr std::size_t kRowsPerPage = 40;
    const std::size_t count = PageCount(b.packages.size(), kRowsPerPage);
    std::vector<PdfPage> pages;
    for (std::size_t p = 0; p < count; ++p) {
        PdfPage page(w, h);
        Disclaimer(page, left, h - 40);
        page.Text(left, h - 64, 16, "MANIFIESTO DE SACA", true);
        page.Text(left, h - 84, 11, "Saca: " + b.number, true);
        page.Text(left, h - 100, 10,
                  "Precinto: " + Trimmed(b.seal) + "    Subclase: " + Trimmed(b.service_subclass) +
                      "    Origen: " + Trimmed(b.country_of_origin) +
                      "    Paquetes: " + std::to_string(b.packages.size()));
        double y = h - 128;
        page.Text(left, y, 10, "N\xC2\xBA", true);
        page.Text(left + 50, y, 10, "N\xC3\xBAmero de seguimiento", true);
        page.Line(left, y - 4, w - left, y - 4);
        y -= 18;
        const std::size_t first = p * kRowsPerPage;
        const std::size_t last = std::min(b.packages.size(), first + kRowsPerPage);
        for (std::size_t i = first; i < last; ++i) {
            page.Text(left, y, 10, std::to_string(i + 1));
            page.Text(left + 50, y, 10, Fit(Trimmed(b.packages[i]), w - left - 100, 10));
            y -= 15;
        }
        if (b.packages.empty()) page.Text(left, y, 10, "(la saca no lista paquetes)");
        page.Text(w - left - 70, 40, 9, PageOf(p + 1, count));
        pages.push_back(std::move(page));
    }
    return WritePdf(pages, "Manifiesto " + b.number);
}

std::string Cn38Pdf(const DispatchData& d) {
    const double w = 297 * kMm;
    const double h = 210 * kMm;
    const double left = 50;
    constexpr std::size_t kRowsPerPage = 20;
    const std::size_t count = PageCount(d.bags.size(), kRowsPerPage);
    // yyyyMMdd and hhnn as they travel, shown as dd/MM/yyyy and hh:nn.
    const std::string date = d.departure_date.size() == 8 ? d.departure_date.substr(6, 2) + "/" +
                                                                d.departure_date.substr(4, 2) +
                                                                "/" + d.departure_date.substr(0, 4)
                                                          : d.departure_date;
    const std::string time = d.departure_time.size() == 4
                                 ? d.departure_time.substr(0, 2) + ":" + d.departure_time.substr(2)
                                 : d.departure_time;
    std::vector<PdfPage> pages;
    for (std::size_t p = 0; p < count; ++p) {
        PdfPage page(w, h);
        Disclaimer(page, left, h - 36);
        page.Text(left, h - 60, 16, "CN 38 - FACTURA DE ENTREGA", true);
        page.Text(left, h - 80, 12, "Despacho: " + d.number, true);
        page.Text(left, h - 100, 10,
                  "Aerol\xC3\xADnea: " + Trimmed(d.airline) + "    Vuelo: " + Trimmed(d.flight) +
                      "    Salida: " + date + " " + time);
        page.Text(left, h - 116, 10,
                  "Aeropuerto de salida: " + Trimmed(d.airport_departure) +
                      "    Transbordo: " + Trimmed(d.airport_transshipment) +
                      "    Destino: " + Trimmed(d.airport_offloading));
        page.Text(left, h - 132, 10, "Sacas: " + std::to_string(d.bags.size()));
        double y = h - 158;
        page.Text(left, y, 10, "N\xC2\xBA", true);
        page.Text(left + 50, y, 10, "Saca", true);
        page.Line(left, y - 4, w - left, y - 4);
        y -= 18;
        const std::size_t first = p * kRowsPerPage;
        const std::size_t last = std::min(d.bags.size(), first + kRowsPerPage);
        for (std::size_t i = first; i < last; ++i) {
            page.Text(left, y, 10, std::to_string(i + 1));
            page.Text(left + 50, y, 10, Fit(Trimmed(d.bags[i]), w - left - 100, 10));
            y -= 15;
        }
        if (d.bags.empty()) page.Text(left, y, 10, "(el despacho no lista sacas)");
        page.Text(w - left - 70, 30, 9, PageOf(p + 1, count));
        pages.push_back(std::move(page));
    }
    return WritePdf(pages, "CN 38 " + d.number);
}

}  // namespace bultera::postal_sim
