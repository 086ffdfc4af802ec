#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bultera::postal_sim {

// One page of a PDF under construction. Coordinates are PDF points from the
// bottom left corner. Text is UTF-8 and is set in Helvetica (or
// Helvetica-Bold); characters that Windows-1252 lacks print as "?".
class PdfPage {
public:
    PdfPage(double width, double height);

    double Width() const { return width_; }
    double Height() const { return height_; }
    const std::string& Content() const { return content_; }

    void Text(double x, double y, double size, std::string_view utf8, bool bold = false);
    void Line(double x1, double y1, double x2, double y2, double line_width = 0.8);
    void Box(double x, double y, double w, double h, double line_width = 0.8);
    void FilledBox(double x, double y, double w, double h);
    // A Code 128 (set B) symbol of `text` with its bottom left corner at
    // (x, y), bars `height` tall and the narrowest bar `module` points wide.
    // Characters outside printable ASCII are left out. Returns the width.
    double Barcode128(double x, double y, double module, double height, std::string_view text);

private:
    double width_;
    double height_;
    std::string content_;
};

// A complete PDF 1.4 file: catalog, page tree, the two standard fonts, an
// information dictionary with `title`, one page object and one uncompressed
// content stream per page, and a cross-reference table with the byte offset
// of every object.
std::string WritePdf(const std::vector<PdfPage>& pages, std::string_view title);

// UTF-8 text as Windows-1252 bytes (the fonts' encoding). Bytes that are not
// valid UTF-8 are taken as Latin-1; control characters become spaces.
std::string ToWinAnsi(std::string_view utf8);

// The symbol values of a Code 128 set B symbol of `text`: start, data,
// check value, stop (106).
std::vector<int> Code128Values(std::string_view text);

// The bar and space widths, in modules, of one Code 128 symbol value
// (0..106); seven widths for the stop, six for the others.
std::string_view Code128Pattern(int value);

}  // namespace bultera::postal_sim
