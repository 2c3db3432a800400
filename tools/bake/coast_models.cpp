// The coast models of the three waterfront places, in world coordinates: entry 0 the walkable quay
// (its collider first), entry 1 the railing, bollards, benches and lamps, entry 2 the place's own
// landmark (the lighthouse, the harbour pontoon's floats and piles, the embankment parapet and
// kiosk), entry 3 the moored boats. Colliders: 0 the walkable ground, then the solids.
#include "engine/core/rng.h"
#include "engine/scene/mesh_tools.h"
#include "tools/bake/meshing.h"
#include "tools/bake/model_kit.h"
#include "tools/bake/models.h"
#include "tools/bake/writers.h"

#include <algorithm>
#include <cmath>

namespace bake {

namespace {

using engine::Resource;
using engine::SurfaceArrays;
using engine::Transform3D;

constexpr double DRY = 0.35;

vec3 at(const CityPlan& plan, P2 p, double lift = 0.0) {
  return vec3(static_cast<float>(p.x), static_cast<float>(plan.ground(p.x, p.z) + lift), static_cast<float>(p.z));
}

// A local kit model merged into world arrays at `origin`, turned by `yaw`.
void place(SurfaceArrays& to, const Kit& model, const vec3& origin, double yaw) {
  SurfaceArrays s;
  s.positions = model.positions;
  s.normals = model.normals;
  s.colors = model.colors;
  s.indices = model.indices;
  Transform3D t;
  t.basis = glm::mat3_cast(Kit::turn(static_cast<float>(yaw)));
  t.origin = origin;
  engine::merge_surface(to, s, t);
}

// The last dry point from `from` along `dir` (the quay edge), up to `reach` metres.
bool edge_along(const CityPlan& plan, P2 from, P2 dir, double reach, P2* edge) {
  if (plan.ground(from.x, from.z) < DRY) return false;
  P2 last = from;
  for (double t = 0.5; t <= reach; t += 0.5) {
    const P2 p = from + dir * t;
    if (plan.ground(p.x, p.z) < DRY) {
      *edge = last;
      return true;
    }
    last = p;
  }
  return false;
}

constexpr double PAVING_LIFT = 0.04;  // the quay's slabs over the ground

// How far the ground rises above a flat paving cell laid through its four corners (split along the
// same diagonal as the ground's grid): where the cell spans a crease of the ground, the slabs are
// lifted by that much, so that the quay is walked on everywhere and never sinks into the slope.
double paving_sag(const CityPlan& plan, P2 corner, double step) {
  const double h00 = plan.ground(corner.x, corner.z), h10 = plan.ground(corner.x + step, corner.z);
  const double h01 = plan.ground(corner.x, corner.z + step), h11 = plan.ground(corner.x + step, corner.z + step);
  double sag = 0.0;
  for (int a = 0; a <= 8; ++a) {
    for (int b = 0; b <= 8; ++b) {
      const double u = a / 8.0, v = b / 8.0;
      const double flat = u + v <= 1.0 ? h00 + u * (h10 - h00) + v * (h01 - h00)
                                       : h11 + (1.0 - u) * (h01 - h11) + (1.0 - v) * (h10 - h11);
      sag = std::max(sag, plan.ground(corner.x + u * step, corner.z + v * step) - flat);
    }
  }
  return sag;
}

Kit boat(engine::Rng& rng, bool sail) {
  Kit k;
  const char* hulls[4] = {"f1efe8", "2f4a6b", "b8392f", "e8e2c8"};
  const char* hull = hulls[rng.below(4)];
  const float len = static_cast<float>(rng.randd_range(5.5, 8.0)), beam = len * 0.34f;
  const std::vector<vec2> side{{-0.5f * len, 0.95f}, {-0.5f * len, -0.15f}, {-0.38f * len, -0.4f},
                               {0.25f * len, -0.42f}, {0.45f * len, 0.1f},   {0.52f * len, 1.05f},
                               {0.2f * len, 0.98f},   {-0.2f * len, 0.94f}};
  k.loft_x(side, {{-1.f, 0.04f}, {-0.96f, 0.f}, {0.96f, 0.f}, {1.f, 0.04f}}, city::furnish::color(hull),
           [len, beam](float x, float z, float y) {
             const float u = z / (0.5f * len);
             const float plan = u > 0.f ? std::max(0.04f, std::pow(std::max(0.f, 1.f - u * u), 0.6f)) : 1.f - 0.15f * u * u;
             const float keel = 0.45f + 0.55f * std::clamp((y + 0.42f) / 1.3f, 0.f, 1.f);
             return vec3(x * 0.5f * beam * plan * keel, y, z);
           });
  k.block(vec3(0.f, 1.0f, -0.05f * len), vec3(beam * 0.9f, 0.06f, len * 0.8f), "c9a36e");  // deck
  k.block(vec3(0.f, 1.42f, -0.12f * len), vec3(beam * 0.55f, 0.8f, len * 0.3f), "f4f2ec");  // cabin
  k.block(vec3(0.f, 1.5f, -0.12f * len), vec3(beam * 0.56f, 0.22f, len * 0.26f), "22303c");
  k.block(vec3(0.f, 0.75f, 0.f), vec3(beam * 0.97f, 0.08f, len * 0.7f), darkened(hull, 0.35f));  // rubbing strake
  if (sail) {
    k.stem(vec3(0.f, 1.0f, 0.08f * len), vec3(0.f, 1.0f + len * 1.1f, 0.08f * len), 0.1f, "d9dcdf");
    k.stem(vec3(0.f, 2.0f, 0.08f * len), vec3(0.f, 2.0f, -0.35f * len), 0.08f, "d9dcdf");
  }
  return k;
}

Kit lighthouse() {
  Kit k;
  auto tower = [&](float y0, float y1, float r0, float r1, const char* colour) {
    std::vector<std::vector<vec3>> rows;
    for (float y : {y0, y1}) {
      const float r = r0 + (r1 - r0) * (y - y0) / (y1 - y0);
      std::vector<vec3> ring;
      for (int i = 0; i < 24; ++i) {
        const float a = engine::TAU * static_cast<float>(i) / 24.f;
        ring.push_back(vec3(r * std::cos(a), y, r * std::sin(a)));
      }
      rows.push_back(ring);
    }
    k.sheet(rows, true, city::furnish::color(colour), [](const vec3& m) { return vec3(0.f, m.y, 0.f); });
  };
  const float h = 18.f;
  for (int band = 0; band < 6; ++band) {
    const float y0 = h * static_cast<float>(band) / 6.f, y1 = h * static_cast<float>(band + 1) / 6.f;
    tower(y0, y1, 2.4f - 0.9f * y0 / h, 2.4f - 0.9f * y1 / h, band % 2 ? "c63b2f" : "f3efe6");
  }
  k.round_at(0.f, h + 0.15f, 0.f, 3.6f, 0.3f, "2d3138");  // gallery
  for (int i = 0; i < 16; ++i) {
    const float a = engine::TAU * static_cast<float>(i) / 16.f;
    k.stem(vec3(1.75f * std::cos(a), h + 0.3f, 1.75f * std::sin(a)), vec3(1.75f * std::cos(a), h + 1.3f, 1.75f * std::sin(a)),
           0.05f, "2d3138");
  }
  k.round_at(0.f, h + 1.2f, 0.f, 2.0f, 1.8f, "27404f");  // lantern glass
  k.ellipsoid(vec3(0.f, h + 2.2f, 0.f), vec3(2.2f, 1.3f, 2.2f), "c63b2f");
  k.block(vec3(0.f, 1.1f, 2.1f), vec3(1.0f, 2.2f, 0.5f), "3a2f28");  // door
  k.round_at(0.f, 0.25f, 0.f, 6.0f, 0.5f, "9c968b");  // plinth
  return k;
}

}  // namespace

Resource coast_resource(const CityPlan& plan, int place_id) {
  const ShorePlace& sp = SHORE_PLACES[static_cast<size_t>(place_id)];
  // Toward the nearest water: the quay edge, the railing and the boats face that way (the viewpoint's
  // aim may look along the shore).
  P2 look = normalized(sp.aim - sp.spot);
  double nearest = 1e9;
  for (int a = 0; a < 32; ++a) {
    const P2 d = facing(a * engine::TAU / 32.0);
    for (double t = 1.0; t < std::min(nearest, 150.0); t += 1.0) {
      const P2 q = sp.spot + d * t;
      if (plan.ground(q.x, q.z) < DRY) {
        nearest = t;
        look = d;
        break;
      }
    }
  }
  const P2 across = right_of(look);
  engine::Rng rng(plan.seed(), 200 + static_cast<uint64_t>(place_id));

  // Entry 0: quay paving around the viewpoint, draped 4 cm over the ground (walkable).
  SurfaceArrays pave;
  constexpr int N = 24;
  constexpr double STEP = 2.0;
  const vec4 stones[3] = {city::furnish::color("a9a196"), city::furnish::color("b7afa3"), city::furnish::color("9b948a")};
  for (int j = 0; j < N; ++j) {
    for (int i = 0; i < N; ++i) {
      const P2 c = sp.spot + P2{(i - N / 2) * STEP, (j - N / 2) * STEP};
      const P2 corners[4] = {c, c + P2{STEP, 0}, c + P2{0, STEP}, c + P2{STEP, STEP}};
      bool dry = true;
      for (const P2& q : corners) dry = dry && plan.ground(q.x, q.z) > DRY;
      if (!dry) continue;
      const auto k = static_cast<uint32_t>(pave.positions.size());
      const vec4 tone = stones[engine::hash_ints(place_id, i, j) % 3];
      const double lift = PAVING_LIFT + paving_sag(plan, c, STEP);
      for (const P2& q : corners) {
        pave.positions.push_back(at(plan, q, lift));
        pave.normals.push_back(vec3(0, 1, 0));
        pave.uv.push_back(vec2(static_cast<float>(q.x), static_cast<float>(q.z)));
        pave.colors.push_back(tone);
      }
      pave.indices.insert(pave.indices.end(), {k, k + 2, k + 1, k + 1, k + 2, k + 3});
    }
  }

  // Entry 1: railing along the quay edge, bollards, benches facing the water and two lamps.
  SurfaceArrays furniture, landmark, boats;
  std::vector<std::pair<bool, P2>> edge;
  for (int k = -12; k <= 12; ++k) {
    P2 e;
    const bool ok = edge_along(plan, sp.spot + across * (2.0 * k), look, 90.0, &e);
    edge.push_back({ok, e});
  }
  for (size_t k = 0; k < edge.size(); ++k) {
    if (!edge[k].first) continue;
    const P2 e = edge[k].second;
    const double yaw = yaw_of(look);
    Kit post;
    post.block(vec3(0.f, 0.5f, 0.f), vec3(0.08f, 1.0f, 0.08f), "3d4650");
    if (k % 3 == 0) post.round_at(0.f, 0.3f, -0.6f, 0.34f, 0.6f, "2a2f35");  // bollard
    place(furniture, post, at(plan, e), yaw);
    if (k + 1 < edge.size() && edge[k + 1].first && length(edge[k + 1].second - e) < 3.5) {
      const P2 f = edge[k + 1].second;
      for (double h : {0.55, 1.0}) {
        Kit rail;
        const vec3 a = at(plan, e, h), b = at(plan, f, h);
        rail.stem(a, b, 0.05f, "4b5560");
        SurfaceArrays s;
        s.positions = rail.positions;
        s.normals = rail.normals;
        s.colors = rail.colors;
        s.indices = rail.indices;
        engine::merge_surface(furniture, s);
      }
    }
  }
  for (int side : {-1, 1}) {
    const P2 b = sp.spot + across * (4.5 * side) - look * 1.5;
    if (plan.ground(b.x, b.z) > DRY) {
      Kit bench;  // faces the water (+z local is the look direction)
      bench.block(vec3(0.f, 0.45f, 0.f), vec3(1.8f, 0.06f, 0.45f), "a8703f");
      bench.block(vec3(0.f, 0.75f, -0.24f), vec3(1.8f, 0.45f, 0.05f), "a8703f");
      for (float x : {-0.75f, 0.75f}) bench.block(vec3(x, 0.22f, -0.05f), vec3(0.06f, 0.44f, 0.5f), "2b3036");
      place(furniture, bench, at(plan, b), yaw_of(look));
    }
    const P2 l = sp.spot + across * (11.0 * side) - look * 2.0;
    if (plan.ground(l.x, l.z) > DRY) {
      Kit lamp;
      lamp.round_at(0.f, 2.2f, 0.f, 0.12f, 4.4f, "2b3036");
      lamp.ellipsoid(vec3(0.f, 4.5f, 0.f), vec3(0.4f, 0.3f, 0.4f), "fff1c4");
      place(furniture, lamp, at(plan, l), 0.0);
    }
  }

  // Entry 2: the place's landmark.
  if (place_id == 0) {
    for (int tries = 0; tries < 12; ++tries) {
      const P2 p = sp.spot + across * (16.0 + 3.0 * tries) + look * 2.0;
      bool dry = true;
      for (int a = 0; a < 8; ++a) {
        const P2 q = p + facing(a * 0.785) * 3.2;
        dry = dry && plan.ground(q.x, q.z) > DRY;
      }
      if (!dry) continue;
      place(landmark, lighthouse(), at(plan, p, -0.1), 0.0);
      break;
    }
  } else if (place_id == 1) {
    const P2 e = edge[edge.size() / 2].first ? edge[edge.size() / 2].second : sp.spot + look * 6.0;
    const double yaw = yaw_of(look);
    const vec3 base = at(plan, e);
    // A fixed pier out from the quay edge at quay height, on timber piles.
    Kit piles, deck;
    for (int k = 0; k < 12; ++k) {
      const float z = 1.0f + 2.2f * static_cast<float>(k);
      deck.block(vec3(0.f, 0.f, z), vec3(2.6f, 0.1f, 2.2f), k % 2 ? "8e6a48" : "9a7553");
      for (float x : {-1.2f, 1.2f}) piles.round_at(x, -1.6f, z - 1.0f, 0.26f, 3.2f, "4a3d33");
      piles.block(vec3(0.f, -0.1f, z), vec3(2.7f, 0.12f, 0.12f), "3a2f27");
    }
    // Level with the highest ground under its landward end, so that no part of it is buried.
    double h = base.y;
    for (double u = -1.4; u <= 1.4; u += 0.35)
      for (double t = -0.5; t <= 2.5; t += 0.5) {
        const P2 q = e + across * u + look * t;
        h = std::max(h, plan.ground(q.x, q.z));
      }
    const vec3 top(base.x, static_cast<float>(h) + 0.1f, base.z);
    place(landmark, piles, top, yaw);
    SurfaceArrays d;
    place(d, deck, top, yaw);
    engine::merge_surface(pave, d);
  } else {
    const double yaw = yaw_of(look);
    for (size_t k = 0; k < edge.size(); ++k) {
      if (!edge[k].first) continue;
      Kit parapet;
      parapet.block(vec3(0.f, 0.45f, 0.f), vec3(2.1f, 0.9f, 0.5f), "8d8a86");
      parapet.block(vec3(0.f, 0.93f, 0.f), vec3(2.15f, 0.08f, 0.6f), "a7a39e");
      place(landmark, parapet, at(plan, edge[k].second, 0.0) + vec3(0.f, 0.f, 0.f), yaw);
    }
    const P2 kiosk = sp.spot - look * 9.0 + across * 6.0;
    if (plan.ground(kiosk.x, kiosk.z) > DRY) {
      Kit k;
      k.block(vec3(0.f, 1.3f, 0.f), vec3(2.4f, 2.6f, 2.0f), "2f6f73");
      k.block(vec3(0.f, 2.75f, 0.f), vec3(2.9f, 0.2f, 2.5f), "e9e2d2");
      k.block(vec3(0.f, 1.5f, 1.01f), vec3(1.8f, 0.9f, 0.02f), "f3d38a");
      place(landmark, k, at(plan, kiosk), yaw);
    }
  }

  // Entry 3: boats moored off the viewpoint.
  for (int k = 0; k < 5; ++k) {
    const P2 p = sp.spot + look * (30.0 + 16.0 * k) + across * rng.randd_range(-22.0, 22.0);
    if (plan.ground(p.x, p.z) > 0.0) continue;
    const Kit b = boat(rng, place_id == 1 && k % 2 == 0);
    place(boats, b, vec3(static_cast<float>(p.x), 0.12f, static_cast<float>(p.z)), yaw_of(look) + rng.randd_range(-0.5, 0.5));
  }

  Resource r;
  r.set("meshes", engine::ResourceList{mesh_of(pave, "coast_quay"), mesh_of(furniture, "coast_furniture"),
                                       mesh_of(landmark, "coast_landmark"), mesh_of(boats, "coast_boats")});
  engine::ResourceList colliders{shape_of(pave), shape_of(furniture)};
  if (!landmark.empty()) colliders.push_back(shape_of(landmark));
  r.set("colliders", colliders);
  return r;
}

}  // namespace bake
