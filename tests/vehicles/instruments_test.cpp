// The speed and gear readout: what it rounds to, what it draws in which colour, and that it records
// its drawing again only when something it shows has changed.
#include "vehicles/instruments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/canvas.h"

namespace {

using engine::CanvasCommand;
using engine::CanvasOp;
using engine::Color;

// Builds a new readout for each row, so no row depends on the one before, and never calls update:
// value, bars and gear have to be right straight after tick, before anything is drawn.
TEST(Instruments, RoundsSpeedAndRevsAndFollowsTheGear) {
  struct Case {
    float speed;
    int stage;
    float revs;
    int value, bars;
    const char* gear;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Speeds are signed m/s and show as the nearest whole km/h without the sign: 2.4 × 3.6 = 8.64
  // gives 9, and -13.9 × 3.6 = -50.04 gives 50. Revs are a share of the range spread over 11 bars:
  // 0.499 × 11 = 5.489 lights 5, and 7.0 is held at 11.
  const Case cases[] = {
      {2.4f, 0, 0.8f, 9, 9, "R"},       // reversing at 2.4 m/s shows 9 km/h
      {-0.1f, 1, 0.0f, 0, 0, "D1"},     // a crawl backwards shows 0; idle lights no bar
      {0.15f, 2, 0.05f, 1, 1, "D2"},    // 0.54 km/h shows 1; 0.05 of the range is one bar
      {-13.9f, 3, 1.0f, 50, 11, "D3"},  // the sign never shows; the red line lights all 11
      {27.8f, 4, 0.499f, 100, 5, "D4"},  {nan, 1, nan, 0, 0, "D1"},  // nonsense reads as nothing
      {1e30f, 4, 7.0f, 99999, 11, "D4"},                             // and never overflows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " m/s, gear " << c.stage << ", revs " << c.revs);
    city::instruments readout;
    readout.tick(c.speed, c.stage, c.revs);
    EXPECT_EQ(readout.value, c.value);
    EXPECT_EQ(readout.bars, c.bars);
    EXPECT_EQ(readout.gear, c.stage);
    EXPECT_EQ(readout.gear_text(), c.gear);
  }
}

// Keeps the drawing order, which lets the tests use a bar's index as its position. The pointers
// refer to elements of `all`, so they last only as long as that vector stays unchanged.
std::vector<const CanvasCommand*> of_kind(const std::vector<CanvasCommand>& all, CanvasOp op) {
  std::vector<const CanvasCommand*> out;
  for (const CanvasCommand& c : all) {
    if (c.op == op) out.push_back(&c);
  }
  return out;
}

// Matches the whole string, so "2" does not find "D2"; the result is null when no text command
// carries it.
const CanvasCommand* text_of(const std::vector<CanvasCommand>& all, const std::string& text) {
  for (const CanvasCommand& c : all) {
    if (c.op == CanvasOp::text && c.text == text) return &c;
  }
  return nullptr;
}

TEST(Instruments, ReverseTurnsTheAccentOrangeButNotTheSpeed) {
  const Color orange = Color::hex("ffaf72");
  const Color red = Color::hex("ff9766");
  city::instruments readout;
  // Full revs light all 11 bars, so the accent colour and the red end both appear in one drawing.
  readout.tick(-2.4f, 0, 1.0f);
  readout.set_practice("Слева мало места", false);
  readout.update(true);
  const std::vector<CanvasCommand>& drawn = readout.commands();

  const CanvasCommand* gear = text_of(drawn, "R");
  // ASSERT rather than EXPECT, because the next line dereferences the pointer and the test has to
  // stop here if it is null.
  ASSERT_NE(gear, nullptr);
  EXPECT_EQ(gear->color, orange);
  const CanvasCommand* speed = text_of(drawn, "9");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->color, Color());
  EXPECT_EQ(speed->align, engine::TextAlign::right);
  const CanvasCommand* status = text_of(drawn, "Слева мало места");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->color, orange);
  EXPECT_EQ(status->outline, 6.0f);
  EXPECT_EQ(status->outline_color, Color::hex("061525"));
  EXPECT_EQ(status->baseline.y, 68.0f);
  ASSERT_NE(text_of(drawn, "км/ч"), nullptr);
  // The status line comes first, under everything else.
  EXPECT_EQ(&drawn.front(), status);

