// The figure's part catalogue: for every bone and every extra the primitive parts with their shape,
// centre, size, rotation, colour and region, and the generated limb tubes and phone. The head's face,
// scalp and fringe come from `portrait`.
#include <cmath>

#include "characters/portrait.h"
#include "characters/walker.h"
#include "core/furnish.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"

namespace city {

using engine::quat;
using engine::vec2;
using engine::vec3;
using engine::vec4;
using Part = walker::Part;

namespace {

constexpr float PI = engine::PI;
constexpr float TAU = engine::TAU;

// Region numbers the outfit shader reads (UV y).
constexpr int EYE = 1, MOUTH = 2, BROWS = 3, RIGHT_FINGERS = 4, LEFT_FINGERS = 5, FACE = 6, HEAD_HAIR = 7;

vec4 hex(std::string_view c) {
  return furnish::color(c);
}

// The unit sphere (diameter 1, 12 segments around, 7 rings) and the unit cube of the catalogue.
const engine::SurfaceArrays& unit_sphere() {
  // Parts keep the address of these arrays, so they must live as long as the program; the static
  // also means that one sphere serves the whole catalogue.
  static const engine::SurfaceArrays s = engine::sphere_arrays({0.5f, 1.0f, 12, 7});
  return s;
}

const engine::SurfaceArrays& unit_cube() {
  static const engine::SurfaceArrays s = engine::box_arrays({vec3(1.0f), 0, 0, 0});
  return s;
}

// The shape is stored by address and not copied, so whatever is passed here must outlive the part.
// Size acts along the shape's own axes before the rotation turns it, as merge() multiplies them in
// that order.
Part shaped(const engine::SurfaceArrays& shape, const vec3& centre, const vec3& size, const vec4& colour,
            const vec3& euler, int region) {
  Part p;
  p.shape = &shape;
  p.centre = centre;
  p.size = size;
  p.rotation = engine::quat_from_euler(euler);
  p.colour = colour;
  p.region = region;
  return p;
}

// Sizes are full widths, since the unit sphere has diameter 1: a size of 0.4 reaches 0.2 to each
// side of the centre.
Part ball(const vec3& centre, const vec3& size, const vec4& colour, const vec3& euler = vec3(0.0f),
          int region = 0) {
  return shaped(unit_sphere(), centre, size, colour, euler, region);
}

Part brick(const vec3& centre, const vec3& size, const vec4& colour, const vec3& euler = vec3(0.0f)) {
  return shaped(unit_cube(), centre, size, colour, euler, 0);
}

// A generated mesh placed at the joint's origin, unscaled.
Part whole(const engine::MeshRef& mesh, const vec4& colour, int region = 0, const vec3& centre = vec3(0.0f)) {
  Part p;
  // A null mesh gives a null shape, which merge() skips. The part holds a bare pointer into the
  // mesh, so the mesh must stay alive until the parts have been merged.
  p.shape = mesh ? mesh->first_arrays() : nullptr;
  p.centre = centre;
  p.colour = colour;
  p.region = region;
  return p;
}

// ---- limb tubes ----
struct Profile {
  // textile() looks the profile up by this key, and the finished mesh takes it as its name.
  std::string_view key;
  std::vector<vec3> rings;  // (height, radius along x, radius along z), heights falling
};

// The position in this array is also the slot in textile()'s cache, which has the same size of
// four. Heights must differ between neighbouring rings, because make_tube() divides by that
// difference.
const std::array<Profile, 4>& profiles() {
  static const std::array<Profile, 4> p{{
      {"upper",
       {{0.079f, 0.001f, 0.001f},
        {0.061f, 0.059f, 0.067f},
        {0.012f, 0.085f, 0.097f},
        {-0.071f, 0.083f, 0.093f},
        {-0.149f, 0.074f, 0.08f},
        {-0.22f, 0.066f, 0.072f},
        {-0.238f, 0.073f, 0.076f},
        {-0.282f, 0.06f, 0.062f},
        {-0.308f, 0.017f, 0.024f}}},
      {"sleeve",
       {{0.057f, 0.012f, 0.014f},
        {0.025f, 0.055f, 0.062f},
        {-0.052f, 0.07f, 0.078f},
        {-0.122f, 0.064f, 0.071f},
        {-0.213f, 0.054f, 0.06f},
        {-0.224f, 0.061f, 0.063f},
        {-0.249f, 0.055f, 0.055f},
        {-0.273f, 0.041f, 0.045f}}},
      {"thigh",
       {{0.099f, 0.029f, 0.045f},
        {0.037f, 0.095f, 0.113f},
        {-0.094f, 0.098f, 0.119f},
        {-0.222f, 0.087f, 0.104f},
        {-0.335f, 0.072f, 0.089f},
        {-0.389f, 0.074f, 0.079f},
        {-0.432f, 0.069f, 0.074f},
        {-0.476f, 0.023f, 0.023f}}},
      {"calf",
       {{0.052f, 0.031f, 0.043f},
        {0.027f, 0.068f, 0.071f},
        {-0.018f, 0.072f, 0.075f},
        {-0.05f, 0.077f, 0.081f},
        {-0.062f, 0.07f, 0.075f},
        {-0.136f, 0.073f, 0.079f},
        {-0.28f, 0.062f, 0.066f},
        {-0.351f, 0.068f, 0.071f},
        {-0.379f, 0.059f, 0.062f},
        {-0.403f, 0.063f, 0.065f}}},
  }};
  return p;
}

constexpr int TUBE_SIDES = 12;

// Builds one row of 12 vertices per ring and joins neighbouring rows with two triangles per side.
// The "upper" profile with 9 rings gives 108 vertices and 192 triangles. The ends get no caps, and
// a profile needs at least two rings for the slope to exist.
engine::MeshRef make_tube(const Profile& profile) {
  engine::SurfaceArrays a;
  const std::vector<vec3>& rings = profile.rings;
  const size_t last = rings.size() - 1;
  for (size_t i = 0; i < rings.size(); ++i) {
    // The slope between the neighbouring rings tilts the normal along the tube.
    const vec3 g = rings[std::min(i + 1, last)] - rings[i > 0 ? i - 1 : 0];
    for (int j = 0; j < TUBE_SIDES; ++j) {
      const float t = TAU * static_cast<float>(j) / TUBE_SIDES;
      const float c = std::cos(t), s = std::sin(t);
      // A ring's x is the height, which becomes y here; its y and z are the two radii.
      a.positions.push_back(vec3(rings[i].y * c, rings[i].x, rings[i].z * s));
      // k is the change of radius per unit of height in this direction. For the second "sleeve"
      // ring at j = 0 it is 0.058 / -0.109 = -0.53, so the normal is (1, 0.53, 0) before scaling:
      // the tube widens downward there and its surface faces slightly up.
      const float k = (g.y * c * c + g.z * s * s) / g.x;
      a.normals.push_back(glm::normalize(vec3(c, -k, s)));
    }
  }
  for (size_t i = 1; i < rings.size(); ++i) {
    for (int j = 0; j < TUBE_SIDES; ++j) {
      const auto v = static_cast<uint32_t>(TUBE_SIDES * i + static_cast<size_t>(j));
      // The modulo joins the last side to the first column of vertices, so the tube closes without
      // a doubled seam.
      const auto w = static_cast<uint32_t>(TUBE_SIDES * i + static_cast<size_t>((j + 1) % TUBE_SIDES));
      constexpr uint32_t R = TUBE_SIDES;
      a.indices.insert(a.indices.end(), {v - R, w - R, v, v, w - R, w});
    }
  }
  engine::MeshRef m = engine::make_mesh(std::move(a));
  m->name = std::string(profile.key);
  return m;
}

// ---- groups ----
void hips_parts(std::vector<Part>& out, const walker::Tones& t) {
  out.push_back(ball({0.0f, 0.0f, 0.0f}, {0.389f, 0.264f, 0.282f}, t.denim));
}

void spine_parts(std::vector<Part>& out, const walker::Tones& t, const engine::MeshRef& torso) {
  // These factors must stay equal to those in shades(). merge() finds a part's slot by exact
  // colour comparison, so a slightly different factor would leave the part without a match.
  const vec4 coat19 = walker::darkened(t.coat, 0.19f), coat28 = walker::darkened(t.coat, 0.28f);
  for (float s : {-1.0f, 1.0f})
    out.push_back(ball({0.144f * s, 0.407f, 0.0f}, {0.208f, 0.109f, 0.198f}, t.coat, {0, 0, -0.24f * s}));
  // The torso is optional: without a mesh or its arrays, the remaining parts are still added. The
  // offset lowers the mesh from its own origin to fit this joint.
  if (torso && torso->first_arrays()) out.push_back(whole(torso, t.coat, 0, {0.0f, -0.975f, 0.0f}));
  out.push_back(ball({0.0f, 0.438f, -0.099f}, {0.4f, 0.164f, 0.325f}, coat19));
  out.push_back(brick({0.0f, 0.207f, 0.165f}, {0.008f, 0.404f, 0.021f}, t.ivory));
  out.push_back(brick({0.0f, 0.337f, 0.182f}, {0.021f, 0.032f, 0.006f}, t.denim));
  out.push_back(ball({0.0f, 0.455f, 0.008f}, {0.291f, 0.112f, 0.269f}, coat28));
  for (float s : {-1.0f, 1.0f})
    out.push_back(brick({0.1f * s, 0.329f, 0.163f}, {0.009f, 0.17f, 0.009f}, t.ivory, {0, 0, -0.13f * s}));
  for (float s : {-1.0f, 1.0f})
    out.push_back(brick({0.131f * s, 0.102f, 0.136f}, {0.015f, 0.132f, 0.022f}, coat28, {0, 0, -0.61f * s}));
  out.push_back(ball({0.0f, 0.486f, 0.0f}, {0.161f, 0.219f, 0.163f}, t.skin));
}

void backpack_parts(std::vector<Part>& out, const walker::Tones& t) {
  const vec4 denim13 = walker::lightened(t.denim, 0.13f), denim29 = walker::lightened(t.denim, 0.29f);
  const float sides[2] = {-1.0f, 1.0f};
  out.push_back(ball({0.0f, 0.287f, -0.191f}, {0.315f, 0.41f, 0.183f}, t.denim));
  // Each strap: a cube per pair of its six points, turned from +y onto the segment.
  static constexpr vec3 STRAP[6] = {{0.138f, 0.184f, 0.131f},  {0.144f, 0.331f, 0.154f},
                                    {0.158f, 0.441f, 0.093f},  {0.162f, 0.469f, 0.015f},
                                    {0.151f, 0.441f, -0.108f}, {0.12f, 0.393f, -0.218f}};
  for (float s : sides) {
    // Six points give five cubes. Each is 0.01 longer than its segment, so neighbours overlap at
    // the bends. The points must be distinct, as the direction is divided by the length.
    for (int i = 0; i + 1 < 6; ++i) {
      const vec3 a(STRAP[i].x * s, STRAP[i].y, STRAP[i].z),
          b(STRAP[i + 1].x * s, STRAP[i + 1].y, STRAP[i + 1].z);
      const float length = glm::length(b - a);
      Part p = brick((a + b) * 0.5f, {0.044f, length + 0.01f, 0.023f}, denim13);
      p.rotation = engine::shortest_arc(vec3(0.0f, 1.0f, 0.0f), (b - a) / length);
      out.push_back(p);
    }
  }
  for (float s : sides)
    out.push_back(brick({0.14f * s, 0.249f, 0.154f}, {0.051f, 0.031f, 0.023f}, hex("383e43")));
  for (float s : sides) out.push_back(brick({0.14f * s, 0.248f, 0.168f}, {0.036f, 0.012f, 0.007f}, t.ivory));
  for (float s : sides) out.push_back(ball({0.131f * s, 0.199f, -0.182f}, {0.097f, 0.168f, 0.135f}, denim13));
  for (float s : sides) out.push_back(ball({0.136f * s, 0.256f, -0.186f}, {0.099f, 0.032f, 0.136f}, t.denim));
  for (float s : sides)
    out.push_back(brick({0.087f * s, 0.169f, -0.245f}, {0.019f, 0.087f, 0.021f}, denim13, {-0.42f, 0, 0}));
  for (float s : sides)
    out.push_back(brick({0.09f * s, 0.196f, -0.266f}, {0.034f, 0.033f, 0.015f}, hex("303637")));
  for (float s : sides) {
    for (int j = 0; j < 7; ++j) {
      // Seven stitches a side run along an arch from 0.119 to 1.403 rad off the top. The innermost
      // pair is 0.238 apart, close to the 0.214 spacing of the others, so the arch looks
      // continuous across the middle. The turn by -a lays each stitch along the curve.
      const float a = s * (0.119f + 0.214f * static_cast<float>(j));
      out.push_back(brick(
          {0.132f * std::sin(a), 0.316f + 0.103f * std::cos(a), -0.267f + 0.041f * std::fabs(std::sin(a))},
          {0.031f, 0.006f, 0.009f}, denim29, {0, 0, -a}));
    }
  }
  out.push_back(ball({0.0f, 0.248f, -0.254f}, {0.269f, 0.174f, 0.094f}, denim13));
  out.push_back(brick({0.0f, 0.262f, -0.304f}, {0.195f, 0.011f, 0.01f}, t.denim));
  out.push_back(brick({0.079f, 0.247f, -0.311f}, {0.014f, 0.036f, 0.009f}, t.ivory));
  out.push_back(brick({0.0f, 0.352f, -0.279f}, {0.06f, 0.046f, 0.017f}, t.coat));
  for (int i = 0; i < 5; ++i) {
    const float fi = static_cast<float>(i);
    out.push_back(brick({(fi - 2.0f) * 0.009f, 0.35f, -0.29f},
                        {0.005f, 0.012f + 0.014f * std::sin(0.77f * fi), 0.006f}, t.ivory));
  }
}

void head_parts(std::vector<Part>& out, const walker::Tones& t) {
  // klass indexes CLASSES directly, with no range check, so it must be a valid class number.
  const int shape = walker::CLASSES[static_cast<size_t>(t.klass)].shape;
  const vec4 lip = glm::mix(t.skin, hex("983837"), 0.55f);
  out.push_back(whole(portrait::face(shape), t.skin, FACE));
  out.push_back(whole(portrait::scalp(), t.hair, HEAD_HAIR));
  out.push_back(whole(portrait::fringe(), t.hair, HEAD_HAIR));
  out.push_back(ball({0.0f, 0.05f, 0.17f}, {0.066f, 0.012f, 0.014f}, lip, {}, MOUTH));
  out.push_back(
      ball({0.0f, 0.059f, 0.17f}, {0.069f, 0.009f, 0.012f}, walker::darkened(lip, 0.17f), {}, MOUTH));
  out.push_back(ball({0.0f, 0.055f, 0.176f}, {0.07f, 0.003f, 0.006f}, hex("522f2b"), {}, MOUTH));
  for (float s : {-1.0f, 1.0f}) {
    // The layers of the eye share this centre and step forward in z, from 0 for the lid to 0.02
    // for the glint, so that each smaller layer shows in front of the one before. Keep that order
    // when resizing them.
    const vec3 eye(0.054f * s, 0.145f, 0.154f);
    out.push_back(ball({0.144f * s, 0.12f, -0.014f}, {0.051f, 0.086f, 0.055f}, t.skin));
    out.push_back(
        ball({0.163f * s, 0.124f, 0.004f}, {0.017f, 0.051f, 0.021f}, walker::darkened(t.skin, 0.19f)));
    out.push_back(ball({0.149f * s, 0.09f, -0.004f}, {0.03f, 0.032f, 0.037f}, t.skin));
    out.push_back(ball(eye + vec3(0.0f, 0.002f, 0.0f), {0.061f, 0.026f, 0.022f},
                       walker::lightened(t.hair, 0.066f), {0, 0.36f * s, 0}, EYE));
    out.push_back(
        ball(eye + vec3(0.0f, 0.0f, 0.002f), {0.055f, 0.02f, 0.024f}, hex("e2d5c9"), {0, 0.36f * s, 0}, EYE));
    out.push_back(ball(eye + vec3(0.0f, 0.0f, 0.013f), {0.022f, 0.02f, 0.009f}, t.iris, {}, EYE));
    out.push_back(ball(eye + vec3(0.0f, 0.0f, 0.017f), {0.011f, 0.013f, 0.005f}, hex("18171b"), {}, EYE));
    // The x offset is not multiplied by s, so the glint sits on the same side in both eyes, as a
    // single light would place it.
    out.push_back(ball(eye + vec3(-0.004f, 0.003f, 0.02f), {0.004f, 0.004f, 0.002f}, hex("ffffff"), {}, EYE));
    out.push_back(
        ball({0.014f * s, 0.094f, 0.194f}, {0.011f, 0.004f, 0.007f}, walker::darkened(t.skin, 0.42f)));
    for (int j = 0; j < 5; ++j) {
      const float fj = static_cast<float>(j);
      // Five overlapping pieces run outward from 0.027 to 0.083. The depth falls with the square
      // of q, from about 0.179 to 0.152, so the brow follows the curve of the face, while the
      // pieces also get thinner and tilt downward.
      const float u = 0.027f + 0.014f * fj;
      const float q = u / 0.084f;
      out.push_back(ball({u * s, 0.176f + 0.006f * std::sin(0.91f * fj), 0.182f - 0.031f * q * q},
                         {0.032f, 0.009f - 0.001f * fj, 0.009f}, t.hair,
                         {0, 0.57f * s, (0.31f - 0.17f * fj) * s}, BROWS));
    }
    out.push_back(ball({0.139f * s, 0.198f, 0.028f}, {0.035f, 0.112f, 0.102f}, t.hair, {}, HEAD_HAIR));
  }
}

void upper_arm_parts(std::vector<Part>& out, const walker::Tones& t) {
  out.push_back(whole(walker::textile("upper"), t.coat));
  out.push_back(ball({0.0f, -0.116f, 0.0f}, {0.162f, 0.052f, 0.171f}, walker::darkened(t.coat, 0.19f)));
  out.push_back(ball({0.0f, -0.137f, 0.0f}, {0.159f, 0.014f, 0.169f}, t.ivory));
}

void forearm_parts(std::vector<Part>& out, const walker::Tones& t) {
  out.push_back(whole(walker::textile("sleeve"), t.coat));
  out.push_back(brick({0.0f, -0.245f, 0.054f}, {0.029f, 0.012f, 0.007f}, t.ivory));
  out.push_back(ball({0.0f, -0.258f, 0.0f}, {0.117f, 0.079f, 0.119f}, walker::darkened(t.coat, 0.28f)));
}

// s is -1 for the right hand and 1 for the left. It mirrors the thumb and the fingers and selects
// the finger region, which keeps the two hands distinguishable in the merged mesh.
void hand_parts(std::vector<Part>& out, const walker::Tones& t, float s) {
  out.push_back(ball({0.0f, -0.038f, 0.004f}, {0.067f, 0.112f, 0.099f}, t.skin));
  out.push_back(ball({-0.022f * s, -0.053f, 0.052f}, {0.038f, 0.081f, 0.034f}, t.skin, {0.27f, 0, 0}));
  for (int f = 0; f < 4; ++f) {
    const float ff = static_cast<float>(f);
    const float l = 0.069f + 0.011f * std::sin(1.13f * ff);
    // The centre is lowered by half the length, so before the tilt each finger starts at the same
    // height, -0.051, and the differing lengths show at the tips. The lengths run from about 0.066
    // to 0.079.
    out.push_back(ball({-0.012f * s, -0.051f - l / 2.0f, -0.029f + 0.023f * ff}, {0.031f, l, 0.024f}, t.skin,
                       {0, 0, -0.29f * s}, s < 0.0f ? RIGHT_FINGERS : LEFT_FINGERS));
  }
}

void thigh_parts(std::vector<Part>& out, const walker::Tones& t) {
  out.push_back(whole(walker::textile("thigh"), t.denim));
  out.push_back(brick({0.0f, -0.134f, 0.109f}, {0.112f, 0.007f, 0.008f}, walker::lightened(t.denim, 0.13f)));
}

void shin_parts(std::vector<Part>& out, const walker::Tones& t) {
  out.push_back(whole(walker::textile("calf"), t.denim));
  out.push_back(ball({0.0f, -0.389f, 0.0f}, {0.151f, 0.065f, 0.158f}, walker::lightened(t.denim, 0.13f)));
}

// Each part is centred on x = 0 and has no sideways tilt, so one shoe serves both feet and
// bone_key() needs no side in its name.
void foot_parts(std::vector<Part>& out, const walker::Tones& t) {
  out.push_back(ball({0.0f, -0.022f, 0.052f}, {0.157f, 0.141f, 0.295f}, hex("80503c")));
  out.push_back(ball({0.0f, -0.071f, 0.054f}, {0.162f, 0.057f, 0.301f}, t.ivory));
  out.push_back(ball({0.0f, -0.006f, -0.028f}, {0.151f, 0.123f, 0.123f}, walker::lightened(t.denim, 0.13f)));
  for (int i = 0; i < 3; ++i) {
    const float fi = static_cast<float>(i);
    out.push_back(
        brick({0.0f, 0.044f - 0.01f * fi, 0.061f + 0.023f * fi}, {0.099f, 0.009f, 0.009f}, t.ivory));
  }
}

void hair_parts(std::vector<Part>& out, const walker::Tones& t, int root) {
  if (root == 0) {  // bob: the locks sweep 2.01 rad to either side from the back, leaving the face free
    for (int j = 0; j < 17; ++j) {
      const float a = -2.01f + 4.02f * static_cast<float>(j) / 16.0f;
      // The lock grows by e while its centre drops by 0.63 e. Leaving the tilt aside, its top
      // moves by just 0.13 e and its bottom by 1.13 e, so the variation appears along the lower
      // edge and not on the crown.
      const float e = 0.097f + 0.034f * std::cos(3.0f * a);
      out.push_back(ball({0.144f * std::sin(a), 0.128f - 0.63f * e, -0.134f * std::cos(a)},
                         {0.085f, 0.295f + e, 0.099f},
                         walker::lightened(t.hair, 0.018f * static_cast<float>(j % 3)),
                         {0.18f * std::cos(a), 0, 0.14f * std::sin(a)}));
    }
  } else if (root == 1) {  // ponytail
    out.push_back(ball({0.0f, 0.224f, -0.192f}, {0.126f, 0.106f, 0.102f}, t.ivory));
    for (int j = 0; j < 8; ++j) {
      // Steps of 2.4 rad are close to the golden angle, which spreads the eight locks around the
      // tail without any two lining up. The modulo in the shade gives neighbouring locks different
      // tones.
      const float c = std::cos(2.4f * static_cast<float>(j)), s = std::sin(2.4f * static_cast<float>(j));
      out.push_back(ball({0.042f * s, 0.072f + 0.035f * c, -0.267f}, {0.082f, 0.42f, 0.089f},
                         walker::lightened(t.hair, 0.021f * static_cast<float>(j % 3)),
                         {0.32f + 0.104f * c, 0, 0}));
    }
  } else {  // braids
    for (float s : {-1.0f, 1.0f}) {
      for (int j = 0; j < 12; ++j) {
        const float fj = static_cast<float>(j);
        // Alternates between 1 and -1, which shifts and tilts successive beads in opposite
        // directions so that they read as plaited strands.
        const float flip = std::cos(PI * fj);
        // The second to last bead is the tie, which leaves one bead of hair below it.
        const vec4 colour = j == 10 ? t.ivory : walker::lightened(t.hair, 0.018f * static_cast<float>(j % 2));
        out.push_back(ball({(0.13f + 0.025f * std::sin(0.32f * fj)) * s + 0.014f * flip, 0.152f - 0.035f * fj,
                            -0.087f + 0.018f * fj},
                           {0.069f, 0.085f, 0.068f}, colour, {0, 0, 0.39f * flip}));
      }
    }
  }
}

// Takes no tones: the colours are fixed, so the helmet is the same for each class, in line with
// its key.
void helmet_parts(std::vector<Part>& out) {
  out.push_back(ball({0.0f, 0.154f, -0.018f}, {0.428f, 0.461f, 0.511f}, hex("212637")));
  out.push_back(ball({0.0f, 0.167f, 0.096f}, {0.426f, 0.24f, 0.347f}, hex("486477")));
  out.push_back(ball({0.0f, 0.188f, 0.104f}, {0.409f, 0.128f, 0.344f}, hex("243242")));
  out.push_back(ball({0.0f, 0.046f, 0.102f}, {0.369f, 0.145f, 0.339f}, hex("151c28")));
  out.push_back(ball({0.0f, 0.299f, 0.145f}, {0.387f, 0.066f, 0.247f}, hex("f45f3f")));
  for (float s : {-1.0f, 1.0f})
    out.push_back(ball({0.211f * s, 0.167f, 0.031f}, {0.025f, 0.069f, 0.076f}, hex("fc633e")));
}

void cap_parts(std::vector<Part>& out, const walker::Tones& t) {
  const vec4 coat28 = walker::darkened(t.coat, 0.28f);
  out.push_back(ball({0.0f, 0.276f, 0.016f}, {0.389f, 0.228f, 0.413f}, coat28));
  out.push_back(ball({0.0f, 0.229f, 0.198f}, {0.316f, 0.024f, 0.232f}, coat28, {0.075f, 0, 0}));
  out.push_back(ball({0.0f, 0.295f, 0.212f}, {0.064f, 0.056f, 0.021f}, t.ivory));
}

void spectacles_parts(std::vector<Part>& out) {
  const vec4 frame = hex("292330");
  for (float s : {-1.0f, 1.0f}) {
    for (int j = 0; j < 18; ++j) {
      // Eighteen bars stand on an ellipse, each turned by its angle to lie along the rim. Their
      // length of 0.019 exceeds the widest spacing of about 0.017, so the rim has no gaps.
      const float a = TAU * static_cast<float>(j) / 18.0f;
      out.push_back(brick({0.066f * s + 0.048f * std::cos(a), 0.147f + 0.037f * std::sin(a), 0.203f},
                          {0.008f, 0.019f, 0.008f}, frame, {0, 0, a}));
    }
  }
  for (float s : {-1.0f, 1.0f})
    out.push_back(brick({0.131f * s, 0.148f, 0.108f}, {0.008f, 0.009f, 0.202f}, frame, {0, -0.19f * s, 0}));
  for (float s : {-1.0f, 1.0f})
    out.push_back(brick({0.117f * s, 0.148f, 0.208f}, {0.014f, 0.007f, 0.005f}, hex("e5c597")));
  out.push_back(brick({0.0f, 0.153f, 0.211f}, {0.038f, 0.008f, 0.01f}, frame));
}

}  // namespace

// Each tube is built at its first request and then kept by the static cache, which is what keeps
// the bare pointers taken by whole() valid. An unknown key returns null, and the part made from it
// is dropped in merge().
engine::MeshRef walker::textile(std::string_view profile) {
  static std::array<engine::MeshRef, 4> cache;
  const std::array<Profile, 4>& all = profiles();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].key != profile) continue;
    if (!cache[i]) cache[i] = make_tube(all[i]);
    return cache[i];
  }
  return nullptr;
}

