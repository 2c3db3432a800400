// Test harness of the desktop entry point (see core/main.cpp): what the run reports of the terrain
// features, the shore and the sea on the simulated time line. Nothing in the game reads it.
//
//   CITY STAIRS flights=<n> climbs=<n> rise=<m> climbed=<m> steepest=<m> off_ramp=<m> top=<m>
//     at the end: the flights seen in the resident quarters; how often the body on foot went from
//     a flight's foot to its top; of the last climb, the flight's rise and the height the body
//     gained, the largest change of its height between two frames and its largest distance from
//     the ramp's slope; and how far it then walked on past the top, on the platform.
//   CITY WALL approach=<m/s> nearest=<m> stopped=<0|1> crossed=<0|1>
//     at the end: the fastest the car closed in on a retaining wall (within 8 m of its face), the
//     least distance from that face to the car's centre, whether it came to rest there, and whether
//     its centre ever got behind a wall's face.
//   CITY QUARTER t=<s> id=<q> batches=<n> bodies=<n> nodes=<n>   (or ... id=<q> gone=1)
//     whenever a core quarter with retaining walls, flights and surf becomes whole (its assembly
//     done) or leaves: the batches, static bodies and nodes under its node.
//   CITY SEA clock=<s> ferry0=<x>,<z>,<heading> ferry1=<x>,<z>,<heading> flocks=<shown>/<made>
//            disc=<dx>,<dz> hills=<x>,<z> camera=<x>,<z>
//     at the end: the sea's clock, each ferry's place and heading, the flocks shown, the disc's
//     place less the camera's and the hills' place.
#pragma once

#include "core/drive.h"
#include "engine/data/number_text.h"
#include "engine/physics/static_body.h"
#include "engine/scene/multi_mesh_instance.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace city {

namespace shore_detail {

template <class T, class Visit>
void each(engine::Node& n, Visit&& visit) {
  if (auto* t = dynamic_cast<T*>(&n)) visit(*t);
  for (const auto& c : n.children()) each<T>(*c, visit);
}

// Every instance of `model` in the resident quarters' batches.
inline std::vector<engine::Transform3D> instances(const drive& game, const engine::MeshRef& model) {
  std::vector<engine::Transform3D> out;
  for (const auto& [id, node] : game.quarters) {
    if (node == nullptr) continue;
    each<engine::MultiMeshInstance>(*node, [&](const engine::MultiMeshInstance& b) {
      if (b.mesh() != model) return;
      for (size_t i = 0; i < b.instance_count(); ++i) out.push_back(b.instance_transform(i));
    });
  }
  return out;
}

inline std::string xz(float x, float z) { return engine::format_fixed(x, 2) + "," + engine::format_fixed(z, 2); }

}  // namespace shore_detail

class stairs_watch {
 public:
  void look(const drive& game) {
    if (frames_++ % 30 == 0) flights_ = shore_detail::instances(game, game.districts.features[neighbourhood::STEP_MODEL]);
    if (!game.walking()) {
      climbing_.reset();
      return;
    }
    const engine::vec3 p = game.person->global_position();
    for (const engine::Transform3D& f : flights_) {
      const engine::vec3 local = f.inverse() * p;
      if (std::fabs(local.z) > 1.1f || local.x < -2.3f || local.x > 2.3f + TOP_REACH) continue;
      const float foot = (f * engine::vec3(-2.0f, -0.44f, 0.0f)).y, top = (f * engine::vec3(2.0f, 0.56f, 0.0f)).y;
      // The flight climbed is known by where it stands (the list is gathered afresh now and then).
      const bool same = climbing_ && glm::distance(*climbing_, f.origin) < 0.01f;
      if (local.x < -1.8f) {
        // At the foot: a climb begins, from the lowest point there.
        if (!same || past_top_) start_ = p.y;
        climbing_ = f.origin;
        start_ = std::min(start_, p.y);
        steepest_ = 0.0f;
        off_ = 0.0f;
        last_ = p.y;
        walked_ = 0.0f;
        past_top_ = false;
      } else if (same) {
        steepest_ = std::max(steepest_, std::fabs(p.y - last_));
        last_ = p.y;
        if (local.x <= 2.0f) {
          const float ramp = (f * engine::vec3(local.x, -0.44f + (local.x + 2.0f) / 4.0f, 0.0f)).y;
          off_ = std::max(off_, std::fabs(p.y - ramp));
        } else {
          if (!past_top_) {
            ++climbs_;
            rise_ = top - foot;
            climbed_ = p.y - start_;
            past_top_ = true;
          } else {
            walked_ += glm::length(engine::vec2(p.x - prior_.x, p.z - prior_.z));
          }
          top_ = std::max(top_, walked_);
        }
        prior_ = p;
      }
      return;
    }
    // Walking on along the platform, out of the flight's strip.
    if (past_top_) {
      walked_ += glm::length(engine::vec2(p.x - prior_.x, p.z - prior_.z));
      top_ = std::max(top_, walked_);
      prior_ = p;
    }
  }

