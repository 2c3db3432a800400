// Districts for the figure tests, made by code: one holding only a jacket torso (the build in code),
// one that also holds three walker patterns written by figures built in code and read back through
// the resource container (the fast path), and the baked sample's when it is there.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "characters/walker.h"
#include "core/town.h"
#include "engine/data/resource.h"
#include "support/scratch.h"

namespace figure_test {

using engine::vec3;

// A plain elliptic lathe from the hips to the neck, as a triangle list without indices (the form a
// baked torso may come in), in the figure's frame.
inline engine::MeshRef torso() {
  struct Ring {
    float y, a, b;
  };
  const Ring rings[] = {
      {0.83f, 0.2f, 0.15f}, {1.05f, 0.19f, 0.14f}, {1.3f, 0.21f, 0.14f}, {1.46f, 0.08f, 0.076f}};
  constexpr int AROUND = 16;
  auto at = [&](int r, int i) {
    const float t = engine::TAU * static_cast<float>(i) / AROUND;
    return vec3(rings[r].a * std::sin(t), rings[r].y, rings[r].b * std::cos(t));
  };
  engine::SurfaceArrays s;
  auto corner = [&](const vec3& p) {
    s.positions.push_back(p);
    s.normals.push_back(glm::normalize(vec3(p.x, 0.0f, p.z)));
  };
  for (int r = 1; r < 4; ++r) {
    for (int i = 0; i < AROUND; ++i) {
      const vec3 a = at(r - 1, i), b = at(r - 1, i + 1), c = at(r, i), d = at(r, i + 1);
      for (const vec3& p : {a, b, c, b, d, c}) corner(p);
    }
  }
  auto m = std::make_shared<engine::Mesh>();
  m->surfaces.push_back(engine::Surface{std::move(s), nullptr});
  m->name = "fixture_torso";
  return m;
}

inline std::shared_ptr<engine::Resource> torso_only() {
  auto r = std::make_shared<engine::Resource>();
  engine::ResourceList meshes(static_cast<size_t>(city::town::TORSO_SHELL) + 1);
  meshes[static_cast<size_t>(city::town::TORSO_SHELL)] = torso();
  r->set("meshes", std::move(meshes));
  return r;
}

// The district of the build in code.
inline const city::town& coded() {
  static const city::town t(torso_only());
  return t;
}

// The same district with the patterns of classes 0, 1 and 2, after a write and a read.
inline const city::town& patterned() {
  static const city::town t = [] {
    std::shared_ptr<engine::Resource> r = torso_only();
    engine::ResourceList patterns;
    for (int seed = 0; seed < 3; ++seed) {
      city::walker w;
      w.build(coded(), seed);
      patterns.push_back(w.pattern());
    }
    r->set("walkers", std::move(patterns));
    engine::ResourceResult back = engine::read_resource(engine::write_resource(*r));
    EXPECT_TRUE(back.ok()) << back.error;
    return city::town(back.resource);
  }();
  return t;
}

// The class-wide template cache is filled by whichever figure meets a key first, so a test that
// looks at colours or compares against another district starts from an empty cache and gives the
// previous one back afterwards (the cases of one program share the process).
struct FreshTemplates {
  std::map<std::string, engine::MeshRef, std::less<>> saved;
  FreshTemplates() { saved.swap(city::walker::templates()); }
  ~FreshTemplates() { city::walker::templates().swap(saved); }
  FreshTemplates(const FreshTemplates&) = delete;
  FreshTemplates& operator=(const FreshTemplates&) = delete;
};

inline const std::string SAMPLE = CITY_SOURCE_DIR "/data";
inline bool have_sample() {
  return std::filesystem::exists(SAMPLE + "/district");
}

// A game folder holding only the baked district resource: the real walker patterns and traffic
// path, no city.
inline std::string district_only() {
  const std::string dir = test::scratch_dir() + "/game";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(SAMPLE + "/district", dir + "/district", std::filesystem::copy_options::overwrite_existing);
  return dir;
}

// Skeleton-space position of bone k.
inline vec3 joint_at(const city::walker& w, int k) {
  return w.rig->bone_global_pose(k).origin;
}

// The angle between the rotation of bone k and the rotation of Euler angles `euler`.
inline float rotation_gap(const city::walker& w, int k, const vec3& euler) {
  const float d = std::fabs(glm::dot(w.orientation(k), engine::quat_from_euler(euler)));
  return 2.0f * std::acos(std::min(1.0f, d));
}

}  // namespace figure_test
