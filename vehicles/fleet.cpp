#include "vehicles/fleet.h"

#include <array>
#include <cmath>

namespace city {

namespace {

using engine::quat;
using engine::vec3;

constexpr std::string_view BUS_DARK = "132331";  // the bus's own dark parts
constexpr std::string_view TYRE = "15191e";
constexpr std::string_view RIM = "b9bdbe";
constexpr std::array<float, 2> SIDES{1.0f, -1.0f};

// Turns the kit's upright cylinder to lie along x (a wheel's axle).
quat along_x() { return engine::shortest_arc(vec3(0.0f, 1.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f)); }

// Segments of a seven-segment digit, bit 0 the top bar, then clockwise, bit 6 the middle bar.
constexpr std::array<int, 10> SEGMENTS{0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

}  // namespace

fleet::fleet() {
  // Wheels and helmets want rounder primitives than the kit's defaults; set before the first piece.
  drum.segments = 20;
  ball.segments = 12;
  ball.rings = 6;
}

void fleet::block(float x, float y, float z, float w, float h, float d, std::string_view colour) {
  box(x, y, z, w, h, d, colour);
}

void fleet::blob(float x, float y, float z, float w, float h, float d, std::string_view colour) {
  piece(ball, vec3(x, y, z), vec3(w, h, d), colour);
}

void fleet::axle_disc(float x, float y, float z, float across, float width, std::string_view colour) {
  piece(drum, vec3(x, y, z), vec3(across, width, across), colour, along_x());
}

void fleet::pair(float x, float y, float z, float w, float h, float d, std::string_view colour) {
  box(x, y, z, w, h, d, colour);
  box(-x, y, z, w, h, d, colour);
}

void fleet::digit(float x, float y, float z, float h, int value, std::string_view colour) {
  const int bits = SEGMENTS[static_cast<size_t>(engine::mod_pos(value, 10))];
  const float w = 0.55f * h, t = 0.15f * h, half = 0.5f * h;
  // Seen from the front, +x is on the right.
  const std::array<std::array<float, 4>, 7> bars{{
      {0.0f, half, w, t},             // top
      {0.5f * w, 0.5f * half, t, half},   // upper right
      {0.5f * w, -0.5f * half, t, half},  // lower right
      {0.0f, -half, w, t},            // bottom
      {-0.5f * w, -0.5f * half, t, half}, // lower left
      {-0.5f * w, 0.5f * half, t, half},  // upper left
      {0.0f, 0.0f, w, t},             // middle
  }};
  for (size_t i = 0; i < bars.size(); ++i) {
    if ((bits >> i & 1) == 0) continue;
    block(x + bars[i][0], y + bars[i][1], z, bars[i][2], bars[i][3], 0.006f, colour);
  }
}

void fleet::wheel(float x, float z, bool bike) {
  const float r = bike ? BIKE_R : WHEEL_R;
  axle_disc(x, r, z, 2.0f * r, 0.185f, TYRE);
  axle_disc(x, r, z, 1.29f * r, 0.194f, RIM);
  axle_disc(x, r, z, 0.77f * r, 0.209f, DARK);
}

engine::MeshRef fleet::create(int type) {
  if (type == TAXI_SIGN) {
    // The mount seats the sign on the roof; on a higher roof it disappears into it.
    block(0.0f, 1.425f, 0.0f, 0.44f, 0.09f, 0.18f, DARK);
    block(0.0f, 1.551f, 0.0f, 0.621f, 0.169f, 0.27f, AMBER);
    for (int i = 0; i < 6; ++i) {
      block(0.231f - 0.089f * static_cast<float>(i), 1.529f + 0.044f * static_cast<float>(i % 2), 0.0f, 0.072f,
            0.066f, 0.274f, DARK);
    }
  } else if (type == COURIER_BIKE) {
    bike();
  } else {
    bus(type == BOX_TRUCK);
  }
  return bake();
}

void fleet::bus(bool freight) {
  // The van base: lower body, sill, cab with its glass, band and roof, lamps, grille, pillars, mirrors.
  block(0.0f, 0.655f, 0.0f, 1.98f, 0.65f, 5.08f, freight ? WHITE : TEAL);
  block(0.0f, 0.365f, 0.0f, 1.89f, 0.145f, 5.23f, DARK);
  block(0.0f, 1.63f, 1.91f, 1.953f, 1.45f, 1.13f, DARK);
  block(0.0f, 1.102f, 1.94f, 1.998f, 0.49f, 1.19f, WHITE);
  block(0.0f, 2.38f, 1.95f, 2.01f, 0.159f, 1.23f, WHITE);
  pair(0.74f, 0.744f, 2.554f, 0.412f, 0.192f, 0.066f, "fff0c2");
  pair(0.74f, 0.876f, 2.554f, 0.412f, 0.072f, 0.066f, AMBER);
  block(0.0f, 0.62f, 2.55f, 0.91f, 0.35f, 0.04f, DARK);
  for (int i = 0; i < 3; ++i) block(0.0f, 0.52f + 0.1f * static_cast<float>(i), 2.572f, 0.84f, 0.03f, 0.012f, "a3b4b8");
  pair(0.94f, 1.63f, 2.43f, 0.09f, 1.45f, 0.1f, WHITE);
  for (float s : SIDES) {
    stem(vec3(0.98f * s, 1.6f, 2.3f), vec3(1.13f * s, 1.66f, 2.27f), 0.03f, DARK);
    block(1.162f * s, 1.728f, 2.26f, 0.05f, 0.26f, 0.14f, DARK);
  }
  // Wheels in dark arches that reach down to the ground.
  for (float s : SIDES) {
    for (float z : {-1.58f, 1.54f}) {
      axle_disc(0.992f * s, 0.42f, z, 0.84f, 0.012f, DARK);
      wheel(0.951f * s, z, false);
    }
  }

  if (freight) {
    // The cargo box with its ribs, door seams, band and the logo of nine bars.
    block(0.0f, 1.761f, -0.61f, 2.033f, 1.94f, 3.8f, WHITE);
    for (int i = 0; i < 17; ++i) {
      block(0.0f, 1.761f, -2.242f + 0.204f * static_cast<float>(i), 2.045f, 1.9f, 0.03f, "c4c6bf");
    }
    for (float x : {-0.96f, 0.0f, 0.96f}) block(x, 1.761f, -2.514f, 0.025f, 1.84f, 0.012f, DARK);
    block(0.0f, 1.394f, -0.61f, 2.066f, 0.329f, 3.822f, AMBER);
    for (int i = 0; i < 9; ++i) {
      const float h = 0.152f + 0.55f * std::fabs(std::sin(1.92f * static_cast<float>(i)));
      block(0.0f, 1.732f, -1.69f + 0.137f * static_cast<float>(i), 2.07f, h, 0.091f, TEAL);
    }
    return;
  }

  // The minibus: window band with its pillars, waist band, roof with its module, stripe, the sliding
  // door on the right and the route board over the windscreen.
  block(0.0f, 1.68f, -0.587f, 1.956f, 1.126f, 3.867f, DARK);
  for (float z : {-2.46f, -1.58f, -0.71f, 0.16f, 1.11f}) block(0.0f, 1.68f, z, 1.97f, 1.126f, 0.08f, WHITE);
  block(0.0f, 1.13f, -0.55f, 1.995f, 0.419f, 4.006f, WHITE);
  block(0.0f, 2.366f, -0.56f, 2.0f, 0.219f, 3.969f, WHITE);
  block(0.0f, 2.575f, -0.56f, 1.485f, 0.198f, 2.309f, "b6c1bd");
  block(0.0f, 1.32f, -0.17f, 2.017f, 0.051f, 3.17f, AMBER);
  block(-1.005f, 1.31f, -1.015f, 0.03f, 1.74f, 0.59f, DARK);
  block(0.0f, 2.245f, 2.49f, 1.77f, 0.223f, 0.03f, "10161e");
  for (int i = 0; i < 12; ++i) {
    block(-0.66f + 0.12f * static_cast<float>(i), 2.245f, 2.508f, 0.07f, i % 3 == 1 ? 0.06f : 0.1f, 0.01f, AMBER);
  }
}

void fleet::bike() {
  wheel(0.0f, -0.734f, true);
  wheel(0.0f, 0.728f, true);
  // The scooter: body block with the seat behind, fairing, headlamp, handlebar on its fork, rear stays
  // and the carrier under the tail lamp.
  block(0.0f, 0.546f, -0.25f, 0.4f, 0.4f, 0.826f, DARK);
  block(0.0f, 0.8f, -0.38f, 0.3f, 0.1f, 0.56f, TYRE);
  blob(0.0f, 0.799f, 0.29f, 0.54f, 0.467f, 0.719f, "da4f32");
  blob(0.0f, 0.86f, 0.63f, 0.16f, 0.11f, 0.06f, "fff1cf");
  axle_disc(0.0f, 1.017f, 0.5f, 0.035f, 0.839f, DARK);
  stem(vec3(0.0f, 0.9f, 0.53f), vec3(0.0f, 1.017f, 0.5f), 0.05f, DARK);
  for (float s : SIDES) {
    stem(vec3(0.075f * s, BIKE_R, 0.728f), vec3(0.06f * s, 0.98f, 0.51f), 0.045f, WHITE);
    stem(vec3(0.12f * s, BIKE_R, -0.734f), vec3(0.12f * s, 0.62f, -0.4f), 0.05f, DARK);
  }
  block(0.0f, 0.7f, -0.64f, 0.26f, 0.08f, 0.32f, DARK);

  // The rider: legs and shoes, the leaning torso, arms to the grips, hands, neck and helmet.
  constexpr std::string_view LEGS = "344762";
  for (float s : SIDES) {
    const vec3 hip(0.11f * s, 0.93f, -0.22f), knee(0.18f * s, 1.0f, 0.08f), ankle(0.16f * s, 0.79f, -0.02f);
    stem(hip, knee, 0.15f, LEGS);
    stem(knee, ankle, 0.12f, LEGS);
    block(0.16f * s, 0.785f, -0.05f, 0.11f, 0.08f, 0.22f, WHITE);
    const vec3 shoulder(0.2f * s, 1.33f, 0.04f), elbow(0.3f * s, 1.16f, 0.27f), hand(0.37f * s, 1.035f, 0.5f);
    stem(shoulder, elbow, 0.095f, TEAL);
    stem(elbow, hand, 0.085f, TEAL);
    blob(hand.x, hand.y, hand.z, 0.09f, 0.09f, 0.11f, DARK);
  }
  stem(vec3(0.0f, 0.949f, -0.169f), vec3(0.0f, 1.369f, 0.052f), 0.433f, TEAL);
  stem(vec3(0.0f, 1.36f, 0.05f), vec3(0.0f, 1.5f, 0.09f), 0.12f, DARK);
  blob(0.0f, 1.64f, 0.1f, 0.3f, 0.32f, 0.33f, WHITE);
  blob(0.0f, 1.63f, 0.19f, 0.24f, 0.13f, 0.18f, DARK);
}

engine::MeshRef fleet::coach() {
  // Chassis with its bumper strip, roof, roof module with its fins.
  block(0.0f, 0.325f, 0.0f, 2.13f, 0.195f, 8.06f, BUS_DARK);
  block(0.0f, 0.44f, 0.0f, 2.14f, 0.04f, 8.1f, "939897");
  block(0.0f, 2.504f, 0.0f, 2.2f, 0.26f, 8.13f, WHITE);
  block(0.0f, 2.671f, -0.55f, 1.52f, 0.184f, 3.98f, "b6c1bd");
  for (int i = 0; i < 12; ++i) block(0.0f, 2.775f, -2.31f + 0.32f * static_cast<float>(i), 1.3f, 0.025f, 0.05f, "405a6b");
  coach_sides();
  coach_ends();
  for (float s : SIDES) {
    for (float z : {-2.48f, 2.48f}) coach_wheel(1.073f * s, z);
  }
  return bake();
}

void fleet::coach_sides() {
  for (float s : SIDES) {
    for (float h : SIDES) {
      const float zc = 2.337f * h;
      block(1.058f * s, 0.843f, zc, 0.083f, 0.9f, 3.374f, TEAL);
      block(1.058f * s, 1.18f, zc, 0.094f, 0.36f, 3.372f, WHITE);
      block(1.058f * s, 1.804f, zc, 0.088f, 1.15f, 3.372f, BUS_DARK);
      block(1.058f * s, 2.42f, zc, 0.102f, 0.061f, 3.377f, AMBER);
      block(1.064f * s, 1.044f, zc, 0.1f, 0.035f, 3.372f, AMBER);
      // The panes' frames above and below, and the mullions between them.
      for (float y : {1.274f, 2.294f}) block(1.106f * s, y, zc, 0.022f, 0.04f, 3.33f, BUS_DARK);
      for (float k : {-0.5f, 0.5f}) block(1.106f * s, 1.784f, zc + 1.107f * k, 0.022f, 0.977f, 0.046f, BUS_DARK);
      block(1.1f * s, 0.62f, 3.79f * h, 0.03f, 0.06f, 0.12f, AMBER);
    }
    // The logo of six bars on the skirt, just behind the middle.
    for (int i = 0; i < 6; ++i) {
      const float bar = 0.12f + 0.22f * std::fabs(std::sin(1.37f * static_cast<float>(i) + 0.4f));
      block(1.064f * s, 0.56f + 0.5f * bar, -0.9f - 0.11f * static_cast<float>(i), 0.1f, bar, 0.07f, "85dbbf");
    }
  }

  // The door on the right, in the middle: frames, grab poles just inside, the step with its light.
  for (float h : SIDES) {
    block(-1.06f, 1.4f, 0.658f * h, 0.1f, 2.0f, 0.05f, BUS_DARK);
    stem(vec3(-0.98f, 0.47f, 0.62f * h), vec3(-0.98f, 2.3f, 0.62f * h), 0.035f, AMBER);
  }
  block(0.0f, 0.47f, 0.0f, 2.0f, 0.06f, 1.27f, BUS_DARK);
  block(-1.03f, 0.505f, 0.0f, 0.08f, 0.02f, 1.2f, "f7d16e");
  // On the left the same place is a glass panel with white below.
  block(1.06f, 1.804f, 0.0f, 0.088f, 1.15f, 1.3f, "223b52");
  block(1.058f, 0.811f, 0.0f, 0.083f, 0.836f, 1.3f, WHITE);
  block(1.058f, 2.42f, 0.0f, 0.102f, 0.061f, 1.3f, AMBER);
}

void fleet::coach_ends() {
  // The back wall with its rear window, band and vents.
  block(0.0f, 1.47f, -4.002f, 2.156f, 2.082f, 0.071f, TEAL);
  block(0.0f, 1.829f, -4.04f, 2.004f, 1.025f, 0.01f, BUS_DARK);
  block(0.0f, 1.24f, -4.041f, 2.16f, 0.12f, 0.012f, WHITE);
  for (int i = 0; i < 4; ++i) block(0.0f, 0.62f + 0.07f * static_cast<float>(i), -4.042f, 1.1f, 0.035f, 0.01f, BUS_DARK);

  // The front: lower panel with its band, windscreen with the centre pillar, destination board.
  block(0.0f, 0.835f, 4.0f, 2.148f, 0.867f, 0.07f, TEAL);
  block(0.0f, 1.31f, 4.0f, 2.15f, 0.09f, 0.07f, WHITE);
  block(0.0f, 1.826f, 3.98f, 2.063f, 1.14f, 0.063f, BUS_DARK);
  block(0.0f, 1.826f, 4.03f, 0.05f, 1.14f, 0.02f, BUS_DARK);
  block(0.0f, 2.266f, 4.066f, 2.108f, 0.349f, 0.064f, BUS_DARK);
  digit(0.86f, 2.266f, 4.1f, 0.22f, 2, AMBER);
  digit(0.68f, 2.266f, 4.1f, 0.22f, 4, AMBER);
  for (int i = 0; i < 6; ++i) {
    block(0.38f - 0.16f * static_cast<float>(i), 2.266f, 4.1f, 0.13f, 0.06f, 0.006f, "ffce80");
  }
  // Wipers, headlamps with the amber lamps above, the plate and the mirrors on their arms.
  for (float s : SIDES) {
    piece(cube, vec3(0.45f * s, 1.4f, 4.03f), vec3(0.7f, 0.025f, 0.015f), BUS_DARK,
          glm::angleAxis(0.35f * s, vec3(0.0f, 0.0f, 1.0f)));
    stem(vec3(1.09f * s, 2.3f, 3.95f), vec3(1.343f * s, 2.17f, 3.88f), 0.035f, BUS_DARK);
    block(1.343f * s, 1.98f, 3.88f, 0.06f, 0.36f, 0.16f, BUS_DARK);
  }
  pair(0.828f, 0.764f, 4.038f, 0.3f, 0.13f, 0.03f, "fff4d3");
  pair(0.828f, 0.87f, 4.038f, 0.3f, 0.05f, 0.03f, AMBER);
  block(0.0f, 0.56f, 4.045f, 0.52f, 0.12f, 0.02f, "f6b750");
}

void fleet::coach_wheel(float x, float z) {
  const float s = x < 0.0f ? -1.0f : 1.0f;
  axle_disc(1.06f * s, 0.427f, z, 0.854f, 0.09f, BUS_DARK);  // the arch, down to the ground
  wheel(x, z, false);
  axle_disc(1.18f * s, WHEEL_R, z, 0.3f, 0.012f, "526068");
  axle_disc(1.188f * s, WHEEL_R, z, 0.14f, 0.012f, "8e979d");
  for (int k = 0; k < 8; ++k) {
    const float a = engine::TAU * static_cast<float>(k) / 8.0f;
    axle_disc(1.19f * s, WHEEL_R + 0.116f * std::sin(a), z + 0.116f * std::cos(a), 0.028f, 0.014f, "8e979d");
  }
}

engine::MeshRef fleet::coach_leaf() {
  block(0.0f, 1.425f, 0.0f, 0.05f, 1.912f, 0.637f, "12202f");
  block(-0.03f, 1.82f, 0.0f, 0.012f, 0.914f, 0.55f, "354c61");
  block(-0.03f, 0.87f, 0.0f, 0.012f, 0.583f, 0.55f, "283d4c");
  block(-0.035f, 1.226f, 0.0f, 0.02f, 0.045f, 0.6f, AMBER);
  block(-0.045f, 1.08f, 0.0f, 0.03f, 0.16f, 0.03f, "617586");
  return bake();
}

engine::MeshRef fleet::coach_windows() {
  for (float s : SIDES) {
    for (float h : SIDES) {
      for (int k = -1; k <= 1; ++k) {
        block(1.105f * s, 1.784f, 2.337f * h + 1.107f * static_cast<float>(k), 0.019f, 0.977f, 1.061f, DARK);
      }
    }
  }
  block(0.0f, 1.829f, -4.045f, 2.004f, 1.025f, 0.019f, DARK);
  // Thick enough to stand proud of the body's dark windscreen.
  block(0.0f, 1.826f, 4.0f, 2.029f, 1.14f, 0.04f, DARK);
  return bake();
}

engine::MeshRef fleet::survey_coach() {
  block(0.0f, 0.35f, 0.0f, 2.14f, 0.19f, 8.07f, DARK);
  block(0.0f, 2.512f, 0.0f, 2.18f, 0.27f, 8.09f, WHITE);
  block(0.0f, 2.671f, -0.55f, 1.52f, 0.184f, 3.98f, "b6c1bd");
  for (float e : SIDES) {
    block(0.0f, 0.9f, 3.99f * e, 2.15f, 1.0f, 0.08f, TEAL);
    block(0.0f, 1.86f, 3.99f * e, 2.05f, 0.92f, 0.08f, "263e58");
  }
  for (float s : SIDES) {
    for (float h : SIDES) {
      const float zc = 2.339f * h;
      block(1.06f * s, 0.84f, zc, 0.08f, 0.9f, 3.37f, TEAL);
      block(1.06f * s, 1.18f, zc, 0.09f, 0.36f, 3.37f, WHITE);
      block(1.06f * s, 2.42f, zc, 0.1f, 0.06f, 3.37f, AMBER);
      for (int k = -1; k <= 1; ++k) {
        block(1.07f * s, 1.8f, zc + 1.107f * static_cast<float>(k), 0.07f, 0.95f, 1.04f, "253e5a");
      }
    }
  }
  block(1.038f, 1.4f, 0.0f, 0.04f, 2.1f, 8.0f, DARK);
  for (float h : SIDES) block(-1.038f, 1.4f, 2.339f * h, 0.04f, 2.1f, 3.37f, DARK);
  for (float h : SIDES) block(-1.115f, 1.387f, 0.32f * h, 0.06f, 1.9f, 0.624f, MAGENTA);
  for (float s : SIDES) {
    for (float z : {-2.48f, 2.48f}) axle_disc(1.064f * s, 0.377f, z, 0.774f, 0.22f, DARK);
  }
  pair(0.852f, 0.738f, 4.041f, 0.3f, 0.13f, 0.03f, "fff7ba");
  pair(0.852f, 0.812f, -4.041f, 0.22f, 0.28f, 0.03f, "ff3421");
  return bake();
}

}  // namespace city