  void print() const {
    std::string line = "CITY STAIRS flights=" + std::to_string(flights_.size()) + " climbs=" + std::to_string(climbs_);
    line += " rise=" + engine::format_fixed(rise_, 3) + " climbed=" + engine::format_fixed(climbed_, 3);
    line += " steepest=" + engine::format_fixed(steepest_, 3) + " off_ramp=" + engine::format_fixed(off_, 3);
    line += " top=" + engine::format_fixed(top_, 1);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  static constexpr float TOP_REACH = 12.0f;  // beyond its top end a flight's platform still counts
  std::vector<engine::Transform3D> flights_;
  int64_t frames_ = 0;
  std::optional<engine::vec3> climbing_;
  int climbs_ = 0;
  float start_ = 0.0f, last_ = 0.0f, steepest_ = 0.0f, off_ = 0.0f, rise_ = 0.0f, climbed_ = 0.0f;
  float walked_ = 0.0f, top_ = 0.0f;
  bool past_top_ = false;
  engine::vec3 prior_{0.0f};
};

class wall_watch {
 public:
  void look(const drive& game) {
    if (frames_++ % 30 == 0) walls_ = shore_detail::instances(game, game.districts.features[0]);
    if (game.walking() || game.vehicle == nullptr) return;
    const engine::vec3 p = game.vehicle->global_position();
    for (const engine::Transform3D& w : walls_) {
      const engine::vec3 local = w.inverse() * p;
      if (std::fabs(local.x) > 3.0f || local.y < -3.0f || local.y > 4.0f) continue;
      const float face = local.z - FACE;  // the turn is unscaled in z: metres from the face
      if (face > 8.0f || face < -2.0f) continue;
      if (face < 0.0f) crossed_ = true;
      approach_ = std::max(approach_, std::fabs(game.speed));
      nearest_ = std::min(nearest_, face);
      if (face < 4.0f && std::fabs(game.speed) < 0.1f && approach_ > 1.0f) stopped_ = true;
    }
  }

  void print() const {
    std::string line = "CITY WALL approach=" + engine::format_fixed(approach_, 2);
    line += " nearest=" + engine::format_fixed(std::isfinite(nearest_) ? nearest_ : -1.0f, 2);
    line += " stopped=" + std::to_string(stopped_ ? 1 : 0) + " crossed=" + std::to_string(crossed_ ? 1 : 0);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  static constexpr float FACE = neighbourhood::WALL_BOX.centre.z + 0.5f * neighbourhood::WALL_BOX.size.z;
  std::vector<engine::Transform3D> walls_;
  int64_t frames_ = 0;
  float approach_ = 0.0f, nearest_ = engine::INF;
  bool stopped_ = false, crossed_ = false;
};

class quarter_watch {
 public:
  void look(const drive& game, double t) {
    for (auto it = whole_.begin(); it != whole_.end();) {
      if (game.quarters.count(*it) == 0) {
        std::printf("CITY QUARTER t=%s id=%d gone=1\n", engine::format_fixed(t, 2).c_str(), *it);
        std::fflush(stdout);
        it = whole_.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& [id, node] : game.quarters) {
      if (id >= town::CORE_QUARTERS || node == nullptr || id == game.assembling || whole_.count(id) != 0) continue;
      whole_.insert(id);
      size_t batches = 0, bodies = 0, nodes = 0, walls = 0, flights = 0, surf = 0;
      shore_detail::each<engine::Node>(*node, [&](const engine::Node&) { ++nodes; });
      shore_detail::each<engine::StaticBody>(*node, [&](const engine::StaticBody&) { ++bodies; });
      shore_detail::each<engine::MultiMeshInstance>(*node, [&](const engine::MultiMeshInstance& b) {
        ++batches;
        walls += b.mesh() == game.districts.features[0] ? 1 : 0;
        flights += b.mesh() == game.districts.features[neighbourhood::STEP_MODEL] ? 1 : 0;
        surf += b.mesh() == game.ridge.strip ? 1 : 0;
      });
      if (walls == 0 || flights == 0 || surf == 0) continue;
      std::printf("CITY QUARTER t=%s id=%d batches=%zu bodies=%zu nodes=%zu\n", engine::format_fixed(t, 2).c_str(), id,
                  batches, bodies, nodes);
      std::fflush(stdout);
    }
  }

 private:
  std::set<int> whole_;
};

inline void print_sea(const drive& game) {
  if (!game.bay.attached()) return;
  const bay& sea = *game.bay;
  std::string line = "CITY SEA clock=" + engine::format_fixed(sea.clock, 3);
  for (size_t i = 0; i < sea.vessels.size(); ++i) {
    if (sea.vessels[i] == nullptr) continue;
    const engine::Transform3D at = sea.vessels[i]->transform;
    const engine::vec3 bow = at.basis[2];
    line += " ferry" + std::to_string(i) + "=" + shore_detail::xz(at.origin.x, at.origin.z) + "," +
            engine::format_fixed(std::atan2(bow.x, bow.z), 4);
  }
  int shown = 0, made = 0;
  for (const gulls* flock : sea.flocks) {
    if (flock == nullptr) continue;
    ++made;
    shown += flock->visible ? 1 : 0;
  }
  line += " flocks=" + std::to_string(shown) + "/" + std::to_string(made);
  const engine::vec3 eye = game.camera->global_position();
  if (sea.water != nullptr) {
    const engine::vec3 disc = sea.water->position();
    line += " disc=" + shore_detail::xz(disc.x - eye.x, disc.z - eye.z);
  }
  if (sea.hills != nullptr) line += " hills=" + shore_detail::xz(sea.hills->position().x, sea.hills->position().z);
  line += " camera=" + shore_detail::xz(eye.x, eye.z);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace city
