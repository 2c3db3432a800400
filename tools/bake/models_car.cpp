// The car: six body styles lofted from side outlines, with their glass, trim, lamps and the driver's
// door, and the parts every style shares (tyre, three rim designs, turn lenses, seats, steering wheel
// and the trim that only the city's other cars draw).
//
// Car frame: y up, +z forward, +x to the left, the origin on the ground midway between the axles.
// Wheels at x = ±0.861, z = ±1.4, radius 0.357. The lamp and badge details that the game adds itself
// sit on the tail face at z ≈ -2.29 + 0.095 x² and the nose at z ≈ 2.33 - 0.095 x², so the bodies
// keep those faces.
#include "engine/scene/mesh_tools.h"
#include "tools/bake/model_kit.h"
#include "tools/bake/models.h"

#include <algorithm>
#include <cmath>

namespace bake {

namespace {

constexpr float PI = engine::PI;

// Vertex colours: what each slot looks like under a plain vertex-colour material. The game draws the
// slots with its own finishes.
constexpr const char* PAINT = "17caba";
constexpr const char* GLASS = "132234";
constexpr const char* DARK = "19202a";
constexpr const char* METAL = "c3cfda";
constexpr const char* TAIL = "ff2414";
constexpr const char* HEAD = "f0f8ff";
constexpr const char* TYRE = "171b20";
constexpr const char* AMBER = "ff972f";
constexpr const char* CLOTH = "3a3f4a";

constexpr float WHEEL_Z = 1.4f, WHEEL_R = 0.357f;
constexpr float HALF_W = 0.92f;   // body half width at the flanks
constexpr float BELT_X = 0.86f;   // glass half width at the belt line
constexpr float NOSE_Z = 2.325f;  // front face at the middle
constexpr float TAIL_Z = -2.29f;  // tail face at the middle
constexpr float B_PILLAR = -0.47f;
// The driver's door (left side): hinge edge at z 0.74, rear edge at -0.45, from the sill to the belt.
constexpr float DOOR_FRONT = 0.74f, DOOR_REAR = -0.45f, DOOR_BOTTOM = 0.31f, DOOR_TOP = 0.92f;

vec4 col(const char* hex) { return city::furnish::color(hex); }

struct Style {
  float nose_y;        // top of the front face
  float belt;          // top of the body along the cabin
  float tail_y;        // top of the tail face
  float sill;          // bottom line between the arches
  float arch;          // wheel-arch radius
  vec2 cowl, roof_front, roof_rear, rear_base;  // greenhouse outline (z, y)
  float roof_x;        // roof half width
  bool open = false;   // no roof
  bool wing = false;
  bool flares = false;
  bool rails = false;
};

// 0 fastback, 1 estate, 2 sport, 3 off-roader, 4 people carrier, 5 open car.
const Style STYLES[CAR_STYLES] = {
    {0.72f, 0.92f, 0.90f, 0.28f, 0.40f, {1.30f, 0.92f}, {0.35f, 1.38f}, {-0.62f, 1.37f}, {-1.86f, 0.93f}, 0.66f},
    {0.72f, 0.92f, 0.93f, 0.28f, 0.40f, {1.30f, 0.92f}, {0.35f, 1.41f}, {-2.02f, 1.40f}, {-2.23f, 0.95f}, 0.68f,
     false, false, false, true},
    {0.63f, 0.92f, 0.90f, 0.24f, 0.41f, {1.30f, 0.92f}, {0.35f, 1.38f}, {-0.62f, 1.37f}, {-1.86f, 0.93f}, 0.66f,
     false, true, true, false},
    {0.86f, 0.96f, 0.97f, 0.36f, 0.44f, {1.42f, 0.96f}, {0.52f, 1.66f}, {-2.05f, 1.66f}, {-2.25f, 0.99f}, 0.76f,
     false, false, true, true},
    {0.80f, 0.97f, 0.97f, 0.30f, 0.40f, {1.74f, 0.97f}, {0.92f, 1.80f}, {-2.12f, 1.82f}, {-2.27f, 0.99f}, 0.80f},
    {0.70f, 0.90f, 0.89f, 0.28f, 0.40f, {1.28f, 0.90f}, {0.86f, 1.20f}, {0.86f, 1.20f}, {-1.12f, 0.90f}, 0.66f,
     true},
};

float smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}

// The plan shape of the body: the ends curve back toward the corners and the corners draw in.
vec3 body_shape(float x, float z, float y) {
  const float front = smooth(1.85f, 2.3f, z), rear = smooth(-1.85f, -2.25f, z);
  const float t = std::max(front, rear);
  const float xs = x * (1.f - 0.07f * t);
  const float zs = z - (front - rear) * 0.095f * xs * xs;
  return vec3(xs, y, zs);
}

// Side outline of the lower body in (z, y), the wheel arches cut out of its bottom edge.
std::vector<vec2> lower_outline(const Style& s, bool notch) {
  std::vector<vec2> o;
  // Nose, bottom up.
  o.push_back({NOSE_Z - 0.10f, s.sill - 0.02f});
  o.push_back({NOSE_Z - 0.01f, s.sill + 0.08f});
  o.push_back({NOSE_Z, 0.42f});
  o.push_back({NOSE_Z - 0.005f, std::min(0.66f, s.nose_y - 0.04f)});
  o.push_back({NOSE_Z - 0.04f, s.nose_y});
  // Bonnet up to the windscreen base.
  const vec2 cowl = s.cowl;
  for (int k = 1; k <= 5; ++k) {
    const float t = static_cast<float>(k) / 5.f;
    const float z = (NOSE_Z - 0.04f) + (cowl.x - (NOSE_Z - 0.04f)) * t;
    const float y = s.nose_y + (s.belt - s.nose_y) * std::sin(t * PI / 2.f);
    o.push_back({z, y});
  }
  if (notch) {  // open car: the cabin tub between the windscreen and the rear deck
    o.push_back({cowl.x - 0.33f, s.belt});
    o.push_back({cowl.x - 0.33f, 0.62f});  // clear of the front arch
    o.push_back({s.rear_base.x + 0.12f, 0.62f});
    o.push_back({s.rear_base.x + 0.12f, s.belt});
    o.push_back({s.rear_base.x, s.belt});
  } else {
    o.push_back({(cowl.x + s.rear_base.x) * 0.5f, s.belt});
    o.push_back({s.rear_base.x, s.belt});
  }
  // Rear deck down to the tail.
  const float tail_top_z = TAIL_Z + 0.05f;
  for (int k = 1; k <= 3; ++k) {
    const float t = static_cast<float>(k) / 3.f;
    o.push_back({s.rear_base.x + (tail_top_z - s.rear_base.x) * t, s.belt + (s.tail_y - s.belt) * t});
  }
  // Tail face, top down.
  o.push_back({TAIL_Z, s.tail_y - 0.05f});
  o.push_back({TAIL_Z - 0.005f, 0.55f});
  o.push_back({TAIL_Z + 0.01f, s.sill + 0.08f});
  o.push_back({TAIL_Z + 0.09f, s.sill - 0.01f});
  // Bottom edge, rear to front, round both arches.
  for (float cz : {-WHEEL_Z, WHEEL_Z}) {
    o.push_back({cz - s.arch - 0.06f, s.sill});
    for (int k = 0; k <= 10; ++k) {
      const float a = PI + 0.12f - (PI + 0.24f) * static_cast<float>(k) / 10.f;
      o.push_back({cz + s.arch * std::cos(a), std::max(s.sill, WHEEL_R + s.arch * std::sin(a))});
    }
    o.push_back({cz + s.arch + 0.06f, s.sill});
  }
  return o;
}

// Across the car: rounded shoulders at the flanks, and enough stations between them for the curved
// nose and tail to follow z = ±(end - 0.095 x²).
const std::vector<Station> BODY_STATIONS{{-HALF_W, 0.06f}, {-HALF_W + 0.03f, 0.015f}, {-HALF_W + 0.08f, 0.f},
                                         {-0.6f, 0.f},     {-0.3f, 0.f},               {0.f, 0.f},
                                         {0.3f, 0.f},      {0.6f, 0.f},                {HALF_W - 0.08f, 0.f},
                                         {HALF_W - 0.03f, 0.015f}, {HALF_W, 0.06f}};

// Half width of the glass at height y (the cabin leans in toward the roof).
float glass_x(const Style& s, float y) {
  const float t = std::clamp((y - s.cowl.y) / std::max(0.05f, s.roof_front.y - s.cowl.y), 0.f, 1.f);
  return BELT_X + (s.roof_x - BELT_X) * t;
}

// A curved pane across the car from the edge a (z, y) to the edge b, `inset` in from the pillars.
void pane(Kit& kit, const Style& s, vec2 a, vec2 b, float inset, float bow, const char* colour) {
  std::vector<std::vector<vec3>> rows;
  for (int r = 0; r <= 3; ++r) {
    const float t = static_cast<float>(r) / 3.f;
    const vec2 p = a + (b - a) * t;
    const float hw = glass_x(s, p.y) - inset;
    std::vector<vec3> row;
    for (int c = 0; c <= 6; ++c) {
      const float u = -1.f + 2.f * static_cast<float>(c) / 6.f;
      const float dz = (a.x > b.x ? 1.f : -1.f) * bow * (1.f - u * u);
      row.push_back(vec3(u * hw, p.y + 0.02f * (1.f - u * u) * t, p.x + dz));
    }
    rows.push_back(row);
  }
  kit.sheet(rows, false, col(colour), vec3(0.f, 0.9f, (a.x + b.x) * 0.5f - (a.x > b.x ? 0.5f : -0.5f)));
}

// A side window on side `side` (+1 left): an outline in (z, y), laid on the leaning cabin side.
void side_window(Kit& kit, const Style& s, int side, const std::vector<vec2>& zy, const char* colour) {
  std::vector<vec3> pts;
  for (const vec2& p : zy) pts.push_back(vec3(side * (glass_x(s, p.y) + 0.004f), p.y, p.x));
  const float k = (BELT_X - s.roof_x) / std::max(0.05f, s.roof_front.y - s.cowl.y);
  kit.fill(pts, vec3(static_cast<float>(side), k, 0.f), col(colour));
}

// Shrinks an outline toward its centre by `by` (window frames).
std::vector<vec2> shrunk(const std::vector<vec2>& zy, float by) {
  vec2 c(0.f);
  for (const vec2& p : zy) c += p;
  c /= static_cast<float>(zy.size());
  std::vector<vec2> out;
  for (const vec2& p : zy) {
    const vec2 d = c - p;
    const float len = glm::length(d);
    out.push_back(len > by ? p + d / len * by : p);
  }
  return out;
}

// The front and rear side windows of one side, split at the B pillar.
std::vector<vec2> front_window(const Style& s) {
  if (s.open) return {{1.05f, s.belt + 0.01f}, {0.98f, s.belt + 0.20f}, {-0.30f, s.belt + 0.14f}, {-0.38f, s.belt + 0.01f}};
  const vec2 c = s.cowl + vec2(-0.10f, 0.02f);
  const vec2 top = s.roof_front + vec2(-0.06f, -0.04f);
  return shrunk({c, top, {B_PILLAR + 0.05f, s.roof_front.y - 0.04f}, {B_PILLAR + 0.05f, s.belt + 0.02f}}, 0.02f);
}
std::vector<vec2> rear_window(const Style& s) {
  const float y = s.roof_rear.y - 0.04f;
  const vec2 end = s.rear_base + vec2(0.12f, 0.03f);
  const vec2 top = s.roof_rear + vec2(0.05f, -0.04f);
  return shrunk({{B_PILLAR - 0.05f, s.belt + 0.02f}, {B_PILLAR - 0.05f, y}, top, end}, 0.02f);
}

// A thin closed slab following an outline (z, y) at x between x0 and x1 (door skins, walls, roofs).
void slab(Kit& kit, const std::vector<vec2>& zy, float x0, float x1, float round, const char* colour) {
  kit.loft_x(zy, {{x0, round}, {x0 + round, 0.f}, {x1 - round, 0.f}, {x1, round}}, col(colour));
}

// Rounded rectangle outline in (z, y).
std::vector<vec2> rounded(float z0, float z1, float y0, float y1, float r) {
  std::vector<vec2> o;
  const vec2 c[4] = {{z1 - r, y1 - r}, {z0 + r, y1 - r}, {z0 + r, y0 + r}, {z1 - r, y0 + r}};
  for (int q = 0; q < 4; ++q)
    for (int k = 0; k <= 3; ++k) {
      const float a = PI / 2.f * (static_cast<float>(q) + static_cast<float>(k) / 3.f);
      o.push_back(c[q] + vec2(std::cos(a), std::sin(a)) * r);
    }
  return o;
}

// Plastic or painted flares over the arches on both sides.
void flares(Kit& kit, const Style& s, float thick, const char* colour) {
  for (float cz : {-WHEEL_Z, WHEEL_Z}) {
    for (int side : {-1, 1}) {
      std::vector<std::vector<vec3>> rows;
      for (int k = 0; k <= 10; ++k) {
        const float a = PI + 0.1f - (PI + 0.2f) * static_cast<float>(k) / 10.f;
        const vec2 dir(std::cos(a), std::sin(a));
        std::vector<vec3> row;
        for (auto [r, x] : {std::pair{s.arch - 0.01f, HALF_W - 0.10f}, {s.arch, HALF_W + 0.005f},
                            {s.arch + thick * 0.6f, HALF_W + thick * 0.5f}, {s.arch + thick, HALF_W - 0.01f}}) {
          row.push_back(vec3(side * x, WHEEL_R + dir.y * r, cz + dir.x * r));
        }
        rows.push_back(row);
      }
      kit.sheet(rows, false, col(colour), vec3(0.f, WHEEL_R, cz));
    }
  }
}

// Lamp lens strips that follow the curved tail or nose: from x0 to x1 on both sides.
void lamp_strip(Kit& kit, bool front, float x0, float x1, float y, float h, float depth, const char* colour) {
  for (int side : {-1, 1}) {
    const int n = std::max(1, static_cast<int>(std::ceil((x1 - x0) / 0.08f)));
    for (int k = 0; k < n; ++k) {
      const float xa = x0 + (x1 - x0) * static_cast<float>(k) / static_cast<float>(n);
      const float xb = x0 + (x1 - x0) * static_cast<float>(k + 1) / static_cast<float>(n);
      const float xm = 0.5f * (xa + xb);
      const float z = front ? NOSE_Z - 0.095f * xm * xm : TAIL_Z + 0.095f * xm * xm;
      kit.block(vec3(side * xm, y, z + (front ? -0.5f : 0.5f) * depth * 0.5f), vec3(xb - xa + 0.004f, h, depth),
                colour, Kit::turn((front ? 1.f : -1.f) * side * 0.19f * xm));
    }
  }
}

struct Panels {
  engine::MeshRef shell, glass, dark, metal, tail, head, door_glass, door_trim;
};

Panels body(int index) {
  const Style& s = STYLES[index];
  Kit shell, glass, dark, metal, tail, head, dglass, dtrim;
  const vec4 paint = col(PAINT);

  // Lower body.
  shell.loft_x(lower_outline(s, s.open), BODY_STATIONS, paint, body_shape);
  if (s.open) {  // cabin walls either side of the tub, the driver's door leaving its gap on the left
    const float z0 = s.rear_base.x + 0.12f, z1 = s.cowl.x - 0.33f;
    slab(shell, rounded(z0, z1, 0.60f, s.belt, 0.02f), -HALF_W, -HALF_W + 0.07f, 0.015f, PAINT);
    slab(shell, rounded(DOOR_FRONT + 0.01f, z1, 0.60f, s.belt, 0.02f), HALF_W - 0.07f, HALF_W, 0.015f, PAINT);
    slab(shell, rounded(z0, DOOR_REAR - 0.01f, 0.60f, s.belt, 0.02f), HALF_W - 0.07f, HALF_W, 0.015f, PAINT);
    // Rear deck humps behind the seats and the windscreen frame.
    for (int side : {-1, 1})
      shell.ellipsoid(vec3(side * 0.36f, s.belt, -1.05f), vec3(0.42f, 0.16f, 0.7f), PAINT);
    for (int side : {-1, 1})
      shell.stem(vec3(side * (glass_x(s, s.cowl.y) + 0.01f), s.cowl.y, s.cowl.x),
                 vec3(side * (glass_x(s, s.roof_front.y) + 0.01f), s.roof_front.y, s.roof_front.x), 0.05f, PAINT);
    shell.stem(vec3(-s.roof_x - 0.17f, s.roof_front.y + 0.01f, s.roof_front.x),
               vec3(s.roof_x + 0.17f, s.roof_front.y + 0.01f, s.roof_front.x), 0.05f, PAINT);
  } else {
    // Roof: a thin crowned slab from the windscreen header to the rear header.
    std::vector<vec2> roof;
    const vec2 a = s.roof_front, b = s.roof_rear;
    for (int k = 0; k <= 6; ++k) {
      const float t = static_cast<float>(k) / 6.f;
      roof.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t + 0.035f + 0.025f * std::sin(t * PI)});
    }
    for (int k = 6; k >= 0; --k) {
      const float t = static_cast<float>(k) / 6.f;
      roof.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t - 0.015f});
    }
    std::reverse(roof.begin(), roof.end());
    const float rx = s.roof_x + 0.035f;
    shell.loft_x(roof, {{-rx, 0.03f}, {-rx + 0.05f, 0.f}, {rx - 0.05f, 0.f}, {rx, 0.03f}}, paint);
    // Pillars: A along the windscreen edges, C (or the estate's D) along the rear pane edges.
    for (int side : {-1, 1}) {
      const float fx = static_cast<float>(side);
      shell.stem(vec3(fx * (glass_x(s, s.cowl.y) + 0.005f), s.cowl.y, s.cowl.x),
                 vec3(fx * (s.roof_x + 0.01f), s.roof_front.y, s.roof_front.x), 0.085f, PAINT);
      shell.stem(vec3(fx * (s.roof_x + 0.01f), s.roof_rear.y, s.roof_rear.x),
                 vec3(fx * (glass_x(s, s.rear_base.y) + 0.005f), s.rear_base.y + 0.02f, s.rear_base.x + 0.03f), 0.08f, PAINT);
    }
  }
  // Mirrors on the door corners.
  for (int side : {-1, 1}) {
    shell.ellipsoid(vec3(side * 1.0f, s.belt + 0.1f, DOOR_FRONT - 0.05f), vec3(0.13f, 0.11f, 0.17f), PAINT);
    dark.stem(vec3(side * 0.9f, s.belt + 0.03f, DOOR_FRONT - 0.02f), vec3(side * 0.98f, s.belt + 0.09f, DOOR_FRONT - 0.05f),
              0.04f, DARK);
  }
  if (s.wing) {  // sport: rear wing on two posts, front splitter, bonnet vents
    shell.block(vec3(0.f, 1.13f, -2.08f), vec3(1.62f, 0.035f, 0.30f), PAINT, Kit::about(vec3(1, 0, 0), 0.10f));
    for (int side : {-1, 1}) {
      shell.block(vec3(side * 0.81f, 1.11f, -2.08f), vec3(0.02f, 0.14f, 0.34f), PAINT);
      shell.stem(vec3(side * 0.55f, s.tail_y - 0.02f, -2.05f), vec3(side * 0.55f, 1.12f, -2.08f), 0.05f, PAINT);
    }
    dark.block(vec3(0.f, 0.22f, 2.26f), vec3(1.70f, 0.04f, 0.22f), DARK);
    for (int k = -2; k <= 2; ++k)
      dark.block(vec3(0.09f * static_cast<float>(k), 0.79f, 1.75f), vec3(0.05f, 0.03f, 0.36f), DARK,
                 Kit::about(vec3(1, 0, 0), -0.08f));
    for (int side : {-1, 1}) dark.block(vec3(side * 0.935f, 0.55f, 0.85f), vec3(0.02f, 0.12f, 0.2f), DARK);
  }
  if (s.flares) flares(s.wing ? shell : dark, s, s.wing ? 0.09f : 0.12f, s.wing ? PAINT : DARK);

  // Dark trim: the wheel wells, bumper skirts, sills, grille, window seals and the B pillars.
  // The wells end inboard of the wheels' inner faces, so a steered wheel never cuts them.
  for (float cz : {-WHEEL_Z, WHEEL_Z}) dark.axle_drum(vec3(0.f, WHEEL_R, cz), 2.f * s.arch - 0.02f, 1.46f, DARK);
  dark.block(vec3(0.f, s.sill + 0.03f, NOSE_Z - 0.06f), vec3(1.5f, 0.09f, 0.1f), DARK);
  dark.block(vec3(0.f, s.sill + 0.04f, TAIL_Z + 0.07f), vec3(1.45f, 0.10f, 0.1f), DARK);
  dark.block(vec3(0.f, 0.432f, NOSE_Z + 0.005f), vec3(0.82f, 0.22f, 0.02f), "0e1218");
  for (int side : {-1, 1}) {
    const float fx = static_cast<float>(side);
    dark.block(vec3(fx * (HALF_W - 0.005f), s.sill + 0.025f, 0.f), vec3(0.03f, 0.06f, 2.f * (WHEEL_Z - s.arch) - 0.1f), DARK);
    dark.stem(vec3(fx * (BELT_X + 0.015f), s.belt + 0.005f, s.cowl.x - 0.08f),
              vec3(fx * (BELT_X + 0.015f), s.belt + 0.005f, s.rear_base.x + 0.1f), 0.025f, DARK);
    if (!s.open)
      dark.stem(vec3(fx * (glass_x(s, s.belt) + 0.01f), s.belt, B_PILLAR),
                vec3(fx * (s.roof_x + 0.02f), s.roof_front.y, B_PILLAR - 0.02f), 0.09f, DARK);
  }
  if (s.open) {  // the folded hood behind the seats and the tub's dash
    dark.ellipsoid(vec3(0.f, s.belt + 0.05f, s.rear_base.x - 0.02f), vec3(1.5f, 0.2f, 0.36f), "23262d");
    dark.block(vec3(0.f, 0.78f, s.cowl.x - 0.42f), vec3(1.56f, 0.26f, 0.2f), DARK);
    dark.block(vec3(0.f, 0.6f, -0.03f), vec3(1.7f, 0.04f, 1.9f), DARK);
  }
  if (s.rails && !s.open)
    for (int side : {-1, 1}) {
      const float x = static_cast<float>(side) * (s.roof_x - 0.08f);
      const float y = s.roof_front.y + 0.08f;
      metal.stem(vec3(x, y, s.roof_front.x - 0.1f), vec3(x, y, s.roof_rear.x + 0.12f), 0.035f, METAL);
      for (float z : {s.roof_front.x - 0.08f, s.roof_rear.x + 0.1f})
        dark.block(vec3(x, y - 0.03f, z), vec3(0.05f, 0.05f, 0.12f), DARK);
    }

  // Bright metal: belt line, grille surround, skid plates of the off-roader, the open car's hoops.
  for (int side : {-1, 1}) {
    const float fx = static_cast<float>(side);
    metal.stem(vec3(fx * (BELT_X + 0.03f), s.belt - 0.015f, s.cowl.x - 0.1f),
               vec3(fx * (BELT_X + 0.03f), s.belt - 0.015f, s.rear_base.x + 0.12f), 0.012f, METAL);
  }
  metal.block(vec3(0.f, 0.55f, NOSE_Z + 0.004f), vec3(0.86f, 0.018f, 0.02f), METAL);
  metal.block(vec3(0.f, 0.315f, NOSE_Z + 0.004f), vec3(0.86f, 0.018f, 0.02f), METAL);
  if (index == 3) {
    metal.block(vec3(0.f, s.sill - 0.02f, NOSE_Z - 0.12f), vec3(1.1f, 0.04f, 0.32f), METAL,
                Kit::about(vec3(1, 0, 0), -0.25f));
    metal.block(vec3(0.f, s.sill - 0.02f, TAIL_Z + 0.12f), vec3(1.1f, 0.04f, 0.28f), METAL,
                Kit::about(vec3(1, 0, 0), 0.25f));
  }
  if (s.open)
    for (int side : {-1, 1}) {
      const float x = static_cast<float>(side) * 0.36f;
      metal.stem(vec3(x - 0.2f, s.belt, -0.62f), vec3(x - 0.16f, 1.22f, -0.64f), 0.045f, METAL);
      metal.stem(vec3(x + 0.2f, s.belt, -0.62f), vec3(x + 0.16f, 1.22f, -0.64f), 0.045f, METAL);
      metal.stem(vec3(x - 0.17f, 1.22f, -0.64f), vec3(x + 0.17f, 1.22f, -0.64f), 0.045f, METAL);
    }

  // Glass: windscreen, rear pane and the side windows except the driver's door window.
  if (s.open) {
    pane(glass, s, s.cowl + vec2(-0.03f, 0.01f), s.roof_front + vec2(0.01f, -0.02f), 0.04f, 0.03f, GLASS);
    side_window(glass, s, -1, front_window(s), GLASS);
    side_window(dglass, s, 1, front_window(s), GLASS);
  } else {
    pane(glass, s, s.cowl + vec2(-0.03f, 0.01f), s.roof_front, 0.05f, 0.04f, GLASS);
    pane(glass, s, s.roof_rear, s.rear_base + vec2(0.03f, 0.01f), 0.06f, 0.03f, GLASS);
    side_window(glass, s, -1, front_window(s), GLASS);
    side_window(dglass, s, 1, front_window(s), GLASS);
    for (int side : {-1, 1}) side_window(glass, s, side, rear_window(s), GLASS);
  }

  // Tail lamps: the lens band under the game's light bar and the two corner clusters.
  const float lamp_y = index == 3 ? 0.80f : 0.77f;
  lamp_strip(tail, false, 0.f, 0.80f, lamp_y, 0.05f, 0.012f, TAIL);
  lamp_strip(tail, false, 0.52f, 0.84f, lamp_y - 0.01f, index == 4 ? 0.26f : 0.14f, 0.02f, TAIL);
  if (index == 1 || index == 4 || index == 3)  // tall lamps up the rear pillars
    for (int side : {-1, 1})
      tail.block(vec3(side * (glass_x(s, s.rear_base.y) - 0.02f), s.rear_base.y + 0.16f, s.rear_base.x - 0.02f),
                 vec3(0.08f, 0.32f, 0.05f), TAIL);
  // Headlamps by style: wide units, round lamps on the off-roader, tall ones on the people carrier,
  // slim ones on the open car.
  if (index == 3) {
    for (int side : {-1, 1})
      head.piece(head.drum, vec3(static_cast<float>(side) * 0.62f, 0.66f, NOSE_Z - 0.05f), vec3(0.2f, 0.05f, 0.2f), HEAD,
                 Kit::about(vec3(1, 0, 0), PI / 2.f));
  } else if (index == 4) {
    lamp_strip(head, true, 0.36f, 0.74f, 0.66f, 0.16f, 0.03f, HEAD);
  } else if (index == 5) {
    lamp_strip(head, true, 0.38f, 0.76f, 0.62f, 0.05f, 0.03f, HEAD);
  } else {
    lamp_strip(head, true, 0.36f, 0.74f, 0.61f, 0.09f, 0.03f, HEAD);
  }

  // Door trim: the inner door card, the outside handle and the door window's seal.
  dtrim.loft_x(rounded(DOOR_REAR + 0.03f, DOOR_FRONT - 0.03f, DOOR_BOTTOM + 0.05f, DOOR_TOP - 0.02f, 0.04f),
               {{HALF_W - 0.075f, 0.f}, {HALF_W - 0.055f, 0.f}}, col(DARK));
  dtrim.block(vec3(HALF_W + 0.025f, 0.82f, DOOR_REAR + 0.22f), vec3(0.02f, 0.035f, 0.17f), DARK);
  if (!s.open) {
    const std::vector<vec2> w = front_window(s);
    for (size_t k = 1; k < w.size(); ++k) {
      const vec2 a = w[k - 1], b = w[k];
      dtrim.stem(vec3(glass_x(s, a.y) + 0.012f, a.y, a.x), vec3(glass_x(s, b.y) + 0.012f, b.y, b.x), 0.022f, DARK);
    }
  }

  auto name = [&](const char* part) { return "car_" + std::to_string(index) + "_" + part; };
  return {shell.finish(name("shell")), glass.finish(name("glass")), dark.finish(name("trim")),
          metal.finish(name("metal")), tail.finish(name("tail_lamps")), head.finish(name("headlamps")),
          dglass.finish(name("door_glass")), dtrim.finish(name("door_trim"))};
}

