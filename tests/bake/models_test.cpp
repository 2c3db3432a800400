// The baked models and textures, built in memory: each slot holds the parts and vertex channels its
// reader uses, the six body styles differ in silhouette and fit the wheels and the lamp details,
// the pocket gardens and porches follow their recipe and fit the garden colliders, the shore plants
// have their parts, and the coast models lie in world space over the right ground.
#include "core/furnish.h"
#include "engine/scene/mesh_tools.h"
#include "tools/bake/models.h"
#include "tools/bake/writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

using engine::MeshRef;
using engine::SurfaceArrays;
using engine::vec3;
using engine::vec4;

// The first surface; a missing mesh or surface fails the test and reads as empty instead of crashing.
const SurfaceArrays& arrays(const MeshRef& m) {
  static const SurfaceArrays none;
  if (!m || m->surfaces.empty()) {
    ADD_FAILURE() << "no mesh or no surface";
    return none;
  }
  return m->surfaces[0].arrays;
}

MeshRef mesh_in(const engine::ResourceValue& v) {
  const MeshRef* m = v.get<MeshRef>();
  return m ? *m : nullptr;
}

// One valid indexed surface with the channels of a vertex-coloured kit model.
void expect_kit_surface(const MeshRef& m, const std::string& what) {
  ASSERT_TRUE(m) << what;
  ASSERT_EQ(m->surfaces.size(), 1u) << what;
  const SurfaceArrays& a = arrays(m);
  EXPECT_TRUE(engine::surface_is_valid(a)) << what;
  EXPECT_GT(a.triangle_count(), 0u) << what;
  EXPECT_FALSE(a.indices.empty()) << what;
  EXPECT_EQ(a.normals.size(), a.positions.size()) << what;
  EXPECT_EQ(a.colors.size(), a.positions.size()) << what;
  for (const vec3& n : a.normals) ASSERT_NEAR(glm::length(n), 1.f, 1e-3f) << what;
}

bool has_colour(const MeshRef& m, std::string_view hex) {
  const vec4 c = city::furnish::color(hex);
  for (const vec4& v : arrays(m).colors)
    if (glm::length(v - c) < 1e-4f) return true;
  return false;
}

engine::AABB bounds(const MeshRef& m) { return engine::surface_aabb(arrays(m)); }

const std::map<int, MeshRef>& car() {
  static const std::map<int, MeshRef> meshes = bake::car_meshes();
  return meshes;
}

// ---- the car ------------------------------------------------------------------------------------

TEST(CarModel, EverySlotHoldsOneIndexedSurface) {
  std::set<int> want{4, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24};
  for (int s = 25; s <= 33; ++s) want.insert(s);
  for (int s = 36; s <= 61; ++s) want.insert(s);
  std::set<int> got;
  for (const auto& [slot, mesh] : car()) got.insert(slot);
  EXPECT_EQ(got, want);
  for (const auto& [slot, mesh] : car()) expect_kit_surface(mesh, "slot " + std::to_string(slot));
  // The replacement table: each style's panels land on its own slots and nowhere else.
  EXPECT_EQ(bake::style_slot(0, 4), 4);
  EXPECT_EQ(bake::style_slot(1, 16), 31);
  EXPECT_EQ(bake::style_slot(2, 10), 33);
  EXPECT_EQ(bake::style_slot(2, 7), 7);  // the sport body keeps the fastback's glass
  EXPECT_EQ(bake::style_slot(3, 13), 43);
  EXPECT_EQ(bake::style_slot(5, 16), 61);
  EXPECT_EQ(bake::style_slot(4, 14), 14);  // one door skin for every style
}

