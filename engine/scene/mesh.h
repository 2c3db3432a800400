// Meshes as plain arrays: one triangle surface per entry of `surfaces`.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// One surface in array form. Every non-empty per-vertex array has positions.size() entries;
// `indices` empty means the vertices are a plain triangle list.
struct SurfaceArrays {
  std::vector<vec3> positions;
  std::vector<vec3> normals;
  std::vector<vec4> colors;
  std::vector<vec2> uv;
  std::vector<vec2> uv2;
  std::vector<uint32_t> indices;

  bool empty() const { return positions.empty(); }
  size_t triangle_count() const { return (indices.empty() ? positions.size() : indices.size()) / 3; }
  bool operator==(const SurfaceArrays&) const = default;
};

class Material;

struct Surface {
  SurfaceArrays arrays;
  std::shared_ptr<Material> material;  // null = the mesh's or instance's material
};

struct Mesh {
  std::vector<Surface> surfaces;
  std::string name;

  bool empty() const { return surfaces.empty(); }
  const SurfaceArrays* first_arrays() const { return surfaces.empty() ? nullptr : &surfaces[0].arrays; }

  // Local bounds of every surface's positions (mesh_aabb), cached: they are measured again when a
  // surface is added or removed, a position array is moved in or resized, or after changed(). Code
  // that writes positions into the existing storage (element by element, or by copying an array
  // of the same length over it) calls changed(); the renderer, too, keeps what it uploaded of a
  // mesh until its counts change.
  void changed() { ++revision_; }
  struct BoundsCache {
    uint64_t key = 0;
    bool valid = false;
    vec3 position{0.0f}, size{0.0f};
  };
  BoundsCache& bounds_cache() const { return bounds_; }
  uint64_t revision() const { return revision_; }

 private:
  uint64_t revision_ = 0;
  mutable BoundsCache bounds_;
};

using MeshRef = std::shared_ptr<Mesh>;

// A triangle collision shape: positions of 3 vertices per face, in the shape's own frame.
struct TriangleShape {
  std::vector<vec3> faces;
  bool backface_collision = false;
  bool operator==(const TriangleShape&) const = default;
};

}  // namespace engine
