// The shop's three cars: what each puts on the player's car and what of it the next start keeps,
// the side view's tyres, sill, belt, nose and spokes on the recorded drawing and where the drawing
// lands, the shop tile owned or not, tappable or not, and the purchase question's large view.
#include "phone/collection_cars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "core/furnish.h"
#include "phone/handset.h"

namespace {

using city::collection_cars;
using city::fastback;
using city::handset;
using city_test::World;
using engine::CanvasCommand;
using engine::CanvasOp;
using engine::Color;
using engine::vec2;

// The commands one operation records on a phone that is drawing (no game, no font needed).
struct Recorded {
  handset phone;
  engine::Canvas canvas{engine::Transform2D{}, Color{}, nullptr};
  // The pen points at this object's own canvas, so a Recorded has to stay where it was
  // constructed; a copy's pen would still record into the original.
  Recorded() { phone.pen = &canvas; }
  const std::vector<CanvasCommand>& commands() const { return canvas.commands(); }
  // Matches the whole colour, alpha included, so a translucent stroke in the same hue is not
  // found. The results keep the recording order, which the callers rely on, and point into the
  // canvas's own list: recording anything more may move that list, so use them before drawing
  // again.
  std::vector<const CanvasCommand*> coloured(std::string_view hex, CanvasOp op) const {
    std::vector<const CanvasCommand*> out;
    for (const CanvasCommand& c : commands()) {
      if (c.op == op && c.color == Color::hex(hex)) out.push_back(&c);
    }
    return out;
  }
  // The first command with exactly this string, or null; callers assert on it before reading its
  // fields.
  const CanvasCommand* text(std::string_view s) const {
    for (const CanvasCommand& c : commands()) {
      if (c.op == CanvasOp::text && c.text == s) return &c;
    }
    return nullptr;
  }
};

// Compares each axis with a tolerance, since scaled positions such as 165 + 32 * 1.68 need not
// come out bit for bit the same in float.
bool near(vec2 a, vec2 b) {
  return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f;
}

// Leaves alpha out, so the underglow stroke is found by its hue and its 0.36 alpha is checked
// separately.
bool same_rgb(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f;
}

// A two-point line recorded from `a` to `b` in colour `want` (alpha ignored), or null.
const CanvasCommand* line_between(const Recorded& r, vec2 a, vec2 b, const Color& want) {
  // Compares the recorded points before their transform, so the coordinates are in the drawing's
  // own units. Direction matters: a line recorded from `b` to `a` is not found.
  for (const CanvasCommand& c : r.commands()) {
    if (c.op != CanvasOp::polyline || c.points.size() != 2) continue;
    if (!same_rgb(c.color, want)) continue;
    if (near(c.points[0], a) && near(c.points[1], b)) return &c;
  }
  return nullptr;
}

// Each preset goes through two games that share a settings folder: the first applies it and closes
// the phone, the second shows what was kept. Film, glow and skirts must come back; body, rims and
// paint must return to 0.
TEST(CollectionCars, ApplyingAPresetDressesTheCarAndTheNextStartKeepsOnlyItsExtras) {
  struct Case {
    int preset;
    int body, rims, paint, film, glow;
    bool skirts;
  };
  // "Каскад" comes first on a plain car, so that "Север" has skirts to take off.
  const Case cases[] = {
      {0, 0, 1, 2, 1, 2, true},
      {1, 3, 0, 4, 3, 1, false},
      {2, 2, 2, 1, 2, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(collection_cars::MODELS[static_cast<size_t>(c.preset)].good);
    // `first` outlives the inner block because the second game takes its settings folder; the
    // block itself just ends the scope of `game` and `car`, so both names can be used again below.
    World first;
    {
      city::drive& game = first.start();
      fastback& car = *game.coupe;
      if (c.preset == 1) {
        collection_cars::apply(game, 0);
        ASSERT_TRUE(car.skirt->visible);
      }
      collection_cars::apply(game, c.preset);
      EXPECT_EQ(car.body_style, c.body);
      EXPECT_EQ(car.rim_style, c.rims);
      EXPECT_EQ(game.paint_id, c.paint);
      const auto* tint = car.paint->param_as<engine::ShaderColor>("tint");
      ASSERT_NE(tint, nullptr);
      // The tint is the palette entry passed through furnish::color, not the raw palette value:
      // preset 0 expects the converted PALETTE[2].
      EXPECT_EQ(*tint,
                engine::ShaderColor{city::furnish::color(fastback::PALETTE[static_cast<size_t>(c.paint)])});
      EXPECT_EQ(car.glass_id, c.film);
      EXPECT_EQ(car.light_id, c.glow);
      EXPECT_EQ(car.skirt->visible, c.skirts);
      ASSERT_TRUE(game.road_material);
      const auto* under = game.road_material->param_as<engine::ShaderColor>("underbody");
      ASSERT_NE(under, nullptr);
      EXPECT_EQ(*under, fastback::underglow(c.glow)) << "the road shows the underglow";
      // As the wallet does after applying: the phone's close writes the settings file.
      game.handset->dirty = true;
      game.handset->close();
      EXPECT_FALSE(game.handset->dirty);
    }
    World next;
    // Has to be set before start(), or the second game would not begin from the settings the first
    // one wrote.
    next.settings_dir = first.settings_dir;
    city::drive& game = next.start();
    const fastback& car = *game.coupe;
    EXPECT_EQ(car.glass_id, c.film);
    EXPECT_EQ(car.light_id, c.glow);
    EXPECT_EQ(car.skirt->visible, c.skirts);
    // Not every preset proves each reset: body is already 0 for preset 0 and rims are 0 for preset
    // 1, while paint differs from 0 in all three.
    EXPECT_EQ(car.body_style, 0) << "the body lasts one game";
    EXPECT_EQ(car.rim_style, 0);
    EXPECT_EQ(game.paint_id, 0);
  }
}

// Applying a preset while riding stores the glow on the car at once, but the road's colour must
// wait until motorcycle(false) brings the car back.
TEST(CollectionCars, OnTheMotorcycleTheRoadShowsNoUnderglowUntilTheCarIsBack) {
  World world;
  city::drive& game = world.start();
  ASSERT_TRUE(game.motorcycle(true));
  ASSERT_TRUE(game.road_material);
  const auto underbody = [&game] {
    const auto* c = game.road_material->param_as<engine::ShaderColor>("underbody");
    // A missing parameter reads as -1 in all four components instead of dereferencing null. The
    // value is returned by copy, so `dark` below stays a snapshot from before the preset is
    // applied.
    return c != nullptr ? *c : engine::ShaderColor{engine::vec4(-1.0f)};
  };
  const engine::ShaderColor dark = underbody();
  collection_cars::apply(game, 1);
  EXPECT_EQ(game.coupe->light_id, 1);
  EXPECT_EQ(underbody(), dark);
  ASSERT_TRUE(game.motorcycle(false));
  EXPECT_EQ(underbody(), fastback::underglow(1));
}

TEST(CollectionCars, AnUnknownPresetChangesAndDrawsNothing) {
  World world;
  city::drive& game = world.start();
  const fastback& car = *game.coupe;
  // One below the range, the first index past the three presets, and one far outside. All three
  // run on the same game, so a change made by an earlier one would also show in the later checks.
  for (int preset : {-1, 3, 1 << 30}) {
    collection_cars::apply(game, preset);
    EXPECT_EQ(car.body_style, 0);
    EXPECT_EQ(car.glass_id, 0);
    EXPECT_EQ(game.paint_id, 0);
    Recorded r;
    collection_cars::draw_car(r.phone, vec2(0.0f), 1.0f, preset);
    collection_cars::entry(r.phone, preset, "Каскад", 300, false, true);
    collection_cars::preview(r.phone, preset);
    EXPECT_TRUE(r.commands().empty()) << preset;
    EXPECT_TRUE(r.phone.hits.empty()) << preset;
  }
  // Without a drawing in progress nothing is recorded anywhere (and nothing breaks).
  handset idle;
  collection_cars::draw_car(idle, vec2(0.0f), 1.0f, 0);
  collection_cars::preview(idle, 0);
}

// The car is drawn at the origin at scale 1, so recorded points can be compared directly in the
// side view's own units. Y grows downwards: a smaller belt or sill value is higher on the car, and
// a larger nose value is lower.
TEST(CollectionCarsSideView, TyresSillBeltAndNoseFollowThePreset) {
  struct Case {
    int preset;
    float tyre, sill, belt, nose;
    int spokes;
    float twist;  // of each spoke's outer end, rad
  };
  // Preset 1 alone: larger tyres, higher sill, highest belt; preset 2 alone: the lowered nose.
  const Case cases[] = {
      {0, 8.5f, 34.0f, 20.0f, 22.0f, 9, 0.23f},
      {1, 9.0f, 31.0f, 18.0f, 20.0f, 5, 0.0f},
      {2, 8.5f, 34.0f, 22.0f, 28.0f, 6, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(collection_cars::MODELS[static_cast<size_t>(c.preset)].good);
    const auto& model = collection_cars::MODELS[static_cast<size_t>(c.preset)];
    const std::string paint(fastback::PALETTE[static_cast<size_t>(model.paint)]);
    Recorded r;
    collection_cars::draw_car(r.phone, vec2(0.0f), 1.0f, c.preset);

    // Two tyres at the wheel centres, each under its rim ring and hub cap.
    const auto tyres = r.coloured("09111b", CanvasOp::disc);
    // The wheel at x = 22 is recorded before the one at x = 79; the hub caps and spokes below are
    // matched to the wheels by that same order.
    ASSERT_EQ(tyres.size(), 2u);
    EXPECT_TRUE(near(tyres[0]->center, vec2(22, 32)));
    EXPECT_TRUE(near(tyres[1]->center, vec2(79, 32)));
    for (const CanvasCommand* t : tyres) {
      EXPECT_FLOAT_EQ(t->radius, c.tyre);
      EXPECT_TRUE(t->antialiased);
    }
    // Rim rings and spokes share this colour and are told apart by the operation: arcs here,
    // polylines below.
    const auto rims = r.coloured("aebdcc", CanvasOp::arc);
    ASSERT_EQ(rims.size(), 2u);
    EXPECT_FLOAT_EQ(rims[0]->radius, 5.6f);
    const auto caps = r.coloured(paint, CanvasOp::disc);
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_FLOAT_EQ(caps[0]->radius, 1.3f);
    // Each wheel's hub cap comes after its tyre, so it shows on top.
    for (size_t w = 0; w < 2; ++w) {
      EXPECT_TRUE(near(caps[w]->center, tyres[w]->center));
      // Both pointers lead into the same command list, so comparing them compares the order of
      // recording.
      EXPECT_LT(tyres[w], caps[w]);
    }

    // Spokes: evenly spread from straight up, 1 to 5.2 out, the outer end turned for the turbine.
    const auto spokes = r.coloured("aebdcc", CanvasOp::polyline);
    // The first half of the list belongs to the wheel at x = 22, so preset 0 records 18 spokes and
    // entries 0 and 1 both start from that hub.
    ASSERT_EQ(spokes.size(), static_cast<size_t>(2 * c.spokes));
    const vec2 hub(22, 32);
    EXPECT_TRUE(near(spokes[0]->points[0], hub + vec2(0, -1)));
    // With the twist of 0.23 rad the outer end lands near (23.19, 26.94); without twist it is
    // straight above the hub at (22, 26.8).
    EXPECT_TRUE(near(spokes[0]->points[1], hub + vec2(std::sin(c.twist), -std::cos(c.twist)) * 5.2f));
    // Nine spokes are 40 degrees apart, so the second one starts near (22.64, 31.23), clockwise
    // from the top on screen.
    const float step = 2.0f * engine::PI / static_cast<float>(c.spokes);
    EXPECT_TRUE(near(spokes[1]->points[0], hub + vec2(std::sin(step), -std::cos(step))));

    // The sill's light runs in the underglow's colour along the sill.
    const auto& g = fastback::GLOW[static_cast<size_t>(model.glow)];
    const Color glow(g[0], g[1], g[2]);
    EXPECT_NE(line_between(r, vec2(31, c.sill), vec2(70, c.sill), glow), nullptr) << "sill light";
    // Unlike the sill light, this line stays at y = 38 for all presets, whatever the height of the
    // sill.
    const CanvasCommand* under = line_between(r, vec2(30, 38), vec2(72, 38), glow);
    ASSERT_NE(under, nullptr) << "underglow";
    EXPECT_NEAR(under->color.a, 0.36f, 1e-4f);

    // The body: belt at its top, the nose, the sill at its foot; the lamps placed from the nose.
    const CanvasCommand* body = nullptr;
    // The body is recognised by its eight points. If another eight-point polygon were added to the
    // drawing, the last one recorded would be checked instead.
    for (const CanvasCommand& cmd : r.commands()) {
      if (cmd.op == CanvasOp::polygon && cmd.points.size() == 8) body = &cmd;
    }
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->color, Color::hex(paint));
    EXPECT_TRUE(near(body->points[0], vec2(4, c.belt + 1)));
    EXPECT_TRUE(near(body->points[2], vec2(72, c.belt)));
    EXPECT_TRUE(near(body->points[3], vec2(94, c.nose)));
    EXPECT_TRUE(near(body->points[5], vec2(96, c.sill)));
    EXPECT_TRUE(near(body->points[6], vec2(6, c.sill)));
    // Follows the nose down: preset 2, with its nose at 28, has the lamp from (86, 29) to (95,
    // 30).
    EXPECT_NE(line_between(r, vec2(86, c.nose + 1), vec2(95, c.nose + 2), Color::hex("e7faff")), nullptr)
        << "headlamp";
    EXPECT_NE(line_between(r, vec2(4, c.belt + 3), vec2(11, c.belt + 3), Color::hex("fa4650")), nullptr)
        << "tail lamp";
    const Color pale = Color::hex(paint).lightened(0.5f);
    EXPECT_NE(line_between(r, vec2(10, c.belt + 1), vec2(72, c.belt + 1), pale), nullptr) << "belt line";

    // The roof in paint, the glass inset from it and darkened by the film.
    const auto& roof = collection_cars::ROOF[static_cast<size_t>(c.preset)];
    const CanvasCommand* top = nullptr;
    const CanvasCommand* glass = nullptr;
    // Roof and glass both have five points, so the order decides: the first is taken as the roof
    // and a later one as the glass. Drawing the glass first would swap them here.
    for (const CanvasCommand& cmd : r.commands()) {
      if (cmd.op != CanvasOp::polygon || cmd.points.size() != 5) continue;
      (top == nullptr ? top : glass) = &cmd;
    }
    ASSERT_NE(top, nullptr);
    ASSERT_NE(glass, nullptr);
    EXPECT_TRUE(near(top->points[1], roof[1]));
    // The glass's two end points move 4 units inwards from the roof's, one from each side.
    EXPECT_TRUE(near(glass->points[0], roof[0] + vec2(4, 0)));
    EXPECT_TRUE(near(glass->points[4], roof[4] + vec2(-4, 0)));
    // Each film step darkens the glass by another 0.13, so film 3 gives 0.39.
    EXPECT_EQ(glass->color, Color::hex("19394f").darkened(0.13f * static_cast<float>(model.film)));
  }
}

TEST(CollectionCarsSideView, IsPlacedAndScaledAndLeavesThePenAsItFoundIt) {
  Recorded r;
  // Starting from a shifted pen shows that draw_car adds its placement to the caller's transform
  // instead of replacing it.
  r.canvas.translate(vec2(5.0f, 7.0f));
  const engine::Transform2D before = r.canvas.transform();
  collection_cars::draw_car(r.phone, vec2(26.0f, 183.0f), 0.98f, 1);
  EXPECT_EQ(r.canvas.transform(), before);
  ASSERT_FALSE(r.commands().empty());
  const auto tyres = r.coloured("09111b", CanvasOp::disc);
  ASSERT_EQ(tyres.size(), 2u);
  // to_screen applies the transform stored with the command. The expected x is 5 + 26 + 77.42 =
  // 108.42 and y is 7 + 183 + 31.36 = 221.36.
  const vec2 front = tyres[1]->to_screen(tyres[1]->center);
  EXPECT_NEAR(front.x, 5.0f + 26.0f + 79.0f * 0.98f, 1e-3f);
  EXPECT_NEAR(front.y, 7.0f + 183.0f + 32.0f * 0.98f, 1e-3f);
  EXPECT_NEAR(tyres[1]->transform.scale_factor(), 0.98f, 1e-5f);
  // Everything after the drawing is back in the caller's units.
  r.canvas.line(vec2(0.0f), vec2(1.0f), Color{});
  EXPECT_EQ(r.commands().back().transform, before);
}

// Ownership and tappability are independent: `owned` picks the plate and the text on the right,
// `enabled` decides whether a hit area is registered. The last case, owned but waiting, keeps the
// two apart.
TEST(CollectionCarsTile, OwnedOrPricedTappableOrNot) {
  struct Case {
    int preset;
    const char* title;
    int price;
    bool owned, enabled;
    const char* right;
    const char* plate;
  };
  const Case cases[] = {
      {0, "Каскад", 300, false, true, "300 ›", "ffffff12"},
      {1, "Север", 550, true, true, "Выбрать", "184847"},
      {2, "Форсаж", 850, false, false, "850 ›", "ffffff12"},
      {1, "Север", 550, true, false, "Выбрать", "184847"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.title << (c.owned ? " owned" : "") << (c.enabled ? "" : " waiting"));
    Recorded r;
    collection_cars::entry(r.phone, c.preset, c.title, c.price, c.owned, c.enabled);
    // Rows are 81 apart and 74 tall, leaving a gap of 7: preset 2's tile runs from 329 to 403.
    const float top = 167.0f + 81.0f * static_cast<float>(c.preset);
    const engine::Rect2 tile(19.0f, top, 284.0f, 74.0f);
    if (c.enabled) {
      ASSERT_EQ(r.phone.hits.size(), 1u);
      // The action number is the preset plus 4, so the three tiles answer to privitem4 to
      // privitem6.
      const std::string action = "privitem" + std::to_string(4 + c.preset);
      EXPECT_EQ(r.phone.hits.at(action), tile);
    } else {
      EXPECT_TRUE(r.phone.hits.empty()) << "drawn but not tappable";
    }
    ASSERT_FALSE(r.commands().empty());
    // The plate has to be the first command, since anything recorded before it would lie
    // underneath it.
    const CanvasCommand& plate = r.commands().front();
    ASSERT_EQ(plate.op, CanvasOp::box);
    EXPECT_EQ(plate.rect, tile);
    EXPECT_EQ(plate.box.background, Color::hex(c.plate));
    EXPECT_FLOAT_EQ(plate.box.radius_top_left, 15.0f);
    // The car at (26, top + 16), 0.98 of its own size.
    const auto tyres = r.coloured("09111b", CanvasOp::disc);
    ASSERT_EQ(tyres.size(), 2u);
    // For preset 0 this is (47.56, 214.36).
    EXPECT_TRUE(near(tyres[0]->to_screen(tyres[0]->center),
                     vec2(26.0f + 22.0f * 0.98f, top + 16.0f + 32.0f * 0.98f)));
    const CanvasCommand* title = r.text(c.title);
    ASSERT_NE(title, nullptr);
    EXPECT_FLOAT_EQ(title->font_size, 16.0f);
    EXPECT_EQ(title->color, Color::hex("ffffff"));
    const auto& model = collection_cars::MODELS[static_cast<size_t>(c.preset)];
    const CanvasCommand* body = r.text(fastback::BODIES[static_cast<size_t>(model.body)]);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->font_size, 13.0f);
    EXPECT_EQ(body->color, Color::hex(handset::MUTED));
    EXPECT_GT(body->baseline.y, title->baseline.y) << "below the title";
    const CanvasCommand* right = r.text(c.right);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->color, Color::hex(handset::MINT));
    EXPECT_GT(right->baseline.x, title->baseline.x);
    // Every text stays on its tile, clear of the car.
    for (const CanvasCommand* t : {title, body, right}) {
      // The side view is taken as 100 units wide, so at 0.98 the texts may start no further left
      // than x = 124.
      EXPECT_GE(t->baseline.x, 26.0f + 100.0f * 0.98f) << t->text;
      // A negative align_width counts as zero, and then just the text's starting point is held to
      // the tile's right edge at 303.
      EXPECT_LE(t->baseline.x + std::max(t->align_width, 0.0f), tile.end().x) << t->text;
      EXPECT_GT(t->baseline.y, top);
      EXPECT_LT(t->baseline.y, top + 74.0f);
    }
  }
}