// The tyre in its wheel frame (x outward, turning about x): a swept section, the tread a little
// outboard so that the rim face clears the brake disc at x 0.095.
engine::SurfaceArrays tyre_arrays() {
  const vec2 section[] = {{-0.08f, 0.245f}, {-0.085f, 0.30f}, {-0.075f, 0.343f}, {-0.05f, 0.357f}, {0.09f, 0.357f},
                          {0.115f, 0.343f}, {0.125f, 0.30f},  {0.12f, 0.245f}};
  std::vector<std::vector<vec3>> rows;
  const int n = 36;
  for (int i = 0; i <= n; ++i) {
    const float a = 2.f * PI * static_cast<float>(i % n) / static_cast<float>(n);
    std::vector<vec3> row;
    for (const vec2& p : section) row.push_back(vec3(p.x, p.y * std::cos(a), p.y * std::sin(a)));
    rows.push_back(row);
  }
  engine::SurfaceArrays s;
  const size_t m = std::size(section);
  for (const auto& r : rows) s.positions.insert(s.positions.end(), r.begin(), r.end());
  for (int i = 0; i < n; ++i) {
    for (size_t j = 0; j < m; ++j) {
      const auto a = static_cast<uint32_t>(static_cast<size_t>(i) * m + j);
      const auto b = static_cast<uint32_t>(static_cast<size_t>(i) * m + (j + 1) % m);
      const auto c = static_cast<uint32_t>(b + m), d = static_cast<uint32_t>(a + m);
      // Outward from the section's centre (x 0.02, r 0.30) in the plane of the section.
      const vec3 mid = (s.positions[a] + s.positions[b] + s.positions[c] + s.positions[d]) * 0.25f;
      const float r = std::sqrt(mid.y * mid.y + mid.z * mid.z);
      const vec3 centre(0.02f, mid.y / r * 0.30f, mid.z / r * 0.30f);
      const vec3 nrm = glm::cross(s.positions[b] - s.positions[a], s.positions[c] - s.positions[a]);
      if (glm::dot(nrm, mid - centre) >= 0.f)
        s.indices.insert(s.indices.end(), {a, b, c, a, c, d});
      else
        s.indices.insert(s.indices.end(), {a, c, b, a, d, c});
    }
  }
  engine::generate_normals(s);
  return s;
}

