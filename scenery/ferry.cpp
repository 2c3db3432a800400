/*
 * Builds a ferry in a small or a large version as one mesh, with the bow toward +z. The hull is
 * skinned with flat panels between the cross-sections of a table sorted by rising z, and the
 * cabin, mast and fittings are simple solids placed on top. The version picks the trim colour,
 * which the hull and the large ferry's funnels share, and sets the height at which the mast
 * begins.
 */
#include "scenery/ferry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace city {

using engine::vec3;

// The corner orders used in hull() run clockwise as seen from the visible side; new panels should
// follow the same turn.
void ferry::panel(const vec3& a, const vec3& b, const vec3& c, const vec3& d, std::string_view colour) {
  flat(std::array<vec3, 4>{a, b, c, d}, colour);
}

void ferry::sheet(const vec3& a, const vec3& b, const vec3& c, const vec3& d, std::string_view colour, bool up) {
  // The sign of the vertical part tells which way the given order faces, judged from a, b and c
  // alone. Swapping b and d reverses the turn and keeps the same four corners.
  const bool faces_up = glm::cross(c - a, b - a).y > 0.0f;
  if (faces_up == up) {
    panel(a, b, c, d, colour);
  } else {
    panel(a, d, c, b, colour);
  }
}

// Interpolates width and deck height between two table sections, and returns the end section for a
// z beyond either end.
ferry::Section ferry::at(float z) {
  if (z <= HULL.front().z) return HULL.front();
  for (size_t k = 1; k < HULL.size(); ++k) {
    if (z <= HULL[k].z) {
      const Section& p = HULL[k - 1];
      const Section& q = HULL[k];
      // The divisor is above zero: the earlier tests have shown that z lies past p.z, and q.z is
      // not below z.
      const float f = (z - p.z) / (q.z - p.z);
      return {z, p.w + (q.w - p.w) * f, p.h + (q.h - p.h) * f};
    }
  }
  return HULL.back();
}

void ferry::hull(std::string_view trim) {
  // Four points a side per section, from the bilge up: bilge, waterline, top of the sheer band,
  // deck edge.
  const auto points = [](const Section& s, float side) {
    return std::array<vec3, 4>{vec3(side * 0.61f * s.w, -1.0f, s.z - 0.42f), vec3(side * 0.93f * s.w, 0.37f, s.z - 0.11f),
                               vec3(side * s.w, s.h - 0.28f, s.z), vec3(side * s.w, s.h, s.z)};
  };
  const std::array<std::string_view, 3> bands{NAVY, IVORY, trim};
  for (size_t k = 0; k + 1 < HULL.size(); ++k) {
    for (const float side : {-1.0f, 1.0f}) {
      const std::array<vec3, 4> p = points(HULL[k], side), q = points(HULL[k + 1], side);
      for (size_t b = 0; b < 3; ++b) {
        // Mirroring a side reverses its turn, so the port and starboard panels list their corners
        // in opposite orders to keep both facing outward.
        if (side > 0.0f) {
          panel(p[b], q[b], q[b + 1], p[b + 1], bands[b]);
        } else {
          panel(p[b], p[b + 1], q[b + 1], q[b], bands[b]);
        }
      }
    }
    const std::array<vec3, 4> l = points(HULL[k], -1.0f), r = points(HULL[k], 1.0f);
    const std::array<vec3, 4> l2 = points(HULL[k + 1], -1.0f), r2 = points(HULL[k + 1], 1.0f);
    panel(l[3], r[3], r2[3], l2[3], DECK);
  }
  // The transom closes the stern, the stem the bow.
  for (const bool stern : {true, false}) {
    const Section& s = stern ? HULL.front() : HULL.back();
    const std::array<vec3, 4> l = points(s, -1.0f), r = points(s, 1.0f);
    // Counts down to 1 because each strip lies between point b and the one below it; three strips
    // close an end.
    for (size_t b = 3; b > 0; --b) {
      if (stern) {
        panel(r[b], l[b], l[b - 1], r[b - 1], NAVY);
      } else {
        panel(r[b - 1], l[b - 1], l[b], r[b], NAVY);
      }
    }
  }
  // The handrails, with a post at each section.
  for (const float side : {-1.0f, 1.0f}) {
    for (size_t k = 0; k < HULL.size(); ++k) {
      const Section& s = HULL[k];
      const vec3 edge(side * s.w, s.h, s.z), top = edge + vec3(0.0f, RAIL_HEIGHT, 0.0f);
      stem(edge, top, 0.052f, IVORY);
      // The last section has a post but no rail onward, so the rails stay open across bow and
      // stern.
      if (k + 1 < HULL.size()) {
        const Section& n = HULL[k + 1];
        stem(top, vec3(side * n.w, n.h + RAIL_HEIGHT, n.z), 0.061f, IVORY);
      }
    }
  }
  // Five fenders along each side.
  for (const float z : {-4.5f, -2.5f, -0.5f, 1.5f, 3.5f}) {
    // Fenders fall between table sections, so width and deck height are interpolated. Their inner
    // faces lie 0.03 m inside the deck's half width.
    const Section s = at(z);
    for (const float side : {-1.0f, 1.0f}) box(side * (s.w + 0.04f), s.h - 0.55f, z, 0.14f, 0.34f, 0.6f, NAVY);
  }
}