// The large view is for looking at, so it registers no hit area; it reuses the side view at (77,
// 165), scaled by 1.68.
TEST(CollectionCarsPreview, TheLargeViewWithBodyAndRimNamesBelowIt) {
  struct Case {
    int preset;
    const char* caption;
  };
  const Case cases[] = {
      {0, "Фастбек · Диски «Турбина»"},
      {1, "Внедорожник · Диски «Пары»"},
      {2, "Спорт · Диски «Развилка»"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    Recorded r;
    collection_cars::preview(r.phone, c.preset);
    EXPECT_TRUE(r.phone.hits.empty());
    const auto tyres = r.coloured("09111b", CanvasOp::disc);
    ASSERT_EQ(tyres.size(), 2u);
    // The first wheel's centre comes to (113.96, 218.76).
    EXPECT_TRUE(
        near(tyres[0]->to_screen(tyres[0]->center), vec2(77.0f + 22.0f * 1.68f, 165.0f + 32.0f * 1.68f)));
    EXPECT_NEAR(tyres[0]->transform.scale_factor(), 1.68f, 1e-5f);
    const CanvasCommand* caption = r.text(c.caption);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->color, Color::hex(handset::MUTED));
    // Below the wheels' lowest point.
    EXPECT_GT(caption->baseline.y - caption->font_size, 165.0f + (32.0f + 9.0f) * 1.68f);
  }
}

}  // namespace