// Side silhouette of a body style: the highest point of shell and glass in 0.25 m bins along z.
std::vector<float> silhouette(int style) {
  std::vector<float> top(20, 0.f);
  for (int slot : {4, 7}) {
    for (const vec3& p : arrays(car().at(bake::style_slot(style, slot))).positions) {
      const int bin = std::clamp(static_cast<int>(std::floor((p.z + 2.5f) / 0.25f)), 0, 19);
      top[static_cast<size_t>(bin)] = std::max(top[static_cast<size_t>(bin)], p.y);
    }
  }
  return top;
}

TEST(CarModel, SixBodyStylesDifferInSilhouetteAndFitTheCarFrame) {
  std::vector<std::vector<float>> tops;
  for (int s = 0; s < bake::CAR_STYLES; ++s) tops.push_back(silhouette(s));
  for (int a = 0; a < bake::CAR_STYLES; ++a)
    for (int b = a + 1; b < bake::CAR_STYLES; ++b) {
      float most = 0.f;
      for (size_t k = 0; k < tops[0].size(); ++k) most = std::max(most, std::fabs(tops[a][k] - tops[b][k]));
      EXPECT_GT(most, 0.12f) << "styles " << a << " and " << b << " look alike from the side";
    }
  // Roof heights by kind: the off-roader and people carrier stand tall, the open car has no roof.
  auto height = [&](int s) { return bounds(car().at(bake::style_slot(s, 4))).end().y; };
  EXPECT_GT(height(3), height(0) + 0.2f);
  EXPECT_GT(height(4), height(0) + 0.3f);
  EXPECT_LT(height(5), height(0) - 0.1f);
  for (int s = 0; s < bake::CAR_STYLES; ++s) {
    const engine::AABB box = bounds(car().at(bake::style_slot(s, 4)));
    // The nose and tail faces where the game's lamp details sit, the flanks where impacts land.
    EXPECT_NEAR(box.end().z, 2.33f, 0.05f) << s;
    EXPECT_NEAR(box.position.z, -2.29f, 0.05f) << s;
    EXPECT_LT(box.end().x, 1.1f) << s;  // the mirrors stand out furthest
    EXPECT_GT(box.end().x, 0.9f) << s;
    // Nothing of the body reaches into a wheel: the tyres turn and steer freely in their arches.
    for (int slot : {4, 10, 11, 14, 16}) {
      for (const vec3& p : arrays(car().at(bake::style_slot(s, slot))).positions) {
        if (std::fabs(p.x) < 0.74f || std::fabs(p.x) > 1.0f) continue;
        const float d = std::hypot(p.y - 0.357f, std::fabs(p.z) - 1.4f);
        ASSERT_GT(d, 0.375f) << "style " << s << " slot " << slot << " at " << p.x << "," << p.y << "," << p.z;
      }
    }
  }
}

TEST(CarModel, SidedPartsSitOnTheirSide) {
  // The driver's door hangs on the left (+x) from the hinge at (0.94, 0.39, 0.76).
  const engine::AABB door = bounds(car().at(14));
  EXPECT_GT(door.position.x, 0.8f);
  EXPECT_LE(door.end().z, 0.77f);
  EXPECT_GT(door.end().z, 0.6f);
  EXPECT_LT(door.position.y, 0.39f);
  for (int s = 0; s < bake::CAR_STYLES; ++s) {
    EXPECT_GT(bounds(car().at(bake::style_slot(s, 15))).position.x, 0.5f) << "door glass of style " << s;
    EXPECT_GT(bounds(car().at(bake::style_slot(s, 16))).position.x, 0.5f) << "door trim of style " << s;
  }
  EXPECT_GT(bounds(car().at(19)).position.x, 0.5f);  // left turn lenses
  EXPECT_LT(bounds(car().at(20)).end().x, -0.5f);    // right turn lenses
  // The steering wheel's rim lies across its own z axis, which it turns about.
  const engine::AABB helm = bounds(car().at(24));
  EXPECT_NEAR(helm.size.x, 0.396f, 0.03f);
  EXPECT_NEAR(helm.size.y, 0.396f, 0.08f);
}