engine::MeshRef tyre_mesh() {
  Kit k;
  engine::SurfaceArrays s = tyre_arrays();
  const vec4 c = col(TYRE);
  for (size_t i = 0; i < s.positions.size(); ++i) {
    k.positions.push_back(s.positions[i]);
    k.normals.push_back(s.normals[i]);
    k.colors.push_back(c);
  }
  k.indices = s.indices;
  // Sidewall lettering band.
  for (int i = 0; i < 12; ++i) {
    const float a = 2.f * PI * static_cast<float>(i) / 12.f;
    k.block(vec3(0.124f, 0.29f * std::cos(a), 0.29f * std::sin(a)), vec3(0.006f, 0.012f, 0.05f), "2a3038",
            Kit::about(vec3(1, 0, 0), a));
  }
  return k.finish("tyre");
}

// A spoke along the wheel face from radius r0 to r1 at angle a, turned `twist` about its own length.
void spoke(Kit& k, float r0, float r1, float a, float w, float twist, float x0, float x1) {
  const vec3 p0(x0, r0 * std::cos(a), r0 * std::sin(a)), p1(x1, r1 * std::cos(a), r1 * std::sin(a));
  const vec3 mid = (p0 + p1) * 0.5f;
  const quat q = Kit::about(vec3(1, 0, 0), a) * Kit::about(vec3(0, 1, 0), twist);
  k.block(mid, vec3(0.022f, glm::length(p1 - p0), w), METAL, q);
}

