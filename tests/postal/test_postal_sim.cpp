// The simulator's own pieces: the numbers it hands out and the PDF files it
// sends, read back with poppler as the client's side reads them.
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "postal-sim/documents.h"
#include "postal-sim/numbering.h"
#include "postal-sim/pdf_writer.h"
#include "postal-sim/simulator.h"

namespace bultera::postal_sim {
namespace {

TEST(PostalSimS10, CheckDigitTable) {
    const struct {
        const char* serial;
        int check;
    } cases[] = {
        {"47312482", 9},                                    // the standard's own example
        {"00000001", 4}, {"00000003", 1}, {"00000008", 0},  // 11 - 1 = 10 gives 0
        {"00000000", 5},                                    // 11 - 0 = 11 gives 5
        {"99999999", 5}, {"12345678", 5},
    };
    for (const auto& c : cases) EXPECT_EQ(S10CheckDigit(c.serial), c.check) << c.serial;
}

TEST(PostalSimS10, RejectsSerialsThatAreNotEightDigits) {
    for (const char* bad : {"", "1234567", "123456789", "1234567A", " 1234567"}) {
        EXPECT_THROW(S10CheckDigit(bad), std::invalid_argument) << '"' << bad << '"';
    }
}

TEST(PostalSimS10, NumbersAndTheirValidation) {
    EXPECT_EQ(S10Number("LX", 1, "UY"), "LX000000014UY");
    EXPECT_EQ(S10Number("LX", 47312482, "GB"), "LX473124829GB");
    // Serials past eight digits wrap instead of growing the number.
    EXPECT_EQ(S10Number("LX", 100000008, "UY"), "LX000000080UY");

    const struct {
        const char* number;
        bool valid;
    } cases[] = {
        {"LX000000014UY", true},  {"RR473124829GB", true},   {"LX000000015UY", false},
        {"lx000000014UY", false}, {"LX00000014UY", false},   {"LX000000014U1", false},
        {"LX0000000A4UY", false}, {"LX000000014UYX", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidS10(c.number), c.valid) << c.number;
}

TEST(PostalSimNumbers, BagAndDispatchLayouts) {
    const NumberingPlan plan;
    // 1234 g is 12.34 tenths of a kilogram, rounded to 12.
    EXPECT_EQ(BagNumber(plan, "UX", 2024, 42, 1234),
              "UYMVDA"
              "BRSAOA"
              "A"
              "UX"
              "4"
              "0000042"
              "1"
              "0"
              "0012");
    EXPECT_EQ(BagNumber(plan, "EX", 2031, 12345678, 2'000'000).size(), 29u);
    EXPECT_EQ(BagNumber(plan, "EX", 2031, 12345678, 2'000'000).substr(16, 7), "2345678");
    EXPECT_EQ(BagNumber(plan, "EX", 2031, 1, 2'000'000).substr(25), "9999");
    EXPECT_EQ(DispatchNumber(plan, 2025, 7),
              "UYMVDA"
              "BRSAOA"
              "A"
              "UX"
              "5"
              "0007");

    EXPECT_EQ(BagSubclass(plan, " ex "), "EX");
    EXPECT_EQ(BagSubclass(plan, ""), "UX");
    EXPECT_EQ(BagSubclass(plan, "E1"), "UX");
    EXPECT_EQ(BagSubclass(plan, "EXP"), "UX");
}

TEST(PostalSimNumbers, EachKindCountsFromTheStartAndNeverRepeats) {
    NumberingPlan plan;
    plan.serial_start = 8;
    Numbering numbering(plan);
    EXPECT_EQ(numbering.NextPackage(), "LX000000080UY");
    EXPECT_EQ(numbering.NextPackage(), "LX000000093UY");
    EXPECT_EQ(numbering.NextDispatch().substr(16), "0008");
    EXPECT_EQ(numbering.NextBag("UX", 0).substr(16, 7), "0000008");

    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        const std::string n = numbering.NextPackage();
        EXPECT_TRUE(IsValidS10(n)) << n;
        EXPECT_TRUE(seen.insert(n).second) << n;
    }
}

TEST(PostalSimPdf, WinAnsiText) {
    EXPECT_EQ(ToWinAnsi("Jo\xC3\xA3o \xC3\x91"
                        "and\xC3\xBA"),
              "Jo\xE3o \xD1"
              "and\xFA");
    EXPECT_EQ(ToWinAnsi("\xE2\x82\xAC 5 \xE2\x80\x94 ok"), "\x80 5 \x97 ok");
    EXPECT_EQ(ToWinAnsi("\xE4\xB8\xAD"), "?");     // no such glyph in the fonts
    EXPECT_EQ(ToWinAnsi("P\xE9rez"), "P\xE9rez");  // Latin-1 byte kept
    EXPECT_EQ(ToWinAnsi("a\tb\r\nc"), "a b  c");
}

// Every symbol of the bar table must be 11 modules wide (the stop 13), with
// an even number of bar modules, and no two symbols alike: a slip in the
// table would make labels that no scanner reads.
TEST(PostalSimPdf, Code128TableIsConsistent) {
    std::set<std::string> patterns;
    for (int v = 0; v <= 106; ++v) {
        const std::string p(Code128Pattern(v));
        int modules = 0;
        int bar_modules = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            modules += p[i] - '0';
            if (i % 2 == 0) bar_modules += p[i] - '0';
        }
        EXPECT_EQ(modules, v == 106 ? 13 : 11) << v;
        EXPECT_EQ(bar_modules % 2, 0) << v;
        EXPECT_TRUE(patterns.insert(p).second) << v;
    }
    const std::vector<int> values = Code128Values("LX000000014UY");
    ASSERT_EQ(values.size(), 16u);
    EXPECT_EQ(values.front(), 104);
    EXPECT_EQ(values[1], 'L' - 32);
    EXPECT_EQ(values.back(), 106);
}

// The offsets the cross-reference table gives must land on the objects, and
// startxref on the table: readers that trust them (printers' firmware among
// them) fail otherwise, even where poppler would repair the file.
void ExpectSoundStructure(const std::string& pdf) {
    ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
    ASSERT_GE(pdf.size(), 6u);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");

    const std::size_t sx = pdf.rfind("startxref\n");
    ASSERT_NE(sx, std::string::npos);
    const std::size_t xref = std::stoul(pdf.substr(sx + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    std::size_t pos = xref + 5;
    const std::size_t first_line_end = pdf.find('\n', pos);
    const int count = std::stoi(pdf.substr(pdf.find(' ', pos) + 1));
    pos = first_line_end + 1;
    EXPECT_EQ(pdf.compare(pos, 20, "0000000000 65535 f \n"), 0);
    for (int n = 1; n < count; ++n) {
        const std::string entry = pdf.substr(pos + 20 * static_cast<std::size_t>(n), 20);
        ASSERT_EQ(entry.substr(10), " 00000 n \n") << "entry " << n;
        const std::size_t offset = std::stoul(entry.substr(0, 10));
        const std::string header = std::to_string(n) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(offset, header.size(), header), 0) << "object " << n;
    }

    // Each stream is exactly as long as its dictionary says.
    const std::regex length(R"(/Length (\d+) >>\nstream\n)");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), length);
         it != std::sregex_iterator(); ++it) {
        const std::size_t start = static_cast<std::size_t>(it->position() + it->length());
        const std::size_t len = std::stoul((*it)[1]);
        EXPECT_EQ(pdf.compare(start + len, 11, "\nendstream\n"), 0);
    }
}