TEST(CarModel, WheelPartsFitTheWheelFrame) {
  // Tyre: radius 0.357 about the x axis. Rims: inside the tyre, their faces outboard of the brake
  // disc at x 0.095, and three different designs.
  float tyre_r = 0.f;
  for (const vec3& p : arrays(car().at(17)).positions) tyre_r = std::max(tyre_r, std::hypot(p.y, p.z));
  EXPECT_NEAR(tyre_r, 0.357f, 0.002f);
  std::set<size_t> sizes;
  for (int slot : bake::RIM_SLOTS) {
    const SurfaceArrays& a = arrays(car().at(slot));
    float r = 0.f;
    for (const vec3& p : a.positions) r = std::max(r, std::hypot(p.y, p.z));
    EXPECT_LT(r, 0.26f) << slot;
    EXPECT_GT(engine::surface_aabb(a).end().x, 0.105f) << slot;
    sizes.insert(a.positions.size());
  }
  EXPECT_EQ(sizes.size(), 3u);
  // Other cars draw no tyre slot: their trim carries four tyres at the wheel poses.
  const engine::AABB trim = bounds(car().at(21));
  EXPECT_NEAR(trim.end().x, 0.869f + 0.125f, 0.01f);
  EXPECT_NEAR(trim.position.x, -0.869f - 0.125f, 0.01f);
  EXPECT_NEAR(trim.end().z, 1.4f + 0.357f, 0.01f);
}

// ---- figure and trees ---------------------------------------------------------------------------

TEST(FigureAndTrees, TorsoAndTwigsCarryTheChannelsTheirReadersUse) {
  const MeshRef torso = bake::torso_mesh();
  expect_kit_surface(torso, "torso");
  const SurfaceArrays& t = arrays(torso);
  ASSERT_EQ(t.uv.size(), t.positions.size());
  for (const auto& uv : t.uv) EXPECT_EQ(uv, engine::vec2(1.f, 0.f));  // coat colour slot, region 0
  // Placed at (0, -0.975, 0) under the spine joint: from the hips to the shoulders and the collar.
  const engine::AABB box = engine::surface_aabb(t);
  EXPECT_NEAR(box.position.y, 0.83f, 0.03f);
  EXPECT_NEAR(box.end().y, 1.46f, 0.03f);
  EXPECT_NEAR(box.size.x, 0.43f, 0.03f);
  EXPECT_GT(box.size.x, box.size.z);  // wider than deep
  // Normals face away from the body's axis.
  double outward = 0;
  for (size_t i = 0; i < t.positions.size(); ++i)
    outward += glm::dot(t.normals[i], vec3(t.positions[i].x, 0.f, t.positions[i].z));
  EXPECT_GT(outward, 0.0);

  const MeshRef twigs = bake::twig_mesh();
  const SurfaceArrays& w = arrays(twigs);
  EXPECT_TRUE(engine::surface_is_valid(w));
  ASSERT_EQ(w.uv.size(), w.positions.size());
  EXPECT_EQ(w.normals.size(), w.positions.size());
  for (size_t i = 0; i < w.positions.size(); ++i) {
    EXPECT_LT(glm::length(w.positions[i]), 0.7f);  // in the crown's unit sphere
    EXPECT_TRUE(w.uv[i].x >= 0.f && w.uv[i].x <= 1.f && w.uv[i].y >= 0.f && w.uv[i].y <= 1.f);
  }
  EXPECT_GT(w.triangle_count(), 40u);
}

// ---- pocket gardens and porches -----------------------------------------------------------------

struct Box {
  vec3 c, size;
  bool holds(const vec3& p, float grow) const {
    return std::fabs(p.x - c.x) <= size.x / 2 + grow && std::fabs(p.y - c.y) <= size.y / 2 + grow &&
           std::fabs(p.z - c.z) <= size.z / 2 + grow;
  }
};