engine::MeshRef rim_mesh(int design) {
  Kit k;
  // Barrel (open inside) and the outer lip.
  std::vector<std::vector<vec3>> barrel;
  for (float x : {-0.07f, 0.10f}) {
    std::vector<vec3> ring;
    for (int i = 0; i < 32; ++i) {
      const float a = 2.f * PI * static_cast<float>(i) / 32.f;
      ring.push_back(vec3(x, 0.238f * std::cos(a), 0.238f * std::sin(a)));
    }
    barrel.push_back(ring);
  }
  k.sheet(barrel, true, col("8f9aa4"), vec3(0.f, 0.5f, 0.f));  // faces in toward the axle
  std::vector<std::vector<vec3>> lip;
  for (auto [x, r] : {std::pair{0.10f, 0.222f}, {0.118f, 0.232f}, {0.112f, 0.248f}, {0.095f, 0.25f}}) {
    std::vector<vec3> ring;
    for (int i = 0; i < 32; ++i) {
      const float a = 2.f * PI * static_cast<float>(i) / 32.f;
      ring.push_back(vec3(x, r * std::cos(a), r * std::sin(a)));
    }
    lip.push_back(ring);
  }
  k.sheet(lip, true, col(METAL), vec3(0.f, 0.f, 0.f));
  // Hub and its cap.
  k.axle_drum(vec3(0.105f, 0.f, 0.f), 0.13f, 0.04f, METAL);
  k.axle_drum(vec3(0.126f, 0.f, 0.f), 0.06f, 0.012f, "9aa6b0");
  for (int i = 0; i < 5; ++i) {
    const float a = 2.f * PI * static_cast<float>(i) / 5.f;
    k.axle_drum(vec3(0.127f, 0.045f * std::cos(a), 0.045f * std::sin(a)), 0.016f, 0.012f, "6d7780");
  }
  switch (design) {
    case 0:  // pairs: five pairs of straight twin spokes
      for (int i = 0; i < 5; ++i)
        for (float d : {-0.11f, 0.11f})
          spoke(k, 0.06f, 0.228f, 2.f * PI * static_cast<float>(i) / 5.f + d, 0.026f, 0.f, 0.115f, 0.108f);
      break;
    case 1:  // turbine: fourteen thin vanes, twisted and swept
      for (int i = 0; i < 14; ++i) {
        const float a = 2.f * PI * static_cast<float>(i) / 14.f;
        spoke(k, 0.06f, 0.15f, a, 0.03f, 0.6f, 0.116f, 0.112f);
        spoke(k, 0.145f, 0.228f, a + 0.16f, 0.034f, 0.75f, 0.112f, 0.106f);
      }
      break;
    default:  // fork: five spokes that split into a Y toward the lip
      for (int i = 0; i < 5; ++i) {
        const float a = 2.f * PI * static_cast<float>(i) / 5.f;
        spoke(k, 0.06f, 0.15f, a, 0.04f, 0.f, 0.116f, 0.112f);
        const vec3 fork(0.112f, 0.145f * std::cos(a), 0.145f * std::sin(a));
        for (float d : {-0.2f, 0.2f}) {
          const vec3 end(0.106f, 0.228f * std::cos(a + d), 0.228f * std::sin(a + d));
          k.stem(fork, end, 0.026f, METAL);
        }
      }
      break;
  }
  return k.finish("rim_" + std::to_string(design));
}