engine::MeshRef walker::handset_model() {
  // The lambda runs on the first call and later calls share the same mesh, so a change made to it
  // would show on each phone.
  static const engine::MeshRef cache = [] {
    furnish kit;
    kit.box(0.0f, 0.0f, 0.0f, 0.087f, 0.164f, 0.013f, "172635");
    kit.box(0.0f, 0.0f, -0.007f, 0.078f, 0.152f, 0.003f, "197b88");
    // Details stack outward along -z, with the panel at -0.007 and its contents at -0.009, while
    // the two small boxes at 0.009 are on the opposite face.
    kit.box(0.0f, 0.044f, -0.009f, 0.063f, 0.033f, 0.002f, "81dfcb");
    for (int i = 0; i < 3; ++i)
      kit.box(-0.008f, -0.006f - 0.016f * static_cast<float>(i), -0.009f, 0.047f, 0.006f, 0.003f, "f2eeee");
    for (int i = 0; i < 2; ++i)
      kit.box(-0.024f + 0.023f * static_cast<float>(i), 0.061f, 0.009f, 0.019f, 0.019f, 0.006f, "34505a");
    engine::MeshRef m = kit.bake();
    m->name = "handset";
    return m;
  }();
  return cache;
}

// Skin, hair, coat and iris come from the class; denim and ivory are the same for each class.
// klass is used as an index without a range check.
walker::Tones walker::tones_of(int klass) {
  const SeedClass& c = CLASSES[static_cast<size_t>(klass)];
  return Tones{klass, hex(c.skin), hex(c.hair), hex(c.coat), hex(c.iris), hex(DENIM), hex(IVORY)};
}