// The garden colliders that the dresser builds around each model.
std::vector<Box> fixture_boxes(int kind) {
  switch (kind) {
    case 0: return {{{1.748f, 0.55f, -0.25f}, {1.24f, 1.08f, 4.76f}}};
    case 1: return {{{1.56f, 0.414f, 0.f}, {1.59f, 0.817f, 2.74f}}};
    default: {
      std::vector<Box> b{{{3.21f, 0.203f, 0.f}, {0.421f, 0.424f, 3.73f}}};
      for (float x : {0.46f, 3.0f})
        for (float z : {-1.98f, 1.98f}) b.push_back({{x, 1.36f, z}, {0.145f, 2.71f, 0.145f}});
      return b;
    }
  }
}

TEST(StreetModels, PocketGardensFollowTheirKindAndFitTheirColliders) {
  const engine::ResourceList models = bake::street_models();
  ASSERT_EQ(models.size(), 9u);
  for (const auto& v : models) expect_kit_surface(mesh_in(v), "street model");
  const std::array<const char*, 3> accent{"e87741", "167683", "a95853"}, flowers{"ffc444", "f1a4a8", "9885de"};
  std::vector<std::vector<std::pair<vec3, vec4>>> bases;
  for (int k = 0; k < 3; ++k) {
    const MeshRef g = mesh_in(models[static_cast<size_t>(k)]);
    const SurfaceArrays& a = arrays(g);
    // Which parts each kind has: the play surface only under the slide and the table.
    EXPECT_EQ(has_colour(g, "557d7f"), k == 0) << k;
    EXPECT_EQ(has_colour(g, "789489"), k == 1) << k;
    EXPECT_EQ(has_colour(g, "4698a3"), k == 0) << k;  // chute
    EXPECT_EQ(has_colour(g, "24576e"), k == 1) << k;  // table top
    EXPECT_EQ(has_colour(g, "df9f63"), k == 2) << k;  // rafters
    EXPECT_TRUE(has_colour(g, accent[static_cast<size_t>(k)])) << k;   // the bench panel
    EXPECT_TRUE(has_colour(g, flowers[static_cast<size_t>(k)])) << k;  // the herb flowers
    // On its 8.0 x 5.6 ground box, top at ground level.
    const engine::AABB box = engine::surface_aabb(a);
    EXPECT_NEAR(box.position.x, -4.0f, 0.04f);
    EXPECT_NEAR(box.end().x, 4.0f, 0.04f);
    EXPECT_LE(box.end().z, 2.83f);
    EXPECT_GE(box.position.z, -2.83f);
    // Every collider box has the model's parts inside it: ground, beds, bench back, fixtures.
    std::vector<Box> all{{{0.f, -0.183f, 0.f}, {8.f, 0.408f, 5.6f}},
                         {{-2.87f, 0.37f, -1.964f}, {1.81f, 0.74f, 1.278f}},
                         {{-2.87f, 0.37f, 1.964f}, {1.81f, 0.74f, 1.278f}},
                         {{-3.11f, 0.53f, 0.f}, {0.087f, 1.06f, 2.1f}}};
    const std::vector<Box> fixtures = fixture_boxes(k);
    all.insert(all.end(), fixtures.begin(), fixtures.end());
    for (const Box& b : all)
      EXPECT_TRUE(std::any_of(a.positions.begin(), a.positions.end(), [&](const vec3& p) { return b.holds(p, 0.f); }))
          << "kind " << k << " collider at " << b.c.x << "," << b.c.y << "," << b.c.z << " holds nothing";
    // And the fixture stays inside its colliders up to their lowest top: nothing to walk through.
    float top = 9.f;
    for (const Box& b : fixtures) top = std::min(top, b.c.y + b.size.y / 2);
    for (const vec3& p : a.positions) {
      if (p.x < 0.3f || p.y < 0.12f || p.y > top) continue;  // above the kerbs and play lines
      ASSERT_TRUE(std::any_of(fixtures.begin(), fixtures.end(), [&](const Box& b) { return b.holds(p, 0.1f); }))
          << "kind " << k << " part outside its collider at " << p.x << "," << p.y << "," << p.z;
    }
    // The shared base and beds: tiles, slab and soil are the same in every kind.
    std::vector<std::pair<vec3, vec4>> base;
    for (size_t i = 0; i < a.positions.size(); ++i)
      for (const char* hex : {"bcb0a1", "cdbfb1", "baad9e", "897d75", "49342b"})
        if (glm::length(a.colors[i] - city::furnish::color(hex)) < 1e-4f) base.push_back({a.positions[i], a.colors[i]});
    bases.push_back(base);
  }
  EXPECT_FALSE(bases[0].empty());
  EXPECT_EQ(bases[0], bases[1]);
  EXPECT_EQ(bases[0], bases[2]);
}

