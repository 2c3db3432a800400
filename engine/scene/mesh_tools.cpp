#include "engine/scene/mesh_tools.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace engine {

bool surface_is_valid(const SurfaceArrays& a) {
  const size_t n = a.positions.size();
  if (n == 0) return false;
  if ((!a.normals.empty() && a.normals.size() != n) || (!a.colors.empty() && a.colors.size() != n) ||
      (!a.uv.empty() && a.uv.size() != n) || (!a.uv2.empty() && a.uv2.size() != n)) {
    return false;
  }
  if (n > 0xFFFFFFFFull) return false;
  if (a.indices.empty()) return n % 3 == 0;
  if (a.indices.size() % 3 != 0) return false;
  for (uint32_t i : a.indices) {
    if (i >= n) return false;
  }
  return true;
}

MeshRef make_mesh(SurfaceArrays arrays, std::shared_ptr<Material> material) {
  auto mesh = std::make_shared<Mesh>();
  if (!add_surface(*mesh, std::move(arrays), std::move(material))) return nullptr;
  return mesh;
}

bool add_surface(Mesh& mesh, SurfaceArrays arrays, std::shared_ptr<Material> material) {
  if (!surface_is_valid(arrays)) return false;
  mesh.surfaces.push_back(Surface{std::move(arrays), std::move(material)});
  return true;
}

std::vector<vec3> surface_positions(const Mesh& mesh, size_t s) {
  return s < mesh.surfaces.size() ? mesh.surfaces[s].arrays.positions : std::vector<vec3>{};
}
std::vector<vec3> surface_normals(const Mesh& mesh, size_t s) {
  return s < mesh.surfaces.size() ? mesh.surfaces[s].arrays.normals : std::vector<vec3>{};
}
std::vector<uint32_t> surface_indices(const Mesh& mesh, size_t s) {
  return s < mesh.surfaces.size() ? mesh.surfaces[s].arrays.indices : std::vector<uint32_t>{};
}

namespace {
template <class T>
void append_attr(std::vector<T>& dst, size_t dst_had, const std::vector<T>& src, size_t src_n, const T& fill) {
  if (dst.empty() && src.empty()) return;  // neither side has it
  if (dst.empty()) dst.assign(dst_had, fill);
  if (!src.empty()) {
    dst.insert(dst.end(), src.begin(), src.end());
  } else {
    dst.insert(dst.end(), src_n, fill);
  }
}
}  // namespace

void merge_surface(SurfaceArrays& dst, const SurfaceArrays& src, const Transform3D& t) {
  if (src.positions.empty()) return;
  const size_t base = dst.positions.size();
  const size_t n = src.positions.size();
  if (dst.indices.empty() != src.indices.empty() && base > 0) {
    // Mixed forms: give the plain list its implicit indices.
    if (dst.indices.empty()) {
      dst.indices.resize(base);
      for (size_t i = 0; i < base; ++i) dst.indices[i] = static_cast<uint32_t>(i);
    }
  }
  dst.positions.reserve(base + n);
  for (const vec3& p : src.positions) dst.positions.push_back(t * p);

  std::vector<vec3> normals;
  if (!src.normals.empty()) {
    mat3 nm = glm::transpose(glm::inverse(t.basis));
    if (!std::isfinite(nm[0][0])) nm = t.basis;
    normals.reserve(n);
    for (const vec3& v : src.normals) {
      const vec3 w = nm * v;
      const float l = glm::length(w);
      normals.push_back(l > 1e-12f ? w / l : vec3(0.0f, 1.0f, 0.0f));
    }
  }
  append_attr(dst.normals, base, normals, n, vec3(0.0f, 1.0f, 0.0f));
  append_attr(dst.colors, base, src.colors, n, vec4(1.0f));
  append_attr(dst.uv, base, src.uv, n, vec2(0.0f));
  append_attr(dst.uv2, base, src.uv2, n, vec2(0.0f));

  if (!src.indices.empty()) {
    dst.indices.reserve(dst.indices.size() + src.indices.size());
    for (uint32_t i : src.indices) dst.indices.push_back(static_cast<uint32_t>(base + i));
  } else if (!dst.indices.empty()) {
    for (size_t i = 0; i < n; ++i) dst.indices.push_back(static_cast<uint32_t>(base + i));
  }
  // A mirroring transform flips the winding; flip it back so the faces stay front-facing.
  if (glm::determinant(t.basis) < 0.0f) {
    if (!dst.indices.empty()) {
      const size_t first = dst.indices.size() - (src.indices.empty() ? n : src.indices.size());
      for (size_t i = first; i + 2 < dst.indices.size(); i += 3) std::swap(dst.indices[i + 1], dst.indices[i + 2]);
    } else {
      auto swap_vertices = [&](size_t a, size_t b) {
        std::swap(dst.positions[a], dst.positions[b]);
        if (!dst.normals.empty()) std::swap(dst.normals[a], dst.normals[b]);
        if (!dst.colors.empty()) std::swap(dst.colors[a], dst.colors[b]);
        if (!dst.uv.empty()) std::swap(dst.uv[a], dst.uv[b]);
        if (!dst.uv2.empty()) std::swap(dst.uv2[a], dst.uv2[b]);
      };
      for (size_t i = base; i + 2 < dst.positions.size(); i += 3) swap_vertices(i + 1, i + 2);
    }
  }
}