void ferry::superstructure(bool large, std::string_view trim) {
  // The cabin with its window band, mullions every metre along the sides and three in front, and
  // the roof slab.
  box(0.0f, 1.86f, -1.0f, 4.18f, 1.17f, 8.52f, IVORY);
  // The parts stack without gaps: the cabin wall ends at 2.445, where the window band starts, and
  // the band ends at 3.305, just inside the roof slab. A change to one height has to be carried
  // upward.
  box(0.0f, 2.875f, -1.0f, 4.1f, 0.86f, 8.44f, NAVY);
  for (int k = 0; k < 9; ++k) {
    const float z = -5.0f + static_cast<float>(k);
    // The mullions stand 0.025 m proud of the dark band, so they show as bars on the glass.
    for (const float side : {-1.0f, 1.0f}) box(side * 2.055f, 2.875f, z, 0.04f, 0.86f, 0.08f, IVORY);
  }
  for (const float x : {-1.2f, 0.0f, 1.2f}) box(x, 2.875f, 3.225f, 0.08f, 0.86f, 0.04f, IVORY);
  box(0.0f, 3.33f, -1.0f, 4.54f, 0.06f, 8.81f, IVORY);
  box(-2.14f, 3.52f, 2.9f, 0.14f, 0.14f, 0.14f, PORT_LIGHT);
  box(2.14f, 3.52f, 2.9f, 0.14f, 0.14f, 0.14f, STARBOARD_LIGHT);
  if (large) {
    // The upper deck cabin and the two funnels.
    box(0.0f, 3.81f, 0.2f, 3.5f, 0.9f, 3.0f, IVORY);
    box(0.0f, 4.6f, 0.2f, 3.44f, 0.68f, 2.94f, NAVY);
    for (const float z : {-0.55f, 0.95f}) {
      for (const float side : {-1.0f, 1.0f}) box(side * 1.725f, 4.6f, z, 0.04f, 0.68f, 0.08f, IVORY);
    }
    box(0.0f, 4.97f, 0.2f, 3.8f, 0.06f, 3.34f, IVORY);
    for (const float x : {-1.1f, 1.1f}) {
      // Half the funnel's height is added to the roof's upper face at 3.36, so the funnel stands
      // on it and ends at 5.48, level with its slightly wider cap.
      round_at(x, 3.36f + 1.06f, -3.39f, 0.84f, 2.12f, trim);
      round_at(x, 5.38f, -3.39f, 0.86f, 0.2f, NAVY);
    }
  }
  // The mast with its yard, and the drum behind it.
  const float top = large ? 5.0f : 3.4f;
  stem(vec3(0.0f, top - 0.085f, 0.51f), vec3(0.0f, top + 2.085f, 0.51f), 0.06f, IVORY);
  stem(vec3(-0.9f, top + 1.58f, 0.51f), vec3(0.9f, top + 1.58f, 0.51f), 0.04f, IVORY);
  round_at(0.0f, top + 0.33f, -0.74f, 0.64f, 0.75f, IVORY);
}

engine::MeshRef ferry::build(bool large) {
  ferry kit;
  const std::string_view trim = large ? RED_TRIM : TEAL_TRIM;
  kit.hull(trim);
  kit.superstructure(large, trim);
  return kit.bake();
}

}  // namespace city
