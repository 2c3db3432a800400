/*
 * Lays fading marks on the ground behind a sliding car, as instances of one flat unit quad. Setup
 * must come first, since tick does nothing until the batch exists. Each tick finishes the shader
 * warm-up, drops expired marks, works out how hard the rear slides and passes both rear contact
 * points to lay, which turns the travel since each wheel's last point into a quad. Cursor and
 * count run the instances as a ring, and an infinite last point means the wheel has no trail to
 * continue.
 */
#include "vehicles/tyre_traces.h"

#include "core/drive.h"
#include "engine/scene/mesh.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace city {

using engine::vec3;
using engine::vec4;

namespace {

constexpr vec4 NO_MARK{0.0f};

bool has_point(const vec3& p) { return engine::finite(p); }

}  // namespace

void tyre_traces::setup(drive& city) {
  // A second call keeps the existing batch, so the scene never gets two.
  if (field != nullptr) return;
  auto mesh = std::make_shared<engine::Mesh>();
  engine::PlaneShape square;
  square.size = engine::vec2(1.0f);
  mesh->surfaces.push_back({engine::plane_arrays(square), nullptr});
  paint = std::make_shared<engine::ShaderMaterial>("tyre_traces");
  paint->transparent = true;
  paint->depth_write = false;
  paint->set_param("elapsed", 0.0f);
  paint->set_param("life", static_cast<float>(LIFE));
  auto batch = std::make_unique<engine::MultiMeshInstance>("tyre_marks");
  batch->set_mesh(mesh);
  batch->setup(CAPACITY, false, true);
  batch->set_visible_instance_count(0);
  batch->material_override = paint;
  batch->cast_shadow = engine::ShadowCasting::off;
  batch->visible = false;
  // The scene tree owns the batch from here; field only borrows it.
  field = static_cast<engine::MultiMeshInstance*>(city.add_child(std::move(batch)));
}

void tyre_traces::show(bool shown) {
  if (field == nullptr) return;
  if (!shown) field->set_visible_instance_count(0);
  field->visible = shown;
}

void tyre_traces::clear() {
  previous = {vec3(engine::INF), vec3(engine::INF)};
  cursor = 0;
  count = 0;
  last = -std::numeric_limits<double>::infinity();
  // The warm-up mark stays up until its frame has been drawn.
  if (!prewarming) show(false);
}

void tyre_traces::tick(drive& city, bool driving) {
  if (field == nullptr) return;
  const double now = city.road_time;

  // 1. The shader warm-up: one invisible mark drawn once, so the first real mark costs no compile.
  if (!warm) {
    const engine::SceneTree* scene = tree();
    if (city.services().loop.backend().is_headless()) {
      warm = true;
    } else if (!prewarming) {
      engine::Transform3D t;
      t.basis = engine::mat3(WARM_SIZE);
      t.origin = city.vehicle->global_position();
      if (!engine::finite(t.origin)) t.origin = vec3(0.0f);
      field->set_instance_transform(0, t);
      field->set_instance_custom_data(0, NO_MARK);
      field->set_visible_instance_count(1);
      field->visible = true;
      prewarming = true;
      // If 100 frames were drawn by now, the warm-up ends on the first tick that sees 101 or more.
      warm_frame_ = scene != nullptr ? scene->frames_drawn : 0;
      return;
    } else if (scene != nullptr && scene->frames_drawn > warm_frame_) {
      prewarming = false;
      warm = true;
      if (count == 0) show(false);
    } else {
      return;
    }
  }

  // 2. Expiry, or the clock went back.
  if (count > 0 && (now - last >= LIFE || now < last)) clear();

  // 3. Idle.
  const bool fast = driving && std::abs(city.speed) > MIN_SPEED;
  // A remembered wheel point also keeps the tick going, so that it gets forgotten below and a
  // later slide does not start from it.
  if (count == 0 && !field->visible && !has_point(previous[0]) && !fast) return;

  // 4. A luxury: off under power saving, high system pressure and low memory.
  if (city.power.saver || city.power.system_level >= 2 || city.low_memory_seconds > 0.0) {
    if (field->visible) clear();
    previous = {vec3(engine::INF), vec3(engine::INF)};
    return;
  }

  // 5. How much the rear slides: the handbrake's lock or the sideways speed.
  const float slide = std::max(city.handling.rear_lock, engine::smoothstep(DRIFT_FROM, DRIFT_FULL, std::abs(city.drift)));

  // 6. Marks from both rear wheels.
  if (fast && !city.riding() && slide > MIN_SLIDE) {
    // A slide of 0.5 in climate 0 gives 0.5 * 0.54 = 0.27. The clamp keeps the index inside the
    // table.
    const float force = slide * FORCE[static_cast<size_t>(std::clamp(city.climate, 0, 3))];
    const engine::Transform3D frame = city.vehicle->global_transform();
    constexpr std::array<size_t, 2> REAR{0, 2};  // right rear, left rear
    for (size_t k = 0; k < REAR.size(); ++k) {
      const size_t w = REAR[k];
      const engine::Node* wheel = city.coupe->wheels[w];
      const vec3 spot = wheel != nullptr ? wheel->position()
                                         : vec3(fastback::WHEEL_SPOTS[w][0], 0.0f, fastback::WHEEL_SPOTS[w][1]);
      vec3 contact = frame * vec3(spot.x, 0.0f, spot.z);
      contact.y = city.rear + city.lifts[w] + LIFT;
      lay(static_cast<int>(k), contact, force, now);
    }
  } else {
    previous = {vec3(engine::INF), vec3(engine::INF)};
  }

  // 7. Show what there is.
  if (count > 0) {
    paint->set_param("elapsed", static_cast<float>(now));
    field->set_visible_instance_count(count);
    field->visible = true;
  } else if (field->visible) {
    show(false);
  }
}

void tyre_traces::lay(int index, const vec3& contact, float force, double now) {
  if (index < 0 || index > 1 || !engine::finite(contact)) return;
  vec3& from = previous[static_cast<size_t>(index)];
  if (!has_point(from)) {
    from = contact;
    return;
  }
  const vec3 delta = contact - from;
  const float distance = glm::length(delta);
  // At 0.2 m a tick, 0.2 and 0.4 fall short and the third tick writes a 0.6 m mark. The negated
  // test also rejects NaN.
  if (!(distance >= STEP)) return;  // the mark grows until the wheel has moved far enough
  // The slope limit also guarantees some horizontal travel, so normalizing across cannot divide by
  // zero.
  if (distance < LONG_STEP && std::abs(delta.y) < STEEP * distance && field != nullptr) {
    const vec3 along = delta / distance;
    const vec3 across = glm::normalize(vec3(delta.z, 0.0f, -delta.x));  // level across the travel
    const vec3 up = glm::cross(along, across);
    engine::Transform3D t;
    // The columns scale the unit quad: a 0.6 m step becomes 0.217 m wide and 0.614 m long.
    t.basis = engine::mat3(across * WIDTH, up, along * (distance + OVERLAP));
    t.origin = (from + contact) * 0.5f;
    const size_t i = static_cast<size_t>(cursor);
    field->set_instance_transform(i, t);
    field->set_instance_custom_data(i, vec4(static_cast<float>(now), force, 0.0f, 0.0f));
    // After instance 255 the cursor returns to 0 and overwrites the oldest mark, while count stays
    // at 256.
    cursor = (cursor + 1) % CAPACITY;
    count = std::min(count + 1, CAPACITY);
    last = now;
  }
  // Reached after a rejected jump too, so the next mark starts from the landing point.
  from = contact;
}

}  // namespace city
