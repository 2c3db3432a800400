/*
 * Builds one post mesh and one halo mesh, then places copies of them for a list of posts and
 * remembers where the bulbs ended up. `include` turns the flat float list into poses and bulb
 * points, fills two batches from them and files the points under the quarter id once both batches
 * exist. `nearby` answers from those stored points alone, so a quarter's lamps are found only
 * after its `include`.
 */
#include "core/verge.h"

#include "core/furnish.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace city {
namespace {

using engine::vec3;

struct PostPiece {
  vec3 centre;
  vec3 size;
  float tilt;  // about the post's z axis; positive raises the +x end
};

// Positions are in the post's own frame with the base point at y = 0. The shaft spans 3.015 ±
// 3.635, so it runs from -0.62 to 6.65 and is sunk below the base. The head is placed relative to
// TIP, so moving the bulb moves the head with it.
constexpr std::array<PostPiece, 6> POST_PIECES{{
    {{0.0f, 3.015f, 0.0f}, {0.128f, 7.27f, 0.128f}, 0.0f},                       // shaft
    {{0.0f, 0.35f, 0.0f}, {0.246f, 1.19f, 0.246f}, 0.0f},                        // foot
    {{0.0f, 0.91f, 0.0f}, {0.265f, 0.088f, 0.265f}, 0.0f},                       // collar
    {{0.791f, 6.821f, 0.0f}, {1.78f, 0.108f, 0.108f}, 0.255f},                   // arm
    {{0.414f, 6.416f, 0.0f}, {1.04f, 0.061f, 0.061f}, 0.776f},                   // brace
    {verge::TIP + vec3(0.0f, 0.096f, 0.0f), {0.744f, 0.122f, 0.355f}, 0.0f},     // head
}};

engine::SurfaceArrays post_arrays() {
  engine::SurfaceArrays all;
  const engine::SurfaceArrays unit = engine::box_arrays();
  for (const PostPiece& piece : POST_PIECES) {
    const engine::mat3 tilt = glm::mat3_cast(glm::angleAxis(piece.tilt, vec3(0.0f, 0.0f, 1.0f)));
    // The size is applied first and the tilt second, so a box is stretched along its own axes and
    // then turned. The other order would shear the tilted arm and brace.
    const engine::Transform3D t{tilt * engine::mat3(piece.size.x, 0.0f, 0.0f, 0.0f, piece.size.y, 0.0f, 0.0f, 0.0f, piece.size.z), piece.centre};
    engine::merge_surface(all, unit, t);
  }
  return all;
}

engine::SurfaceArrays glow_arrays() {
  engine::SurfaceArrays quad;
  quad.positions = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
  quad.normals.assign(4, vec3(0.0f, 0.0f, 1.0f));
  // v is 1 at the bottom edge and 0 at the top, so the image's first row lies on top. The
  // triangles run counter-clockwise seen from +z, matching the normals.
  quad.uv = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
  quad.indices = {0, 1, 2, 0, 2, 3};
  return quad;
}

}  // namespace

verge::verge() {
  steel = std::make_shared<engine::StandardMaterial>();
  steel->albedo = furnish::color("586472");
  steel->metallic = 0.48f;
  steel->roughness = 0.42f;
  pole = engine::make_mesh(post_arrays(), steel);
  // No material is given here; `include` sets the halo as an override on its batch.
  glow = engine::make_mesh(glow_arrays());
}

vec3 verge::bulb(const vec3& base, float yaw) {
  // This is TIP turned about y by the same rotation `include` gives the post, shortened because
  // TIP.z is 0. At yaw = π/2 the bulb hangs 1.63 toward -z. Change both together, or the halos
  // leave their posts.
  return {base.x + TIP.x * std::cos(yaw), base.y + TIP.y, base.z - TIP.x * std::sin(yaw)};
}

void verge::include(int id, const std::vector<float>& records, engine::Node* area, const engine::MaterialRef& halo) {
  if (area == nullptr) return;
  std::vector<engine::Transform3D> poses;
  std::vector<vec3> points;
  for (size_t i = 0; i + 4 <= records.size(); i += 4) {
    const vec3 base(records[i], records[i + 1], records[i + 2]);
    const float yaw = records[i + 3];
    // A broken post is left out of both lists, so poses[i] and points[i] keep describing the same
    // post.
    if (!engine::finite(base) || !std::isfinite(yaw)) continue;
    poses.push_back({glm::mat3_cast(glm::angleAxis(yaw, vec3(0.0f, 1.0f, 0.0f))), base});
    points.push_back(bulb(base, yaw));
  }
  if (points.empty()) return;
  const int count = static_cast<int>(points.size());
  engine::MultiMeshInstance* posts = batch(area, pole, count, POST_RANGE);
  engine::MultiMeshInstance* halos = batch(area, glow, count, GLOW_RANGE);
  if (posts == nullptr || halos == nullptr) return;
  halos->material_override = halo;
  halos->extra_cull_margin = GLOW_SIZE;  // the sprite turns toward the camera
  for (size_t i = 0; i < points.size(); ++i) {
    posts->set_instance_transform(i, poses[i]);
    halos->set_instance_transform(i, {engine::mat3(GLOW_SIZE), points[i]});
  }
  bulbs[id] = std::move(points);
}

engine::MultiMeshInstance* verge::batch(engine::Node* area, const engine::MeshRef& mesh, int count, float limit) {
  if (area == nullptr) return nullptr;
  auto made = std::make_unique<engine::MultiMeshInstance>("lamps");
  made->set_mesh(mesh);
  // A negative count becomes 0 before the cast; cast directly it would turn into a huge size.
  made->setup(static_cast<size_t>(std::max(count, 0)), false, false);
  made->cast_shadow = engine::ShadowCasting::off;
  made->visibility_range_end = limit > 0.0f ? limit : 0.0f;
  // The area owns the batch from here on, and the returned pointer is just a borrowed view of it.
  return static_cast<engine::MultiMeshInstance*>(area->add_child(std::move(made)));
}

void verge::nearby(const vec3& focus, const std::map<int, engine::vec2>& centres, std::vector<vec3>& result) const {
  for (const auto& [id, points] : bulbs) {
    const auto centre = centres.find(id);
    if (centre == centres.end()) continue;
    // The y of a centre holds world z. Written as a negated test, the check also skips a quarter
    // when a coordinate is NaN.
    if (!(std::fabs(centre->second.x - focus.x) <= QUARTER_REACH && std::fabs(centre->second.y - focus.z) <= QUARTER_REACH)) {
      continue;
    }
    for (const vec3& p : points) {
      const vec3 d = p - focus;
      // 2800 is the square of about 52.9, so bulbs nearer than that are taken without a square
      // root.
      if (glm::dot(d, d) < REACH2) result.push_back(p);
    }
  }
}

}  // namespace city
