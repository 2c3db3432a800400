#include "engine/core/page_bridge.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

// The page contract reads flags as "exactly true" / "exactly false": look-alikes are neither.
TEST(PageValue, OnlyBooleansAreExactlyTrueOrFalse) {
  struct Case {
    PageValue value;
    bool is_true, is_false;
  };
  const Case cases[] = {
      {PageValue::of(true), true, false},         {PageValue::of(false), false, true},
      {PageValue::of(1.0), false, false},         {PageValue::of(0.0), false, false},
      {PageValue::of("true"), false, false},      {PageValue::of(""), false, false},
      {PageValue::anything_else(), false, false}, {PageValue::none(), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.is_true(), c.is_true) << static_cast<int>(c.value.kind);
    EXPECT_EQ(c.value.is_false(), c.is_false) << static_cast<int>(c.value.kind);
  }
  // Kinds never compare equal across: the number 1 is not the text "1", NaN is still a number.
  EXPECT_NE(PageValue::of(1.0), PageValue::of("1"));
  EXPECT_TRUE(PageValue::of(std::numeric_limits<double>::quiet_NaN()).is_number());
  EXPECT_EQ(PageValue::of(std::string_view("a\0b", 3)).text.size(), 3u);
}

TEST(DesktopPageBridge, HasNoPageAndKeepsNothing) {
  DesktopPageBridge page;
  EXPECT_FALSE(page.has_page());
  page.write("cityMemoryWarning", PageValue::of(true));
  EXPECT_TRUE(page.read("cityMemoryWarning").is_missing());
  EXPECT_EQ(page.call("cityNextRoom"), std::nullopt);
  EXPECT_EQ(page.call_text("citySendRoom", "{}"), std::nullopt);
  EXPECT_EQ(page.call_flag("cityStreet", true), std::nullopt);
  EXPECT_EQ(page.call_number("citySetRate", 30), std::nullopt);
  page.set_body_attribute("data-paint", "1");  // goes nowhere, and must not crash
}

TEST(RecordingPageBridge, ScriptedAnswersRunOutIntoAnythingElse) {
  RecordingPageBridge page;
  page.answer("cityNextRoom", std::string("{\"op\":\"a\"}"));
  page.answer("cityNextRoom", std::nullopt);  // a page that answers a number between lines
  page.answer("cityNextRoom", std::string("{\"op\":\"b\"}"));
  std::vector<std::optional<std::string>> got;
  for (int k = 0; k < 5; ++k) got.push_back(page.call("cityNextRoom"));
  EXPECT_EQ(got, (std::vector<std::optional<std::string>>{"{\"op\":\"a\"}", std::nullopt, "{\"op\":\"b\"}",
                                                          std::nullopt, std::nullopt}));
  // A function that was never scripted answers anything else too.
  EXPECT_EQ(page.call("cityTabNext"), std::nullopt);
}

TEST(RecordingPageBridge, RecordsEachCallWithItsKindOfArgument) {
  RecordingPageBridge page;
  page.call("cityToggle");
  page.call_text("citySendRoom", "line");
  page.call_flag("cityStreet", false);
  page.call_number("citySetRate", 30);
  page.call_text("citySendRoom", "");
  const std::vector<RecordingPageBridge::Call> want = {
      {"cityToggle", PageValue::none()},    {"citySendRoom", PageValue::of("line")},
      {"cityStreet", PageValue::of(false)}, {"citySetRate", PageValue::of(30.0)},
      {"citySendRoom", PageValue::of("")},
  };
  EXPECT_EQ(page.calls, want);
  // An empty text argument is still an argument, unlike a call without one.
  EXPECT_EQ(page.calls_of("citySendRoom"),
            (std::vector<PageValue>{PageValue::of("line"), PageValue::of("")}));
  EXPECT_NE(page.calls[0].argument, page.calls[4].argument);
}

TEST(RecordingPageBridge, WindowAndBodyKeepWhatWasWritten) {
  RecordingPageBridge page;
  page.window["cityMemoryWarning"] = PageValue::of(true);
  page.window["cityMarkers"] = PageValue::anything_else();
  EXPECT_TRUE(page.read("cityMemoryWarning").is_true());
  page.write("cityMemoryWarning", PageValue::of(false));
  EXPECT_TRUE(page.read("cityMemoryWarning").is_false());
  // "Anything else" cannot come from the game's side: the member keeps its value, the try is logged.
  page.window["cityOverview"] = PageValue::of("[1,2]");
  page.write("cityOverview", PageValue::anything_else());
  EXPECT_EQ(page.read("cityOverview"), PageValue::of("[1,2]"));
  EXPECT_EQ(page.writes.size(), 2u);
  EXPECT_TRUE(page.read("cityAbsent").is_missing());
  EXPECT_EQ(page.reads, (std::vector<std::string>{"cityMemoryWarning", "cityMemoryWarning", "cityOverview",
                                                  "cityAbsent"}));

  page.set_body_attribute("data-mode", "walk");
  page.set_body_attribute("data-speed", "0");
  page.set_body_attribute("data-mode", "drive");
  EXPECT_EQ(page.attribute("data-mode"), std::optional<std::string>("drive"));
  EXPECT_EQ(page.attribute("data-phone"), std::nullopt);
  const std::vector<std::pair<std::string, std::string>> log = {
      {"data-mode", "walk"}, {"data-speed", "0"}, {"data-mode", "drive"}};
  EXPECT_EQ(page.attribute_log, log);
}

}  // namespace
}  // namespace engine
