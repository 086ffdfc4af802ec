#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "shell/version.h"
#include "startup/startup_args.h"

namespace bultera {
namespace {

using Args = std::vector<std::string>;

TEST(StartupArgs, AliasScan) {
    const struct {
        Args args;
        const char* alias;
    } cases[] = {
        {{}, "bultera"},
        {{"/alias=Prueba"}, "PRUEBA"},
        {{"/ALIAS = base"}, "BASE"},
        {{"/ALIAS=uno", "/ALIAS=dos"}, "DOS"},
        {{"/ALIAS"}, ""},
        {{"/ALIAS=a=b"}, "A"},
        {{"", "/ALIAS=x"}, "bultera"},
        {{"/ALIAS=x", ""}, "X"},
        {{"/ALIASX=y", "/OTRO=z"}, "bultera"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseStartupArgs(c.args).alias, c.alias)
            << (c.args.empty() ? std::string("(none)") : c.args.front());
    }
}

TEST(StartupArgs, LoginAndHostKeepTheirCase) {
    const StartupArgs a = ParseStartupArgs(
        {"/user=Ana", "/Password = Se=C|r\"et ", "/HOST=https://Srv.example/ws?a=b"});
    EXPECT_EQ(a.user, "Ana");
    EXPECT_EQ(a.password, "Se=C|r\"et");  // everything after the first "=" counts
    EXPECT_EQ(a.host, "https://Srv.example/ws?a=b");
    EXPECT_EQ(a.alias, "bultera");
    EXPECT_TRUE(a.rest.empty());

    const StartupArgs none = ParseStartupArgs({"version"});
    EXPECT_EQ(none.user, std::nullopt);
    EXPECT_EQ(none.password, std::nullopt);
    EXPECT_EQ(none.host, std::nullopt);

    // A switch without "=" is there with an empty value; the last one wins.
    const StartupArgs bare = ParseStartupArgs({"/USER=uno", "/USER"});
    EXPECT_EQ(bare.user, "");
}

TEST(StartupArgs, RestKeepsCommandWordsInOrder) {
    EXPECT_EQ(ParseStartupArgs({"paquetes", "/ALIAS=x", "--desde", "20240101", "/user=u"}).rest,
              (Args{"paquetes", "--desde", "20240101"}));
    // An empty value ends the switch scan; it and everything after it are
    // command words.
    const StartupArgs a = ParseStartupArgs({"paquetes", "--destinatario", "", "/ALIAS=x"});
    EXPECT_EQ(a.alias, "bultera");
    EXPECT_EQ(a.rest, (Args{"paquetes", "--destinatario", "", "/ALIAS=x"}));
}

TEST(Version, FirstCantNumbers) {
    const struct {
        int cant;
        const char* expected;
    } cases[] = {{4, "1.4.0.27"}, {9, "1.4.0.27"}, {2, "1.4"}, {1, "1"}, {0, ""}, {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(format_version(1, 4, 0, 27, c.cant), c.expected) << c.cant;
}

TEST(Version, CompiledInVersionHasFourNumbers) {
    const std::string full = doy_version(4);
    EXPECT_EQ(std::count(full.begin(), full.end(), '.'), 3) << full;
    EXPECT_EQ(full.rfind(doy_version(2) + ".", 0), 0u) << full;
}

}  // namespace
}  // namespace bultera
