#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace bultera::test {

// True under scripts/test (BULTERA_TEST_ALL_SERVICES=1), where every service
// a test needs is started: one that is missing is a failure there, not a skip.
inline bool ServiciosObligatorios() {
    const char* v = std::getenv("BULTERA_TEST_ALL_SERVICES");
    return v && std::string(v) == "1";
}

}  // namespace bultera::test

// A test that cannot run without a service (the PostgreSQL server, CUPS, the
// postal simulator, the comma locale): it fails under scripts/test, and is
// skipped in a developer's partial run.
#define REQUIRE_SERVICE(why)                               \
    do {                                                   \
        if (::bultera::test::ServiciosObligatorios()) {    \
            GTEST_FAIL() << "falta: " << (why);            \
        } else {                                           \
            GTEST_SKIP() << (why);                         \
        }                                                  \
    } while (0)
