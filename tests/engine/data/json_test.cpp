/*
 * Fixes the exact text json_write produces and what json_parse accepts, refuses and turns numbers
 * into. The two are checked against each other: text that was written must parse and be written
 * again unchanged. json_int and json_number then read single values, giving nothing for a value
 * that is no usable number.
 */
#include "engine/data/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace engine {
namespace {

TEST(Json, WriterGoldenTexts) {
  struct Case {
    Json value;
    const char* text;
  };
  const Case cases[] = {
      {Json::object({{"speed", 0.0}, {"angle", -1.5}, {"id", 7}}), R"({"angle":-1.5,"id":7,"speed":0})"},
      {Json::object({{"name", "Саша"}}), R"({"name":"\u0421\u0430\u0448\u0430"})"},
      {Json::array({0.1, 1e21, 1.5e-7, 123456789.0, -0.0, 2.5e-5}), "[0.1,1e+21,1.5e-7,123456789,0,0.000025]"},
      {Json::array({INFINITY, NAN, nullptr, true, false}), "[null,null,null,true,false]"},
      {Json("кот 🐈"), R"("\u043a\u043e\u0442 \ud83d\udc08")"},
      {Json("a\"b\\c\n\t\x01"), R"("a\"b\\c\n\t\u0001")"},
      {Json(std::string("bad \xff byte")), R"("bad \ufffd byte")"},
      {Json::parse(R"({"b":{"z":[1,{"y":2,"x":3}]},"a":[]})"), R"({"a":[],"b":{"z":[1,{"x":3,"y":2}]}})"},
  };
  // Keys come out sorted, whole doubles lose their fraction and non-ASCII text is escaped as
  // UTF-16. The cat is U+1F408: less 0x10000 that is 0xF408, whose upper bits give d83d and lower
  // ten bits dc08.
  for (const Case& c : cases) EXPECT_EQ(json_write(c.value), c.text);
}

TEST(Json, ParsedNumbersAreDoublesAndTextReadsBack) {
  const auto v = json_parse(R"({"op":"pocket","balance":120,"pos":[-490.25,1e2],"name":"Каскад"})");
  ASSERT_TRUE(v);
  // 120 has no decimal point in the text, yet it is stored as a double like any other number of
  // modest size.
  EXPECT_TRUE((*v)["balance"].is_number_float());
  EXPECT_EQ((*v)["balance"].get<double>(), 120.0);
  EXPECT_EQ((*v)["pos"][0].get<double>(), -490.25);
  EXPECT_EQ((*v)["name"].get<std::string>(), "Каскад");
  // Write, parse, write again: stable text.
  const std::string once = json_write(*v);
  EXPECT_EQ(once, R"({"balance":120,"name":"\u041a\u0430\u0441\u043a\u0430\u0434","op":"pocket","pos":[-490.25,100]})");
  EXPECT_EQ(json_write(*json_parse(once)), once);
}

TEST(Json, MalformedTextIsRefused) {
  const char* bad[] = {"",          "{",          "[1,]",         "{\"a\":1,}", "[1 2]",       "nul",
                       "[1] x",     "{'a':1}",    "\"\xff\"",     "[NaN]",      "[01]",        "\"a\nb\""};
  for (const char* text : bad) EXPECT_FALSE(json_parse(text)) << text;
}

TEST(Json, TextWithANulByteIsRefused) {
  // The explicit lengths matter: built from the bare literal, each string would end at its first
  // NUL. The first one is a complete document up to that byte, so a parser that stopped there
  // would accept it.
  for (const std::string& text : {std::string("[0,[]]\0garbage", 14), std::string("{\"op\":\"pocket\"}\0", 16),
                                  std::string("\0", 1), std::string("[1,\0 2]", 7)}) {
    EXPECT_FALSE(json_parse(text)) << text.size();
  }
  // Written as an escape, a NUL inside a string is fine.
  const auto escaped = json_parse(R"(["a\u0000b"])");
  ASSERT_TRUE(escaped);
  EXPECT_EQ((*escaped)[0].get<std::string>(), std::string("a\0b", 3));
}

TEST(Json, LargeIntegersKeepTheirValueAndSign) {
  struct Case {
    const char* text;
    int64_t as_int;  // json_int
  };
  const Case cases[] = {
      {"18446744073709551615", INT64_MAX},  // 2^64 - 1: unsigned, never -1
      {"9223372036854775808", INT64_MAX},   // 2^63
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9007199254740993", 9007199254740993},  // 2^53 + 1 is no double
      {"-9007199254740993", -9007199254740993},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = json_parse(c.text);
    ASSERT_TRUE(v);
    // Values above the signed range clamp: 2^63 is one more than INT64_MAX and comes back as
    // INT64_MAX.
    EXPECT_EQ(json_int(*v), c.as_int);
    EXPECT_GT(std::abs(*json_number(*v)), 9e15);
    // Held as a double, 9007199254740993 would round to 9007199254740992 and the text would
    // change.
    EXPECT_EQ(json_write(*v), c.text) << "a round trip keeps the number";
  }
  // Read as a signed integer these bits would be -1, so a large positive result shows the sign was
  // kept.
  EXPECT_GT(*json_number(*json_parse("18446744073709551615")), 1.8e19);
  // Within 2^53 integers still come back as doubles.
  EXPECT_TRUE(json_parse("9007199254740992")->is_number_float());
  EXPECT_TRUE(json_parse("-9007199254740992")->is_number_float());
  EXPECT_EQ(json_int(Json(uint64_t(18446744073709551615ull))), INT64_MAX);
}

TEST(Json, DepthIsLimited) {
  const std::string ok = std::string(32, '[') + std::string(32, ']');
  const std::string deep = std::string(33, '[') + std::string(33, ']');
  EXPECT_TRUE(json_parse(ok));
  EXPECT_FALSE(json_parse(deep));
  // The brackets are never closed either, so this also checks that such nesting is refused without
  // using up the stack.
  EXPECT_FALSE(json_parse(std::string(100000, '[')));
  EXPECT_TRUE(json_parse(R"(["[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])"));  // brackets inside a string
}

TEST(Json, IntegersTruncateTowardZero) {
  struct Case {
    const char* text;
    std::optional<int64_t> expect;
  };
  const Case cases[] = {{"2.9", 2}, {"-2.9", -2}, {"-0.5", 0}, {"1e30", INT64_MAX}, {"-1e30", INT64_MIN},
                        {"\"3\"", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt}};
  // A double beyond the int64_t range is clamped, since a plain cast of 1e30 would be undefined.
  // Strings, booleans and null are not converted.
  for (const Case& c : cases) EXPECT_EQ(json_int(*json_parse(c.text)), c.expect) << c.text;
  // NaN has no nearest integer to clamp to, so it gives nothing, unlike 1e30 above.
  EXPECT_EQ(json_int(Json(NAN)), std::nullopt);
  EXPECT_EQ(json_number(Json(INFINITY)), std::nullopt);
}

}  // namespace
}  // namespace engine
