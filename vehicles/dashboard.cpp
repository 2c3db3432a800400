// The dashboard model: its pieces, section by section, and the file layout.
#include "vehicles/dashboard.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <utility>

#include "core/furnish.h"
#include "engine/data/file.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"

namespace city {

namespace {

using engine::quat;
using engine::vec3;

constexpr quat NO_TURN(1.0f, 0.0f, 0.0f, 0.0f);
constexpr float SIDES[2] = {-1.0f, 1.0f};  // the left copy, then the right one

quat about_x(float a) {
  return glm::angleAxis(a, vec3(1.0f, 0.0f, 0.0f));
}
quat about_z(float a) {
  return glm::angleAxis(a, vec3(0.0f, 0.0f, 1.0f));
}

float fl(int i) {
  return static_cast<float>(i);
}

// The pieces of one section, collected per (colour, glow) pair in one mesh kit each, the pairs in
// the order in which they first appear. Every piece is scaled, then turned, then moved to its centre.
class Pieces {
 public:
  void box(const vec3& centre, const vec3& size, std::string_view colour, bool glow = false,
           const quat& turn = NO_TURN) {
    furnish& k = kit(colour, glow);
    k.piece(k.cube, centre, size, colour, turn);
  }

  // A sphere of diameter 1 scaled to `size`, its extent along each axis.
  void ball(const vec3& centre, const vec3& size, std::string_view colour, const quat& turn = NO_TURN) {
    furnish& k = kit(colour, false);
    k.piece(k.ball, centre, size, colour, turn);
  }

  // A round torus facing the driver (its axis along z) of outer radius `outer` and tube width
  // `thickness`. The kit has no ring of its own, so it goes into the kit's arrays directly.
  void ring(const vec3& centre, float outer, float thickness, std::string_view colour, bool glow = false) {
    furnish& k = kit(colour, glow);
    engine::TorusShape shape;
    shape.outer_radius = outer;
    shape.inner_radius = outer - thickness;
    shape.rings = dashboard::RING_STEPS;
    shape.ring_segments = dashboard::RING_TUBE;
    const engine::SurfaceArrays torus = engine::torus_arrays(shape);
    const quat face = about_x(engine::PI / 2.0f);  // the torus' own axis, y, onto z
    const auto base = static_cast<uint32_t>(k.positions.size());
    const engine::vec4 tint = furnish::color(colour);
    for (size_t i = 0; i < torus.positions.size(); ++i) {
      k.positions.push_back(centre + face * torus.positions[i]);
      k.normals.push_back(face * torus.normals[i]);
      k.colors.push_back(tint);
    }
    for (uint32_t index : torus.indices) k.indices.push_back(base + index);
  }

  dashboard::Section merged() const {
    dashboard::Section out;
    for (const Group& g : groups_) {
      engine::SurfaceArrays a;
      a.positions = g.kit.positions;
      a.normals = g.kit.normals;
      a.colors = g.kit.colors;
      a.indices = g.kit.indices;
      out.push_back(dashboard::Entry{engine::make_mesh(std::move(a)), g.colour, g.glow});
    }
    return out;
  }

 private:
  struct Group {
    std::string colour;
    bool glow = false;
    furnish kit;
  };

  furnish& kit(std::string_view colour, bool glow) {
    for (Group& g : groups_) {
      if (g.colour == colour && g.glow == glow) return g.kit;
    }
    Group& g = groups_.emplace_back();
    g.colour = std::string(colour);
    g.glow = glow;
    g.kit.ball.segments = dashboard::SPHERE_SEGMENTS;
    g.kit.ball.rings = dashboard::SPHERE_RINGS;
    return g.kit;
  }