// Turn lenses of one side: front corner, rear corner and the mirror repeater.
engine::MeshRef turn_lenses(int side) {
  Kit k;
  const float fx = static_cast<float>(side);
  k.block(vec3(fx * 0.79f, 0.63f, NOSE_Z - 0.095f * 0.62f - 0.05f), vec3(0.12f, 0.05f, 0.05f), AMBER,
          Kit::turn(fx * 0.5f));
  k.block(vec3(fx * 0.84f, 0.66f, TAIL_Z + 0.095f * 0.7f + 0.05f), vec3(0.08f, 0.05f, 0.05f), AMBER,
          Kit::turn(-fx * 0.5f));
  k.ellipsoid(vec3(fx * 1.03f, 1.0f, DOOR_FRONT - 0.06f), vec3(0.06f, 0.03f, 0.09f), AMBER);
  return k.finish(side > 0 ? "turn_left" : "turn_right");
}

engine::MeshRef seats_mesh() {
  Kit k;
  for (int side : {-1, 1}) {
    const float x = static_cast<float>(side) * 0.36f;
    k.block(vec3(x, 0.50f, -0.02f), vec3(0.50f, 0.14f, 0.52f), CLOTH);
    k.block(vec3(x, 0.86f, -0.34f), vec3(0.48f, 0.62f, 0.13f), CLOTH, Kit::about(vec3(1, 0, 0), -0.2f));
    k.block(vec3(x, 1.25f, -0.42f), vec3(0.26f, 0.17f, 0.10f), CLOTH, Kit::about(vec3(1, 0, 0), -0.2f));
    for (float dx : {-0.21f, 0.21f}) k.block(vec3(x + dx, 0.56f, -0.02f), vec3(0.06f, 0.08f, 0.5f), "2b2f37");
  }
  k.block(vec3(0.f, 0.50f, -0.88f), vec3(1.36f, 0.14f, 0.46f), CLOTH);
  k.block(vec3(0.f, 0.82f, -1.14f), vec3(1.36f, 0.52f, 0.13f), CLOTH, Kit::about(vec3(1, 0, 0), -0.22f));
  return k.finish("seats");
}

