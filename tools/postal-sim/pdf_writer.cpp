#include "pdf_writer.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace bultera::postal_sim {

namespace {

// Bar, space, bar... widths of the Code 128 symbol values 0 to 106.
constexpr std::string_view kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int kStartB = 104;
constexpr int kStop = 106;

// Numbers in content streams: a point, two decimals at most, no exponent,
// whatever the process locale.
std::string Num(double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    if (ec != std::errc()) throw std::runtime_error("number out of range in PDF");
    std::string s(buf, end);
    // "12.50" -> "12.5", "12.00" -> "12": shorter and still exact.
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // assign(1, '0'), not = "0": the latter makes GCC 12 warn (-Wrestrict)
    // in optimised builds.
    if (s == "-0" || s.empty()) s.assign(1, '0');
    return s;
}

// A literal string in PDF syntax.
std::string PdfString(std::string_view win_ansi) {
    std::string out = "(";
    for (char ch : win_ansi) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    out += ')';
    return out;
}

// Windows-1252 bytes 0x80..0x9F and the code points they stand for.
struct Cp1252Extra {
    char32_t code;
    unsigned char byte;
};
constexpr Cp1252Extra kCp1252Extras[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};

char WinAnsiByte(char32_t code) {
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return ' ';
    if (code < 0x100) return static_cast<char>(code);
    for (const auto& extra : kCp1252Extras) {
        if (extra.code == code) return static_cast<char>(extra.byte);
    }
    return '?';
}

// Length of the UTF-8 sequence starting at s[i] and its code point; 0 when
// the bytes there are not a valid sequence.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& code) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    if (b0 < 0x80) {
        code = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        code = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        code = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        code = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b & 0x3F);
    }
    if ((len == 2 && code < 0x80) || (len == 3 && code < 0x800) || (len == 4 && code < 0x10000)) {
        return 0;
    }
    return len;
}

}  // namespace

std::string ToWinAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t code = 0;
        std::size_t len = DecodeUtf8(utf8, i, code);
        if (len == 0) {
            code = static_cast<unsigned char>(utf8[i]);
            len = 1;
        }
        out += WinAnsiByte(code);
        i += len;
    }
    return out;
}

std::vector<int> Code128Values(std::string_view text) {
    std::vector<int> values{kStartB};
    int sum = kStartB;
    int position = 1;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7E) continue;
        const int value = c - 0x20;
        values.push_back(value);
        sum += value * position++;
    }
    values.push_back(sum % 103);
    values.push_back(kStop);
    return values;
}

std::string_view Code128Pattern(int value) {
    if (value < 0 || value > 106) throw std::out_of_range("Code 128 value");
    return kCode128[value];
}

PdfPage::PdfPage(double width, double height) : width_(width), height_(height) {}

void PdfPage::Text(double x, double y, double size, std::string_view utf8, bool bold) {
    content_ += "BT /" + std::string(bold ? "F2 " : "F1 ") + Num(size) + " Tf " + Num(x) + " " +
                Num(y) + " Td " + PdfString(ToWinAnsi(utf8)) + " Tj ET\n";
}

void PdfPage::Line(double x1, double y1, double x2, double y2, double line_width) {
    content_ += Num(line_width) + " w " + Num(x1) + " " + Num(y1) + " m " + Num(x2) + " " +
                Num(y2) + " l S\n";
}

void PdfPage::Box(double x, double y, double w, double h, double line_width) {
    content_ +=
        Num(line_width) + " w " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) + " re S\n";
}

void PdfPage::FilledBox(double x, double y, double w, double h) {
    content_ += Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) + " re f\n";
}

double PdfPage::Barcode128(double x, double y, double module, double height,
                           std::string_view text) {
    double at = x;
    for (int value : Code128Values(text)) {
        bool bar = true;
        for (char width : Code128Pattern(value)) {
            const double w = (width - '0') * module;
            if (bar) FilledBox(at, y, w, height);
            at += w;
            bar = !bar;
        }
    }
    return at - x;
}

std::string WritePdf(const std::vector<PdfPage>& pages, std::string_view title) {
    if (pages.empty()) throw std::invalid_argument("a PDF needs at least one page");
    // Object numbers: 1 catalog, 2 page tree, 3 and 4 fonts, 5 information,
    // then a page and its content stream for each page.
    constexpr int kFirstPage = 6;
    const int object_count = kFirstPage - 1 + 2 * static_cast<int>(pages.size());
    std::vector<std::size_t> offsets(static_cast<std::size_t>(object_count) + 1, 0);

    // The comment of high bytes marks the file as binary for transfer tools.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    auto object = [&](int number, const std::string& body) {
        offsets[static_cast<std::size_t>(number)] = pdf.size();
        pdf += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };

    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) kids += ' ';
        kids += std::to_string(kFirstPage + 2 * static_cast<int>(i)) + " 0 R";
    }
    object(2,
           "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    object(4,
           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding "
           ">>");
    object(5, "<< /Title " + PdfString(ToWinAnsi(title)) +
                  " /Producer (postal-sim) /Creator (postal-sim) >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const int page_number = kFirstPage + 2 * static_cast<int>(i);
        const PdfPage& page = pages[i];
        object(page_number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(page.Width()) +
                                " " + Num(page.Height()) +
                                "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
                                std::to_string(page_number + 1) + " 0 R >>");
        object(page_number + 1, "<< /Length " + std::to_string(page.Content().size()) +
                                    " >>\nstream\n" + page.Content() + "\nendstream");
    }

    const std::size_t xref_offset = pdf.size();
    pdf += "xref\n0 " + std::to_string(object_count + 1) + "\n";
    // Each entry is exactly 20 bytes, its end of line being space + LF.
    pdf += "0000000000 65535 f \n";
    for (int n = 1; n <= object_count; ++n) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n",
                      offsets[static_cast<std::size_t>(n)]);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(object_count + 1) +
           " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + std::to_string(xref_offset) + "\n%%EOF\n";
    return pdf;
}

}  // namespace bultera::postal_sim