TEST(StreetModels, PorchesOfOneFormDifferOnlyInTint) {
  const std::array<const char*, 3> accent{"e87741", "167683", "a95853"};
  for (bool outer : {false, true}) {
    const MeshRef first = bake::porch(outer, 0);
    const SurfaceArrays& a = arrays(first);
    EXPECT_GE(engine::surface_aabb(a).position.z, -0.01f);  // stands against the facade
    EXPECT_EQ(has_colour(first, "39546a"), !outer);        // double door only on inner porches
    for (int k = 1; k < 3; ++k) {
      const MeshRef other = bake::porch(outer, k);
      const SurfaceArrays& b = arrays(other);
      ASSERT_EQ(a.positions, b.positions);
      ASSERT_EQ(a.indices, b.indices);
      int tinted = 0;
      for (size_t i = 0; i < a.colors.size(); ++i) {
        if (a.colors[i] == b.colors[i]) continue;
        ++tinted;
        EXPECT_EQ(a.colors[i], city::furnish::color(accent[0]));
        EXPECT_EQ(b.colors[i], city::furnish::color(accent[static_cast<size_t>(k)]));
      }
      EXPECT_GT(tinted, 0);
    }
  }
  // The outer form is the larger one.
  EXPECT_GT(bounds(bake::porch(true, 0)).size.x, bounds(bake::porch(false, 0)).size.x + 0.5f);
}

TEST(StreetModels, StreetscapeFitsTheEntranceAndTheYard) {
  const engine::ResourceList s = bake::streetscape_models();
  ASSERT_EQ(s.size(), 3u);
  for (const auto& v : s) expect_kit_surface(mesh_in(v), "streetscape");
  // Entrance front and balcony stand on the facade plane and reach out toward +z.
  for (int k = 0; k < 2; ++k) {
    const engine::AABB b = bounds(mesh_in(s[static_cast<size_t>(k)]));
    EXPECT_GE(b.position.z, -0.01f) << k;
    EXPECT_LT(b.end().z, 3.74f) << k;
    EXPECT_LT(b.size.x, 3.6f) << k;
  }
  // The paving covers the 14.2 x 9.9 m yard and its posts reach 3.22 m.
  const engine::AABB y = bounds(mesh_in(s[2]));
  EXPECT_NEAR(y.size.x, 14.2f, 0.05f);
  EXPECT_NEAR(y.size.z, 9.9f, 0.05f);
  EXPECT_NEAR(y.end().y, 3.31f, 0.05f);
}

// ---- shore plants -------------------------------------------------------------------------------