// The steering wheel in its own frame: the rim in the x-y plane, the driver toward -z.
engine::MeshRef steering_mesh() {
  Kit k;
  std::vector<std::vector<vec3>> rows;
  for (int i = 0; i <= 32; ++i) {
    const float a = 2.f * PI * static_cast<float>(i % 32) / 32.f;
    const vec3 c(0.18f * std::cos(a), 0.18f * std::sin(a), 0.f), out(std::cos(a), std::sin(a), 0.f);
    std::vector<vec3> row;
    for (int j = 0; j < 8; ++j) {
      const float b = 2.f * PI * static_cast<float>(j) / 8.f;
      row.push_back(c + (out * std::cos(b) + vec3(0, 0, 1) * std::sin(b)) * 0.018f);
    }
    rows.push_back(row);
  }
  k.sheet(rows, true, col("1b2029"), [](const vec3& mid) {
    const vec3 flat(mid.x, mid.y, 0.f);
    return glm::length(flat) > 0.f ? glm::normalize(flat) * 0.18f : flat;
  });
  k.block(vec3(0.f, 0.f, 0.01f), vec3(0.11f, 0.085f, 0.05f), "1b2029");
  for (float side : {-1.f, 1.f}) k.block(vec3(side * 0.12f, 0.f, 0.01f), vec3(0.12f, 0.035f, 0.02f), "1b2029");
  k.stem(vec3(0.f, 0.f, 0.03f), vec3(0.f, -0.1f, 0.32f), 0.05f, "14181e");
  return k.finish("steering_wheel");
}

