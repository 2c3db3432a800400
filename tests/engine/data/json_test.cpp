#include "engine/data/json.h"

#include <gtest/gtest.h>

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
  for (const Case& c : cases) EXPECT_EQ(json_write(c.value), c.text);
}

TEST(Json, ParsedNumbersAreDoublesAndTextReadsBack) {
  const auto v = json_parse(R"({"op":"pocket","balance":120,"pos":[-490.25,1e2],"name":"Каскад"})");
  ASSERT_TRUE(v);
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

TEST(Json, DepthIsLimited) {
  const std::string ok = std::string(32, '[') + std::string(32, ']');
  const std::string deep = std::string(33, '[') + std::string(33, ']');
  EXPECT_TRUE(json_parse(ok));
  EXPECT_FALSE(json_parse(deep));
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
  for (const Case& c : cases) EXPECT_EQ(json_int(*json_parse(c.text)), c.expect) << c.text;
  EXPECT_EQ(json_int(Json(NAN)), std::nullopt);
  EXPECT_EQ(json_number(Json(INFINITY)), std::nullopt);
}

}  // namespace
}  // namespace engine