TEST(ShorePlants, EachSpeciesHasItsParts) {
  const engine::ResourceList m = bake::shore_models();
  ASSERT_EQ(m.size(), 3u);
  for (const auto& v : m) expect_kit_surface(mesh_in(v), "shore plant");
  const MeshRef wood = mesh_in(m[0]), grass = mesh_in(m[1]), pine = mesh_in(m[2]);
  // Driftwood lies on the ground along x, with its pale stub and pebbles.
  const engine::AABB w = bounds(wood);
  EXPECT_LT(w.end().y, 0.45f);
  EXPECT_GT(w.size.x, 2.f * w.size.z);
  for (const char* c : {"99775a", "bca07a", "dec59d", "c2af93", "eadabc", "7a7266"}) EXPECT_TRUE(has_colour(wood, c)) << c;
  // Dune grass: 4 clumps of 18 two-faced blades of 3 triangles, seed heads, darker toward the roots.
  const SurfaceArrays& g = arrays(grass);
  EXPECT_TRUE(has_colour(grass, "efd6a0"));
  EXPECT_GE(g.triangle_count(), 4u * 18u * 6u);
  float low = 0.f, high = 0.f;
  int nl = 0, nh = 0;
  for (size_t i = 0; i < g.positions.size(); ++i) {
    const float lum = g.colors[i].r + g.colors[i].g + g.colors[i].b;
    if (g.positions[i].y < 0.f) low += lum, ++nl;
    if (g.positions[i].y > 0.5f) high += lum, ++nh;
  }
  ASSERT_GT(nl * nh, 0);
  EXPECT_LT(low / static_cast<float>(nl), 0.8f * high / static_cast<float>(nh));
  // Small pine: trunk, branches, needle masses, standing about 2.3 m.
  const engine::AABB p = bounds(pine);
  EXPECT_NEAR(p.position.y, -0.55f, 0.1f);
  EXPECT_GT(p.end().y, 1.8f);
  for (const char* c : {"684733", "73543e", "254738", "50783c"}) EXPECT_TRUE(has_colour(pine, c)) << c;
}

// ---- textures -----------------------------------------------------------------------------------

TEST(Textures, SizesFormatsAndContent) {
  const engine::ImageRef atlas = bake::shop_atlas(1);
  ASSERT_EQ(atlas->width, 1024);
  ASSERT_EQ(atlas->height, 1024);
  // The three theme bands are different pictures.
  std::array<double, 3> band{};
  for (int t = 0; t < 3; ++t) {
    for (int y = t * 341; y < t * 341 + 341; ++y)
      for (int x = 0; x < 1024; ++x) {
        const uint8_t* q = &atlas->pixels[(static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)) * 4];
        band[static_cast<size_t>(t)] += q[0] - q[2];
      }
  }
  EXPECT_NE(band[0], band[1]);
  EXPECT_NE(band[1], band[2]);
  const engine::ImageRef leaves = bake::leaves_texture(1);
  ASSERT_EQ(leaves->format, engine::ImageFormat::rgba8);
  int clear = 0, solid = 0;
  for (size_t i = 3; i < leaves->pixels.size(); i += 4) (leaves->pixels[i] == 0 ? clear : solid) += leaves->pixels[i] == 0 || leaves->pixels[i] == 255;
  EXPECT_GT(clear, 1000);
  EXPECT_GT(solid, 1000);
  const engine::ImageRef hills = bake::hills_texture(1);
  ASSERT_EQ(hills->format, engine::ImageFormat::l8);
  const auto [lo, hi] = std::minmax_element(hills->pixels.begin(), hills->pixels.end());
  EXPECT_GT(*hi - *lo, 100);
  // The material atlas: sixteen distinct tiles.
  const engine::ImageRef mat = bake::material_atlas(1);
  std::set<int> means;
  for (int t = 0; t < bake::MATERIAL_TILES; ++t) {
    long sum = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint8_t* q = &mat->pixels[(static_cast<size_t>((t / 4) * 64 + y) * 256 + static_cast<size_t>((t % 4) * 64 + x)) * 4];
        sum += q[0] * 3 + q[1] * 5 + q[2] * 7;
      }
    means.insert(static_cast<int>(sum / 4096));
  }
  EXPECT_EQ(means.size(), 16u);
}

// ---- the district resource and the coast models ------------------------------------------------

const bake::CityPlan& plan() {
  static const bake::CityPlan p(1);
  return p;
}