SurfaceArrays deindexed(const SurfaceArrays& src) {
  if (src.indices.empty()) return src;
  SurfaceArrays out;
  const size_t n = src.positions.size();
  auto pick = [&](auto& dst, const auto& arr) {
    if (arr.empty()) return;
    dst.reserve(src.indices.size());
    for (uint32_t i : src.indices) dst.push_back(i < n ? arr[i] : arr[0]);
  };
  pick(out.positions, src.positions);
  pick(out.normals, src.normals);
  pick(out.colors, src.colors);
  pick(out.uv, src.uv);
  pick(out.uv2, src.uv2);
  return out;
}

SurfaceArrays weld(const SurfaceArrays& src_in, float epsilon) {
  const SurfaceArrays src = deindexed(src_in);
  SurfaceArrays out;
  const size_t n = src.positions.size();
  if (n == 0) return out;
  const float eps = finite(epsilon) && epsilon > 0.0f ? epsilon : 1e-5f;
  // Positions snap to a grid of `eps`; a vertex joins an earlier one in its own or a neighbouring
  // cell whose attributes all match.
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return static_cast<size_t>((k.x * 73856093) ^ (k.y * 19349663) ^ (k.z * 83492791));
    }
  };
  std::unordered_map<Key, std::vector<uint32_t>, KeyHash> cells;
  auto cell = [&](const vec3& p) {
    return Key{static_cast<int64_t>(std::floor(p.x / eps)), static_cast<int64_t>(std::floor(p.y / eps)),
               static_cast<int64_t>(std::floor(p.z / eps))};
  };
  auto same = [&](size_t a, uint32_t b) {
    if (glm::any(glm::greaterThan(glm::abs(src.positions[a] - out.positions[b]), vec3(eps)))) return false;
    if (!src.normals.empty() && glm::any(glm::greaterThan(glm::abs(src.normals[a] - out.normals[b]), vec3(1e-4f)))) return false;
    if (!src.colors.empty() && src.colors[a] != out.colors[b]) return false;
    if (!src.uv.empty() && glm::any(glm::greaterThan(glm::abs(src.uv[a] - out.uv[b]), vec2(1e-6f)))) return false;
    if (!src.uv2.empty() && glm::any(glm::greaterThan(glm::abs(src.uv2[a] - out.uv2[b]), vec2(1e-6f)))) return false;
    return true;
  };
  out.indices.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const vec3& p = src.positions[i];
    uint32_t found = UINT32_MAX;
    if (finite(p)) {
      const Key k = cell(p);
      for (int64_t dx = -1; dx <= 1 && found == UINT32_MAX; ++dx) {
        for (int64_t dy = -1; dy <= 1 && found == UINT32_MAX; ++dy) {
          for (int64_t dz = -1; dz <= 1 && found == UINT32_MAX; ++dz) {
            auto it = cells.find(Key{k.x + dx, k.y + dy, k.z + dz});
            if (it == cells.end()) continue;
            for (uint32_t c : it->second) {
              if (same(i, c)) {
                found = c;
                break;
              }
            }
          }
        }
      }
    }
    if (found == UINT32_MAX) {
      found = static_cast<uint32_t>(out.positions.size());
      out.positions.push_back(p);
      if (!src.normals.empty()) out.normals.push_back(src.normals[i]);
      if (!src.colors.empty()) out.colors.push_back(src.colors[i]);
      if (!src.uv.empty()) out.uv.push_back(src.uv[i]);
      if (!src.uv2.empty()) out.uv2.push_back(src.uv2[i]);
      if (finite(p)) cells[cell(p)].push_back(found);
    }
    out.indices.push_back(found);
  }
  return out;
}