struct Loaded {
    std::unique_ptr<poppler::document> doc;
    std::vector<std::string> pages;  // the text of each page
};

Loaded Load(const std::string& pdf) {
    Loaded l;
    l.doc.reset(poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    if (!l.doc) return l;
    for (int i = 0; i < l.doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(l.doc->create_page(i));
        const poppler::byte_array utf8 = page->text().to_utf8();
        l.pages.emplace_back(utf8.begin(), utf8.end());
    }
    return l;
}

PackageData SamplePackage() {
    PackageData p;
    p.tracking_number = "LX000000014UY";
    p.parcel_number = "0007";
    p.recipient_name = "Jo\xC3\xA3o Concei\xC3\xA7\xC3\xA3o (Ap. 3)";
    p.recipient_address[0] = "Rua Augusta";
    p.recipient_city = "S\xC3\xA3o Paulo";
    p.sender_name =
        "Tienda \\ \xC3\x91"
        "and\xC3\xBA";
    p.weight_grams = "1250.00";
    for (int i = 0; i < 5; ++i) p.commodities.push_back({"Libro", "490199", "1", "12.00"});
    return p;
}

TEST(PostalSimPdf, PackageDocumentsLoadAndShowTheirData) {
    const PackageData p = SamplePackage();
    for (const std::string& pdf : {PackageLabelPdf(p), ReturnLabelPdf(p)}) {
        ExpectSoundStructure(pdf);
        const Loaded l = Load(pdf);
        ASSERT_TRUE(l.doc);
        ASSERT_EQ(l.pages.size(), 1u);
        EXPECT_NE(l.pages[0].find("LX000000014UY"), std::string::npos);
        EXPECT_NE(l.pages[0].find("SIN VALOR POSTAL"), std::string::npos);
    }
    const Loaded label = Load(PackageLabelPdf(p));
    // Accents, parentheses and backslashes survive the trip through the fonts.
    EXPECT_NE(label.pages[0].find("Jo\xC3\xA3o Concei\xC3\xA7\xC3\xA3o (Ap. 3)"), std::string::npos)
        << label.pages[0];
    EXPECT_NE(label.pages[0].find("Tienda \\ \xC3\x91"
                                  "and\xC3\xBA"),
              std::string::npos);
    const Loaded cn15 = Load(ReturnLabelPdf(p));
    EXPECT_NE(cn15.pages[0].find("Tienda \\ \xC3\x91"
                                 "and\xC3\xBA"),
              std::string::npos);
}

TEST(PostalSimPdf, BagDocumentsHaveAPagePerLabelAndListEveryPackage) {
    BagData b;
    b.number = "UYMVDABRSAOAAUX40000042100012";
    b.seal = "P-1";
    for (int i = 1; i <= 41; ++i)
        b.packages.push_back(S10Number("LX", static_cast<unsigned long>(i), "UY"));

    const std::string labels = BagLabelsPdf(b, 3);
    ExpectSoundStructure(labels);
    const Loaded l = Load(labels);
    ASSERT_EQ(l.pages.size(), 3u);
    for (const std::string& page : l.pages) EXPECT_NE(page.find(b.number), std::string::npos);

    const std::string manifest = BagManifestPdf(b);
    ExpectSoundStructure(manifest);
    const Loaded m = Load(manifest);
    ASSERT_EQ(m.pages.size(), 2u);  // forty rows a page
    EXPECT_NE(m.pages[0].find(b.packages[39]), std::string::npos);
    EXPECT_EQ(m.pages[0].find(b.packages[40]), std::string::npos);
    EXPECT_NE(m.pages[1].find(b.packages[40]), std::string::npos);

    b.packages.clear();
    const Loaded empty = Load(BagManifestPdf(b));
    EXPECT_EQ(empty.pages.size(), 1u);
}

TEST(PostalSimPdf, Cn38ShowsTheDispatchAndItsFlight) {
    DispatchData d;
    d.number = "UYMVDABRSAOAAUX40001";
    d.flight = "PL 1234";
    d.departure_date = "20240131";
    d.departure_time = "0905";
    d.bags = {"0040", "0041"};
    const std::string pdf = Cn38Pdf(d);
    ExpectSoundStructure(pdf);
    const Loaded l = Load(pdf);
    ASSERT_EQ(l.pages.size(), 1u);
    for (const char* text : {"UYMVDABRSAOAAUX40001", "PL 1234", "31/01/2024 09:05", "0041"}) {
        EXPECT_NE(l.pages[0].find(text), std::string::npos) << text;
    }
}

// The second error text of each operation must reach past the 200 characters
// a client keeps, with a two-byte letter as character 200, so that a cut by
// bytes instead of characters shows.
TEST(PostalSimErrors, SecondTextCrossesTheCutWithAnAccent) {
    for (const char* op : {"RequestVersion", "RequestShipTrackingNumber",
                           "RequestBagTrackingNumber", "RequestDispatchNumber"}) {
        const std::string_view text = ErrorTextsFor(op).second;
        std::vector<std::size_t> starts;  // byte offset of each character
        for (std::size_t i = 0; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
        }
        ASSERT_GT(starts.size(), 200u) << op;
        EXPECT_EQ(static_cast<unsigned char>(text[starts[199]]) & 0xE0, 0xC0) << op;
        EXPECT_FALSE(ErrorTextsFor(op).first.empty()) << op;
    }
}

}  // namespace
}  // namespace bultera::postal_sim