// The order is a contract when this list is passed to merge(): an entry's position plus one
// becomes its slot number, so jacket is 1, trousers 4 and accent 6. Reordering it changes what the
// outfit shader reads from UV x.
std::array<vec4, 6> walker::shades(const vec4& jacket, const vec4& trousers, const vec4& accent) {
  return {jacket,   darkened(jacket, 0.19f),    darkened(jacket, 0.28f),
          trousers, lightened(trousers, 0.13f), accent};
}

// The class number appears where the parts use skin, hair or iris colours: torso with neck, head
// and hands. The other bones share one key across classes, so a class-specific skin tone added
// there would not be told apart by key. Left and right share a key except for the hands, whose
// shapes are mirrored.
std::string walker::bone_key(int bone, int klass) {
  const std::string k = std::to_string(klass);
  switch (bone) {
    case HIPS:
      return "hips";
    case SPINE:
      return "jacket" + k;
    case HEAD:
      return "head" + k;
    case ARM_R:
    case ARM_L:
      return "sleeve";
    case ELBOW_R:
    case ELBOW_L:
      return "cuff";
    case PALM_R:
      return "hand-1" + k;
    case PALM_L:
      return "hand1" + k;
    case THIGH_R:
    case THIGH_L:
      return "thigh";
    case SHIN_R:
    case SHIN_L:
      return "jeans";
    default:
      return "shoe";
  }
}

