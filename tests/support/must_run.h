// Tests that need the baked sample, a font or a GL context skip where it is missing, so that the rest
// of a suite still runs on a bare machine. scripts/test sets CITY_NO_SKIP=1: there every test must run,
// and a missing sample or GL context fails the test with its reason instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace test {

inline bool no_skip() {
  const char* v = std::getenv("CITY_NO_SKIP");
  return v != nullptr && *v != '\0' && std::string_view(v) != "0";
}

}  // namespace test

// Skips the current test (fails it under CITY_NO_SKIP); `reason` is streamed as into GTEST_SKIP().
#define CITY_SKIP_MISSING(reason)                                            \
  do {                                                                       \
    if (::test::no_skip()) {                                                 \
      FAIL() << reason << " (CITY_NO_SKIP is set: this test must run here)"; \
    }                                                                        \
    GTEST_SKIP() << reason;                                                  \
  } while (0)