  std::deque<Group> groups_;  // the kits key their cached primitives by address: they never move
};

constexpr std::string_view LEATHER = dashboard::LEATHER, UPHOLSTERY = dashboard::UPHOLSTERY,
                           DARK = dashboard::DARK, SILVER = dashboard::SILVER, CYAN = dashboard::CYAN,
                           INK = dashboard::INK;
constexpr std::string_view WARNING_MARKS = "ff835c";
constexpr bool GLOW = true;

dashboard::Section dash_section() {
  Pieces p;
  p.box(vec3(0.0f, -0.469f, -0.928f), vec3(3.2f, 0.302f, 0.439f), DARK, false, about_x(0.106f));  // dash top
  p.box(vec3(0.0f, -0.369f, -0.699f), vec3(3.2f, 0.01f, 0.015f), SILVER);     // trim strip
  p.box(vec3(0.0f, -0.358f, -0.69f), vec3(3.2f, 0.004f, 0.01f), CYAN, GLOW);  // light strip
  p.box(vec3(0.0f, -0.261f, -0.764f), vec3(0.468f, 0.212f, 0.071f), INK);     // binnacle back
  const auto gauge = [](float s) {
    return vec3(dashboard::GAUGE.x * s, dashboard::GAUGE.y, dashboard::GAUGE.z);
  };
  for (float s : SIDES) p.ring(gauge(s), 0.09f, 0.005f, SILVER);
  // Marks: 17 over 4.62 rad, every fourth a long one, the last three in the warning colour.
  for (float s : SIDES) {
    for (int j = 0; j <= 16; ++j) {
      const float a = -2.31f + 4.62f * fl(j) / 16.0f;
      const vec3 size = j % 4 == 0 ? vec3(0.002f, 0.012f, 0.002f) : vec3(0.002f, 0.006f, 0.002f);
      p.box(gauge(s) + vec3(0.073f * std::sin(a), 0.073f * std::cos(a), 0.002f), size,
            j < 14 ? CYAN : WARNING_MARKS, GLOW, about_z(-a));
    }
  }
  for (float s : SIDES)
    p.box(vec3(0.53f * s, -0.342f, -0.746f), vec3(0.51f, 0.092f, 0.091f), LEATHER, false, about_x(0.12f));
  for (float s : SIDES)
    p.box(vec3(0.53f * s, -0.323f, -0.694f), vec3(0.51f, 0.012f, 0.014f), UPHOLSTERY);  // piping
  for (float s : SIDES) {
    for (int j = 0; j < 35; ++j)
      p.box(vec3(s * (0.29f + 0.014f * fl(j)), -0.313f, -0.691f), vec3(0.007f, 0.0018f, 0.003f),
            SILVER);  // stitches
  }
  for (float s : SIDES) {
    for (int i = 0; i < 12; ++i) {  // the hood over each gauge, in 12 segments
      const float a = -1.32f + 2.64f * fl(i) / 11.0f;
      p.box(vec3(0.129f * s, -0.256f, -0.71f) + vec3(0.101f * std::sin(a), 0.101f * std::cos(a), -0.004f),
            vec3(0.026f, 0.013f, 0.055f), DARK, false, about_z(-a));
    }
  }
  for (float s : SIDES)
    p.box(vec3(0.129f * s, -0.268f, -0.709f), vec3(0.012f, 0.012f, 0.01f), SILVER);  // hubs
  p.box(vec3(0.0f, -0.155f, -0.757f), vec3(0.476f, 0.018f, 0.099f), DARK);           // hood top
  for (float s : SIDES)
    p.box(vec3(0.262f * s, -0.281f, -0.744f), vec3(0.061f, 0.154f, 0.052f), INK);  // vents
  for (float s : SIDES) {
    for (int k = 0; k < 8; ++k)
      p.box(vec3(0.262f * s, -0.217f - 0.018f * fl(k), -0.715f), vec3(0.052f, 0.004f, 0.038f), DARK, false,
            about_x(0.34f));  // louvres
  }
  for (float s : SIDES)
    p.box(vec3(0.262f * s, -0.264f, -0.69f), vec3(0.035f, 0.008f, 0.01f), SILVER);  // vent knobs
  p.box(vec3(0.41f, -0.193f, -0.731f), vec3(0.304f, 0.171f, 0.035f), DARK);         // screen housing
  p.box(dashboard::SCREEN, vec3(0.29f, 0.156f, 0.01f), INK);                        // screen
  p.box(vec3(0.41f, -0.239f, -0.703f), vec3(0.254f, 0.002f, 0.003f), SILVER);       // screen rule
  for (int i = 0; i < 24; ++i) {                                                    // level bars
    const float h = 0.007f + 0.019f * std::fabs(std::sin(1.243f * fl(i)) * std::cos(0.22f * fl(i)));
    p.box(vec3(0.284f + 0.011f * fl(i), -0.224f, -0.703f), vec3(0.005f, h, 0.002f), CYAN, GLOW);
  }
  const auto button = [](int j) { return vec3(0.331f + 0.077f * fl(j), -0.291f, -0.681f); };
  for (int j = 0; j < 3; ++j) p.ring(button(j), 0.028f, 0.004f, SILVER);
  for (int j = 0; j < 3; ++j)
    p.box(button(j) + vec3(0.0f, 0.017f, 0.007f), vec3(0.004f, 0.012f, 0.004f), CYAN, GLOW);
  return p.merged();
}

dashboard::Section wheel_section() {
  Pieces p;
  const auto grip = [](float s) { return vec3(0.145f * s, 0.047f, 0.015f); };
  p.ring(vec3(0.0f), 0.162f, 0.029f, DARK);   // rim
  p.ring(vec3(0.0f), 0.14f, 0.003f, SILVER);  // inner line
  for (float s : SIDES)
    p.box(vec3(0.095f * s, 0.014f, 0.0f), vec3(0.123f, 0.032f, 0.029f), SILVER, false, about_z(0.12f * s));
  for (float s : SIDES)
    p.box(vec3(0.103f * s, 0.015f, 0.013f), vec3(0.07f, 0.024f, 0.021f), INK);  // spoke pads
  for (float s : SIDES) {
    for (int i = 0; i < 3; ++i)
      p.box(vec3(s * (0.087f + 0.014f * fl(i)), 0.018f, 0.024f), vec3(0.007f, 0.005f, 0.002f), CYAN, GLOW);
  }
  for (float s : SIDES)
    p.ball(grip(s) + vec3(0.048f * s, -0.112f, 0.045f), vec3(0.077f, 0.236f, 0.081f), "223449",
           about_z(0.37f * s));
  for (float s : SIDES)
    p.ball(grip(s) + vec3(0.018f * s, -0.038f, 0.018f), vec3(0.061f, 0.076f, 0.056f), "cb896d",
           about_z(0.37f * s));
  for (float s : SIDES) {
    for (int i = 0; i < 12; ++i) {  // rim marks on the lower half
      const float a = 0.11f * fl(i) - 1.42f;
      p.box(vec3(0.151f * s * std::cos(a), 0.151f * std::sin(a), 0.015f), vec3(0.002f, 0.009f, 0.002f),
            SILVER, false, about_z(s * a));
    }
  }
  for (float s : SIDES) p.ball(grip(s), vec3(0.052f, 0.067f, 0.057f), "db9a79");  // palms
  for (float s : SIDES) {
    for (int i = 0; i < 4; ++i)
      p.ball(grip(s) + vec3(-0.013f * s, 0.012f * (fl(i) - 1.6f), 0.013f), vec3(0.03f, 0.012f, 0.018f),
             "e7ac88");
  }
  for (float s : SIDES)
    p.ball(grip(s) + vec3(-0.024f * s, -0.006f, 0.013f), vec3(0.023f, 0.037f, 0.019f), "f1b08a");
  p.box(vec3(0.0f, -0.088f, 0.0f), vec3(0.03f, 0.112f, 0.017f), SILVER);        // lower spoke
  p.ball(vec3(0.0f), vec3(0.134f, 0.114f, 0.081f), DARK);                       // hub
  p.box(vec3(0.0f, 0.009f, 0.041f), vec3(0.036f, 0.008f, 0.003f), CYAN, GLOW);  // hub light
  p.box(vec3(0.0f, -0.005f, 0.041f), vec3(0.024f, 0.005f, 0.003f), SILVER);     // hub badge
  for (float s : SIDES) {
    for (int i = 0; i < 15; ++i) {  // rim stitches on the upper half
      const float a = 0.077f * fl(i) + 0.086f;
      p.box(vec3(0.148f * s * std::sin(a), 0.148f * std::cos(a), 0.015f), vec3(0.006f, 0.002f, 0.0017f),
            UPHOLSTERY, false, about_z(-s * a));
    }
  }
  for (float s : SIDES)
    p.box(vec3(0.114f * s, 0.048f, -0.037f), vec3(0.036f, 0.096f, 0.012f), SILVER, false,
          about_z(-0.32f * s));
  for (float s : SIDES)
    p.box(vec3(0.104f * s, 0.074f, -0.028f), vec3(0.014f, 0.003f, 0.003f), DARK);  // minus strokes
  p.box(vec3(0.104f, 0.074f, -0.028f), vec3(0.003f, 0.014f, 0.003f), DARK);  // the right paddle's plus stroke
  p.box(vec3(0.0f, 0.147f, 0.014f), vec3(0.009f, 0.027f, 0.004f), CYAN);     // top marker, not glowing
  return p.merged();
}

// An upward chevron of two glowing strokes inside a silver ring.
dashboard::Section pointer_section() {
  Pieces p;
  p.ring(vec3(0.0f), 0.039f, 0.002f, SILVER);
  for (float s : SIDES)
    p.box(vec3(0.011f * s, 0.0f, 0.0f), vec3(0.008f, 0.047f, 0.003f), CYAN, GLOW, about_z(0.48f * s));
  return p.merged();
}

// Arm and blade in the pivot's frame, reaching to the left of the pivot.
dashboard::Section wiper_section() {
  Pieces p;
  p.box(vec3(-0.17f, 0.009f, 0.0f), vec3(0.346f, 0.008f, 0.009f), INK, false, about_z(-0.054f));
  p.box(vec3(-0.407f, 0.021f, 0.0f), vec3(0.34f, 0.014f, 0.013f), INK);
  return p.merged();
}

bool is_hex_colour(const std::string& s) {
  if (s.size() != 6) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// One [mesh, colour, glow] entry of the file, or the reason it is not one.
bool read_entry(const engine::ResourceValue& value, dashboard::Entry& out, std::string& why) {
  const engine::ResourceList* fields = value.get<engine::ResourceList>();
  if (fields == nullptr || fields->size() != 3) {
    why = "an entry is not a list of mesh, colour and glow";
    return false;
  }
  const engine::MeshRef* mesh = (*fields)[0].get<engine::MeshRef>();
  if (mesh == nullptr || *mesh == nullptr || (*mesh)->surfaces.size() != 1) {
    why = "an entry has no single-surface mesh";
    return false;
  }
  const engine::SurfaceArrays& arrays = (*mesh)->surfaces[0].arrays;
  if (arrays.positions.empty() || arrays.indices.empty() || !engine::surface_is_valid(arrays)) {
    why = "an entry's mesh has no indexed triangles";
    return false;
  }
  const std::string* colour = (*fields)[1].get<std::string>();
  if (colour == nullptr || !is_hex_colour(*colour)) {
    why = "an entry's colour is not rrggbb text";
    return false;
  }
  const int64_t* glow = (*fields)[2].get<int64_t>();
  if (glow == nullptr || (*glow != 0 && *glow != 1)) {
    why = "an entry's glow is not 0 or 1";
    return false;
  }
  out = dashboard::Entry{*mesh, *colour, *glow == 1};
  return true;
}

}  // namespace

void dashboard::bake() {
  std::vector<Section> sections;
  sections.push_back(dash_section());
  sections.push_back(wheel_section());
  sections.push_back(pointer_section());
  sections.push_back(wiper_section());
  panels = std::move(sections);
}

bool dashboard::read(const engine::Resource& resource, std::string* why) {
  std::string reason;
  const engine::ResourceValue* field = resource.find("panels");
  const engine::ResourceList* sections = field != nullptr ? field->get<engine::ResourceList>() : nullptr;
  std::vector<Section> out;
  if (sections == nullptr) {
    reason = "no list of panels";
  } else if (sections->size() != SECTIONS) {
    reason = std::to_string(sections->size()) + " sections instead of " + std::to_string(SECTIONS);
  } else {
    for (const engine::ResourceValue& s : *sections) {
      const engine::ResourceList* entries = s.get<engine::ResourceList>();
      if (entries == nullptr) {
        reason = "a section is not a list";
        break;
      }
      Section& section = out.emplace_back();
      for (const engine::ResourceValue& e : *entries) {
        if (!read_entry(e, section.emplace_back(), reason)) break;
      }
      if (!reason.empty()) break;
    }
  }
  if (!reason.empty()) {
    if (why != nullptr) *why = reason;
    return false;
  }
  panels = std::move(out);
  return true;
}

engine::Resource dashboard::resource() const {
  engine::ResourceList sections;
  for (const Section& section : panels) {
    engine::ResourceList entries;
    for (const Entry& e : section)
      entries.push_back(engine::ResourceList{e.mesh, e.colour, int64_t{e.glow ? 1 : 0}});
    sections.push_back(std::move(entries));
  }
  engine::Resource r;
  r.set("panels", std::move(sections));
  return r;
}

dashboard dashboard::load(const std::string& path) {
  dashboard model;
  engine::File probe;  // the file is optional: one that cannot be opened is simply not there
  if (probe.open(path)) {
    probe.close();
    engine::ResourceResult loaded = engine::load_resource(path);
    std::string why = loaded.error;
    if (loaded.resource && model.read(*loaded.resource, &why)) return model;
    std::fprintf(stderr, "Unusable dashboard model %s (%s): building it in code\n", path.c_str(),
                 why.c_str());
  }
  model.bake();
  return model;
}

}  // namespace city