SurfaceArrays flat_normals(const SurfaceArrays& src) {
  SurfaceArrays out = deindexed(src);
  const size_t n = out.positions.size() / 3 * 3;
  out.positions.resize(n);
  out.normals.assign(n, vec3(0.0f, 1.0f, 0.0f));
  if (!out.colors.empty()) out.colors.resize(n);
  if (!out.uv.empty()) out.uv.resize(n);
  if (!out.uv2.empty()) out.uv2.resize(n);
  for (size_t i = 0; i < n; i += 3) {
    const vec3 c = glm::cross(out.positions[i + 1] - out.positions[i], out.positions[i + 2] - out.positions[i]);
    const float l = glm::length(c);
    const vec3 nrm = l > 1e-20f && std::isfinite(l) ? c / l : vec3(0.0f, 1.0f, 0.0f);
    out.normals[i] = out.normals[i + 1] = out.normals[i + 2] = nrm;
  }
  return out;
}

void generate_normals(SurfaceArrays& a) {
  const size_t n = a.positions.size();
  a.normals.assign(n, vec3(0.0f));
  auto face = [&](size_t i0, size_t i1, size_t i2) {
    if (i0 >= n || i1 >= n || i2 >= n) return;
    const vec3 c = glm::cross(a.positions[i1] - a.positions[i0], a.positions[i2] - a.positions[i0]);
    if (!finite(c)) return;
    a.normals[i0] += c;
    a.normals[i1] += c;
    a.normals[i2] += c;
  };
  if (a.indices.empty()) {
    for (size_t i = 0; i + 2 < n; i += 3) face(i, i + 1, i + 2);
  } else {
    for (size_t i = 0; i + 2 < a.indices.size(); i += 3) face(a.indices[i], a.indices[i + 1], a.indices[i + 2]);
  }
  for (vec3& v : a.normals) {
    const float l = glm::length(v);
    v = l > 1e-20f ? v / l : vec3(0.0f, 1.0f, 0.0f);
  }
}

SurfaceArrays reversed_winding(const SurfaceArrays& src) {
  SurfaceArrays out = src;
  for (vec3& v : out.normals) v = -v;
  if (!out.indices.empty()) {
    for (size_t i = 0; i + 2 < out.indices.size(); i += 3) std::swap(out.indices[i + 1], out.indices[i + 2]);
    return out;
  }
  auto swap_all = [](auto& arr, size_t a, size_t b) {
    if (b < arr.size()) std::swap(arr[a], arr[b]);
  };
  for (size_t i = 0; i + 2 < out.positions.size(); i += 3) {
    swap_all(out.positions, i + 1, i + 2);
    swap_all(out.normals, i + 1, i + 2);
    swap_all(out.colors, i + 1, i + 2);
    swap_all(out.uv, i + 1, i + 2);
    swap_all(out.uv2, i + 1, i + 2);
  }
  return out;
}

AABB surface_aabb(const SurfaceArrays& a) { return AABB::from_points(a.positions); }

namespace {

// What the cached bounds of a mesh were measured over: its revision and each surface's position
// array (where its storage lies and how long it is).
uint64_t bounds_key(const Mesh& mesh) {
  uint64_t key = 1469598103934665603ull ^ mesh.revision();
  auto mix = [&key](uint64_t v) { key = (key ^ v) * 1099511628211ull; };
  mix(mesh.surfaces.size());
  for (const Surface& s : mesh.surfaces) {
    mix(reinterpret_cast<uintptr_t>(s.arrays.positions.data()));
    mix(s.arrays.positions.size());
  }
  return key;
}

}  // namespace

AABB mesh_aabb(const Mesh& mesh) {
  Mesh::BoundsCache& cache = mesh.bounds_cache();
  const uint64_t key = bounds_key(mesh);
  if (cache.valid && cache.key == key) return {cache.position, cache.size};
  bool any = false;
  AABB box;
  for (const Surface& s : mesh.surfaces) {
    if (s.arrays.positions.empty()) continue;
    const AABB b = surface_aabb(s.arrays);
    box = any ? box.merged(b) : b;
    any = true;
  }
  cache = {key, true, box.position, box.size};
  return box;
}

}  // namespace engine
