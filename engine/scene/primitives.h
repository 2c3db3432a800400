// The engine's generic primitive shapes as indexed surfaces with normals and UVs, centred on the
// origin, with settable tessellation. Counts below their minimum are raised to it.
#pragma once

#include "engine/scene/mesh.h"

namespace engine {

struct BoxShape {
  vec3 size{1.0f};
  int subdivide_width = 0, subdivide_height = 0, subdivide_depth = 0;  // extra cuts per axis
};
struct SphereShape {
  float radius = 0.5f;
  float height = 1.0f;      // a sphere when 2 * radius; other values stretch it vertically
  int radial_segments = 64; // around (min 3)
  int rings = 32;           // pole to pole (min 1)
};
struct CylinderShape {
  float top_radius = 0.5f;
  float bottom_radius = 0.5f;
  float height = 2.0f;
  int radial_segments = 64;  // min 3
  int rings = 0;             // extra cuts along the side
  bool cap_top = true, cap_bottom = true;
};
struct PlaneShape {
  vec2 size{2.0f};  // along x and z, facing +y
  int subdivide_width = 0, subdivide_depth = 0;
};
struct TorusShape {
  float inner_radius = 0.5f;  // from the centre to the tube's inner edge
  float outer_radius = 1.0f;  // to the outer edge
  int rings = 64;             // around the main circle (min 3)
  int ring_segments = 32;     // around the tube (min 3)
};

SurfaceArrays box_arrays(const BoxShape& shape = {});
SurfaceArrays sphere_arrays(const SphereShape& shape = {});
SurfaceArrays cylinder_arrays(const CylinderShape& shape = {});
SurfaceArrays plane_arrays(const PlaneShape& shape = {});
SurfaceArrays torus_arrays(const TorusShape& shape = {});

}  // namespace engine
