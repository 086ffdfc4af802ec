#include <gtest/gtest.h>

#include <string>

#include "shell/saco_campo.h"
#include "shell/text_utils.h"

namespace bultera {
namespace {

struct CampoCase {
    const char* s;
    int i;
    char del;
    bool cortar;
    const char* expected;
};

TEST(SacoCampo, FieldsOfTable) {
    const CampoCase cases[] = {
        // Quotes protect the delimiter and are dropped.
        {"a;\"b;c\";d", 1, ';', false, "a"},
        {"a;\"b;c\";d", 2, ';', false, "b;c"},
        {"a;\"b;c\";d", 3, ';', false, "d"},
        {"a;\"b;c\";d", 4, ';', false, ""},
        // A "|" in the text separates fields too, even between quotes.
        {"x|y;z", 1, ';', false, "x"},
        {"x|y;z", 2, ';', false, "y"},
        {"x|y;z", 3, ';', false, "z"},
        {"\"p|q\";r", 2, ';', false, "q"},
        // Empty fields at either end.
        {"a;", 1, ';', false, "a"},
        {"a;", 2, ';', false, ""},
        {";a", 1, ';', false, ""},
        {";a", 2, ';', false, "a"},
        // Trimming takes blanks and control characters, only with cortar.
        {"  ab  ", 1, ';', true, "ab"},
        {"  ab  ", 1, ';', false, "  ab  "},
        {"\t a b\r\n", 1, ';', true, "a b"},
        // Every quote goes, not only the surrounding ones.
        {"a\"\"b", 1, ';', false, "ab"},
        {"", 1, ';', true, ""},
        {"sin delimitador", 1, ';', false, "sin delimitador"},
        {"sin delimitador", 2, ';', false, ""},
        // The start-up switches are split on "=".
        {"/ALIAS = BASE", 1, '=', true, "/ALIAS"},
        {"/ALIAS = BASE", 2, '=', true, "BASE"},
        {"a\tb\tc", 2, '\t', false, "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saco_campo(c.s, c.i, c.del, 0, c.cortar), c.expected)
            << "s=[" << c.s << "] i=" << c.i << " cortar=" << c.cortar;
        // Cutting the whole row at once gives the same fields.
        const auto all = saco_campos(c.s, c.del, c.cortar);
        const std::string from_all =
            c.i <= static_cast<int>(all.size()) ? all[static_cast<std::size_t>(c.i - 1)] : "";
        EXPECT_EQ(from_all, c.expected) << "saco_campos s=[" << c.s << "] i=" << c.i;
    }
}

TEST(TextUtils, TrimAndCaseKeepUtf8) {
    EXPECT_EQ(Trim("\x01 \tmañana\r\n "), "mañana");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(UpperCase("/alias=año"), "/ALIAS=AñO");
    EXPECT_EQ(LowerCase("ÑANDÚ Uy"), "ÑandÚ uy");
    EXPECT_TRUE(SameText("uy", "UY"));
    EXPECT_FALSE(SameText("uy", "UYU"));
}

}  // namespace
}  // namespace bultera
