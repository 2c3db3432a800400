/*
 * Puts one of three preset looks on the player's car and pictures that look in the phone, as a
 * shop tile or a large preview. The tile and the preview share one side-view routine, which builds
 * the car from flat shapes painted back to front. The public operations test the index first and
 * do nothing when it lies outside the preset table. Colours, names and outlines come from constant
 * tables, so a change to a preset shows both in its picture and on the car.
 */
#include "phone/collection_cars.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/drive.h"
#include "core/furnish.h"
#include "engine/data/number_text.h"
#include "phone/handset.h"

namespace city {

using engine::Color;
using engine::Rect2;
using engine::vec2;

namespace {

bool known(int index) {
  return index >= 0 && index < collection_cars::COUNT;
}

// Does no range check of its own, so callers must have passed the index through known() first.
const collection_cars::model& model_of(int index) {
  return collection_cars::MODELS[static_cast<size_t>(index)];
}

Color glow_colour(int glow) {
  const auto& c = fastback::GLOW[static_cast<size_t>(engine::mod_pos(glow, fastback::GLOWS))];
  return Color(c[0], c[1], c[2]);
}

}  // namespace

void collection_cars::apply(drive& game, int index) {
  if (!known(index)) return;
  const model& m = model_of(index);
  fastback& car = *game.coupe;
  car.change_body(m.body);
  car.change_rims(m.rims);
  // The paint number is stored even when the car has no paint material to tint yet; only the tint
  // below depends on that material.
  game.paint_id = m.paint;
  if (car.paint) {
    car.paint->set_param(
        "tint", engine::ShaderColor{furnish::color(fastback::PALETTE[static_cast<size_t>(m.paint)])});
  }
  // As the tuning page does: on the motorcycle the road shows no underglow (switching back to the
  // car lights it again).
  car.tune(game.riding() ? engine::ShaderMaterialRef() : game.road_material, m.film, m.glow, m.skirts);
}

void collection_cars::draw_car(const handset& phone, vec2 at, float scale, int index) {
  engine::Canvas* pen = phone.pen;
  if (pen == nullptr || !known(index)) return;
  const model& m = model_of(index);
  const std::array<vec2, 5>& roof = ROOF[static_cast<size_t>(index)];
  // Preset 1 has the lower-set body: its sill is at 31 instead of 34. The belt height then
  // positions the nose, the pillar and the lamps; for preset 2 it is 22, which puts the nose at y
  // 28.
  const float sill = index == 1 ? 31.0f : 34.0f;
  const float belt = index == 1 ? 18.0f : index == 2 ? 22.0f : 20.0f;
  const vec2 nose(94.0f, belt + (index == 2 ? 6.0f : 2.0f));
  const Color paint = Color::hex(fastback::PALETTE[static_cast<size_t>(m.paint)]);
  const Color glow = glow_colour(m.glow);
  pen->push();
  pen->translate(at);
  pen->scale(vec2(scale));
  // 1. Shadow and underglow on the road.
  pen->line(vec2(8, 40), vec2(94, 40), Color::hex("04101c70"), 3.0f);
  pen->line(vec2(30, 38), vec2(72, 38), glow.with_alpha(0.36f), 2.0f);
  // 2. Roof, glass inset from it, a glint along the glass and the pillar.
  pen->polygon(std::vector<vec2>(roof.begin(), roof.end()), paint);
  static constexpr std::array<vec2, 5> INSET{{{4, 0}, {2, 2}, {0, 2}, {-1, 2}, {-4, 0}}};
  std::vector<vec2> glass(5);
  // INSET pulls each roof point inwards, so a rim of paint stays visible round the glass. For
  // preset 0 the ends (12, 21) and (73, 21) become (16, 21) and (69, 21), and the top (40, 9)
  // drops to (40, 11).
  for (size_t i = 0; i < glass.size(); ++i) glass[i] = roof[i] + INSET[i];
  // Each film step darkens the glass by 0.13, so step 3 gives 0.39.
  pen->polygon(glass, Color::hex("19394f").darkened(0.13f * static_cast<float>(m.film)));
  pen->line(glass[1], glass[3], Color::hex("e8f8ff8c"), 1.0f);
  pen->line(vec2(41, roof[2].y + 1.0f), vec2(40, belt + 1.0f), paint.darkened(0.34f), 2.0f);
  // 3. The body and its darker lower half.
  pen->polygon({vec2(4, belt + 1.0f), vec2(9, belt - 1.0f), vec2(72, belt), nose, vec2(98, 30),
                vec2(96, sill), vec2(6, sill), vec2(3, 29)},
               paint);
  pen->polygon({vec2(4, 28), vec2(91, 26), vec2(97, sill), vec2(6, sill)}, paint.darkened(0.29f));
  // 4. Belt line, head and tail lamps, the sill's light.
  pen->line(vec2(10, belt + 1.0f), vec2(72, belt + 1.0f), paint.lightened(0.5f), 1.2f);
  pen->line(nose + vec2(-8, 1), nose + vec2(1, 2), Color::hex("e7faff"), 2.0f);
  pen->line(vec2(4, belt + 3.0f), vec2(11, belt + 3.0f), Color::hex("fa4650"), 2.0f);
  pen->line(vec2(31, sill), vec2(70, sill), glow, 1.4f);
  // 5. The wheels: tyre, rim ring, spokes by rim style, hub cap.
  const float tyre = index == 1 ? 9.0f : 8.5f;
  const int rims = static_cast<int>(engine::mod_pos(m.rims, fastback::RIM_DESIGNS));
  const int spokes = rims == 0 ? 5 : rims == 1 ? 9 : 6;
  // Rim style 1 turns the outer end of each spoke 0.23 radians past its inner end, which gives a
  // swept look; the other styles have straight spokes.
  const float twist = rims == 1 ? 0.23f : 0.0f;
  const Color rim = Color::hex("aebdcc");
  for (const vec2 hub : {vec2(22, 32), vec2(79, 32)}) {
    pen->disc(hub, tyre, Color::hex("09111b"));
    pen->ring(hub, 5.6f, 1.3f, rim);
    for (int s = 0; s < spokes; ++s) {
      // Evenly spread from straight up (y is down).
      const float a =
          -0.5f * engine::PI + 2.0f * engine::PI * static_cast<float>(s) / static_cast<float>(spokes);
      const vec2 inner = hub + vec2(std::cos(a), std::sin(a)) * 1.0f;
      const vec2 outer = hub + vec2(std::cos(a + twist), std::sin(a + twist)) * 5.2f;
      pen->line(inner, outer, rim, 0.9f);
    }
    // Drawn last, because its radius of 1.3 covers the spokes' inner ends, which start 1.0 from
    // the hub.
    pen->disc(hub, 1.3f, paint);
  }
  pen->pop();
}

void collection_cars::entry(handset& phone, int index, std::string_view title, int price, bool owned,
                            bool enabled) {
  if (!known(index)) return;
  const float top = TILE_TOP + TILE_STEP * static_cast<float>(index);
  const Rect2 tile(TILE_X, top, TILE_WIDTH, TILE_HEIGHT);
  // A disabled tile is still drawn but registers no hit, so a press on it finds no action. For
  // index 2 the action is "privitem6"; the phone's dispatcher strips "priv" and hands "item6" to
  // the wallet.
  if (enabled) {
    std::string action = "privitem";
    action += engine::format_int(FIRST_GOOD + index);
    phone.hits[action] = tile;
  }
  phone.plate(tile, owned ? OWNED_PLATE : std::string_view("ffffff12"), 15.0f);
  draw_car(phone, vec2(26.0f, top + 16.0f), 0.98f, index);
  const model& m = model_of(index);
  phone.label(vec2(134.0f, top + 32.0f), 96.0f, title, 16.0f, "ffffff", false);
  phone.label(vec2(134.0f, top + 53.0f), 96.0f, fastback::BODIES[static_cast<size_t>(m.body)], 13.0f,
              handset::MUTED, false);
  std::string right;
  if (owned) {
    right = "Выбрать";
  } else {
    right = engine::format_int(price);
    right += " ›";
  }
  phone.label(vec2(232.0f, top + 43.0f), 64.0f, right, 15.0f, handset::MINT);
}

void collection_cars::preview(const handset& phone, int index) {
  if (!known(index)) return;
  draw_car(phone, vec2(77.0f, 165.0f), 1.68f, index);
  const model& m = model_of(index);
  // Body and rim numbers index the name tables directly here, without the wrapping that draw_car
  // applies to the rims, so a new preset must use existing rows.
  std::string caption(fastback::BODIES[static_cast<size_t>(m.body)]);
  caption += " · Диски «";
  caption += fastback::RIMS[static_cast<size_t>(m.rims)];
  caption += "»";
  phone.label(vec2(0.0f, 252.0f), handset::WIDTH, caption, 13.0f, handset::MUTED);
}

}  // namespace city
