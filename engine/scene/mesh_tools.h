// Building and reading meshes as arrays: surfaces from arrays, read-back, merging under a
// transform, welding to an indexed surface, flat normals and bounds.
#pragma once

#include "engine/scene/aabb.h"
#include "engine/scene/mesh.h"

#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace engine {

// False when a non-empty per-vertex array differs in length from positions, an index is out of
// range, or the vertex/index count is not whole triangles.
bool surface_is_valid(const SurfaceArrays& arrays);

// A mesh with one surface; null when the arrays are not valid.
MeshRef make_mesh(SurfaceArrays arrays, std::shared_ptr<Material> material = nullptr);
// Appends one surface; false (mesh unchanged) for invalid arrays.
bool add_surface(Mesh& mesh, SurfaceArrays arrays, std::shared_ptr<Material> material = nullptr);

// Read-back of one surface; empty for a missing surface.
std::vector<vec3> surface_positions(const Mesh& mesh, size_t surface);
std::vector<vec3> surface_normals(const Mesh& mesh, size_t surface);
std::vector<uint32_t> surface_indices(const Mesh& mesh, size_t surface);

// Appends `src` transformed by `t` to `dst` (normals by the inverse transpose, renormalised).
// Arrays that only one side has are filled with defaults (normal up, white, zero UV) so that the
// result stays consistent. Both are turned into indexed form when either is indexed.
void merge_surface(SurfaceArrays& dst, const SurfaceArrays& src, const Transform3D& t = {});

// Joins vertices whose every attribute matches (positions within `epsilon`) into one indexed
// surface, keeping the order in which vertices first appear.
SurfaceArrays weld(const SurfaceArrays& src, float epsilon = 1e-5f);

// A plain triangle list where every corner carries its face's normal.
SurfaceArrays flat_normals(const SurfaceArrays& src);

// Smooth normals from the (indexed) triangles, area weighted.
void generate_normals(SurfaceArrays& arrays);

// The same surface with each triangle's winding reversed and normals negated (for mirrored
// instance transforms, which would otherwise show their back faces).
SurfaceArrays reversed_winding(const SurfaceArrays& src);

// Expands indices into a plain triangle list.
SurfaceArrays deindexed(const SurfaceArrays& src);

// A coarser form of a mesh for far views: each convex piece of more than `min_triangles` triangles
// (a piece: triangles joined by shared indices, such as a ball of a modelling kit) becomes the 24
// triangles between its outermost vertices along the 6 axes and the 8 diagonals (so it keeps its
// bounds), with their colours and UVs and the piece's normals facing each way; every other triangle stays as it is,
// so thin and flat parts keep their shape. Surfaces without indices are copied. The same
// materials and name.
MeshRef coarse_form(const Mesh& mesh, size_t min_triangles = 32);

// A far form of a mesh made by joining nearby vertices: the vertices of each cube of side `cell`
// that face the same way (by their normal's main axis and sign) and share a colour become one, at
// their mean place with their mean normal and the first one's colour and UVs; triangles that lose a
// corner so are dropped. Every shape keeps its place and size to within a cell, so from where a cell
// is below a pixel the picture stays as it was. Surfaces without indices are copied. The same
// materials and name.
MeshRef joined_form(const Mesh& mesh, float cell);

// A form to cast shadows with: as joined_form, but the vertices of a cube become one whichever way
// they face and whatever their colour (a depth map keeps neither), so a finely modelled, many-coloured
// part loses most of its triangles. Its outline keeps to within a cell; cast it where a cell is below
// a texel of the shadow map.
MeshRef shadow_form(const Mesh& mesh, float cell);

// The joined forms and shadow forms of models, each made on first use and kept with the model it
// was made of (so a model freed and another made at its address gets a form of its own).
class JoinedForms {
 public:
  const MeshRef& of(const MeshRef& model, float cell) { return form(model, cell, false); }
  const MeshRef& shadow_of(const MeshRef& model, float cell) { return form(model, cell, true); }

 private:
  const MeshRef& form(const MeshRef& model, float cell, bool shadow);
  std::map<std::tuple<const Mesh*, float, bool>, std::pair<MeshRef, MeshRef>> forms_;
};

// A far form of a flat sheet (a ribbon without thickness, which seen edge-on from afar is thinner
// than a pixel and breaks into dashes): each open edge (one that a single triangle has) gets a
// skirt hanging `depth` below it, in the same surface, facing away from the sheet, with its UVs
// halfway between the edge's and those of its triangle's third corner. Surfaces without indices
// are copied. The same materials and name.
MeshRef skirted_form(const Mesh& mesh, float depth);

// Triangles [first, first + count) of an indexed surface (cut to its end) with only the vertices
// they use, in the order they are first used; a surface without indices is taken as is.
SurfaceArrays triangle_range(const SurfaceArrays& src, size_t first, size_t count);

AABB surface_aabb(const SurfaceArrays& arrays);
AABB mesh_aabb(const Mesh& mesh);

}  // namespace engine
