// The car model's assembly from the district's car mesh slots, its finishes, and what the phone
// changes on it: body style, rims, tint, underglow and sport kit; and the light the city throws on it.
#include "vehicles/fastback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "core/furnish.h"
#include "engine/scene/mesh_tools.h"

namespace city {

namespace {

using engine::vec3;
using engine::vec4;

vec3 spot(const std::array<float, 3>& p) { return vec3(p[0], p[1], p[2]); }

// What a tyre or rim casts into the shadow maps: its joined form (engine::joined_form) with cubes of
// this side, half a texel of the nearest cascade; made once a model, which the entry holds, so its
// address is never that of another.
constexpr float WHEEL_SHADOW_CELL = 0.03f;
engine::MeshRef wheel_shadow(const engine::MeshRef& model) {
  static std::map<const engine::Mesh*, std::pair<engine::MeshRef, engine::MeshRef>> forms;
  if (!model) return nullptr;
  auto it = forms.find(model.get());
  if (it == forms.end()) {
    it = forms.emplace(model.get(), std::make_pair(model, engine::joined_form(*model, WHEEL_SHADOW_CELL))).first;
  }
  return it->second.second;
}

// Half a turn about the vertical: the right-hand wheels' parts look outward this way.
engine::mat3 half_turn() { return engine::basis_from_euler(vec3(0.0f, engine::PI, 0.0f)); }

// The wheel's brake disc and calipers, in the wheel's frame (x outward, turning about x).
engine::MeshRef brake_mesh() {
  furnish kit;
  kit.drum.segments = 24;
  const engine::quat across = engine::shortest_arc(vec3(0.0f, 1.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f));
  kit.piece(kit.drum, vec3(0.095f, 0.0f, 0.0f), vec3(0.362f, 0.009f, 0.362f), "777982", across);
  for (float a : {-0.30f, -0.15f, 0.0f, 0.15f, 0.30f}) {
    const engine::quat turn = glm::angleAxis(a, vec3(1.0f, 0.0f, 0.0f));
    kit.piece(kit.cube, vec3(0.106f, 0.0f, 0.0f) + turn * vec3(0.0f, 0.0f, 0.151f), vec3(0.011f, 0.026f, 0.067f),
              "db4d32", turn);
  }
  return kit.bake();
}

// Bolts, rim ribs and tread blocks that turn with the wheel, and the hub cap with its badge.
engine::MeshRef rotor_mesh() {
  furnish kit;
  constexpr int AROUND = 32;
  for (int k = 0; k < AROUND; ++k) {
    const float a = engine::TAU * static_cast<float>(k) / static_cast<float>(AROUND);
    const engine::quat turn = glm::angleAxis(a, vec3(1.0f, 0.0f, 0.0f));
    // Local z points out along the radius, local y along the rim.
    auto at = [&](float x, float radius) { return vec3(x, 0.0f, 0.0f) + turn * vec3(0.0f, 0.0f, radius); };
    for (float r : {0.134f, 0.156f}) kit.piece(kit.cube, at(0.131f, r), vec3(0.004f, 0.008f, 0.009f), "28262b", turn);
    for (float r : {0.272f, 0.304f}) {
      kit.piece(kit.cube, at(0.127f, r), vec3(0.006f, 0.198f * r, 0.004f), "34393d", turn);
    }
    kit.piece(kit.cube, at(0.112f, 0.342f), vec3(0.027f, 0.011f, 0.029f), "17191d", turn);
  }
  kit.box(0.134f, 0.0f, 0.0f, 0.008f, 0.046f, 0.046f, "252d36");
  for (int i = 0; i < 5; ++i) {
    kit.box(0.139f, 0.0f, 0.008f * static_cast<float>(i - 2), 0.002f, 0.018f, 0.003f, "e4e6e3");
  }
  return kit.bake();
}

// The sport kit: side skirts with their trim lines, corner pieces, diffuser fins and the front lip.
engine::MeshRef sport_kit_mesh() {
  furnish kit;
  for (float s : {-1.0f, 1.0f}) {
    kit.box(0.945f * s, 0.217f, 0.0f, 0.109f, 0.092f, 1.98f, "171d26");
    kit.box(0.999f * s, 0.24f, 0.0f, 0.009f, 0.017f, 1.94f, "adb9c6");
    kit.box(0.83f * s, 0.215f, 2.038f, 0.226f, 0.069f, 0.38f, "171d26");
    kit.box(0.84f * s, 0.229f, -2.047f, 0.195f, 0.068f, 0.36f, "171d26");
  }
  for (int i = -3; i <= 3; ++i) kit.box(0.19f * static_cast<float>(i), 0.23f, -2.196f, 0.03f, 0.175f, 0.332f, "14191f");
  kit.box(0.0f, 0.192f, 2.206f, 1.71f, 0.074f, 0.216f, "171d26");
  return kit.bake();
}

// The reflection inputs start empty, so a finish that never gets a texture samples nothing stray.
void prime(engine::ShaderMaterial& finish) {
  finish.set_param("city_profile", engine::TextureRef{});
  finish.set_param("local_coat", false);
  finish.set_param("cloud_map", engine::TextureRef{});
  finish.set_param("street_glints", std::vector<vec3>(4, vec3(0.0f, -1000.0f, 0.0f)));
}

}  // namespace

engine::MeshRef fastback::SlotGaps::take(const town& district, int slot) {
  engine::MeshRef mesh = district.mesh(slot);
  if (!mesh) {
    missing_ += ' ';
    missing_ += std::to_string(slot);
  }
  return mesh;
}

void fastback::SlotGaps::report(const std::string& what) const {
  if (!missing_.empty()) std::fprintf(stderr, "car model: %s without mesh slots%s\n", what.c_str(), missing_.c_str());
}

int fastback::panel_slot(int style, int slot) {
  const auto row = static_cast<size_t>(engine::mod_pos(style, STYLES));
  for (const SlotSwap& swap : SLOTS[row]) {
    if (swap.panel == 0) break;
    if (swap.panel == slot) return swap.mesh;
  }
  return slot;
}

engine::StandardMaterialRef fastback::solid(std::string_view tint, float metallic, float roughness, float emission) {
  engine::StandardMaterialRef finish = furnish::vehicle_finish();
  finish->albedo = furnish::color(tint);
  finish->metallic = metallic;
  finish->roughness = roughness;
  // The compatibility renderer (the only one the game runs) always wants the emission switched on.
  finish->emission_enabled = true;
  finish->emission = vec3(finish->albedo);
  finish->emission_energy = emission;
  return finish;
}

engine::ShaderMaterialRef fastback::enamel(std::string_view hex, bool glass) {
  auto finish = std::make_shared<engine::ShaderMaterial>("enamel");
  finish->double_sided = true;
  finish->set_param("tint", engine::ShaderColor{furnish::color(hex)});
  finish->set_param("glass", glass);
  prime(*finish);
  return finish;
}

engine::MeshInstance* fastback::part(engine::Node* parent, engine::MeshRef model, engine::MaterialRef finish,
                                     float limit) {
  if (parent == nullptr) return nullptr;
  auto* node = parent->add<engine::MeshInstance>(std::move(model));
  node->material_override = std::move(finish);
  node->visibility_range_end = std::max(0.0f, limit);
  return node;
}

engine::ShaderColor fastback::underglow(int light) {
  const auto& c = GLOW[static_cast<size_t>(engine::mod_pos(light, GLOWS))];
  return engine::ShaderColor{vec4(c[0], c[1], c[2], 1.0f)};
}

void fastback::build(const town& district, int paint_id) {
  if (hinge != nullptr) return;  // built once
  SlotGaps gaps;

  // 1. The district, the door hinge, the sport-kit node and the floor pan.
  models = district;
  auto pivot = std::make_unique<engine::Node>("hinge");
  pivot->set_position(spot(HINGE_SPOT));
  skirt = add<engine::MeshInstance>(nullptr, "skirt");
  skirt->visible = false;
  floor_pan = undercarriage(this);

  // 2. Paints and lining enamels, then a clean body.
  constexpr std::array<std::string_view, 3> LININGS{"19202a", "c3cfda", "19202a"};  // slots 10, 11, 16
  for (size_t i = 0; i < inners.size(); ++i) {
    inners[i] = enamel(LININGS[i]);
    inners[i]->set_param("lining", true);
  }
  paint = enamel(PALETTE[static_cast<size_t>(std::clamp(paint_id, 0, PAINTS - 1))]);
  for (size_t i = 0; i < PAINTS; ++i) {
    peer_paints[i] = enamel(PALETTE[i]);
    traffic_paints[i] = enamel(TRAFFIC[i]);
  }
  repair();

  // 3. The plain finishes, the slot table of finishes, and the windows.
  glass = enamel("132234", true);
  trim = solid("19202a", 0.31f, 0.32f);
  alloy = solid("c3cfda", 0.69f, 0.22f);
  rear = solid("ff2414", 0.13f, 0.21f, 0.9f);
  headlamp = solid("f0f8ff", 0.05f, 0.17f, 2.4f);
  tyre = solid("171b20", 0.03f, 0.86f);
  amber = solid("ff972f", 0.07f, 0.27f, 2.1f);
  upholstery = std::make_shared<engine::ShaderMaterial>("upholstery");
  finishes = {{4, paint},   {14, paint},    {7, glass},  {15, glass},  {10, trim},  {16, trim},  {21, trim},
              {11, alloy},  {18, alloy},    {12, rear},  {13, headlamp}, {17, tyre}, {19, amber}, {20, amber}};
  windows = std::make_shared<engine::ShaderMaterial>("windows");
  windows->double_sided = true;
  windows->transparent = true;
  windows->depth_write = false;
  prime(*windows);
  clear_glass = std::make_shared<engine::ShaderMaterial>("windows");
  clear_glass->double_sided = true;
  clear_glass->transparent = true;
  clear_glass->depth_write = false;
  clear_glass->set_param("tint", 0.0f);
  clear_glass->set_param("strikes", std::vector<engine::vec4>(3, engine::vec4(0.0f)));
  prime(*clear_glass);

  // 4. Seats, steering wheel and the cabin's small parts.
  part(this, gaps.take(district, town::SEATS), upholstery, 32.0f);
  helm = part(this, gaps.take(district, town::STEERING_WHEEL), trim, 28.0f);
  helm->set_position(spot(HELM_SPOT));
  steering_wheel = helm;
  cabin_details();

  // 5. The door hinge, a direct child of the model.
  hinge = add_child(std::move(pivot));
  door_hinge = hinge;

  // 6. Body panels in style 0. The door's panels hang under the hinge, offset back into place.
  for (int slot : PANEL_SLOTS) {
    const bool door = slot == town::DOOR_SKIN || slot == town::DOOR_GLASS || slot == town::DOOR_TRIM;
    engine::MaterialRef finish = finishes.count(slot) != 0 ? finishes[slot] : nullptr;
    if (slot == town::CAR_DARK_TRIM) finish = inners[0];
    if (slot == town::CAR_BRIGHT_METAL) finish = inners[1];
    if (slot == town::DOOR_TRIM) finish = inners[2];
    const bool pane = slot == town::CAR_GLASS || slot == town::DOOR_GLASS;
    if (pane) finish = windows;
    engine::MeshInstance* panel = part(door ? hinge : this, gaps.take(district, slot), finish);
    if (door) panel->set_position(-spot(HINGE_SPOT));
    if (pane) panel->cast_shadow = engine::ShadowCasting::off;
    panels[slot] = panel;
  }
  for (size_t i = 0; i < signals.size(); ++i) {
    signals[i] = panels[town::TURN_SIGNALS + static_cast<int>(i)];
    signals[i]->visible = false;
  }

  // 7. The number plate, read from behind.
  plate = add<engine::Label3D>("plate");
  plate->text = std::string(PLATE);
  plate->font_size = 56;
  plate->pixel_size = 0.00158f;
  plate->outline_size = 0;
  plate->modulate = furnish::color("101824");
  plate->set_position(vec3(0.0f, 0.52f, -2.337f));
  plate->transform.basis = half_turn();
  plate->visibility_range_end = 17.0f;

  // 8. Lamps, grille and badge.
  optics();

  // 9. The wheels: right rear, right front, left rear, left front.
  brake_detail = brake_mesh();
  rotor_detail = rotor_mesh();
  engine::MeshRef tyre_mesh = gaps.take(district, town::TYRE);
  engine::MeshRef rim_mesh = gaps.take(district, RIM_SLOTS[0]);
  for (size_t i = 0; i < wheels.size(); ++i) {
    const float x = WHEEL_SPOTS[i][0];
    const bool right = x < 0.0f;
    engine::Node* wheel = add<engine::Node>("wheel");
    wheel->set_position(vec3(x, WHEEL_RADIUS, WHEEL_SPOTS[i][1]));
    wheels[i] = wheel;
    engine::MeshInstance* brake = part(wheel, brake_detail, nullptr, 10.0f);
    brake->cast_shadow = engine::ShadowCasting::off;
    rotors[i] = wheel->add<engine::Node>("axle");
    engine::MeshInstance* rotor = part(rotors[i], rotor_detail, nullptr, 9.0f);
    rotor->cast_shadow = engine::ShadowCasting::off;
    engine::MeshInstance* cover = part(rotors[i], tyre_mesh, tyre);
    cover->shadow_mesh = wheel_shadow(tyre_mesh);
    rims[i] = part(rotors[i], rim_mesh, alloy);
    rims[i]->shadow_mesh = wheel_shadow(rim_mesh);
    if (right) {
      for (engine::Node* n : {static_cast<engine::Node*>(brake), static_cast<engine::Node*>(rotor),
                              static_cast<engine::Node*>(cover), static_cast<engine::Node*>(rims[i])}) {
        n->transform.basis = half_turn();
      }
    }
  }
  gaps.report("built");
}

void fastback::change_body(int index) {
  body_style = static_cast<int>(engine::mod_pos(index, STYLES));
  SlotGaps gaps;
  for (const auto& [slot, panel] : panels) {
    if (panel != nullptr) panel->mesh = gaps.take(models, panel_slot(body_style, slot));
  }
  gaps.report(BODIES[static_cast<size_t>(body_style)].data());
  repair();
}

void fastback::change_rims(int index) {
  rim_style = static_cast<int>(engine::mod_pos(index, RIM_DESIGNS));
  if (rims[0] == nullptr) return;  // not built
  SlotGaps gaps;
  const engine::MeshRef mesh = gaps.take(models, RIM_SLOTS[static_cast<size_t>(rim_style)]);
  for (engine::MeshInstance* rim : rims) {
    if (rim != nullptr) {
      rim->mesh = mesh;
      rim->shadow_mesh = wheel_shadow(mesh);
    }
  }
  gaps.report("rims");
}

void fastback::tune(const engine::ShaderMaterialRef& road, int film, int glow, bool kit) {
  glass_id = static_cast<int>(engine::mod_pos(film, TINTS));
  light_id = static_cast<int>(engine::mod_pos(glow, GLOWS));
  if (windows) windows->set_param("tint", TINT_STEP * static_cast<float>(glass_id));
  if (road) road->set_param("underbody", underglow(light_id));
  if (skirt == nullptr) return;
  if (kit && !skirt->mesh) skirt->mesh = sport_kit_mesh();
  skirt->visible = kit;
}

void fastback::bind_skyline(engine::TextureRef texture) {
  skyline = std::move(texture);
  for (const engine::ShaderMaterialRef& m : {paint, windows, clear_glass}) {
    if (!m) continue;
    m->set_param("city_profile", skyline);
    m->set_param("local_coat", skyline != nullptr);
  }
}

void fastback::reflect_lamps(const std::vector<vec3>& pool) {
  std::vector<vec3> glints(4, vec3(0.0f, -1000.0f, 0.0f));
  for (size_t i = 0; i < glints.size() && i < pool.size(); ++i) glints[i] = pool[i];
  for (const engine::ShaderMaterialRef& m : {paint, windows, clear_glass}) {
    if (m) m->set_param("street_glints", glints);
  }
}

void fastback::light_sky(const vec3& direction, int period, float clouds) {
  const float glare = 1.0f - 0.94f * std::clamp(std::isfinite(clouds) ? clouds : 0.0f, 0.0f, 1.0f);
  std::vector<engine::ShaderMaterialRef> lit{paint, windows, glass, clear_glass};
  lit.insert(lit.end(), inners.begin(), inners.end());
  lit.insert(lit.end(), traffic_paints.begin(), traffic_paints.end());
  lit.insert(lit.end(), peer_paints.begin(), peer_paints.end());
  for (const engine::ShaderMaterialRef& m : lit) {
    if (!m) continue;
    m->set_param("light_dir", direction);
    m->set_param("glare", glare);
    m->set_param("period", period);
  }
}

}  // namespace city
