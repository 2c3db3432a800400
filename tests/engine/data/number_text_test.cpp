/*
 * Pins down how numbers become text and text becomes numbers: shortest and fixed-decimal forms of
 * doubles, and strict parsing of doubles and 64-bit integers. Tables of chosen values cover the
 * edges, and random bit patterns check that formatting and parsing undo each other. The last test
 * repeats a few conversions under another numeric locale, which is process-wide state, and puts
 * the "C" locale back.
 */
#include "engine/data/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <clocale>
#include <cmath>
#include <random>

namespace engine {
namespace {

TEST(NumberText, ShortestForms) {
  struct Case {
    double v;
    const char* text;
  };
  // The text carries just enough digits to read back as the same double: 0.1 needs one, 0.1 + 0.2
  // needs seventeen. 123456.789f is widened from float, so its stored value 123456.7890625 shows.
  // Exponents begin at 1e+21 and 1e-7.
  const Case cases[] = {{0.0, "0"},          {-0.0, "0"},         {1.0, "1"},
                        {-490.25, "-490.25"}, {0.1, "0.1"},        {0.1 + 0.2, "0.30000000000000004"},
                        {1e21, "1e+21"},      {1e20, "100000000000000000000"},
                        {1e-6, "0.000001"},   {1e-7, "1e-7"},      {DBL_MAX, "1.7976931348623157e+308"},
                        {5e-324, "5e-324"},   {2.2250738585072014e-308, "2.2250738585072014e-308"},
                        {123456.789f, "123456.7890625"},   {INFINITY, "Infinity"}, {NAN, "NaN"}};
  for (const Case& c : cases) EXPECT_EQ(format_shortest(c.v), c.text);
}

TEST(NumberText, FixedDecimalsRoundTheStoredValue) {
  struct Case {
    double v;
    int decimals;
    const char* text;
  };
  // Rounding looks at the exact binary value. 2.5 and 0.125 are true ties and go to the even
  // digit, while 1.005 is stored slightly below 1.005 and gives 1.00. A negative that rounds to
  // zero drops its sign.
  const Case cases[] = {{2.5, 0, "2"},      {3.5, 0, "4"},       {1.005, 2, "1.00"},   {0.125, 2, "0.12"},
                        {-1.25, 1, "-1.2"}, {-0.04, 1, "0.0"},   {99.95, 1, "100.0"},  {1e22, 0, "10000000000000000000000"},
                        {42.0, 3, "42.000"}, {5e-324, 3, "0.000"}};
  for (const Case& c : cases) EXPECT_EQ(format_fixed(c.v, c.decimals), c.text) << c.v;
}

TEST(NumberText, ParseAcceptsOnlyPlainNumbers) {
  struct Case {
    const char* text;
    double v;
  };
  const Case good[] = {{"0", 0},         {"-490.25", -490.25}, {"1e21", 1e21},   {"2.5E-3", 2.5e-3},
                       {"1e400", INFINITY}, {"1e-400", 0.0},    {"0.30000000000000004", 0.1 + 0.2},
                       {"2.2250738585072011e-308", 2.2250738585072011e-308}, {"4.9e-324", 5e-324},
                       {"123456789012345678901234567890", 1.2345678901234568e29}};
  for (const Case& c : good) {
    const auto v = parse_number(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.v) << c.text;
  }
  for (const char* bad : {"", "-", "+1", " 1", "1 ", "1,5", ".5", "5.", "1e", "0x10", "inf", "nan", "1e+"}) {
    EXPECT_FALSE(parse_number(bad)) << bad;
  }
  EXPECT_EQ(parse_int("-9223372036854775808"), INT64_MIN);
  EXPECT_FALSE(parse_int("9223372036854775808"));
  EXPECT_FALSE(parse_int("1.0"));
}

TEST(NumberText, RandomDoublesRoundTrip) {
  std::mt19937_64 rng(20240601);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = rng();
    double v = 0;
    std::memcpy(&v, &bits, sizeof(v));
    // NaN never equals itself, so the comparison below would fail for it.
    if (!std::isfinite(v)) continue;
    const std::string text = format_shortest(v);
    const auto back = parse_number(text);
    ASSERT_TRUE(back) << text;
    ASSERT_EQ(*back, v) << text;
  }
}

TEST(NumberText, IgnoresTheProcessLocale) {
  // Where a comma locale exists, printf would change; these must not.
  const char* set = nullptr;
  for (const char* name : {"de_DE.UTF-8", "ru_RU.UTF-8", "fr_FR.UTF-8"}) {
    if ((set = std::setlocale(LC_NUMERIC, name))) break;
  }
  EXPECT_EQ(format_shortest(1.5), "1.5");
  EXPECT_EQ(format_fixed(1.25, 1), "1.2");
  EXPECT_EQ(parse_number("1.5"), 1.5);
  // The expectations above do not return early, so this line is reached even when one fails.
  std::setlocale(LC_NUMERIC, "C");
  if (!set) GTEST_LOG_(INFO) << "no comma locale installed; checked under C only";
}

}  // namespace
}  // namespace engine