// Numbers from 4 up are hairstyles: k = 5 with class 2 gives "hair12", root 1 followed by the
// class. The numbering must stay in step with extra_parts().
std::string walker::extra_key(int k, int klass) {
  switch (k) {
    case 0:
      return "backpack";
    case 1:
      return "street-helmet";
    case 2:
      return "cap";
    case 3:
      return "spectacles";
    default:
      return "hair" + std::to_string(k - 4) + std::to_string(klass);
  }
}

// torso matters for the spine alone and may be null. The returned parts point into it, so the
// caller has to keep it alive until merge() has run. Bones not listed are treated as feet, the
// same default as in bone_key().
std::vector<Part> walker::bone_parts(int bone, const Tones& tones, const engine::MeshRef& torso) {
  std::vector<Part> out;
  switch (bone) {
    case HIPS:
      hips_parts(out, tones);
      break;
    case SPINE:
      spine_parts(out, tones, torso);
      break;
    case HEAD:
      head_parts(out, tones);
      break;
    case ARM_R:
    case ARM_L:
      upper_arm_parts(out, tones);
      break;
    case ELBOW_R:
    case ELBOW_L:
      forearm_parts(out, tones);
      break;
    case PALM_R:
      hand_parts(out, tones, -1.0f);
      break;
    case PALM_L:
      hand_parts(out, tones, 1.0f);
      break;
    case THIGH_R:
    case THIGH_L:
      thigh_parts(out, tones);
      break;
    case SHIN_R:
    case SHIN_L:
      shin_parts(out, tones);
      break;
    default:
      foot_parts(out, tones);
      break;
  }
  return out;
}