TEST(District, NoStandInIsLeft) {
  const engine::Resource r = bake::district_resource(plan());
  const std::vector<MeshRef> meshes = r.meshes("meshes");
  ASSERT_EQ(meshes.size(), 62u);
  for (int slot = 0; slot < 62; ++slot) {
    const bool unread = slot == 1 || slot == 2 || slot == 3 || slot == 9;
    EXPECT_EQ(meshes[static_cast<size_t>(slot)] == nullptr, unread) << slot;
    if (unread) continue;
    EXPECT_EQ(meshes[static_cast<size_t>(slot)]->name.find("standin"), std::string::npos) << slot;
    EXPECT_FALSE(meshes[static_cast<size_t>(slot)]->empty()) << slot;
  }
  EXPECT_EQ(meshes[8]->name, "jacket_torso");
  EXPECT_EQ(meshes[22]->name, "twig_clusters");
  EXPECT_EQ(r.meshes("streetscape").size(), 3u);
  EXPECT_EQ(r.meshes("street_models").size(), 9u);
  EXPECT_EQ(r.meshes("shore_models").size(), 3u);
  // The figure's fast path: classes 0, 1, 2, each the pattern of a figure built in code around slot 8.
  const engine::ResourceList& walkers = r.list("walkers");
  ASSERT_EQ(walkers.size(), 3u);
  std::vector<MeshRef> heads;
  for (const engine::ResourceValue& v : walkers) {
    const auto* pattern = v.get<engine::ResourceDict>();
    ASSERT_NE(pattern, nullptr);
    const auto& bones = std::get<engine::ResourceList>(pattern->at("bones").value);
    ASSERT_EQ(bones.size(), 15u);
    EXPECT_EQ(std::get<engine::ResourceList>(pattern->at("extras").value).size(), 7u);
    heads.push_back(std::get<MeshRef>(std::get<engine::ResourceList>(bones[2].value)[3].value));
  }
  EXPECT_NE(heads[0]->surfaces[0].arrays, heads[1]->surfaces[0].arrays);  // skin, hair and face shape differ
  for (const char* tex : {"materials", "leaves", "shop_atlas", "hills"}) EXPECT_TRUE(r.image(tex)) << tex;
}

TEST(Coast, ModelsLieInWorldSpaceOverTheirGround) {
  for (int p = 0; p < 3; ++p) {
    const bake::ShorePlace& sp = bake::SHORE_PLACES[static_cast<size_t>(p)];
    const engine::Resource r = bake::coast_resource(plan(), p);
    const std::vector<MeshRef> meshes = r.meshes("meshes");
    ASSERT_EQ(meshes.size(), 4u);
    for (const MeshRef& m : meshes) {
      ASSERT_TRUE(m && !m->empty()) << p;
      for (const vec3& v : arrays(m).positions)
        ASSERT_LT(std::hypot(v.x - sp.spot.x, v.z - sp.spot.z), 200.0) << "place " << p << " " << m->name;
    }
    // The boats float: every hull stands in water.
    for (const vec3& v : arrays(meshes[3]).positions) ASSERT_LT(plan().ground(v.x, v.z), 0.35) << p;
    // Collider 0 is the walkable quay just over the ground (a pier stands over the sea); solids follow.
    const auto shapes = r.shapes("colliders");
    ASSERT_GE(shapes.size(), 2u);
    ASSERT_FALSE(shapes[0]->faces.empty());
    for (const vec3& v : shapes[0]->faces) {
      const double ground = plan().ground(v.x, v.z), lift = v.y - ground;
      if (ground < 0.25)
        ASSERT_GT(v.y, 0.3) << "place " << p;
      else
        ASSERT_TRUE(lift > 0.0 && lift < 1.0) << "place " << p << " lift " << lift << " at " << v.x << "," << v.y << "," << v.z;
    }
    EXPECT_FALSE(shapes[1]->faces.empty());
  }
}

}  // namespace