// Trim that only the city's other cars draw: their tyres at the four wheel poses and a dash block.
engine::MeshRef traffic_trim() {
  Kit k;
  const engine::SurfaceArrays t = tyre_arrays();
  const vec4 c = col(TYRE);
  for (float x : {-0.869f, 0.869f}) {
    for (float z : {-WHEEL_Z, WHEEL_Z}) {
      const auto base = static_cast<uint32_t>(k.positions.size());
      const float flip = x < 0.f ? -1.f : 1.f;  // the right wheels face outward too
      for (size_t i = 0; i < t.positions.size(); ++i) {
        const vec3 p = t.positions[i], n = t.normals[i];
        k.positions.push_back(vec3(x + flip * p.x, WHEEL_R + p.y, z + flip * p.z));
        k.normals.push_back(vec3(flip * n.x, n.y, flip * n.z));
        k.colors.push_back(c);
      }
      for (uint32_t i : t.indices) k.indices.push_back(base + i);
    }
  }
  k.block(vec3(0.f, 0.86f, 1.02f), vec3(1.6f, 0.18f, 0.36f), DARK);
  return k.finish("traffic_trim");
}

}  // namespace

int style_slot(int style, int slot) {
  auto find = [&](const auto& panels) {
    for (size_t i = 0; i < panels.size(); ++i)
      if (panels[i] == slot) return STYLE_FIRST[static_cast<size_t>(style)] + static_cast<int>(i);
    return slot;
  };
  switch (style) {
    case 1: return find(STYLE1_PANELS);
    case 2: return find(STYLE2_PANELS);
    case 3:
    case 4:
    case 5: return find(STYLE345_PANELS);
    default: return slot;
  }
}

