#include "engine/render/renderer.h"

#include "engine/data/file.h"
#include "engine/data/image_codec.h"
#include "engine/render/clusters.h"
#include "engine/render/font.h"
#include "engine/render/occlusion.h"
#include "engine/render/renderer_shaders.h"
#include "engine/render/shader_program.h"
#include "engine/scene/camera.h"
#include "engine/scene/cpu_particles.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/point_light.h"
#include "engine/scene/primitives.h"
#include "engine/scene/render_target.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/shader_globals.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/spot_light.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"

#include <GLES3/gl3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

constexpr int VERTEX_FLOATS = 14;  // position 3, normal 3, colour 4, uv 2, uv2 2
// Material textures take units 0..14; the shadow atlas keeps the last unit every GLES 3 device has,
// so no other sampler type ever shares its unit (WebGL refuses such a draw) and a texture upload on
// unit 0 cannot unbind it.
constexpr int MATERIAL_UNITS = 15;
constexpr int SHADOW_UNIT = 15;

vec3 srgb_to_linear(const vec3& c) {
  return vec3(std::pow(std::max(c.x, 0.0f), 2.2f), std::pow(std::max(c.y, 0.0f), 2.2f),
              std::pow(std::max(c.z, 0.0f), 2.2f));
}

mat4 to_mat4(const Transform3D& t) {
  mat4 m(t.basis);
  m[3] = vec4(t.origin, 1.0f);
  return m;
}

struct Plane {
  vec3 n;
  float d;
};

// The six planes of a view-projection's frustum, normals pointing inward.
void frustum_planes(const mat4& vp, Plane out[6]) {
  const mat4 m = glm::transpose(vp);
  const vec4 rows[6] = {m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
  for (int i = 0; i < 6; ++i) {
    const float l = glm::length(vec3(rows[i]));
    out[i] = l > 0.0f ? Plane{vec3(rows[i]) / l, rows[i].w / l} : Plane{vec3(0.0f), 1.0f};
  }
}

bool aabb_in_frustum(const AABB& box, const Plane planes[6]) {
  const vec3 lo = box.position, hi = box.end();
  for (int i = 0; i < 6; ++i) {
    const vec3& n = planes[i].n;
    const vec3 p(n.x >= 0 ? hi.x : lo.x, n.y >= 0 ? hi.y : lo.y, n.z >= 0 ? hi.z : lo.z);
    if (glm::dot(n, p) + planes[i].d < 0.0f) return false;
  }
  return true;
}

bool sphere_touches_aabb(const vec3& c, float r, const AABB& box) {
  const vec3 q = glm::clamp(c, box.position, box.end());
  const vec3 d = q - c;
  return glm::dot(d, d) <= r * r;
}

// The middle one of a box's three edge lengths: how wide its shadow is at the least, whatever the
// sun's direction (a pole's shadow is as wide as the pole, a slab's as wide as the slab).
float middle_extent(const AABB& box) {
  const vec3 e = box.size;
  return std::max(std::min(e.x, e.y), std::min(std::max(e.x, e.y), e.z));
}

// A piece's bounds stretched to the heights of the custom box that stands for a program moving
// vertices up and down (VisualInstance::custom_heights_only).
AABB column_of(const AABB& piece, const AABB& custom) {
  AABB out = piece;
  out.position.y = custom.position.y;
  out.size.y = custom.size.y;
  return out;
}

// What a shadow cascade draws: casters inside its light-space box, at least `least` metres wide
// (a few of its texels), whose shadow can reach the receivers it serves. Those lie in the view
// between the cascade's near and far depths (`slice`); a caster's shadow runs from its box along
// the light until it has sunk REACH_DROP metres below the box's foot.
struct Cascade {
  static constexpr float REACH_DROP = 12.0f;  // ground that falls away under a shadow, at most
  static constexpr float REACH_LONGEST = 300.0f;
  const Plane* box = nullptr;  // the cascade's light-space box
  Plane slice[6];
  vec3 light{0.0f, -1.0f, 0.0f};  // the direction light travels
  float least = 0.0f;

  bool draws(const AABB& caster) const { return middle_extent(caster) >= least && reaches(caster); }
  // The size aside: whether a caster (or a piece of a larger one, such as a cluster of a surface)
  // lies in the box and its shadow can reach the slice.
  bool reaches(const AABB& caster) const {
    if (!aabb_in_frustum(caster, box)) return false;
    const float fall = std::max(-light.y, 0.02f);
    const float length = std::min(REACH_LONGEST, (caster.size.y + REACH_DROP) / fall);
    const AABB end{caster.position + light * length, caster.size};
    return aabb_in_frustum(caster.merged(end), slice);
  }
};

// The runs a list of culled pieces (index runs of a surface, instances of a batch) is drawn in.
// Several runs are gathered into one call, and another run costs about as much to gather as a few
// hundred vertices to draw, so a gap of culled pieces that holds fewer than BRIDGE_VERTICES vertices
// is drawn along with the pieces around it instead of cutting the run (culled geometry adds no
// pixels); a piece that must not be drawn at all (beyond its visibility range) always ends a run.
struct Runs {
  static constexpr uint64_t BRIDGE_VERTICES = 512;
  uint32_t first = 0, count = 0;  // the open run
  uint32_t gap = 0;               // culled pieces since its last kept one
  uint64_t gap_cost = 0;          // their vertices

  template <class Draw>
  void keep(uint32_t at, uint32_t n, Draw&& draw) {
    if (count > 0 && gap > 0) {
      if (gap_cost < BRIDGE_VERTICES) {
        count += gap;
      } else {
        draw(first, count);
        count = 0;
      }
    }
    if (count == 0) first = at;
    count += n;
    gap = 0;
    gap_cost = 0;
  }
  void culled(uint32_t n, uint64_t vertices) {
    if (count == 0) return;
    gap += n;
    gap_cost += vertices;
  }
  template <class Draw>
  void end(Draw&& draw) {
    if (count > 0) draw(first, count);
    count = gap = 0;
    gap_cost = 0;
  }
};

// Orders `count` instance records of `stride` floats by place, in groups of `group` consecutive
// records that stay together: square cells of Clusters::CELL metres in x and z of the batch's frame,
// rows along x, the groups' order kept within a cell, so that instances near each other sit next to
// each other and a view's picks form few runs. `parts` receives each group's bounds (the mesh box
// under its records' transforms) in the new order.
void order_by_place(const float* records, size_t count, size_t stride, size_t group, const AABB& mesh_box,
                    std::vector<float>& out, std::vector<AABB>& parts) {
  group = std::max<size_t>(group, 1);
  const size_t groups = (count + group - 1) / group;
  std::vector<AABB> boxes(groups);
  std::vector<std::pair<int64_t, int64_t>> cells(groups);
  const auto cell = [](float v) {
    const float f = std::floor(v / Clusters::CELL);
    return std::isfinite(f) ? static_cast<int64_t>(std::clamp(f, -1e9f, 1e9f)) : int64_t{0};
  };
  for (size_t g = 0; g < groups; ++g) {
    for (size_t i = g * group; i < std::min(count, (g + 1) * group); ++i) {
      const AABB box = record_bounds(records + i * stride, mesh_box);
      boxes[g] = i == g * group ? box : boxes[g].merged(box);
    }
    const vec3 c = boxes[g].center();
    cells[g] = {cell(c.z), cell(c.x)};
  }
  std::vector<uint32_t> order(groups);
  for (size_t g = 0; g < groups; ++g) order[g] = static_cast<uint32_t>(g);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return cells[a] < cells[b]; });
  out.clear();
  out.reserve(count * stride);
  parts.resize(groups);
  for (size_t k = 0; k < groups; ++k) {
    const size_t from = static_cast<size_t>(order[k]) * group, to = std::min(count, from + group);
    out.insert(out.end(), records + from * stride, records + to * stride);
    parts[k] = boxes[order[k]];
  }
}

}  // namespace

// ---- GPU objects --------------------------------------------------------------------------------

// One surface of a mesh: a range of the mesh's index buffer.
struct GpuSurface {
  uint32_t first = 0;  // its first index there
  GLsizei count = 0;   // its indices
  std::vector<Cluster> clusters;  // a large surface's index runs by place (in the mesh's buffer), empty when drawn whole
  // A surface drawn in several runs of its clusters has their indices gathered into a buffer of its
  // own and drawn in one call; the gathering stands while the same runs are drawn.
  GLuint compact = 0;
  size_t compact_bytes = 0;
  GLsizei compact_count = 0;
  std::vector<std::pair<uint32_t, uint32_t>> compact_runs;
};

// A mesh's surfaces share one vertex buffer and one index buffer, one surface after the other (each
// one's indices rebased to where its vertices went, a surface without indices given its own), and
// one vertex array. A depth pass, which draws every surface alike, thus draws the whole mesh in one
// call (`whole`).
struct GpuMesh {
  std::weak_ptr<Mesh> owner;
  GLuint vbo = 0, ibo = 0, vao = 0;
  GLuint stream_vao = 0;  // the same vertices with the shared per-frame instance stream bound
  uint64_t bytes = 0;
  std::vector<GpuSurface> surfaces;
  GpuSurface whole;      // every surface's indices; none when a surface is drawn in runs of its clusters
  size_t signature = 0;  // vertex counts of the surfaces at upload
  uint64_t upload = 0;   // which upload these buffers are, renderer-wide
};

struct GpuTexture {
  std::weak_ptr<Texture> owner;
  GLuint id = 0;
  uint64_t version = 0;
  uint64_t bytes = 0;
  bool is_target = false;
};

struct GpuTextureArray {
  std::weak_ptr<TextureArray> owner;
  GLuint id = 0;
  uint64_t shape = 0;
  std::vector<uint64_t> versions;
  uint64_t bytes = 0;
};

struct GpuBatch {
  uint64_t serial = 0;
  GLuint buffer = 0;
  uint64_t version = 0;
  size_t capacity_bytes = 0;
  const Mesh* mesh = nullptr;
  uint64_t mesh_upload = 0;  // the upload of the mesh's buffers that `vao` and `compact_vao` read
  GLuint vao = 0;            // the mesh's vertices with the batch's instances
  uint64_t last_frame = 0;
  // A large batch uploaded once is ordered by place and drawn in runs of its clusters; one whose
  // buffer changes again, or that draws only its first instances, goes up as it is.
  std::vector<Cluster> clusters;
  size_t stride = 0;
  bool colors = false, custom = false;
  int uploads = 0;
  // A batch that culls its instances (MultiMeshInstance::cull_instances): each one's bounds in the
  // batch's frame, in upload order, and for the view being drawn each one's world bounds and
  // whether it lies within the batch's visibility range.
  bool per_instance = false;
  size_t drawn = 0, group = 1;  // instances uploaded, and how many go together (the last group may be shorter)
  std::vector<AABB> parts;      // per group
  std::vector<AABB> placed;     // per group, this view
  std::vector<uint8_t> in_range;
  std::vector<float> records;  // the uploaded instances, as uploaded
  // The instances that one pass draws, gathered when they do not lie in one run, so that the pass
  // draws them in one call: its buffer, its vertex arrays (per surface) and the pass they hold.
  GLuint compact = 0;
  size_t compact_bytes = 0;
  GLuint compact_vao = 0;
  uint64_t compact_pass = 0;
  uint32_t compact_count = 0;
};

// Batches that cull their instances and look alike (mesh, material, layers, range, shadow rule,
// cull margin, instance layout and group) are drawn as one: their instances, in world placement,
// go into one buffer that is made again only when a member changes, joins or leaves. Dressing that
// its quarters or cells hold in batches of their own thus draws in the runs of one batch.
struct LookKey {
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;
  uint32_t layers = 0;
  float begin = 0.0f, end = 0.0f, margin = 0.0f;
  int shadow = 0;
  size_t stride = 0, group = 1;
  bool operator<(const LookKey& o) const {
    return std::tie(mesh, material, layers, begin, end, margin, shadow, stride, group) <
           std::tie(o.mesh, o.material, o.layers, o.begin, o.end, o.margin, o.shadow, o.stride, o.group);
  }
};

// The merged buffer is made of one segment a member, each ordered by place on its own, in the order
// the members came: a member that joins is appended, so a quarter that streams in adds its
// instances without the others' being made again; one that changes or leaves has them made again.
struct MergedLook {
  struct Segment {
    uint64_t version = 0;
    size_t drawn = 0;
    std::array<float, 12> world{};  // the member's placement, as its transform record
    std::vector<float> records;     // its instances in world placement, by place
    std::vector<AABB> parts;        // per group, world
    uint64_t stamp = 0;             // the last merge it was a member in
  };
  GpuBatch batch;
  std::vector<uint64_t> order;  // the members' serials in buffer order
  std::unordered_map<uint64_t, Segment> segments;
  uint64_t last_frame = 0;
};

struct GpuTarget {
  uint64_t serial = 0;
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
  std::weak_ptr<Texture> texture;
  uint64_t last_frame = 0;
};

// A program's sources and its variants, one per set of its switches' values (fix_switches),
// each built on first use.
struct ProgramVariants {
  std::string vertex, fragment;
  std::vector<std::string> switches;
  std::map<std::vector<int>, std::unique_ptr<ShaderProgram>> variants;

  // The variant for `values` (one per switch). Null while it cannot be built; `error` holds the
  // cause on the call that tried, and stays empty on later calls for the same values.
  ShaderProgram* variant(const std::vector<int>& values, std::string* error) {
    auto it = variants.find(values);
    if (it == variants.end()) {
      auto p = std::make_unique<ShaderProgram>();
      if (!p->build(fix_switches(vertex, switches, values), fix_switches(fragment, switches, values), error)) p.reset();
      it = variants.emplace(values, std::move(p)).first;
    }
    return it->second.get();
  }
};

struct NamedProgram {
  bool read = false, failed = false;
  ProgramVariants program;  // its switches: program_switches of its sources
};

// ---- what a view draws ---------------------------------------------------------------------------

struct DrawItem {
  const VisualInstance* node = nullptr;
  Transform3D world;
  AABB bounds;  // world (of the instances within range, for a batch that culls its instances)
  float distance = 0.0f;
  int priority = 0;  // the highest render priority of its surfaces (set for the colour pass)
  GpuBatch* parts = nullptr;  // a batch that culls its instances, placed for this view
  bool hideable = false;      // its pieces may lie behind the occluders of the view's occlusion map
  enum class Type { mesh, batch, particles, label } type = Type::mesh;
};

struct LightItem {
  const Light* light = nullptr;
  Transform3D world;
};

struct TargetItem {
  RenderTarget* target = nullptr;
  uint32_t entry = 0;  // its place in the tree's render list
};

struct Collected {
  std::vector<DrawItem> items;
  std::vector<LightItem> lights;
  const WorldEnvironment* world_env = nullptr;
  std::vector<TargetItem> targets;
};

struct View {
  const Camera* camera = nullptr;
  Plane planes[6];  // of view_projection, for culling
  Transform3D camera_world;
  mat4 view{1.0f}, projection{1.0f}, view_projection{1.0f};
  vec3 position{0.0f}, forward{0.0f, 0.0f, -1.0f};
  int width = 1, height = 1;
  GLuint fbo = 0;
  bool transparent = false;
  const Environment* env = nullptr;
};

struct Renderer::Impl {
  bool ready = false;
  std::string shader_root = "shaders";
  const ShaderGlobals* globals = nullptr;
  float render_scale = 1.0f;
  double time = 0.0;
  uint64_t frame = 0;
  RenderStats stats;
  int last_width = 0, last_height = 0;