std::vector<Part> walker::extra_parts(int k, const Tones& tones) {
  std::vector<Part> out;
  switch (k) {
    case 0:
      backpack_parts(out, tones);
      break;
    case 1:
      helmet_parts(out);
      break;
    case 2:
      cap_parts(out, tones);
      break;
    case 3:
      spectacles_parts(out);
      break;
    default:
      // Hair roots are counted from 0 after the four fixed extras: 4 is the bob, 5 the ponytail,
      // and anything higher becomes braids.
      hair_parts(out, tones, k - 4);
      break;
  }
  return out;
}

// Bakes the parts into one mesh: each triangle is written out with its own three corners, moved
// into joint space and tagged with colour, slot and region, and the result is then welded. Parts
// without a shape add nothing, so an empty list hands weld() an empty surface.
engine::SurfaceArrays walker::merge(const std::vector<Part>& parts, const std::vector<vec4>& slots) {
  engine::SurfaceArrays soup;
  for (const Part& part : parts) {
    if (part.shape == nullptr) continue;
    const engine::SurfaceArrays& s = *part.shape;
    const engine::mat3 turn = glm::mat3_cast(part.rotation);
    engine::mat3 place = turn, bend = turn;
    for (int k = 0; k < 3; ++k) {
      // Scaling the columns applies size before rotation. No component of size may be zero,
      // because the normal matrix divides by it.
      place[k] *= part.size[k];
      // The inverse transpose of rotation times scale is the rotation times the inverse scale.
      bend[k] /= part.size[k];
    }
    // Slot 0 means that the colour matches no entry. Matching is exact and the first hit wins, so
    // of two equal slot colours the later one is never assigned. A part in the second listed
    // colour gets slot 2.
    float slot = 0.0f;
    for (size_t k = 0; k < slots.size(); ++k) {
      if (slots[k] == part.colour) {
        slot = static_cast<float>(k + 1);
        break;
      }
    }
    const vec2 uv(slot, static_cast<float>(part.region));
    // Normals are used only if there is one per position; otherwise the part's vertices all get
    // +y.
    const bool has_normals = s.normals.size() == s.positions.size();
    // A surface without indices is a plain triangle list (whole triangles only).
    const size_t corners = s.indices.empty() ? s.positions.size() / 3 * 3 : s.indices.size() / 3 * 3;
    for (size_t c = 0; c < corners; c += 3) {
      size_t at[3];
      bool inside = true;
      for (size_t k = 0; k < 3; ++k) {
        at[k] = s.indices.empty() ? c + k : s.indices[c + k];
        // One index out of range drops the whole triangle. Skipping a single corner would shift
        // the later ones and break the grouping by three.
        inside = inside && at[k] < s.positions.size();
      }
      if (!inside) continue;
      for (size_t i : at) {
        soup.positions.push_back(place * s.positions[i] + part.centre);
        const vec3 n = has_normals ? bend * s.normals[i] : vec3(0.0f, 1.0f, 0.0f);
        const float l = glm::length(n);
        // Non-uniform scaling changes the length of a normal, so it is normalised again; one that
        // is almost zero becomes +y instead of being divided by its length.
        soup.normals.push_back(l > 1e-12f ? n / l : vec3(0.0f, 1.0f, 0.0f));
        soup.colors.push_back(part.colour);
        soup.uv.push_back(uv);
      }
    }
  }
  return engine::weld(soup, 1e-6f);
}

}  // namespace city