std::map<int, engine::MeshRef> car_meshes() {
  std::map<int, engine::MeshRef> out;
  for (int style = 0; style < CAR_STYLES; ++style) {
    const Panels p = body(style);
    const std::pair<int, engine::MeshRef> panels[] = {{4, p.shell},  {7, p.glass},       {10, p.dark},
                                                      {11, p.metal}, {12, p.tail},       {13, p.head},
                                                      {15, p.door_glass}, {16, p.door_trim}};
    for (const auto& [slot, mesh] : panels) {
      const int to = style_slot(style, slot);
      if (style == 0 || to != slot) out[to] = mesh;
    }
  }
  {
    Kit door;
    const std::vector<vec2> outline = rounded(DOOR_REAR, DOOR_FRONT, DOOR_BOTTOM, DOOR_TOP, 0.05f);
    door.loft_x(outline, {{HALF_W - 0.05f, 0.f}, {HALF_W + 0.005f, 0.f}, {HALF_W + 0.015f, 0.008f}}, col(PAINT));
    out[14] = door.finish("door_skin");
  }
  out[17] = tyre_mesh();
  for (int d = 0; d < 3; ++d) out[RIM_SLOTS[static_cast<size_t>(d)]] = rim_mesh(d);
  out[19] = turn_lenses(1);
  out[20] = turn_lenses(-1);
  out[21] = traffic_trim();
  out[23] = seats_mesh();
  out[24] = steering_mesh();
  return out;
}

}  // namespace bake