  ShaderProgram standard, depth, sky, label, edge;
  std::map<std::string, NamedProgram> named;
  std::set<std::string> reported;
  // Per program, the uniforms its last parameters wrote (set_params).
  struct ParamMark {
    GLint location = -1;
    size_t kind = 0;   // the parameter's alternative of ShaderParam
    size_t count = 0;  // its length, for an array
  };
  std::unordered_map<const ShaderProgram*, std::vector<ParamMark>> param_trails;
  std::vector<ParamMark> param_scratch;

  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<const Texture*, GpuTexture> textures;
  std::unordered_map<const TextureArray*, GpuTextureArray> texture_arrays;
  std::unordered_map<const Node*, GpuBatch> batches;
  std::map<LookKey, MergedLook> looks;
  uint64_t pass = 0;  // serial of the pass being drawn (a view's colour pass or a shadow cascade)
  std::vector<std::pair<uint32_t, uint32_t>> run_list;
  std::vector<float> compact_scratch;
  std::unordered_map<const Node*, GpuTarget> targets;

  GLuint stream_buffer = 0;  // per-draw instance data (particles)
  size_t stream_bytes = 0;
  GLuint label_vbo = 0, label_vao = 0;
  size_t label_bytes = 0;
  GLuint fullscreen_vbo = 0, fullscreen_vao = 0;
  // The sky's grid: SKY_CELLS x SKY_CELLS cells over the view (in clip space); a camera with a sky
  // floor has only the cells that reach above it drawn, the index list made again when they change.
  static constexpr int SKY_CELLS = 16;
  // Grid line i's place across the view in clip space, -1 .. 1.
  static float sky_grid_line(int i) { return -1.0f + 2.0f * static_cast<float>(i) / SKY_CELLS; }
  GLuint sky_grid_vbo = 0, sky_grid_ebo = 0, sky_grid_vao = 0;
  std::vector<uint16_t> sky_grid_indices;
  std::vector<uint8_t> sky_grid_uploaded;  // per cell: drawn in the uploaded list
  GLuint shadow_fbo = 0, shadow_tex = 0;
  GLuint scaled_fbo = 0, scaled_color = 0, scaled_depth = 0;
  int scaled_w = 0, scaled_h = 0;
  // The multisampled 3D view, resolved into the scaled target before it goes to the window.
  int samples_wanted = 0;   // asked for (0 or 1: none)
  int max_samples = 0;      // GL_MAX_SAMPLES of the context
  GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
  int msaa_w = 0, msaa_h = 0, msaa_samples = 0;
  bool filter_wanted = false;  // the edge filter, asked for
  bool filter_used = false;    // ... and drawn with in the last frame
  GLuint font_tex = 0;
  uint64_t font_version = 0;
  int font_h = 0;
  MeshRef particle_fallback;

  // Per-view state.
  int shadow_splits = 0;
  mat4 shadow_matrix[4];
  vec4 split_far{0.0f};
  float shadow_max = 0.0f;
  float shadow_bias = 0.05f;
  Environment default_env;

  // ---- bookkeeping ----
  void count_draw(GLsizei indices = 3, GLsizei instances = 1) {
    ++stats.draw_calls;
    const uint64_t t = uint64_t(std::max(indices, 0)) / 3 * uint64_t(std::max(instances, 1));
    stats.triangles += t;
    if (in_shadow_pass) stats.shadow_triangles += t;
  }
  bool in_shadow_pass = false;  // the draws counted go to the shadow cascades' share
  OcclusionMap occlusion;  // the current view's
  int cleared_splits = 0;  // the split count of the shadow atlas's last clear

  // What the context offers for multisampling.
  void read_limits() {
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    max_samples = std::max(0, static_cast<int>(samples));
  }

  // Samples the 3D view is drawn with: what was asked, within what the context offers.
  int samples_in_use() const {
    const int s = std::min(samples_wanted, max_samples);
    return s >= 2 ? s : 0;
  }

  // A multisampled colour + depth framebuffer of w x h pixels and `n` samples.
  void make_msaa_target(int w, int h, int n) {
    free_msaa_target();
    glGenFramebuffers(1, &msaa_fbo);
    glGenRenderbuffers(1, &msaa_color);
    glGenRenderbuffers(1, &msaa_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, msaa_color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      // The view is then drawn without multisampling.
      free_msaa_target();
      max_samples = 0;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return;
    }
    msaa_w = w;
    msaa_h = h;
    msaa_samples = n;
    stats.texture_bytes += uint64_t(w) * uint64_t(h) * uint64_t(n) * 8;  // RGBA8 + 24/8 depth
  }

  void free_msaa_target() {
    if (msaa_fbo == 0) return;
    glDeleteFramebuffers(1, &msaa_fbo);
    glDeleteRenderbuffers(1, &msaa_color);
    glDeleteRenderbuffers(1, &msaa_depth);
    stats.texture_bytes -= std::min(stats.texture_bytes, uint64_t(msaa_w) * uint64_t(msaa_h) * uint64_t(msaa_samples) * 8);
    msaa_fbo = msaa_color = msaa_depth = 0;
    msaa_w = msaa_h = msaa_samples = 0;
  }

  bool build_builtin() {
    read_limits();
    std::string err;
    const std::string common = shaders::COMMON;
    standard_variants.vertex = common + shaders::STANDARD_VS;
    standard_variants.fragment = common + shaders::STANDARD_FS;
    standard_variants.switches = {"u_unshaded", "u_per_vertex", "u_use_vertex_color", "u_vertex_srgb", "u_use_texture"};
    if (!standard.build(standard_variants.vertex, standard_variants.fragment, &err) ||
        !depth.build(shaders::DEPTH_VS, shaders::DEPTH_FS, &err) || !sky.build(shaders::SKY_VS, shaders::SKY_FS, &err) ||
        !label.build(shaders::LABEL_VS, shaders::LABEL_FS, &err) || !edge.build(shaders::SKY_VS, shaders::EDGE_FS, &err)) {
      std::fprintf(stderr, "renderer: built-in program failed: %s\n", err.c_str());
      return false;
    }
    const float tri[9] = {-1, -1, 1, 3, -1, 1, -1, 3, 1};
    glGenVertexArrays(1, &fullscreen_vao);
    glBindVertexArray(fullscreen_vao);
    glGenBuffers(1, &fullscreen_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, fullscreen_vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(tri), tri, GL_STATIC_DRAW);
    stats.buffer_bytes += sizeof(tri);
    glEnableVertexAttribArray(ATTR_POSITION);
    glVertexAttribPointer(ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    std::vector<float> grid;
    for (int j = 0; j <= SKY_CELLS; ++j) {
      for (int i = 0; i <= SKY_CELLS; ++i) {
        grid.insert(grid.end(), {sky_grid_line(i), sky_grid_line(j), 1.0f});
      }
    }
    glGenVertexArrays(1, &sky_grid_vao);
    glBindVertexArray(sky_grid_vao);
    glGenBuffers(1, &sky_grid_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, sky_grid_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.size() * sizeof(float)), grid.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(ATTR_POSITION);
    glVertexAttribPointer(ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &sky_grid_ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sky_grid_ebo);
    constexpr size_t SKY_INDICES = size_t(6) * SKY_CELLS * SKY_CELLS;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, SKY_INDICES * sizeof(uint16_t), nullptr, GL_DYNAMIC_DRAW);
    stats.buffer_bytes += grid.size() * sizeof(float) + SKY_INDICES * sizeof(uint16_t);
    sky_grid_uploaded.assign(size_t(SKY_CELLS) * SKY_CELLS, 2);  // nothing uploaded yet
    glBindVertexArray(0);
    glGenBuffers(1, &stream_buffer);
    glGenVertexArrays(1, &label_vao);
    glGenBuffers(1, &label_vbo);
    glBindVertexArray(label_vao);
    glBindBuffer(GL_ARRAY_BUFFER, label_vbo);
    constexpr GLsizei LS = 9 * sizeof(float);
    glEnableVertexAttribArray(ATTR_POSITION);
    glVertexAttribPointer(ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, LS, nullptr);
    glEnableVertexAttribArray(ATTR_UV);
    glVertexAttribPointer(ATTR_UV, 2, GL_FLOAT, GL_FALSE, LS, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(ATTR_COLOR);
    glVertexAttribPointer(ATTR_COLOR, 4, GL_FLOAT, GL_FALSE, LS, reinterpret_cast<void*>(5 * sizeof(float)));
    glBindVertexArray(0);
    BoxShape box;
    box.size = vec3(0.1f);
    particle_fallback = make_mesh(box_arrays(box));
    return true;
  }

  // ---- meshes ----
  static size_t signature_of(const Mesh& m) {
    size_t s = m.surfaces.size();
    for (const Surface& su : m.surfaces) s = s * 1000003u + su.arrays.positions.size() * 31u + su.arrays.indices.size();
    return s;
  }

  void free_mesh(GpuMesh& m) {
    for (GpuSurface& s : m.surfaces) {
      if (s.compact) glDeleteBuffers(1, &s.compact);
      stats.buffer_bytes -= std::min(stats.buffer_bytes, static_cast<uint64_t>(s.compact_bytes));
    }
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.stream_vao) glDeleteVertexArrays(1, &m.stream_vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
    stats.buffer_bytes -= std::min(stats.buffer_bytes, m.bytes);
    m = GpuMesh{};
  }

  void bind_vertex_layout(const GpuMesh& s) {
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    constexpr GLsizei stride = VERTEX_FLOATS * sizeof(float);
    const GLint sizes[5] = {3, 3, 4, 2, 2};
    size_t offset = 0;
    for (GLuint a = 0; a < 5; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset * sizeof(float)));
      offset += static_cast<size_t>(sizes[a]);
    }
    if (s.ibo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
  }