  const std::vector<const CanvasCommand*> bars = of_kind(drawn, CanvasOp::polyline);
  ASSERT_EQ(bars.size(), 11u);
  for (size_t j = 0; j < bars.size(); ++j) {
    EXPECT_EQ(bars[j]->color, j >= 9 ? red : orange) << "bar " << j;
    // Bars stand 5.2 apart and grow by 1.25 each: bar 0 starts at x 162 and is 6 high, bar 10
    // starts at x 214 and is 18.5 high. Since y grows downwards, the first point is the foot.
    EXPECT_NEAR(bars[j]->points.front().x, 162.0f + 5.2f * static_cast<float>(j), 1e-4f);
    EXPECT_NEAR(bars[j]->points.front().y - bars[j]->points.back().y, 6.0f + 1.25f * static_cast<float>(j),
                1e-4f);
  }
}

TEST(Instruments, ForwardGearsUseTheMintAccentAndDarkUnlitBars) {
  city::instruments readout;
  readout.tick(10.0f, 2, 0.3f);  // three bars
  readout.set_practice("Дрифт  ·  40 очк.", true);
  readout.update(true);
  const std::vector<CanvasCommand>& drawn = readout.commands();
  const CanvasCommand* gear = text_of(drawn, "D2");
  ASSERT_NE(gear, nullptr);
  EXPECT_EQ(gear->color, Color::hex("75ffe1"));
  const std::vector<const CanvasCommand*> bars = of_kind(drawn, CanvasOp::polyline);
  ASSERT_EQ(bars.size(), 11u);
  // 0.3 × 11 = 3.3 lights three bars, so index 2 is the last lit and index 3 the first unlit.
  // Index 10 shows that the red end stays dark until it is lit.
  EXPECT_EQ(bars[2]->color, Color::hex("75ffe1"));
  EXPECT_EQ(bars[3]->color, Color::hex("b0dfec44"));
  EXPECT_EQ(bars[10]->color, Color::hex("b0dfec44"));
  // Under the route line the status sits lower.
  EXPECT_EQ(text_of(drawn, "Дрифт  ·  40 очк.")->baseline.y, 115.0f);
  // Without a status there is no status line.
  readout.set_practice("", true);
  // No forcing argument here: the cleared status has to trigger the new drawing by itself.
  readout.update();
  EXPECT_EQ(of_kind(readout.commands(), CanvasOp::text).size(), 3u);  // gear, speed, unit
}

TEST(Instruments, RedrawsOnlyWhenSomethingShownChanges) {
  struct Step {
    const char* what;
    float speed;
    int stage;
    float revs;
    const char* practice;
    bool below;
    bool redraw;
  };
  // Order matters, as each row is compared with the state the previous one left. From 5.0 m/s (18
  // km/h), 5.1 gives 18.36 and still shows 18, while 5.4 gives 19.44 and shows 19. The first row
  // also requires a new readout to start with an empty status that is not below the route line.
  const Step steps[] = {
      {"the same values", 5.0f, 2, 0.4f, "", false, false},
      {"a speed change below a whole km/h", 5.1f, 2, 0.4f, "", false, false},
      {"a whole km/h more", 5.4f, 2, 0.4f, "", false, true},
      {"a shift alone", 5.4f, 3, 0.4f, "", false, true},
      {"one more rev bar", 5.4f, 3, 0.5f, "", false, true},
      {"a status text alone", 5.4f, 3, 0.5f, "Дрифт  ·  10 очк.", false, true},
      {"the same status", 5.4f, 3, 0.5f, "Дрифт  ·  10 очк.", false, false},
      {"the status moved under the route line", 5.4f, 3, 0.5f, "Дрифт  ·  10 очк.", true, true},
  };
  city::instruments readout;
  readout.tick(5.0f, 2, 0.4f);
  readout.update(true);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const uint64_t before = readout.redraw_count();
    readout.tick(s.speed, s.stage, s.revs);
    readout.set_practice(s.practice, s.below);
    // Has to be read before update, which carries out the pending redraw.
    EXPECT_EQ(readout.redraw_pending(), s.redraw);
    readout.update();
    EXPECT_EQ(readout.redraw_count(), before + (s.redraw ? 1u : 0u));
  }
}

}  // namespace