  // Instance attributes from `buffer` with `stride` floats per instance, from instance `first` on
  // (GLES 3.0 has no base instance: a run of a batch starts where its attributes point).
  static void bind_instance_layout(GLuint buffer, size_t stride, bool colors, bool custom, size_t first = 0) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const auto bytes = static_cast<GLsizei>(stride * sizeof(float));
    const size_t base = first * stride;
    for (GLuint r = 0; r < 3; ++r) {
      glEnableVertexAttribArray(ATTR_INSTANCE_ROW0 + r);
      glVertexAttribPointer(ATTR_INSTANCE_ROW0 + r, 4, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>((base + r * 4) * sizeof(float)));
      glVertexAttribDivisor(ATTR_INSTANCE_ROW0 + r, 1);
    }
    size_t off = base + 12;
    if (colors) {
      glEnableVertexAttribArray(ATTR_INSTANCE_COLOR);
      glVertexAttribPointer(ATTR_INSTANCE_COLOR, 4, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(off * sizeof(float)));
      glVertexAttribDivisor(ATTR_INSTANCE_COLOR, 1);
      off += 4;
    }
    if (custom) {
      glEnableVertexAttribArray(ATTR_INSTANCE_CUSTOM);
      glVertexAttribPointer(ATTR_INSTANCE_CUSTOM, 4, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(off * sizeof(float)));
      glVertexAttribDivisor(ATTR_INSTANCE_CUSTOM, 1);
    }
  }

  uint64_t mesh_uploads = 0;
  GpuMesh* mesh_for(const MeshRef& mesh) {
    if (!mesh) return nullptr;
    auto it = meshes.find(mesh.get());
    const size_t sig = signature_of(*mesh);
    if (it != meshes.end()) {
      if (!it->second.owner.expired() && it->second.signature == sig) return &it->second;
      free_mesh(it->second);
      meshes.erase(it);
    }
    // The element buffer binding belongs to the bound vertex array: never upload into someone's.
    glBindVertexArray(0);
    GpuMesh gm;
    gm.owner = mesh;
    gm.signature = sig;
    gm.upload = ++mesh_uploads;
    std::vector<float> v;
    std::vector<uint32_t> all;
    bool in_clusters = false;
    for (const Surface& su : mesh->surfaces) {
      GpuSurface gs;
      const SurfaceArrays& a = su.arrays;
      gs.first = static_cast<uint32_t>(all.size());
      if (!surface_is_valid(a)) {
        gm.surfaces.push_back(gs);  // drawn as nothing
        continue;
      }
      const size_t n = a.positions.size(), base = v.size() / VERTEX_FLOATS;
      v.resize(v.size() + n * VERTEX_FLOATS, 0.0f);
      for (size_t i = 0; i < n; ++i) {
        float* p = v.data() + (base + i) * VERTEX_FLOATS;
        std::memcpy(p, &a.positions[i][0], 3 * sizeof(float));
        const vec3 nr = a.normals.empty() ? vec3(0, 1, 0) : a.normals[i];
        std::memcpy(p + 3, &nr[0], 3 * sizeof(float));
        const vec4 c = a.colors.empty() ? vec4(1.0f) : a.colors[i];
        std::memcpy(p + 6, &c[0], 4 * sizeof(float));
        if (!a.uv.empty()) std::memcpy(p + 10, &a.uv[i][0], 2 * sizeof(float));
        if (!a.uv2.empty()) std::memcpy(p + 12, &a.uv2[i][0], 2 * sizeof(float));
      }
      // A large surface goes up with its triangles ordered by place.
      std::vector<uint32_t> by_place;
      gs.clusters = Clusters::of_triangles(a.positions, a.indices, by_place);
      const std::vector<uint32_t>& indices = gs.clusters.empty() ? a.indices : by_place;
      if (indices.empty()) {
        for (size_t i = 0; i < n; ++i) all.push_back(static_cast<uint32_t>(base + i));
      } else {
        for (uint32_t i : indices) all.push_back(static_cast<uint32_t>(base + i));
      }
      for (Cluster& c : gs.clusters) c.first += gs.first;
      in_clusters = in_clusters || !gs.clusters.empty();
      gs.count = static_cast<GLsizei>(all.size() - gs.first);
      gm.surfaces.push_back(std::move(gs));
    }
    if (!all.empty()) {
      glGenBuffers(1, &gm.vbo);
      glBindBuffer(GL_ARRAY_BUFFER, gm.vbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
      glGenBuffers(1, &gm.ibo);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gm.ibo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(uint32_t)), all.data(),
                   GL_STATIC_DRAW);
      gm.bytes = v.size() * sizeof(float) + all.size() * sizeof(uint32_t);
      stats.buffer_bytes += gm.bytes;
      glGenVertexArrays(1, &gm.vao);
      glBindVertexArray(gm.vao);
      bind_vertex_layout(gm);
      glBindVertexArray(0);
      if (!in_clusters) gm.whole.count = static_cast<GLsizei>(all.size());
    }
    return &meshes.emplace(mesh.get(), std::move(gm)).first->second;
  }

  GLuint stream_vao_for(GpuMesh& m) {
    if (m.stream_vao == 0 && m.vbo != 0) {
      glGenVertexArrays(1, &m.stream_vao);
      glBindVertexArray(m.stream_vao);
      bind_vertex_layout(m);
      bind_instance_layout(stream_buffer, 16, true, false);
      glBindVertexArray(0);
    }
    return m.stream_vao;
  }

  // ---- textures ----
  static void format_of(ImageFormat f, GLint& internal, GLenum& format) {
    switch (f) {
      case ImageFormat::l8: internal = GL_R8, format = GL_RED; return;
      case ImageFormat::rg8: internal = GL_RG8, format = GL_RG; return;
      case ImageFormat::rgb8: internal = GL_RGB8, format = GL_RGB; return;
      case ImageFormat::rgba8: internal = GL_RGBA8, format = GL_RGBA; return;
    }
    internal = GL_RGBA8, format = GL_RGBA;
  }

  GLuint texture_for(const TextureRef& tex) {
    if (!tex) return 0;
    auto it = textures.find(tex.get());
    if (it != textures.end() && it->second.owner.expired()) {
      free_texture(it->second);
      textures.erase(it);
      it = textures.end();
    }
    if (it != textures.end() && (it->second.is_target || it->second.version == tex->version)) return it->second.id;
    const Image& img = tex->image;
    const size_t need = static_cast<size_t>(std::max(img.width, 0)) * static_cast<size_t>(std::max(img.height, 0)) *
                        static_cast<size_t>(bytes_per_pixel(img.format));
    if (img.empty() || img.pixels.size() < need) return it != textures.end() ? it->second.id : 0;
    GpuTexture& gt = textures[tex.get()];
    gt.owner = tex;
    if (gt.id == 0) glGenTextures(1, &gt.id);
    gt.version = tex->version;
    glBindTexture(GL_TEXTURE_2D, gt.id);
    GLint internal = GL_RGBA8;
    GLenum format = GL_RGBA;
    format_of(img.format, internal, format);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, img.width, img.height, 0, format, GL_UNSIGNED_BYTE, img.pixels.data());
    uint64_t bytes = need;
    bool mips = false;
    if (tex->mipmaps) {
      if (!img.mipmaps.empty()) {
        int w = img.width, h = img.height, level = 1;
        for (const auto& m : img.mipmaps) {
          w = std::max(1, w / 2);
          h = std::max(1, h / 2);
          const size_t lb = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bytes_per_pixel(img.format));
          if (m.size() < lb) break;
          glTexImage2D(GL_TEXTURE_2D, level++, internal, w, h, 0, format, GL_UNSIGNED_BYTE, m.data());
          bytes += lb;
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level - 1);
      } else {
        glGenerateMipmap(GL_TEXTURE_2D);
        bytes += bytes / 3;
      }
      mips = true;
    }
    const GLint filter = tex->filter ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mips ? (tex->filter ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const GLint wrap = tex->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    stats.texture_bytes += bytes;
    stats.texture_bytes -= std::min(stats.texture_bytes, gt.bytes);
    gt.bytes = bytes;
    return gt.id;
  }

  void free_texture(GpuTexture& t) {
    if (t.id && !t.is_target) glDeleteTextures(1, &t.id);
    if (!t.is_target) stats.texture_bytes -= std::min(stats.texture_bytes, t.bytes);
    t = GpuTexture{};
  }

  GLuint texture_array_for(const TextureArrayRef& arr) {
    if (!arr || arr->empty()) return 0;
    auto it = texture_arrays.find(arr.get());
    if (it != texture_arrays.end() && (it->second.owner.expired() || it->second.shape != arr->shape_version())) {
      glDeleteTextures(1, &it->second.id);
      stats.texture_bytes -= std::min(stats.texture_bytes, it->second.bytes);
      texture_arrays.erase(it);
      it = texture_arrays.end();
    }
    GLint internal = GL_RGBA8;
    GLenum format = GL_RGBA;
    format_of(arr->format(), internal, format);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (it == texture_arrays.end()) {
      GpuTextureArray g;
      g.owner = arr;
      g.shape = arr->shape_version();
      glGenTextures(1, &g.id);
      glBindTexture(GL_TEXTURE_2D_ARRAY, g.id);
      glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, internal, arr->width(), arr->height(), arr->layers(), 0, format,
                   GL_UNSIGNED_BYTE, nullptr);
      const GLint filter = arr->filter ? GL_LINEAR : GL_NEAREST;
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      g.versions.assign(static_cast<size_t>(arr->layers()), 0);
      g.bytes = uint64_t(arr->width()) * uint64_t(arr->height()) * uint64_t(arr->layers()) *
                uint64_t(bytes_per_pixel(arr->format()));
      stats.texture_bytes += g.bytes;
      it = texture_arrays.emplace(arr.get(), std::move(g)).first;
    }
    GpuTextureArray& g = it->second;
    glBindTexture(GL_TEXTURE_2D_ARRAY, g.id);
    for (int l = 0; l < arr->layers(); ++l) {
      if (g.versions[static_cast<size_t>(l)] == arr->layer_version(l)) continue;
      g.versions[static_cast<size_t>(l)] = arr->layer_version(l);
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, l, arr->width(), arr->height(), 1, format, GL_UNSIGNED_BYTE,
                      arr->layer_pixels(l).data());
    }
    return g.id;
  }

  // ---- named programs ----
  static bool read_text(const std::string& path, std::string& out) {
    auto bytes = read_whole_file(path, uint64_t(4) << 20);
    if (!bytes) return false;
    out.assign(bytes->begin(), bytes->end());
    return true;
  }

  // The value a material's switch takes: its own parameter, else the shared one, else 0 (what an
  // unset uniform holds). A parameter of another kind leaves the uniform unset, so 0 too.
  int switch_value(const ShaderMaterial& sm, const std::string& name) const {
    const ShaderParam* value = sm.param(name);
    if (value == nullptr && globals != nullptr) value = globals->get(name);
    if (value == nullptr) return 0;
    if (const bool* b = std::get_if<bool>(value)) return *b ? 1 : 0;
    if (const int* i = std::get_if<int>(value)) return *i;
    return 0;
  }

  // The program of a shader material: the variant of its named program for the material's switch
  // values. Null (with the cause reported once) when the sources are missing or do not build.
  ShaderProgram* program_for(const ShaderMaterial& sm) {
    const std::string& name = sm.program();
    if (name.empty()) return nullptr;
    NamedProgram& np = named[name];
    if (np.failed) return nullptr;
    ProgramVariants& pv = np.program;
    if (!np.read) {
      const std::string base = shader_root + "/" + name;
      if (!read_text(base + ".vert", pv.vertex) || !read_text(base + ".frag", pv.fragment)) {
        np.failed = true;
        report_program(name, "cannot read " + base + ".vert/.frag");
        return nullptr;
      }
      np.read = true;
      pv.switches = program_switches(pv.vertex, pv.fragment);
    }
    switch_scratch.clear();
    for (const std::string& s : pv.switches) switch_scratch.push_back(switch_value(sm, s));
    std::string err;
    ShaderProgram* p = pv.variant(switch_scratch, &err);
    if (p == nullptr && !err.empty()) report_program(name, err);
    return p;
  }
  std::vector<int> switch_scratch;

  void report_program(const std::string& name, const std::string& err) {
    if (reported.insert(name).second) {
      std::fprintf(stderr, "renderer: shader program '%s' unavailable, using the standard material: %s\n",
                   name.c_str(), err.c_str());
    }
  }

  // ---- frame resources ----
  void ensure_shadow_atlas() {
    if (shadow_tex != 0) return;
    cleared_splits = 0;  // a new atlas is cleared whole at its first use
    glGenTextures(1, &shadow_tex);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, SHADOW_ATLAS_SIZE, SHADOW_ATLAS_SIZE, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    stats.texture_bytes += uint64_t(SHADOW_ATLAS_SIZE) * SHADOW_ATLAS_SIZE * 4;
    glGenFramebuffers(1, &shadow_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
  }

  // A colour + depth framebuffer of w x h; `color` may be an existing texture name to reuse.
  void make_target(GLuint& fbo, GLuint& color, GLuint& depth_rb, int w, int h, uint64_t& bytes_out) {
    if (fbo == 0) glGenFramebuffers(1, &fbo);
    if (color == 0) glGenTextures(1, &color);
    if (depth_rb == 0) glGenRenderbuffers(1, &depth_rb);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_rb);
    bytes_out = uint64_t(w) * uint64_t(h) * 8;  // RGBA8 + 24/8 depth
  }

  // ---- collection ----
  // Gathers what a world draws from the tree's render list: the subtree of entry `top`, whose
  // parent's world transform is `parent`. A render target inside it is listed; if it has its own
  // world, its subtree is left out (it is drawn only through that target). A hidden entry hides its
  // whole subtree.
  std::vector<Transform3D> worlds;  // per entry of the walk, reused
  void collect(SceneTree& tree, uint32_t top, const Transform3D& parent, Collected& out) {
    using Kind = SceneTree::RenderKind;
    const std::vector<SceneTree::RenderEntry>& list = tree.render_list();
    if (top >= list.size()) return;
    const uint32_t last = list[top].end;
    if (worlds.size() < list.size()) worlds.resize(list.size());
    for (uint32_t i = top; i < last;) {
      const SceneTree::RenderEntry& e = list[i];
      Node* node = e.node;
      if (!node->visible) {
        i = e.end;
        continue;
      }
      const Transform3D& up = i == top || e.parent < 0 ? parent : worlds[static_cast<size_t>(e.parent)];
      const Transform3D world = up * node->transform;
      worlds[i] = world;
      switch (e.kind) {
        case Kind::mesh:
        case Kind::batch:
        case Kind::particles:
        case Kind::label: {
          DrawItem item;
          item.node = static_cast<const VisualInstance*>(node);
          item.world = world;
          item.type = e.kind == Kind::mesh    ? DrawItem::Type::mesh
                      : e.kind == Kind::batch ? DrawItem::Type::batch
                      : e.kind == Kind::label ? DrawItem::Type::label
                                              : DrawItem::Type::particles;
          out.items.push_back(item);
          break;
        }
        case Kind::light:
          out.lights.push_back(LightItem{static_cast<const Light*>(node), world});
          break;
        case Kind::environment:
          if (out.world_env == nullptr) out.world_env = static_cast<const WorldEnvironment*>(node);
          break;
        case Kind::target:
          if (i != top) {
            auto* rt = static_cast<RenderTarget*>(node);
            out.targets.push_back({rt, i});
            if (rt->own_world) {
              i = e.end;
              continue;
            }
          }
          break;
        case Kind::holder:
        case Kind::other:
          break;
      }
      ++i;
    }
  }

  // Bounds, distance and the layer/range/frustum tests for one view. Returns false to skip.
  bool place(DrawItem& item, const View& v) {
    const VisualInstance& n = *item.node;
    if (item.type == DrawItem::Type::batch && static_cast<const MultiMeshInstance&>(n).cull_instances) {
      return place_instances(item, v);
    }
    if (item.type == DrawItem::Type::particles) {
      // Particles live in world space: their box is around the emitter, or the custom one.
      item.bounds = n.cull_aabb().transformed(item.world);
      const auto& ps = static_cast<const CpuParticles&>(n).particles();
      for (const auto& p : ps) {
        if (p.alive) item.bounds = item.bounds.merged(AABB{p.position - vec3(0.5f), vec3(1.0f)});
      }
    } else {
      item.bounds = n.cull_aabb().transformed(item.world);
    }
    item.distance = glm::length(item.bounds.center() - v.position);
    if (n.visibility_range_begin > 0.0f && item.distance < n.visibility_range_begin) return false;
    if (n.visibility_range_end > 0.0f && item.distance >= n.visibility_range_end) return false;
    return true;
  }

  // A batch that culls its instances: each instance's world bounds and range test for this view;
  // the item's bounds are those of the instances within range (none: skipped).
  bool place_instances(DrawItem& item, const View& v) {
    const auto& mm = static_cast<const MultiMeshInstance&>(*item.node);
    if (mm.drawn_instance_count() == 0) return false;
    GpuMesh* gm = mesh_for(mm.mesh());
    if (gm == nullptr) return false;
    GpuBatch* b = item.parts != nullptr ? item.parts : batch_for(mm, *gm);
    const size_t count = b->parts.size();
    b->placed.resize(count);
    b->in_range.assign(count, 0);
    const float margin = mm.extra_cull_margin;
    const float begin = mm.visibility_range_begin, end = mm.visibility_range_end;
    bool any = false;
    const bool placed = item.world == Transform3D{};  // a merged look's parts are in world placement
    for (size_t i = 0; i < count; ++i) {
      const AABB local = margin > 0.0f ? b->parts[i].grown(margin) : b->parts[i];
      const AABB box = placed ? local : local.transformed(item.world);
      b->placed[i] = box;
      const float d = glm::length(box.center() - v.position);
      if (begin > 0.0f && d < begin) continue;
      if (end > 0.0f && d >= end) continue;
      b->in_range[i] = 1;
      item.bounds = any ? item.bounds.merged(box) : box;
      any = true;
    }
    if (!any) return false;
    item.parts = b;
    item.distance = glm::length(item.bounds.center() - v.position);
    return true;
  }

  // The vertex array of a batch's compact buffer with the vertices of `m`, its mesh.
  GLuint compact_vao(GpuBatch& b, const GpuMesh& m) {
    GLuint& vao = b.compact_vao;
    if (vao == 0) {
      glGenVertexArrays(1, &vao);
      glBindVertexArray(vao);
      bind_vertex_layout(m);
      bind_instance_layout(b.compact, b.stride, b.colors, b.custom);
    }
    return vao;
  }

  // ---- uniforms ----
  void set_lights(ShaderProgram& p, const View& v, const std::vector<LightItem>& lights, const VisualInstance& node,
                  const AABB& bounds) {
    int dir_count = 0;
    vec3 dir_dirs[2];
    vec4 dir_cols[2];
    int count = 0;
    vec4 pos[MAX_LIGHTS_PER_DRAW], col[MAX_LIGHTS_PER_DRAW], spot[MAX_LIGHTS_PER_DRAW];
    vec2 fall[MAX_LIGHTS_PER_DRAW];
    for (const LightItem& li : lights) {
      const Light& l = *li.light;
      if ((l.cull_mask & node.layers) == 0) continue;
      vec3 d = -li.world.basis[2];
      const float dl = glm::length(d);
      d = dl > 1e-8f ? d / dl : vec3(0, -1, 0);
      const vec4 c(srgb_to_linear(l.color) * std::max(0.0f, l.energy), std::max(0.0f, l.specular));
      if (l.kind() == Light::Kind::directional) {
        if (dir_count < 2) {
          dir_dirs[dir_count] = -d;
          dir_cols[dir_count] = c;
          ++dir_count;
        }
        continue;
      }
      if (count >= MAX_LIGHTS_PER_DRAW) continue;
      float range = 0.0f, att = 1.0f, cone = -2.0f, cone_att = 1.0f;
      if (l.kind() == Light::Kind::point) {
        const auto& pl = static_cast<const PointLight&>(l);
        range = pl.range;
        att = pl.attenuation;
      } else {
        const auto& sl = static_cast<const SpotLight&>(l);
        range = sl.range;
        att = sl.attenuation;
        cone = std::cos(glm::radians(std::clamp(sl.spot_angle, 0.1f, 179.0f)));
        cone_att = sl.spot_attenuation;
      }
      if (!(range > 0.0f) || !sphere_touches_aabb(li.world.origin, range, bounds)) continue;
      pos[count] = vec4(li.world.origin, range);
      col[count] = c;
      spot[count] = vec4(d, cone);
      fall[count] = vec2(att, cone_att);
      ++count;
    }
    (void)v;
    glUniform1i(p.uniform("u_dir_count"), dir_count);
    if (dir_count > 0) {
      glUniform3fv(p.uniform("u_dir_direction"), dir_count, &dir_dirs[0][0]);
      glUniform4fv(p.uniform("u_dir_color"), dir_count, &dir_cols[0][0]);
    }
    glUniform1i(p.uniform("u_light_count"), count);
    if (count > 0) {
      glUniform4fv(p.uniform("u_light_position"), count, &pos[0][0]);
      glUniform4fv(p.uniform("u_light_color"), count, &col[0][0]);
      glUniform4fv(p.uniform("u_light_spot"), count, &spot[0][0]);
      glUniform2fv(p.uniform("u_light_falloff"), count, &fall[0][0]);
    }
  }

  void set_view_uniforms(ShaderProgram& p, const View& v) {
    const mat4 inv_vp = glm::inverse(v.view_projection);
    glUniformMatrix4fv(p.uniform("u_view"), 1, GL_FALSE, glm::value_ptr(v.view));
    glUniformMatrix4fv(p.uniform("u_projection"), 1, GL_FALSE, glm::value_ptr(v.projection));
    glUniformMatrix4fv(p.uniform("u_view_projection"), 1, GL_FALSE, glm::value_ptr(v.view_projection));
    glUniformMatrix4fv(p.uniform("u_inv_view_projection"), 1, GL_FALSE, glm::value_ptr(inv_vp));
    glUniform3fv(p.uniform("u_camera_position"), 1, &v.position[0]);
    glUniform3fv(p.uniform("u_camera_forward"), 1, &v.forward[0]);
    glUniform1f(p.uniform("u_time"), static_cast<float>(time));
    const Environment& e = *v.env;
    const vec3 amb = e.ambient_source == Environment::AmbientSource::disabled
                         ? vec3(0.0f)
                         : srgb_to_linear(e.ambient_source == Environment::AmbientSource::sky ? e.sky_horizon : e.ambient_color) *
                               std::max(0.0f, e.ambient_energy);
    glUniform3fv(p.uniform("u_ambient"), 1, &amb[0]);
    const vec4 fog(srgb_to_linear(e.fog_color), e.fog_enabled ? std::max(0.0f, e.fog_density) : 0.0f);
    glUniform4fv(p.uniform("u_fog"), 1, &fog[0]);
    glUniform3fv(p.uniform("u_fog_color"), 1, &fog[0]);
    glUniform1f(p.uniform("u_fog_density"), fog.w);
    glUniform1f(p.uniform("u_fog_sky_affect"), e.fog_sky_affect);
  }

  void set_sun_uniforms(ShaderProgram& p, const std::vector<LightItem>& lights) {
    for (const LightItem& li : lights) {
      if (li.light->kind() != Light::Kind::directional) continue;
      vec3 d = li.world.basis[2];  // towards the sun (+z)
      const float l = glm::length(d);
      d = l > 1e-8f ? d / l : vec3(0, 1, 0);
      const vec3 c = srgb_to_linear(li.light->color) * li.light->energy;
      glUniform3fv(p.uniform("u_sun_direction"), 1, &d[0]);
      glUniform3fv(p.uniform("u_sun_color"), 1, &c[0]);
      return;
    }
  }

  // A program keeps its uniforms' values from one draw to the next, so a material that leaves a
  // parameter out would draw with whatever the material before it gave (the body paint with the
  // trim's "lining" once the trim has been drawn, though not on the first frame). The globals and
  // `params` are set, and every uniform the program's previous parameters wrote that these leave out
  // goes back to zero (an empty texture), as in a freshly linked program.
  void set_params(ShaderProgram& p, const std::map<std::string, ShaderParam>& params, int& unit) {
    std::vector<ParamMark>& trail = param_trails[&p];
    param_scratch.clear();
    const auto put = [&](const std::string& name, const ShaderParam& value) {
      const GLint loc = p.uniform(name);
      if (loc < 0) return;
      set_uniform(loc, value, unit);
      const auto* a3 = std::get_if<std::vector<vec3>>(&value);
      const auto* a4 = std::get_if<std::vector<vec4>>(&value);
      param_scratch.push_back({loc, value.index(), a3 ? a3->size() : a4 ? a4->size() : 0});
    };
    if (globals != nullptr) {
      for (const auto& [name, value] : globals->values()) put(name, value);
    }
    for (const auto& [name, value] : params) put(name, value);
    for (const ParamMark& old : trail) {
      const bool kept = std::any_of(param_scratch.begin(), param_scratch.end(),
                                    [&old](const ParamMark& now) { return now.location == old.location; });
      if (!kept) set_uniform(old.location, zero_of(old, std::make_index_sequence<std::variant_size_v<ShaderParam>>{}), unit);
    }
    trail.swap(param_scratch);
  }

  // What a fresh program's uniform of a parameter's kind (and length) holds: zeros, an empty texture.
  template <size_t... KIND>
  static ShaderParam zero_of(const ParamMark& mark, std::index_sequence<KIND...>) {
    ShaderParam zero;
    ((mark.kind == KIND ? static_cast<void>(zero.emplace<KIND>()) : static_cast<void>(0)), ...);
    if (auto* a3 = std::get_if<std::vector<vec3>>(&zero)) a3->assign(mark.count, vec3(0.0f));
    if (auto* a4 = std::get_if<std::vector<vec4>>(&zero)) a4->assign(mark.count, vec4(0.0f));
    if (auto* c = std::get_if<ShaderColor>(&zero)) c->rgba = vec4(0.0f);
    return zero;
  }

  // Sets one uniform from a parameter; textures take the next unit.
  void set_uniform(GLint loc, const ShaderParam& value, int& unit) {
    if (loc < 0) return;
    if (const bool* b = std::get_if<bool>(&value)) {
      glUniform1i(loc, *b ? 1 : 0);
    } else if (const int* i = std::get_if<int>(&value)) {
      glUniform1i(loc, *i);
    } else if (const glm::ivec2* iv = std::get_if<glm::ivec2>(&value)) {
      glUniform2i(loc, iv->x, iv->y);
    } else if (const float* f = std::get_if<float>(&value)) {
      glUniform1f(loc, *f);
    } else if (const vec2* v2 = std::get_if<vec2>(&value)) {
      glUniform2fv(loc, 1, &(*v2)[0]);
    } else if (const vec3* v3 = std::get_if<vec3>(&value)) {
      glUniform3fv(loc, 1, &(*v3)[0]);
    } else if (const vec4* v4 = std::get_if<vec4>(&value)) {
      glUniform4fv(loc, 1, &(*v4)[0]);
    } else if (const ShaderColor* c = std::get_if<ShaderColor>(&value)) {
      glUniform4fv(loc, 1, &c->rgba[0]);
    } else if (const TextureRef* t = std::get_if<TextureRef>(&value)) {
      if (unit >= MATERIAL_UNITS) return;
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      glBindTexture(GL_TEXTURE_2D, texture_for(*t));
      glUniform1i(loc, unit++);
    } else if (const TextureArrayRef* ta = std::get_if<TextureArrayRef>(&value)) {
      if (unit >= MATERIAL_UNITS) return;
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      glBindTexture(GL_TEXTURE_2D_ARRAY, texture_array_for(*ta));
      glUniform1i(loc, unit++);
    } else if (const auto* a3 = std::get_if<std::vector<vec3>>(&value)) {
      if (!a3->empty()) glUniform3fv(loc, static_cast<GLsizei>(a3->size()), &(*a3)[0][0]);
    } else if (const auto* a4 = std::get_if<std::vector<vec4>>(&value)) {
      if (!a4->empty()) glUniform4fv(loc, static_cast<GLsizei>(a4->size()), &(*a4)[0][0]);
    }
  }

  void set_model(ShaderProgram& p, const Transform3D& world) {
    const mat4 m = to_mat4(world);
    glUniformMatrix4fv(p.uniform("u_model"), 1, GL_FALSE, glm::value_ptr(m));
    mat3 nm = glm::transpose(glm::inverse(world.basis));
    if (!std::isfinite(nm[0][0])) nm = mat3(1.0f);
    glUniformMatrix3fv(p.uniform("u_normal_matrix"), 1, GL_FALSE, glm::value_ptr(nm));
  }

  static void reset_instance_defaults() {
    glVertexAttrib4f(ATTR_INSTANCE_ROW0, 1, 0, 0, 0);
    glVertexAttrib4f(ATTR_INSTANCE_ROW1, 0, 1, 0, 0);
    glVertexAttrib4f(ATTR_INSTANCE_ROW2, 0, 0, 1, 0);
    glVertexAttrib4f(ATTR_INSTANCE_COLOR, 1, 1, 1, 1);
    glVertexAttrib4f(ATTR_INSTANCE_CUSTOM, 0, 0, 0, 0);
  }

  // The sun's shadow map for the shared `sun_shadow` GLSL function (renderer_shaders.h); the same
  // for the standard material and every named program. Leaves unit 0 active.
  void set_shadow_uniforms(ShaderProgram& p) {
    glActiveTexture(GL_TEXTURE0 + SHADOW_UNIT);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(p.uniform("u_shadow_atlas"), SHADOW_UNIT);
    glUniform1i(p.uniform("u_shadow_splits"), shadow_splits);
    if (shadow_splits > 0) {
      glUniformMatrix4fv(p.uniform("u_shadow_matrix"), 4, GL_FALSE, glm::value_ptr(shadow_matrix[0]));
      glUniform4fv(p.uniform("u_split_far"), 1, &split_far[0]);
      glUniform1f(p.uniform("u_shadow_max"), shadow_max);
      glUniform1f(p.uniform("u_shadow_tile"), shadow_splits == 1 ? 1.0f : 0.5f);
      glUniform1f(p.uniform("u_shadow_texel"), 0.5f / static_cast<float>(SHADOW_ATLAS_SIZE));
      glUniform1f(p.uniform("u_shadow_bias"), shadow_bias);
    }
  }

  // The standard material's uniforms; `mat` null draws vertex colours.
  // What a surface without a material draws with: its vertex colours.
  static const StandardMaterial& standard_of(const StandardMaterial* mat) {
    static const StandardMaterial vertex_colored = [] {
      StandardMaterial m;
      m.vertex_color_use_as_albedo = true;
      m.vertex_color_is_srgb = true;
      return m;
    }();
    return mat ? *mat : vertex_colored;
  }

  // The standard program's variant for a material's switches (see fix_switches), built on first use;
  // the general program while a variant cannot be built.
  // Its switches: unshaded, per-vertex, vertex colour, sRGB vertex colour, textured.
  ProgramVariants standard_variants;
  ShaderProgram& standard_for(const StandardMaterial& m, bool textured) {
    switch_scratch.assign({m.unshaded, m.per_vertex_shading, m.vertex_color_use_as_albedo, m.vertex_color_is_srgb, textured});
    std::string err;
    if (ShaderProgram* p = standard_variants.variant(switch_scratch, &err)) return *p;
    if (!err.empty()) std::fprintf(stderr, "renderer: a standard program variant failed, using the general one: %s\n", err.c_str());
    return standard;
  }

  void set_standard_material(ShaderProgram& p, const StandardMaterial& m, GLuint tex) {
    const vec4 albedo(srgb_to_linear(vec3(m.albedo)), m.albedo.a);
    glUniform4fv(p.uniform("u_albedo"), 1, &albedo[0]);
    const vec3 em = m.emission_enabled ? srgb_to_linear(m.emission) * std::max(0.0f, m.emission_energy) : vec3(0.0f);
    glUniform3fv(p.uniform("u_emission"), 1, &em[0]);
    glUniform1i(p.uniform("u_unshaded"), m.unshaded ? 1 : 0);
    glUniform1i(p.uniform("u_per_vertex"), m.per_vertex_shading ? 1 : 0);
    glUniform1i(p.uniform("u_use_vertex_color"), m.vertex_color_use_as_albedo ? 1 : 0);
    glUniform1i(p.uniform("u_vertex_srgb"), m.vertex_color_is_srgb ? 1 : 0);
    glUniform1f(p.uniform("u_roughness"), m.roughness);
    glUniform1f(p.uniform("u_metallic"), m.metallic);
    glUniform1f(p.uniform("u_specular"), m.specular);
    glUniform1i(p.uniform("u_use_texture"), tex != 0 ? 1 : 0);
    // The albedo sampler always names unit 1, even unused, so it never shares a unit with the
    // shadow atlas's sampler type, which WebGL refuses to draw.
    glUniform1i(p.uniform("u_albedo_texture"), 1);
    if (tex != 0) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, tex);
    }
    if (m.double_sided) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
    }
    if (m.transparent) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    if (m.no_depth_test) {
      glDisable(GL_DEPTH_TEST);
    } else {
      glEnable(GL_DEPTH_TEST);
    }
  }

  // Per program, the pass whose view, sun and shadow uniforms it holds. They are the same for every
  // draw of a pass and a program keeps its uniforms, so each program takes them once a pass.
  std::unordered_map<const ShaderProgram*, uint64_t> view_marks;
  bool first_in_pass(const ShaderProgram& p) {
    uint64_t& mark = view_marks[&p];
    if (mark == pass) return false;
    mark = pass;
    return true;
  }

  // Binds the program for a material and sets everything but the model. Returns the program.
  ShaderProgram* use_material(const Material* mat, const View& v, const Collected& c, const VisualInstance& node,
                              const AABB& bounds) {
    if (mat != nullptr && mat->kind() == Material::Kind::shader) {
      const auto* sm = static_cast<const ShaderMaterial*>(mat);
      if (ShaderProgram* p = program_for(*sm)) {
        glUseProgram(p->id());
        if (first_in_pass(*p)) {
          set_view_uniforms(*p, v);
          set_sun_uniforms(*p, c.lights);
          set_shadow_uniforms(*p);
        }
        set_lights(*p, v, c.lights, node, bounds);
        int unit = 0;
        set_params(*p, sm->params(), unit);
        if (sm->double_sided) {
          glDisable(GL_CULL_FACE);
        } else {
          glEnable(GL_CULL_FACE);
        }
        glEnable(GL_DEPTH_TEST);
        if (sm->transparent) {
          glEnable(GL_BLEND);
          glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
          glDisable(GL_BLEND);
        }
        glDepthMask(sm->depth_write && !sm->transparent ? GL_TRUE : GL_FALSE);
        return p;
      }
      mat = nullptr;  // falls back to the standard material
    }
    const StandardMaterial& sm = standard_of(static_cast<const StandardMaterial*>(mat));
    const GLuint tex = sm.albedo_texture ? texture_for(sm.albedo_texture) : 0;
    ShaderProgram& p = standard_for(sm, tex != 0);
    glUseProgram(p.id());
    if (first_in_pass(p)) {
      set_view_uniforms(p, v);
      set_shadow_uniforms(p);
    }
    set_lights(p, v, c.lights, node, bounds);
    set_standard_material(p, sm, tex);
    return &p;
  }

  static bool is_transparent(const Material* m) {
    if (m == nullptr) return false;
    if (m->kind() == Material::Kind::standard) return static_cast<const StandardMaterial*>(m)->transparent;
    return static_cast<const ShaderMaterial*>(m)->transparent;
  }

  // The colour pass a surface of this material draws in: opaque surfaces that fill the depth
  // buffer, then the sky over what they left, then opaque surfaces that leave no depth (the sky
  // would cover them), then the transparent ones.
  enum class Layer { solid, overlay, transparent };
  static Layer layer_of(const Material* m) {
    if (is_transparent(m)) return Layer::transparent;
    if (m == nullptr) return Layer::solid;
    if (m->kind() == Material::Kind::standard) {
      return static_cast<const StandardMaterial*>(m)->no_depth_test ? Layer::overlay : Layer::solid;
    }
    return static_cast<const ShaderMaterial*>(m)->depth_write ? Layer::solid : Layer::overlay;
  }

  // The highest render priority among an item's surfaces: its place in the draw order.
  static int priority_of(const DrawItem& item) {
    int top = std::numeric_limits<int>::min();
    auto take = [&](const Material* m) { top = std::max(top, m != nullptr ? m->render_priority : 0); };
    const VisualInstance& n = *item.node;
    switch (item.type) {
      case DrawItem::Type::mesh: {
        const auto& mi = static_cast<const MeshInstance&>(n);
        const MeshRef& mesh = mi.drawn_mesh(item.distance);
        const size_t surfaces = mesh ? mesh->surfaces.size() : 0;
        for (size_t s = 0; s < surfaces; ++s) take(mi.active_material(s).get());
        break;
      }
      case DrawItem::Type::batch: {
        const auto& mm = static_cast<const MultiMeshInstance&>(n);
        if (mm.material_override) {
          take(mm.material_override.get());
        } else if (mm.mesh()) {
          for (const auto& surface : mm.mesh()->surfaces) take(surface.material.get());
        }
        break;
      }
      case DrawItem::Type::particles: {
        const auto& cp = static_cast<const CpuParticles&>(n);
        take(cp.material_override ? cp.material_override.get() : cp.material.get());
        break;
      }
      case DrawItem::Type::label:
        break;
    }
    return top == std::numeric_limits<int>::min() ? 0 : top;
  }

  // Whether what an item draws may be left out where occluders hide it: a mesh or batch whose
  // surfaces all take the depth test (a surface drawn over everything shows through walls).
  static bool occludable(const DrawItem& item) {
    auto tested = [](const Material* m) {
      return m == nullptr || m->kind() != Material::Kind::standard || !static_cast<const StandardMaterial*>(m)->no_depth_test;
    };
    switch (item.type) {
      case DrawItem::Type::mesh: {
        const auto& mi = static_cast<const MeshInstance&>(*item.node);
        const MeshRef& mesh = mi.drawn_mesh(item.distance);
        const size_t surfaces = mesh ? mesh->surfaces.size() : 0;
        for (size_t s = 0; s < surfaces; ++s) {
          if (!tested(mi.active_material(s).get())) return false;
        }
        return true;
      }
      case DrawItem::Type::batch: {
        const auto& mm = static_cast<const MultiMeshInstance&>(*item.node);
        if (mm.material_override) return tested(mm.material_override.get());
        if (!mm.mesh()) return true;
        return std::all_of(mm.mesh()->surfaces.begin(), mm.mesh()->surfaces.end(),
                           [&](const Surface& surface) { return tested(surface.material.get()); });
      }
      case DrawItem::Type::particles:
      case DrawItem::Type::label:
        break;
    }
    return false;
  }

  // Starts the view's occlusion map and draws into it the solid surfaces of the occluders among
  // `items` (those in view); answers whether any went in.
  bool draw_occluders(const View& v, const std::vector<DrawItem>& items) {
    occlusion.begin(v.view_projection, v.width, v.height);
    for (const DrawItem& item : items) {
      if (item.type != DrawItem::Type::mesh) continue;
      const auto& mi = static_cast<const MeshInstance&>(*item.node);
      if (!mi.occluder || mi.custom_aabb) continue;
      const MeshRef& mesh = mi.drawn_mesh(item.distance);
      if (!mesh) continue;
      const mat4 model = to_mat4(item.world);
      for (size_t s = 0; s < mesh->surfaces.size(); ++s) {
        if (layer_of(mi.active_material(s).get()) != Layer::solid) continue;
        const SurfaceArrays& a = mesh->surfaces[s].arrays;
        occlusion.draw(a.positions, a.indices, model);
      }
    }
    return !occlusion.empty();
  }

  static const void* index_offset(uint32_t first) {
    return reinterpret_cast<const void*>(static_cast<size_t>(first) * sizeof(uint32_t));
  }

  void draw_surface(const GpuSurface& s, GLuint vao, GLsizei instances) {
    if (s.count == 0 || vao == 0) return;
    glBindVertexArray(vao);
    if (instances < 0) {
      glDrawElements(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, index_offset(s.first));
    } else {
      if (instances == 0) return;
      glDrawElementsInstanced(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, index_offset(s.first), instances);
    }
    count_draw(s.count, instances);
  }

  // Draws a surface (instanced when `instances` >= 0) of `mesh` in the runs of its clusters, or of
  // the batch's, that lie inside `planes` and are not wholly behind the occluders of `hiding`;
  // whole when it has none, or when the node's own bounds stand in for its geometry (a custom box:
  // the program may move vertices). A batch that culls its instances draws those within range and
  // inside `planes` (and not hidden), or for a shadow cascade (`cascade`) those that the cascade
  // draws.
  void draw_culled(GpuSurface& s, const GpuMesh& mesh, GLuint vao, const VisualInstance& n,
                   const Transform3D& world, const Plane planes[6], GLsizei instances, GpuBatch* batch,
                   const Cascade* cascade = nullptr, const OcclusionMap* hiding = nullptr) {
    auto seen = [&](const AABB& box) { return aabb_in_frustum(box, planes) && (hiding == nullptr || !hiding->hidden(box)); };
    if (batch != nullptr && batch->per_instance && instances >= 0) {
      if (s.count == 0 || vao == 0 || batch->placed.size() != batch->parts.size()) return;
      glBindVertexArray(vao);
      const size_t count = std::min(static_cast<size_t>(instances), batch->drawn), group = batch->group;
      auto draw_run = [&](GLuint buffer, uint32_t first, uint32_t run) {
        bind_instance_layout(buffer, batch->stride, batch->colors, batch->custom, first);
        glDrawElementsInstanced(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, index_offset(s.first), static_cast<GLsizei>(run));
        count_draw(s.count, static_cast<GLsizei>(run));
      };
      // The pass's runs; more than one are gathered into the batch's compact buffer and drawn in one
      // call (each surface of the mesh reuses what the first one gathered).
      GpuBatch* gathering = batch;
      if (gathering->compact_pass == pass && pass != 0) {
        if (gathering->compact_count > 0) {
          glBindVertexArray(compact_vao(*gathering, mesh));
          draw_run(gathering->compact, 0, gathering->compact_count);
          glBindVertexArray(vao);
          bind_instance_layout(batch->buffer, batch->stride, batch->colors, batch->custom);
        }
        return;
      }
      run_list.clear();
      auto draw = [&](uint32_t first, uint32_t run) { run_list.emplace_back(first, run); };
      Runs runs;
      for (size_t g = 0; g < batch->placed.size() && g * group < count; ++g) {
        const auto members = static_cast<uint32_t>(std::min(group, count - g * group));
        if (batch->in_range[g] == 0) {
          runs.end(draw);
          continue;
        }
        const AABB& box = batch->placed[g];
        if (cascade != nullptr ? cascade->draws(box) : seen(box)) {
          runs.keep(static_cast<uint32_t>(g * group), members, draw);
        } else {
          runs.culled(members, uint64_t(members) * static_cast<uint64_t>(s.count));
        }
      }
      runs.end(draw);
      if (run_list.size() <= 1) {
        for (const auto& [first, run] : run_list) draw_run(batch->buffer, first, run);
        gathering->compact_pass = 0;
      } else {
        std::vector<float>& picked = compact_scratch;
        picked.clear();
        const size_t stride = batch->stride;
        for (const auto& [first, run] : run_list) {
          const float* from = batch->records.data() + static_cast<size_t>(first) * stride;
          picked.insert(picked.end(), from, from + static_cast<size_t>(run) * stride);
        }
        if (gathering->compact == 0) glGenBuffers(1, &gathering->compact);
        glBindBuffer(GL_ARRAY_BUFFER, gathering->compact);
        const size_t bytes = picked.size() * sizeof(float);
        if (bytes > gathering->compact_bytes) {
          stats.buffer_bytes += bytes - gathering->compact_bytes;
          gathering->compact_bytes = bytes;
        }
        // A fresh store each time: a pass drawn before may still read the old one.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gathering->compact_bytes), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), picked.data());
        gathering->compact_pass = pass;
        gathering->compact_count = static_cast<uint32_t>(picked.size() / stride);
        glBindVertexArray(compact_vao(*gathering, mesh));
        draw_run(gathering->compact, 0, gathering->compact_count);
        glBindVertexArray(vao);
      }
      bind_instance_layout(batch->buffer, batch->stride, batch->colors, batch->custom);
      return;
    }
    const std::vector<Cluster>* clusters = instances < 0 ? &s.clusters : batch ? &batch->clusters : nullptr;
    const bool columns = n.custom_aabb && n.custom_heights_only && instances < 0;
    if (clusters == nullptr || clusters->empty() || (n.custom_aabb && !columns) || s.count == 0 || vao == 0) {
      draw_surface(s, vao, instances);
      return;
    }
    const float margin = n.extra_cull_margin;
    // In a shadow cascade a cluster is drawn when its shadow can reach the part of the view the
    // cascade serves (a surface's cluster is a piece of a caster: its size says nothing) and, in a
    // batch, when its largest instance is wide enough for the cascade's texels.
    const float scale = cascade == nullptr ? 1.0f
                                           : std::max({glm::length(world.basis[0]), glm::length(world.basis[1]),
                                                       glm::length(world.basis[2])});
    auto visible = [&](const Cluster& c) {
      const AABB box = columns ? column_of(c.bounds, *n.custom_aabb) : c.bounds;
      const AABB placed = (margin > 0.0f ? box.grown(margin) : box).transformed(world);
      if (cascade == nullptr) return seen(placed);
      return c.largest * scale >= cascade->least && cascade->reaches(placed);
    };
    // A batch's other surfaces draw what its first one gathered for this pass.
    if (instances >= 0 && batch->compact_pass == pass && pass != 0) {
      if (batch->compact_count > 0) {
        glBindVertexArray(compact_vao(*batch, mesh));
        bind_instance_layout(batch->compact, batch->stride, batch->colors, batch->custom);
        glDrawElementsInstanced(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, index_offset(s.first),
                                static_cast<GLsizei>(batch->compact_count));
        count_draw(s.count, static_cast<GLsizei>(batch->compact_count));
      }
      return;
    }
    // The clusters' pieces follow each other in their order, so a run may span a small culled gap.
    const uint64_t per_piece = instances < 0 ? 1 : static_cast<uint64_t>(s.count);
    run_list.clear();
    Runs runs;
    auto keep = [&](uint32_t first, uint32_t count) { run_list.emplace_back(first, count); };
    for (const Cluster& c : *clusters) {
      if (visible(c)) {
        runs.keep(c.first, c.count, keep);
      } else {
        runs.culled(c.count, c.count * per_piece);
      }
    }
    runs.end(keep);
    if (run_list.empty()) return;
    glBindVertexArray(vao);
    if (instances < 0) {
      if (run_list.size() == 1) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run_list[0].second), GL_UNSIGNED_INT,
                       index_offset(run_list[0].first));
      } else {
        // Several runs: their indices, gathered on the GPU into the surface's own buffer (kept while
        // the runs stay the same), in one call.
        if (s.compact_runs != run_list) {
          gather(s.compact, s.compact_bytes, mesh.ibo, run_list, sizeof(uint32_t), true);
          s.compact_runs = run_list;
          s.compact_count = 0;
          for (const auto& r : run_list) s.compact_count += static_cast<GLsizei>(r.second);
          glBindVertexArray(vao);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.compact);  // for this draw: the element binding is the vertex array's
        glDrawElements(GL_TRIANGLES, s.compact_count, GL_UNSIGNED_INT, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo);
      }
      count_draw(run_list.size() == 1 ? static_cast<GLsizei>(run_list[0].second) : s.compact_count);
      return;
    }
    if (run_list.size() == 1) {
      bind_instance_layout(batch->buffer, batch->stride, batch->colors, batch->custom, run_list[0].first);
      glDrawElementsInstanced(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, index_offset(s.first),
                              static_cast<GLsizei>(run_list[0].second));
      count_draw(s.count, static_cast<GLsizei>(run_list[0].second));
      batch->compact_pass = 0;
    } else {
      // Several runs of instances: gathered into the batch's compact buffer for this pass, one call.
      gather(batch->compact, batch->compact_bytes, batch->buffer, run_list, batch->stride * sizeof(float), false);
      batch->compact_pass = pass;
      batch->compact_count = 0;
      for (const auto& r : run_list) batch->compact_count += r.second;
      glBindVertexArray(compact_vao(*batch, mesh));
      bind_instance_layout(batch->compact, batch->stride, batch->colors, batch->custom);
      glDrawElementsInstanced(GL_TRIANGLES, s.count, GL_UNSIGNED_INT, index_offset(s.first),
                              static_cast<GLsizei>(batch->compact_count));
      count_draw(s.count, static_cast<GLsizei>(batch->compact_count));
      glBindVertexArray(vao);
    }
    bind_instance_layout(batch->buffer, batch->stride, batch->colors, batch->custom);  // as the batch's own draws expect
  }

  // Copies `runs` (first, count) of `unit`-byte pieces of buffer `from` one after the other into a
  // fresh store of `into` (made, and counted, when missing or too small), on the GPU. `indices`: the
  // buffer holds indices (WebGL keeps an index buffer apart from vertex data from its first use on).
  // Leaves no vertex array bound.
  void gather(GLuint& into, size_t& capacity, GLuint from, const std::vector<std::pair<uint32_t, uint32_t>>& runs,
              size_t unit, bool indices) {
    size_t bytes = 0;
    for (const auto& r : runs) bytes += static_cast<size_t>(r.second) * unit;
    glBindVertexArray(0);
    const GLenum kind = indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    if (into == 0) glGenBuffers(1, &into);
    if (bytes > capacity) {
      stats.buffer_bytes += bytes - capacity;
      capacity = bytes;
    }
    // A fresh store each time: a pass drawn before may still read the old one.
    glBindBuffer(kind, into);
    glBufferData(kind, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_COPY_READ_BUFFER, from);
    glBindBuffer(GL_COPY_WRITE_BUFFER, into);
    size_t at = 0;
    for (const auto& r : runs) {
      const size_t n = static_cast<size_t>(r.second) * unit;
      glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(r.first * unit),
                          static_cast<GLintptr>(at), static_cast<GLsizeiptr>(n));
      at += n;
    }
  }

  GpuBatch* batch_for(const MultiMeshInstance& mm, GpuMesh& gm) {
    GpuBatch& b = batches[&mm];
    if (b.serial != mm.serial()) {
      free_batch(b);
      b.serial = mm.serial();
    }
    b.last_frame = frame;
    const std::vector<float>& raw = mm.buffer();
    const size_t bytes = raw.size() * sizeof(float);
    if (b.buffer == 0) glGenBuffers(1, &b.buffer);
    const bool layout_changed = b.mesh != mm.mesh().get() || b.mesh_upload != gm.upload;
    const bool whole = mm.drawn_instance_count() == mm.instance_count();
    const bool per_instance = mm.cull_instances;
    if (per_instance) {
      // Only the drawn instances go up, ordered by place, each group with its bounds.
      const size_t group = std::max<size_t>(mm.cull_group, 1);
      if (b.version != mm.buffer_version() || layout_changed || !b.per_instance || b.drawn != mm.drawn_instance_count() ||
          b.group != group || b.stride != mm.stride()) {
        upload_parts(b, raw.data(), mm.drawn_instance_count(), mm.stride(), mm.use_colors(), mm.use_custom_data(), group,
                     *mm.mesh(), gm);
        b.version = mm.buffer_version();
      }
      return &b;
    }
    if (b.version != mm.buffer_version() || layout_changed || (!b.clusters.empty() && !whole) ||
        b.per_instance != per_instance ||
        (per_instance && (b.drawn != mm.drawn_instance_count() || b.group != std::max<size_t>(mm.cull_group, 1)))) {
      std::vector<float> by_place;
      b.clusters.clear();
      b.parts.clear();
      b.records.clear();
      b.per_instance = false;
      const float* data = raw.data();
      size_t upload = bytes;
      if (b.uploads == 0 && whole) {
        b.clusters = Clusters::of_instances(raw.data(), mm.instance_count(), mm.stride(), mesh_aabb(*mm.mesh()), by_place);
        if (!b.clusters.empty()) data = by_place.data();
      }
      ++b.uploads;
      b.stride = mm.stride();
      b.colors = mm.use_colors();
      b.custom = mm.use_custom_data();
      glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
      if (upload != b.capacity_bytes) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload), data, GL_DYNAMIC_DRAW);
        stats.buffer_bytes += upload;
        stats.buffer_bytes -= std::min(stats.buffer_bytes, static_cast<uint64_t>(b.capacity_bytes));
        b.capacity_bytes = upload;
        free_vaos(b);
      } else if (upload > 0) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(upload), data);
      }
      b.version = mm.buffer_version();
    }
    if (layout_changed || b.vao == 0) ensure_vaos(b, *mm.mesh(), gm);
    return &b;
  }

  void free_vaos(GpuBatch& b) {
    if (b.vao) glDeleteVertexArrays(1, &b.vao);
    if (b.compact_vao) glDeleteVertexArrays(1, &b.compact_vao);
    b.vao = b.compact_vao = 0;
  }

  // The vertex array of a batch: the vertices of `mesh` with its instance layout (made again when
  // the mesh or its upload changes).
  void ensure_vaos(GpuBatch& b, const Mesh& mesh, GpuMesh& gm) {
    if (b.mesh == &mesh && b.mesh_upload == gm.upload && b.vao != 0) return;
    free_vaos(b);
    b.mesh = &mesh;
    b.mesh_upload = gm.upload;
    if (gm.vbo == 0) return;
    glGenVertexArrays(1, &b.vao);
    glBindVertexArray(b.vao);
    bind_vertex_layout(gm);
    bind_instance_layout(b.buffer, b.stride, b.colors, b.custom);
    glBindVertexArray(0);
  }

  // Puts the batch's `records` into its buffer from float `from` on: a new store (with room to
  // grow when `room`) when it does not fit, else only the part from `from`.
  void upload_records(GpuBatch& b, size_t from, bool room) {
    if (b.buffer == 0) glGenBuffers(1, &b.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
    const size_t bytes = b.records.size() * sizeof(float);
    if (bytes > b.capacity_bytes || (!room && bytes != b.capacity_bytes)) {
      const size_t store = room ? bytes + bytes / 2 : bytes;
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(store), nullptr, GL_DYNAMIC_DRAW);
      stats.buffer_bytes += store;
      stats.buffer_bytes -= std::min(stats.buffer_bytes, static_cast<uint64_t>(b.capacity_bytes));
      b.capacity_bytes = store;
      from = 0;
    }
    const size_t at = from * sizeof(float);
    if (bytes > at) {
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes - at),
                      b.records.data() + from);
    }
    b.compact_pass = 0;
  }

  // Puts `count` records of `stride` floats (a row-major 3x4 transform first) into a batch that
  // culls its instances, ordered by place in groups of `group`, with the vertex arrays for `gm`.
  void upload_parts(GpuBatch& b, const float* records, size_t count, size_t stride, bool colors, bool custom,
                    size_t group, const Mesh& mesh, GpuMesh& gm) {
    order_by_place(records, count, stride, group, mesh_aabb(mesh), b.records, b.parts);
    b.per_instance = true;
    b.drawn = count;
    b.group = std::max<size_t>(group, 1);
    b.stride = stride;
    b.colors = colors;
    b.custom = custom;
    b.clusters.clear();
    upload_records(b, 0, false);
    ensure_vaos(b, mesh, gm);
  }

  // Draws alike batches that cull their instances as one (LookKey): their items give way to one
  // item a look, whose instances are the members' in world placement.
  uint64_t merge_stamp = 0;
  void merge_looks(std::vector<DrawItem>& items) {
    std::map<LookKey, std::vector<size_t>> alike;
    for (size_t i = 0; i < items.size(); ++i) {
      const DrawItem& item = items[i];
      if (item.type != DrawItem::Type::batch) continue;
      const auto& mm = static_cast<const MultiMeshInstance&>(*item.node);
      if (!mm.cull_instances || !mm.mesh() || mm.drawn_instance_count() == 0) continue;
      const size_t group = std::max<size_t>(mm.cull_group, 1);
      if (mm.drawn_instance_count() % group != 0) continue;  // its groups would run into the next member's
      LookKey key{mm.mesh().get(), mm.material_override.get(), mm.layers, mm.visibility_range_begin,
                  mm.visibility_range_end, mm.extra_cull_margin, static_cast<int>(mm.cast_shadow), mm.stride(), group};
      alike[key].push_back(i);
    }
    if (alike.empty()) return;
    ++merge_stamp;
    std::vector<uint8_t> merged(items.size(), 0);
    std::vector<DrawItem> made;
    for (auto& [key, members] : alike) {
      const auto& first = static_cast<const MultiMeshInstance&>(*items[members.front()].node);
      GpuMesh* gm = mesh_for(first.mesh());
      if (gm == nullptr) continue;
      MergedLook& look = looks[key];
      look.last_frame = frame;
      GpuBatch& b = look.batch;
      const size_t stride = first.stride();
      // Each member's segment, made again when it changed; a changed one makes the buffer again.
      bool again = b.mesh != first.mesh().get() || b.stride != stride;
      std::vector<uint64_t> joined;
      for (size_t i : members) {
        const auto& mm = static_cast<const MultiMeshInstance&>(*items[i].node);
        std::array<float, 12> world{};
        write_transform_record(items[i].world, world.data());
        auto [found, fresh] = look.segments.try_emplace(mm.serial());
        MergedLook::Segment& seg = found->second;
        seg.stamp = merge_stamp;
        if (fresh) joined.push_back(mm.serial());
        if (!fresh && seg.version == mm.buffer_version() && seg.drawn == mm.drawn_instance_count() && seg.world == world) {
          continue;
        }
        again = again || !fresh;
        seg.version = mm.buffer_version();
        seg.drawn = mm.drawn_instance_count();
        seg.world = world;
        std::vector<float> placed(mm.buffer().begin(), mm.buffer().begin() + static_cast<long>(seg.drawn * stride));
        for (size_t k = 0; k < seg.drawn; ++k) {
          float* r = placed.data() + k * stride;
          write_transform_record(items[i].world * read_transform_record(r), r);
        }
        order_by_place(placed.data(), seg.drawn, stride, key.group, mesh_aabb(*first.mesh()), seg.records, seg.parts);
      }
      // Members that left take their segments with them.
      const size_t before = look.order.size();
      look.order.erase(std::remove_if(look.order.begin(), look.order.end(),
                                      [&](uint64_t serial) {
                                        const auto seg = look.segments.find(serial);
                                        if (seg == look.segments.end() || seg->second.stamp == merge_stamp) return false;
                                        look.segments.erase(seg);
                                        return true;
                                      }),
                       look.order.end());
      again = again || look.order.size() != before;
      b.per_instance = true;
      b.group = key.group;
      b.stride = stride;
      b.colors = first.use_colors();
      b.custom = first.use_custom_data();
      b.clusters.clear();
      if (again) {
        look.order.insert(look.order.end(), joined.begin(), joined.end());
        b.records.clear();
        b.parts.clear();
        for (uint64_t serial : look.order) {
          const MergedLook::Segment& seg = look.segments.at(serial);
          b.records.insert(b.records.end(), seg.records.begin(), seg.records.end());
          b.parts.insert(b.parts.end(), seg.parts.begin(), seg.parts.end());
        }
        b.drawn = b.records.size() / stride;
        upload_records(b, 0, true);
      } else if (!joined.empty()) {
        const size_t from = b.records.size();
        for (uint64_t serial : joined) {
          const MergedLook::Segment& seg = look.segments.at(serial);
          b.records.insert(b.records.end(), seg.records.begin(), seg.records.end());
          b.parts.insert(b.parts.end(), seg.parts.begin(), seg.parts.end());
          look.order.push_back(serial);
        }
        b.drawn = b.records.size() / stride;
        upload_records(b, from, true);
      }
      ensure_vaos(b, *first.mesh(), *gm);
      DrawItem item = items[members.front()];
      item.world = Transform3D{};
      item.parts = &look.batch;
      made.push_back(item);
      for (size_t i : members) merged[i] = 1;
    }
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!merged[i]) items[kept++] = items[i];
    }
    items.resize(kept);
    items.insert(items.end(), made.begin(), made.end());
  }

  void free_batch(GpuBatch& b) {
    free_vaos(b);
    if (b.buffer) glDeleteBuffers(1, &b.buffer);
    if (b.compact) glDeleteBuffers(1, &b.compact);
    stats.buffer_bytes -= std::min(stats.buffer_bytes, static_cast<uint64_t>(b.capacity_bytes + b.compact_bytes));
    b = GpuBatch{};
  }

  // Uploads particles as 16-float instances into the shared stream buffer; the count drawn.
  GLsizei stream_particles(const CpuParticles& cp, const vec4& color) {
    std::vector<float> data;
    data.reserve(cp.particles().size() * 16);
    for (const auto& p : cp.particles()) {
      if (!p.alive) continue;
      const float rec[16] = {1, 0, 0, p.position.x, 0, 1, 0, p.position.y, 0, 0, 1, p.position.z,
                             color.r, color.g, color.b, color.a};
      data.insert(data.end(), rec, rec + 16);
    }
    if (data.empty()) return 0;
    glBindBuffer(GL_ARRAY_BUFFER, stream_buffer);
    const size_t bytes = data.size() * sizeof(float);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data.data(), GL_STREAM_DRAW);
    if (bytes > stream_bytes) {
      stats.buffer_bytes += bytes - stream_bytes;
      stream_bytes = bytes;
    }
    return static_cast<GLsizei>(data.size() / 16);
  }

  // Draws the surfaces of one item that belong to `layer` of the colour pass. Answers whether the
  // item has surfaces of the overlay layer.
  bool draw_item(const DrawItem& item, const View& v, const Collected& c, Layer layer) {
    bool overlay = false;
    const VisualInstance& n = *item.node;
    const OcclusionMap* hiding = item.hideable ? &occlusion : nullptr;
    switch (item.type) {
      case DrawItem::Type::mesh: {
        const auto& mi = static_cast<const MeshInstance&>(n);
        GpuMesh* gm = mesh_for(mi.drawn_mesh(item.distance));
        if (gm == nullptr) return false;
        for (size_t s = 0; s < gm->surfaces.size(); ++s) {
          const MaterialRef mat = mi.active_material(s);
          const Layer own = layer_of(mat.get());
          overlay = overlay || own == Layer::overlay;
          if (own != layer) continue;
          ShaderProgram* p = use_material(mat.get(), v, c, n, item.bounds);
          set_model(*p, item.world);
          draw_culled(gm->surfaces[s], *gm, gm->vao, n, item.world, v.planes, -1, nullptr, nullptr, hiding);
        }
        break;
      }
      case DrawItem::Type::batch: {
        const auto& mm = static_cast<const MultiMeshInstance&>(n);
        const size_t count = item.parts != nullptr ? item.parts->drawn : mm.drawn_instance_count();
        if (count == 0) return false;
        GpuMesh* gm = mesh_for(mm.mesh());
        if (gm == nullptr) return false;
        GpuBatch* b = item.parts != nullptr ? item.parts : batch_for(mm, *gm);
        for (size_t s = 0; s < gm->surfaces.size(); ++s) {
          MaterialRef mat = mm.material_override ? mm.material_override : mm.mesh()->surfaces[s].material;
          const Layer own = layer_of(mat.get());
          overlay = overlay || own == Layer::overlay;
          if (own != layer) continue;
          ShaderProgram* p = use_material(mat.get(), v, c, n, item.bounds);
          set_model(*p, item.world);
          draw_culled(gm->surfaces[s], *gm, b->vao, n, item.world, v.planes, static_cast<GLsizei>(count), b, nullptr,
                      hiding);
        }
        reset_instance_defaults();
        break;
      }
      case DrawItem::Type::particles: {
        const auto& cp = static_cast<const CpuParticles&>(n);
        const MeshRef& mesh = cp.mesh ? cp.mesh : particle_fallback;
        GpuMesh* gm = mesh_for(mesh);
        if (gm == nullptr) return false;
        const Material* mat = cp.material_override ? cp.material_override.get() : cp.material.get();
        const Layer own = layer_of(mat);
        if (own != layer) return own == Layer::overlay;
        const GLsizei count = stream_particles(cp, vec4(1.0f));
        if (count == 0) return false;
        for (size_t s = 0; s < gm->surfaces.size(); ++s) {
          ShaderProgram* p = use_material(mat, v, c, n, item.bounds);
          set_model(*p, Transform3D{});
          draw_surface(gm->surfaces[s], stream_vao_for(*gm), count);
        }
        reset_instance_defaults();
        break;
      }
      case DrawItem::Type::label:
        if (layer == Layer::transparent) draw_label(static_cast<const Label3D&>(n), item.world, v);
        break;
    }
    return overlay;
  }

  // ---- 3D text ----
  void upload_font(const Font& font) {
    if (font_tex != 0 && font_version == font.atlas_version()) return;
    const Image& a = font.atlas();
    if (font_tex == 0) glGenTextures(1, &font_tex);
    glBindTexture(GL_TEXTURE_2D, font_tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, a.width, a.height, 0, GL_RED, GL_UNSIGNED_BYTE, a.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    stats.texture_bytes -= std::min(stats.texture_bytes, static_cast<uint64_t>(font_h) * Font::ATLAS_WIDTH);
    font_h = a.height;
    stats.texture_bytes += static_cast<uint64_t>(a.height) * static_cast<uint64_t>(a.width);
    font_version = font.atlas_version();
  }

  void draw_label(const Label3D& lb, const Transform3D& world, const View& v) {
    Font* font = Font::shared_default();
    if (font == nullptr || lb.text.empty()) return;
    const float size = static_cast<float>(std::clamp(lb.font_size, 1, Font::MAX_PIXEL_SIZE));
    const float px = finite(lb.pixel_size) ? lb.pixel_size : 0.0f;
    // Bake every glyph first: the atlas may reset while baking, so place glyphs in a second pass.
    const std::vector<uint32_t> cps = code_points(lb.text);
    for (uint32_t cp : cps) font->glyph(cp, size);
    const uint64_t version = font->atlas_version();
    std::vector<const Glyph*> glyphs;
    for (uint32_t cp : cps) glyphs.push_back(font->glyph(cp, size));
    if (font->atlas_version() != version) return;  // atlas overflowed by one label: skip it
    upload_font(*font);
    const float width = font->measure(lb.text, size);
    const float ascent = font->ascent(size), descent = font->descent(size);
    // Label plane: x right, y up, centred; billboards face the camera.
    Transform3D basis = world;
    if (lb.billboard) {
      const vec3 sc(glm::length(world.basis[0]), glm::length(world.basis[1]), glm::length(world.basis[2]));
      mat3 cam = v.camera_world.basis;
      for (int i = 0; i < 3; ++i) {
        const float l = glm::length(cam[i]);
        cam[i] = l > 1e-8f ? cam[i] / l : vec3(0.0f);
      }
      basis.basis = mat3(cam[0] * sc.x, cam[1] * sc.y, cam[2] * sc.z);
    }
    std::vector<float> verts;
    const float aw = static_cast<float>(font->atlas().width), ah = static_cast<float>(font->atlas().height);
    auto quads = [&](const vec2& offset, const vec4& color) {
      float pen = -width * 0.5f;
      const float baseline = (ascent + descent) * 0.5f;  // centres the text box vertically
      uint32_t prev = 0;
      for (size_t i = 0; i < glyphs.size(); ++i) {
        if (prev != 0) pen += font->kerning(prev, cps[i], size);
        prev = cps[i];
        const Glyph* g = glyphs[i];
        if (g == nullptr) continue;
        if (g->width > 0 && g->height > 0) {
          const float x0 = (pen + g->offset_x + offset.x) * px, x1 = x0 + static_cast<float>(g->width) * px;
          const float y0 = (baseline - g->offset_y + offset.y) * px, y1 = y0 - static_cast<float>(g->height) * px;
          const float u0 = static_cast<float>(g->x) / aw, u1 = static_cast<float>(g->x + g->width) / aw;
          const float t0 = static_cast<float>(g->y) / ah, t1 = static_cast<float>(g->y + g->height) / ah;
          const vec3 c00 = basis * vec3(x0, y1, 0), c10 = basis * vec3(x1, y1, 0), c11 = basis * vec3(x1, y0, 0),
                     c01 = basis * vec3(x0, y0, 0);
          auto put = [&](const vec3& p, float u, float t) {
            const float rec[9] = {p.x, p.y, p.z, u, t, color.r, color.g, color.b, color.a};
            verts.insert(verts.end(), rec, rec + 9);
          };
          put(c00, u0, t1), put(c10, u1, t1), put(c11, u1, t0);
          put(c00, u0, t1), put(c11, u1, t0), put(c01, u0, t0);
        }
        pen += g->advance;
      }
    };
    if (lb.outline_size > 0) {
      const float o = static_cast<float>(std::min(lb.outline_size, 8));
      const vec2 dirs[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.7f, 0.7f}, {-0.7f, 0.7f}, {0.7f, -0.7f}, {-0.7f, -0.7f}};
      for (const vec2& d : dirs) quads(d * o, lb.outline_modulate);
    }
    quads(vec2(0.0f), lb.modulate);
    if (verts.empty()) return;
    glUseProgram(label.id());
    set_view_uniforms(label, v);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, font_tex);
    glUniform1i(label.uniform("u_atlas"), 0);
    glBindVertexArray(label_vao);
    glBindBuffer(GL_ARRAY_BUFFER, label_vbo);
    const size_t bytes = verts.size() * sizeof(float);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), verts.data(), GL_STREAM_DRAW);
    if (bytes > label_bytes) {
      stats.buffer_bytes += bytes - label_bytes;
      label_bytes = bytes;
    }
    glDisable(GL_CULL_FACE);
    if (!lb.double_sided) glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    if (lb.no_depth_test) {
      glDisable(GL_DEPTH_TEST);
    } else {
      glEnable(GL_DEPTH_TEST);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size() / 9));
    count_draw(static_cast<GLsizei>(verts.size() / 9));
    glEnable(GL_DEPTH_TEST);
  }

  // ---- shadows ----
  void shadow_pass(const View& v, const Collected& c) {
    shadow_splits = 0;
    const LightItem* sun = nullptr;
    for (const LightItem& li : c.lights) {
      if (li.light->kind() == Light::Kind::directional && li.light->shadow_enabled) {
        sun = &li;
        break;
      }
    }
    if (sun == nullptr || v.camera == nullptr) return;
    const auto& dl = static_cast<const DirectionalLight&>(*sun->light);
    ensure_shadow_atlas();
    const int splits = dl.split_count();
    vec3 ld = -sun->world.basis[2];
    const float ll = glm::length(ld);
    ld = ll > 1e-8f ? ld / ll : vec3(0, -1, 0);
    const vec3 up = std::fabs(ld.y) > 0.99f ? vec3(1, 0, 0) : vec3(0, 1, 0);
    const float aspect = static_cast<float>(v.width) / static_cast<float>(std::max(1, v.height));
    const bool ortho_cam = v.camera->projection == Camera::Projection::orthographic;
    const float tan_y = std::tan(glm::radians(std::clamp(v.camera->fov, 1.0f, 179.0f)) * 0.5f);
    const float tan_x = tan_y * aspect;
    shadow_max = dl.split_far(splits - 1);
    shadow_bias = std::max(0.0f, finite(dl.shadow_bias) ? dl.shadow_bias : 0.05f);
    split_far = vec4(1e9f);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glViewport(0, 0, SHADOW_ATLAS_SIZE, SHADOW_ATLAS_SIZE);
    glDepthMask(GL_TRUE);
    // Two splits fill the atlas's lower row of tiles only. The upper row is cleared once, as the
    // split count comes to two (the lower tiles' edge taps may read its first texels), and not
    // again while it stays: a software GL clears every texel it is asked to.
    const bool lower_row = splits == 2 && cleared_splits == 2;
    cleared_splits = splits;
    if (lower_row) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, SHADOW_ATLAS_SIZE, SHADOW_ATLAS_SIZE / 2);
    }
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);  // until a one-sided caster (cull_caster)
    caster_culls = false;
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depth.id());
    reset_instance_defaults();
    const int tile = splits == 1 ? SHADOW_ATLAS_SIZE : SHADOW_ATLAS_SIZE / 2;
    float near_d = 0.0f;
    for (int s = 0; s < splits; ++s) {
      const float far_d = dl.split_far(s);
      if (s < 3) split_far[s] = far_d;
      // A sphere around this slice of the view frustum keeps the map size stable as the camera turns.
      const float mid = (near_d + far_d) * 0.5f;
      vec3 centre = v.position + v.forward * mid;
      float radius;
      if (ortho_cam) {
        const float h = std::max(0.01f, v.camera->size) * 0.5f;
        radius = glm::length(vec3(h * aspect, h, (far_d - near_d) * 0.5f));
      } else {
        const vec3 corner_far(far_d * tan_x, far_d * tan_y, far_d - mid);
        const vec3 corner_near(near_d * tan_x, near_d * tan_y, mid - near_d);
        radius = std::max(glm::length(corner_far), glm::length(corner_near));
      }
      radius = std::max(radius, 0.5f);
      // Snap the centre to whole texels in light space so shadows do not shimmer.
      const mat4 light_view0 = glm::lookAt(vec3(0.0f), ld, up);
      vec3 lc = vec3(light_view0 * vec4(centre, 1.0f));
      const float texel = 2.0f * radius / static_cast<float>(tile);
      lc.x = std::floor(lc.x / texel) * texel;
      lc.y = std::floor(lc.y / texel) * texel;
      centre = vec3(glm::inverse(light_view0) * vec4(lc, 1.0f));
      const float depth_extent = radius + 300.0f;  // casters well outside the view still shadow it
      const mat4 light_view = glm::lookAt(centre - ld * depth_extent, centre, up);
      const mat4 light_proj = glm::ortho(-radius, radius, -radius, radius, 0.0f, depth_extent + radius);
      const mat4 vp = light_proj * light_view;
      const mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f);
      shadow_matrix[s] = bias * vp;
      const int tx = splits == 1 ? 0 : (s % 2) * tile, ty = splits == 1 ? 0 : (s / 2) * tile;
      glViewport(tx, ty, tile, tile);
      glUniformMatrix4fv(depth.uniform("u_view_projection"), 1, GL_FALSE, glm::value_ptr(vp));
      Plane planes[6];
      frustum_planes(vp, planes);
      // A caster narrower than a few of this cascade's texels leaves no shadow worth drawing here,
      // nor does one whose shadow cannot reach the part of the view this cascade serves.
      Cascade cascade;
      cascade.box = planes;
      cascade.light = ld;
      cascade.least = Renderer::MIN_CASTER_TEXELS * texel;
      std::copy(v.planes, v.planes + 6, cascade.slice);
      cascade.slice[4] = Plane{v.forward, -(glm::dot(v.forward, v.position) + near_d)};
      cascade.slice[5] = Plane{-v.forward, glm::dot(v.forward, v.position) + far_d};
      ++pass;
      in_shadow_pass = true;
      for (const DrawItem& item : c.items) draw_caster(item, cascade, dl);
      in_shadow_pass = false;
      near_d = far_d;
    }
    for (int s = splits; s < 4; ++s) shadow_matrix[s] = mat4(1.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    shadow_splits = splits;
  }

  // Whether a material draws the front side only (its back faces culled); none: the standard one.
  static bool one_sided(const Material* m) {
    if (m == nullptr) return true;
    if (m->kind() == Material::Kind::shader) return !static_cast<const ShaderMaterial*>(m)->double_sided;
    return !static_cast<const StandardMaterial*>(m)->double_sided;
  }
  // A caster whose every surface is drawn one-sided casts as the sun would see it drawn: from the
  // faces towards the light. The back faces lie behind them (or, on an open surface, are seen
  // through in the view as well), so the map is the same with half the triangles; thin and open
  // geometry of two-sided materials casts from both sides.
  bool caster_culls = false;
  void cull_caster(bool one) {
    if (one == caster_culls) return;
    if (one) {
      glEnable(GL_CULL_FACE);
    } else {
      glDisable(GL_CULL_FACE);
    }
    caster_culls = one;
  }

  void draw_caster(const DrawItem& item, const Cascade& cascade, const DirectionalLight& dl) {
    const VisualInstance& n = *item.node;
    if (n.cast_shadow == ShadowCasting::off || (n.layers & dl.cull_mask) == 0) return;
    if (item.type == DrawItem::Type::label || item.type == DrawItem::Type::particles) return;
    if (!cascade.draws(item.bounds)) return;
    const Plane* planes = cascade.box;
    const mat4 m = to_mat4(item.world);
    glUniformMatrix4fv(depth.uniform("u_model"), 1, GL_FALSE, glm::value_ptr(m));
    // Every surface draws alike into the depth map: a mesh whose surfaces are all drawn whole goes
    // in one call.
    if (item.type == DrawItem::Type::mesh) {
      const auto& mi = static_cast<const MeshInstance&>(n);
      GpuMesh* gm = mesh_for(mi.cast_mesh(item.distance));
      if (gm == nullptr) return;
      // A shadow form of its own has surfaces of its own: it casts from both sides (a far form
      // keeps the mesh's surfaces and materials).
      bool one = !mi.shadow_mesh || mi.shadow_mesh == mi.mesh;
      for (size_t s = 0; one && s < gm->surfaces.size(); ++s) one = one_sided(mi.active_material(s).get());
      cull_caster(one);
      if (gm->whole.count > 0) {
        draw_culled(gm->whole, *gm, gm->vao, n, item.world, planes, -1, nullptr, &cascade);
      } else {
        for (GpuSurface& s : gm->surfaces) draw_culled(s, *gm, gm->vao, n, item.world, planes, -1, nullptr, &cascade);
      }
    } else {
      const auto& mm = static_cast<const MultiMeshInstance&>(n);
      const size_t count = item.parts != nullptr ? item.parts->drawn : mm.drawn_instance_count();
      GpuMesh* gm = mesh_for(mm.mesh());
      if (gm == nullptr || count == 0) return;
      GpuBatch* b = item.parts != nullptr ? item.parts : batch_for(mm, *gm);
      const auto instances = static_cast<GLsizei>(count);
      bool one = true;
      for (size_t s = 0; one && s < gm->surfaces.size(); ++s) {
        one = one_sided(mm.material_override ? mm.material_override.get() : mm.mesh()->surfaces[s].material.get());
      }
      cull_caster(one);
      if (gm->whole.count > 0) {
        draw_culled(gm->whole, *gm, b->vao, n, item.world, planes, instances, b, &cascade);
      } else {
        for (GpuSurface& s : gm->surfaces) draw_culled(s, *gm, b->vao, n, item.world, planes, instances, b, &cascade);
      }
      reset_instance_defaults();
    }
  }

  // ---- sky ----
  // For a camera with a sky floor: marks the grid's cells that reach above it (within
  // SKY_FLOOR_MARGIN) and makes their index list again when they changed. Returns the indices to
  // draw. A cell's sides are arcs of great circles a few degrees long, whose elevation rises above
  // that of their ends by far less than the margin (short of the zenith, far above any floor), so a
  // cell whose corners lie below the floor lies below it.
  GLsizei mark_sky_cells(const View& v) {
    constexpr float SKY_FLOOR_MARGIN = 0.02f;  // radians, about a degree
    const float floor = std::max(v.camera->sky_floor - SKY_FLOOR_MARGIN, Camera::NO_SKY_FLOOR);
    const float least = std::sin(floor);
    const mat4 inv = glm::inverse(v.view_projection);
    constexpr int N = SKY_CELLS + 1;
    std::array<uint8_t, size_t(N) * N> above{};
    for (int j = 0; j < N; ++j) {
      for (int i = 0; i < N; ++i) {
        const float x = sky_grid_line(i), y = sky_grid_line(j);
        const vec4 a = inv * vec4(x, y, -1.0f, 1.0f), b = inv * vec4(x, y, 1.0f, 1.0f);
        const vec3 d = vec3(b) / b.w - vec3(a) / a.w;
        const float l = glm::length(d);
        // A direction that cannot be worked out counts as above: the sky is drawn there.
        above[size_t(j) * N + size_t(i)] = !(l > 0.0f) || !std::isfinite(l) || d.y >= least * l;
      }
    }
    bool changed = false;
    for (int j = 0; j < SKY_CELLS; ++j) {
      for (int i = 0; i < SKY_CELLS; ++i) {
        const size_t k = size_t(j) * N + size_t(i);
        const uint8_t drawn = above[k] | above[k + 1] | above[k + N] | above[k + N + 1];
        uint8_t& was = sky_grid_uploaded[size_t(j) * SKY_CELLS + size_t(i)];
        changed = changed || was != drawn;
        was = drawn;
      }
    }
    if (changed) {
      sky_grid_indices.clear();
      for (int j = 0; j < SKY_CELLS; ++j) {
        for (int i = 0; i < SKY_CELLS; ++i) {
          if (sky_grid_uploaded[size_t(j) * SKY_CELLS + size_t(i)] == 0) continue;
          const auto k = static_cast<uint16_t>(j * N + i);
          const auto up = static_cast<uint16_t>(k + N);
          sky_grid_indices.insert(sky_grid_indices.end(), {k, static_cast<uint16_t>(k + 1), static_cast<uint16_t>(up + 1), k,
                                                           static_cast<uint16_t>(up + 1), up});
        }
      }
      glBindVertexArray(sky_grid_vao);
      glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sky_grid_indices.size() * sizeof(uint16_t)),
                      sky_grid_indices.data());
    }
    return static_cast<GLsizei>(sky_grid_indices.size());
  }

  void draw_sky(const View& v, const Collected& c) {
    const Environment& e = *v.env;
    if (v.transparent || e.background != Environment::Background::sky) return;
    // Below a camera's sky floor the scene covers the view: only the cells above it are shaded.
    const bool floored = v.camera->sky_floor > Camera::NO_SKY_FLOOR + 1e-3f;
    const GLsizei cells = floored ? mark_sky_cells(v) : 0;
    if (floored && cells == 0) return;
    // At the far plane after the opaque surfaces: only the pixels they left are shaded.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    ShaderProgram* p = e.sky_material ? program_for(*e.sky_material) : nullptr;
    if (p != nullptr) {
      glUseProgram(p->id());
      set_view_uniforms(*p, v);
      set_sun_uniforms(*p, c.lights);
      int unit = 0;
      set_params(*p, e.sky_material->params(), unit);
    } else {
      p = &sky;
      glUseProgram(sky.id());
      set_view_uniforms(sky, v);
      glUniform3fv(sky.uniform("u_sky_top"), 1, &e.sky_top[0]);
      glUniform3fv(sky.uniform("u_sky_horizon"), 1, &e.sky_horizon[0]);
      glUniform3fv(sky.uniform("u_ground_bottom"), 1, &e.ground_bottom[0]);
      const vec4 fs(e.fog_color, e.fog_enabled ? std::clamp(e.fog_sky_affect, 0.0f, 1.0f) : 0.0f);
      glUniform4fv(sky.uniform("u_fog_sky"), 1, &fs[0]);
    }
    if (floored) {
      glBindVertexArray(sky_grid_vao);
      glDrawElements(GL_TRIANGLES, cells, GL_UNSIGNED_SHORT, nullptr);
      count_draw(cells);
    } else {
      glBindVertexArray(fullscreen_vao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      count_draw();
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
  }

  // ---- the edge filter ----
  // The drawn view (the scaled target, as large as the window) goes to the window through the
  // edge filter.
  void draw_edge_filter(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(edge.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scaled_color);
    glUniform1i(edge.uniform("u_view"), 0);
    glUniform2f(edge.uniform("u_texel"), 1.0f / static_cast<float>(scaled_w), 1.0f / static_cast<float>(scaled_h));
    glBindVertexArray(fullscreen_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    count_draw();
    glDepthMask(GL_TRUE);
    filter_used = true;
  }

  // ---- one view ----
  void draw_view(View& v, SceneTree& tree, uint32_t top, const Transform3D& root_parent) {
    Collected c;
    collect(tree, top, root_parent, c);
    merge_looks(c.items);
    if (v.env == nullptr) v.env = c.world_env ? c.world_env->environment.get() : &default_env;
    if (v.env == nullptr) v.env = &default_env;
    // Culling for this camera.
    frustum_planes(v.view_projection, v.planes);
    const Plane* planes = v.planes;
    const uint32_t mask = v.camera->cull_mask;
    std::vector<DrawItem> visible;
    std::vector<DrawItem> casters;
    visible.reserve(c.items.size());
    for (DrawItem& item : c.items) {
      if ((item.node->layers & mask) == 0) continue;
      if (!place(item, v)) continue;
      casters.push_back(item);
      if (item.node->cast_shadow == ShadowCasting::shadows_only) continue;
      if (!aabb_in_frustum(item.bounds, planes)) continue;
      visible.push_back(item);
    }
    // What the occluders in view hide is left out of the colour passes, whole items here and the
    // pieces of the others as they are drawn.
    if (draw_occluders(v, visible)) {
      for (DrawItem& item : visible) item.hideable = occludable(item);
      std::erase_if(visible, [&](const DrawItem& item) { return item.hideable && occlusion.hidden(item.bounds); });
    }
    stats.objects_drawn += static_cast<int>(visible.size());
    Collected shadow_set;
    shadow_set.items = std::move(casters);
    shadow_set.lights = c.lights;
    shadow_pass(v, shadow_set);

    glBindFramebuffer(GL_FRAMEBUFFER, v.fbo);
    glViewport(0, 0, v.width, v.height);
    const vec4 bg = v.transparent ? vec4(0.0f) : v.env->background_color;
    glClearColor(bg.r, bg.g, bg.b, bg.a);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    reset_instance_defaults();
    // By render priority, and within one the opaque surfaces front to back (what is hidden fails
    // the depth test before it is shaded), then the sky where they left the far plane, then the
    // transparent surfaces back to front.
    for (DrawItem& item : visible) item.priority = priority_of(item);
    std::sort(visible.begin(), visible.end(), [](const DrawItem& a, const DrawItem& b) {
      return a.priority != b.priority ? a.priority < b.priority : a.distance < b.distance;
    });
    ++pass;  // the opaque and transparent surfaces of a batch are its own, so one gathering serves both
    bool overlays = false;
    for (const DrawItem& item : visible) overlays = draw_item(item, v, c, Layer::solid) || overlays;
    draw_sky(v, c);
    if (overlays) {
      for (const DrawItem& item : visible) draw_item(item, v, c, Layer::overlay);
    }
    // Back to front within each priority, the priorities in their order.
    for (auto begin = visible.begin(); begin != visible.end();) {
      const auto next = std::find_if(begin, visible.end(), [&](const DrawItem& d) { return d.priority != begin->priority; });
      for (auto it = next; it != begin;) draw_item(*--it, v, c, Layer::transparent);
      begin = next;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
  }

  bool make_view(View& v, const Camera* cam, int w, int h, GLuint fbo) {
    if (cam == nullptr) return false;
    v.camera = cam;
    v.width = std::max(1, w);
    v.height = std::max(1, h);
    v.fbo = fbo;
    v.camera_world = cam->global_transform();
    v.view = cam->view_matrix();
    v.projection = cam->projection_matrix(static_cast<float>(v.width) / static_cast<float>(v.height));
    v.view_projection = v.projection * v.view;
    v.position = v.camera_world.origin;
    vec3 f = -v.camera_world.basis[2];
    const float l = glm::length(f);
    v.forward = l > 1e-8f ? f / l : vec3(0, 0, -1);
    v.env = cam->environment.get();
    return true;
  }

  // Draws the render targets found under `root` that ask for it.
  void draw_targets(SceneTree& tree) {
    Collected c;
    collect(tree, 0, Transform3D{}, c);
    for (const TargetItem& found : c.targets) {
      RenderTarget* rt = found.target;
      if (!rt->wants_draw() || rt->camera == nullptr) continue;
      const int w = std::clamp(rt->width, 1, RenderTarget::MAX_SIZE), h = std::clamp(rt->height, 1, RenderTarget::MAX_SIZE);
      GpuTarget& gt = targets[rt];
      if (gt.serial != reinterpret_cast<uintptr_t>(rt->texture().get())) {
        free_target(gt);
        gt.serial = reinterpret_cast<uintptr_t>(rt->texture().get());
      }
      gt.last_frame = frame;
      if (gt.width != w || gt.height != h || gt.fbo == 0) {
        uint64_t bytes = 0;
        stats.texture_bytes -= std::min(stats.texture_bytes, uint64_t(gt.width) * uint64_t(gt.height) * 8);
        make_target(gt.fbo, gt.color, gt.depth, w, h, bytes);
        stats.texture_bytes += bytes;
        gt.width = w;
        gt.height = h;
        GpuTexture& tex = textures[rt->texture().get()];
        tex.owner = rt->texture();
        tex.id = gt.color;
        tex.is_target = true;
        gt.texture = rt->texture();
      }
      View v;
      make_view(v, rt->camera, w, h, gt.fbo);
      v.transparent = rt->transparent_background;
      if (rt->environment) v.env = rt->environment.get();
      if (rt->own_world) {
        const Transform3D parent = rt->parent() ? rt->parent()->global_transform() : Transform3D{};
        draw_view(v, tree, found.entry, parent);
      } else {
        draw_view(v, tree, 0, Transform3D{});
      }
      rt->texture()->target_width = w;
      rt->texture()->target_height = h;
      ++rt->texture()->target_frames;
      rt->mark_drawn();
    }
  }

  void free_target(GpuTarget& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteTextures(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    stats.texture_bytes -= std::min(stats.texture_bytes, uint64_t(t.width) * uint64_t(t.height) * 8);
    if (auto tex = t.texture.lock()) textures.erase(tex.get());
    t = GpuTarget{};
  }

  // Frees what belongs to meshes, textures and nodes that are gone.
  void sweep() {
    for (auto it = meshes.begin(); it != meshes.end();) {
      if (it->second.owner.expired()) {
        free_mesh(it->second);
        it = meshes.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = textures.begin(); it != textures.end();) {
      if (it->second.owner.expired() && !it->second.is_target) {
        free_texture(it->second);
        it = textures.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = texture_arrays.begin(); it != texture_arrays.end();) {
      if (it->second.owner.expired()) {
        glDeleteTextures(1, &it->second.id);
        stats.texture_bytes -= std::min(stats.texture_bytes, it->second.bytes);
        it = texture_arrays.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = batches.begin(); it != batches.end();) {
      if (it->second.last_frame + 2 < frame) {
        free_batch(it->second);
        it = batches.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = looks.begin(); it != looks.end();) {
      if (it->second.last_frame + 2 < frame) {
        free_batch(it->second.batch);
        it = looks.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = targets.begin(); it != targets.end();) {
      if (it->second.last_frame + 2 < frame && it->second.texture.expired()) {
        free_target(it->second);
        it = targets.erase(it);
      } else {
        ++it;
      }
    }
  }

  void release_all() {
    for (auto& [k, m] : meshes) free_mesh(m);
    meshes.clear();
    for (auto& [k, t] : targets) free_target(t);
    targets.clear();
    for (auto& [k, t] : textures) free_texture(t);
    textures.clear();
    for (auto& [k, t] : texture_arrays) {
      glDeleteTextures(1, &t.id);
      stats.texture_bytes -= std::min(stats.texture_bytes, t.bytes);
    }
    texture_arrays.clear();
    for (auto& [k, b] : batches) free_batch(b);
    batches.clear();
    for (auto& [k, l] : looks) free_batch(l.batch);
    looks.clear();
    if (font_tex) {
      glDeleteTextures(1, &font_tex);
      stats.texture_bytes -= std::min(stats.texture_bytes, static_cast<uint64_t>(font_h) * Font::ATLAS_WIDTH);
      font_tex = 0;
      font_h = 0;
    }
    if (shadow_tex) {
      glDeleteTextures(1, &shadow_tex);
      glDeleteFramebuffers(1, &shadow_fbo);
      stats.texture_bytes -= std::min(stats.texture_bytes, uint64_t(SHADOW_ATLAS_SIZE) * SHADOW_ATLAS_SIZE * 4);
      shadow_tex = shadow_fbo = 0;
    }
    free_msaa_target();
    if (scaled_fbo) {
      glDeleteFramebuffers(1, &scaled_fbo);
      glDeleteTextures(1, &scaled_color);
      glDeleteRenderbuffers(1, &scaled_depth);
      stats.texture_bytes -= std::min(stats.texture_bytes, uint64_t(scaled_w) * uint64_t(scaled_h) * 8);
      scaled_fbo = scaled_color = scaled_depth = 0;
      scaled_w = scaled_h = 0;
    }
    if (stream_buffer) {
      glBindBuffer(GL_ARRAY_BUFFER, stream_buffer);
      glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
      stats.buffer_bytes -= std::min(stats.buffer_bytes, static_cast<uint64_t>(stream_bytes));
      stream_bytes = 0;
    }
    if (label_vbo) {
      glBindBuffer(GL_ARRAY_BUFFER, label_vbo);
      glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
      stats.buffer_bytes -= std::min(stats.buffer_bytes, static_cast<uint64_t>(label_bytes));
      label_bytes = 0;
    }
  }
};

// ---- public ---------------------------------------------------------------------------------------

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
  if (impl_->ready) {
    impl_->release_all();
    glDeleteBuffers(1, &impl_->fullscreen_vbo);
    glDeleteVertexArrays(1, &impl_->fullscreen_vao);
    glDeleteBuffers(1, &impl_->sky_grid_vbo);
    glDeleteBuffers(1, &impl_->sky_grid_ebo);
    glDeleteVertexArrays(1, &impl_->sky_grid_vao);
    glDeleteBuffers(1, &impl_->stream_buffer);
    glDeleteBuffers(1, &impl_->label_vbo);
    glDeleteVertexArrays(1, &impl_->label_vao);
  }
}

bool Renderer::init(const std::string& shader_root) {
  impl_->shader_root = shader_root;
  if (impl_->ready) return true;
  if (glGetString(GL_VERSION) == nullptr) {
    std::fprintf(stderr, "renderer: no current GL context\n");
    return false;
  }
  impl_->ready = impl_->build_builtin();
  return impl_->ready;
}

bool Renderer::ready() const { return impl_->ready; }

std::string Renderer::driver_name() const {
  if (!impl_->ready) return {};
  const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return std::string(r ? r : "?") + " / " + (v ? v : "?");
}

void Renderer::set_shader_root(const std::string& root) {
  impl_->shader_root = root;
  impl_->named.clear();
  impl_->param_trails.clear();
  impl_->view_marks.clear();
  impl_->reported.clear();
}

void Renderer::set_shader_globals(const ShaderGlobals* globals) { impl_->globals = globals; }

void Renderer::set_render_scale(float scale) {
  impl_->render_scale = finite(scale) ? std::clamp(scale, 0.25f, 1.0f) : 1.0f;
}

float Renderer::render_scale() const { return impl_->render_scale; }

void Renderer::set_multisample(int samples) { impl_->samples_wanted = std::clamp(samples, 0, 16); }

int Renderer::multisample() const { return impl_->ready ? impl_->samples_in_use() : 0; }

void Renderer::set_edge_filter(bool on) { impl_->filter_wanted = on; }

bool Renderer::edge_filter() const { return impl_->filter_used; }

void Renderer::set_time(double seconds) { impl_->time = finite(seconds) ? seconds : 0.0; }

void Renderer::draw(SceneTree& tree, int width, int height) {
  Impl& m = *impl_;
  if (!m.ready) return;
  width = std::clamp(width, 1, 16384);
  height = std::clamp(height, 1, 16384);
  ++m.frame;
  m.stats.draw_calls = 0;
  m.stats.triangles = 0;
  m.stats.shadow_triangles = 0;
  m.stats.objects_drawn = 0;
  m.last_width = width;
  m.last_height = height;
  m.draw_targets(tree);

  const Camera* cam = tree.current_camera;
  if (cam != nullptr && !cam->is_inside_tree()) cam = nullptr;
  // The 3D scene always goes into a frame buffer of our own (a window may come without a depth
  // buffer), at the render scale, and is then copied into the window's.
  const bool scaled = m.render_scale < 0.999f;
  const int sw = scaled ? std::max(1, static_cast<int>(std::lround(width * m.render_scale))) : width;
  const int sh = scaled ? std::max(1, static_cast<int>(std::lround(height * m.render_scale))) : height;
  View v;
  if (cam != nullptr) {
    if (m.scaled_w != sw || m.scaled_h != sh || m.scaled_fbo == 0) {
      uint64_t bytes = 0;
      m.stats.texture_bytes -= std::min(m.stats.texture_bytes, uint64_t(m.scaled_w) * uint64_t(m.scaled_h) * 8);
      m.make_target(m.scaled_fbo, m.scaled_color, m.scaled_depth, sw, sh, bytes);
      m.stats.texture_bytes += bytes;
      m.scaled_w = sw;
      m.scaled_h = sh;
    }
  }
  const int samples = cam != nullptr ? m.samples_in_use() : 0;
  if (samples == 0) {
    m.free_msaa_target();
  } else if (m.msaa_w != sw || m.msaa_h != sh || m.msaa_samples != samples) {
    m.make_msaa_target(sw, sh, samples);
  }
  const GLuint target = m.msaa_fbo != 0 ? m.msaa_fbo : m.scaled_fbo;
  m.filter_used = false;
  if (m.make_view(v, cam, sw, sh, target)) {
    m.draw_view(v, tree, 0, Transform3D{});
    if (target == m.msaa_fbo) {
      // Resolve the samples into the plain target of the same size.
      glBindFramebuffer(GL_READ_FRAMEBUFFER, m.msaa_fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m.scaled_fbo);
      glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (m.filter_wanted && samples == 0 && !scaled) {
      m.draw_edge_filter(width, height);
    } else {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, m.scaled_fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    }
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glUseProgram(0);
  glBindVertexArray(0);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glActiveTexture(GL_TEXTURE0);
  if (m.frame % 60 == 0) m.sweep();
}

Image Renderer::read_pixels() const {
  Image img;
  const Impl& m = *impl_;
  if (!m.ready || m.last_width <= 0 || m.last_height <= 0) return img;
  img.width = m.last_width;
  img.height = m.last_height;
  img.format = ImageFormat::rgba8;
  const size_t row = static_cast<size_t>(img.width) * 4;
  std::vector<uint8_t> raw(row * static_cast<size_t>(img.height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  img.pixels.resize(raw.size());
  for (int y = 0; y < img.height; ++y) {
    std::memcpy(img.pixels.data() + static_cast<size_t>(y) * row,
                raw.data() + static_cast<size_t>(img.height - 1 - y) * row, row);
  }
  return img;
}

bool Renderer::save_png(const std::string& path) const {
  const Image img = read_pixels();
  return !img.empty() && engine::save_png(img, path);
}

const RenderStats& Renderer::stats() const { return impl_->stats; }

unsigned Renderer::texture_handle(const TextureRef& texture) {
  if (!impl_->ready) return 0;
  return impl_->texture_for(texture);
}

void Renderer::release_resources() {
  if (impl_->ready) impl_->release_all();
}

}  // namespace engine
