/*
 * Fades between two views of a map through one value, detail, from 0 to 1, and eases the map's
 * resolution after a zoom. The span decides the wish close, and tick moves detail towards it.
 * During a fade a second camera renders the skyline layer into a texture, which is drawn over the
 * main picture with falling opacity as detail grows.
 */
#include "maps/flight_blend.h"

#include <algorithm>
#include <cmath>

#include "core/drive.h"
#include "engine/render/canvas.h"
#include "maps/skyline.h"
#include "maps/vista.h"

namespace city {

void flight_blend::zoom(float factor) {
  if (map == nullptr || !std::isfinite(factor) || factor <= 0.0f) return;
  // A zoom during a running one builds on its destination, not on the resolution reached so far,
  // so two quick factors of 2 make 4 before clamping.
  const float start = remaining > 0.0 ? destination : map->metres;
  destination = map->clamp_resolution(start * factor);
  remaining = ZOOM_TIME;
}

void flight_blend::ease(double dt) {
  if (map == nullptr || !(remaining > 0.0)) return;
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // No start value is kept: each step covers a share of the way left from the current resolution,
  // on a logarithmic scale. From 100 to 400, with half the remaining time used, s is 0.75 and next
  // about 283.
  const double t = std::min(1.0, dt / remaining);
  remaining = std::max(0.0, remaining - dt);
  float next = destination;
  if (remaining > 0.0 && map->metres > 0.0f && destination > 0.0f) {
    const double s = t * (2.0 - t);
    next = static_cast<float>(
        std::exp(std::log(map->metres) + (std::log(destination) - std::log(map->metres)) * s));
  }
  map->move_to(map->centre, next, true);
}

// A span between CLOSE_IN and CLOSE_OUT leaves close as it was, so small movements around one
// limit do not keep reversing the fade.
void flight_blend::position(float span) {
  if (!std::isfinite(span)) return;
  // 1.-2.
  if (span > RESET) {
    reset();
  } else if (span < CLOSE_IN) {
    close = true;
  } else if (span > CLOSE_OUT) {
    close = false;
  }
  if (map == nullptr || map->sky == nullptr || map->game_ == nullptr) return;
  drive& game = *map->game_;
  engine::Camera& eye = *game.camera;
  // The live map tab keeps the aerial model and shows the street actors in it.
  if (game.survey_only) {
    map->sky->visible = true;
    eye.cull_mask = skyline::LAYER;
    return;
  }
  // 3.-5.
  map->sky->visible = detail < 1.0f;
  eye.cull_mask = detail > 0.0f ? map->old_mask_ & ~skyline::LAYER : skyline::LAYER;
  game.sun->shadow_max_distance =
      detail > 0.0f ? std::max(LEAST_SHADOW, SHADOW_PER_SPAN * span) : AERIAL_SHADOW;
}

void flight_blend::reset() {
  close = false;
  detail = 0.0f;
  pause();
}

void flight_blend::pause() {
  paused = true;
  overlay = false;
  if (port != nullptr) port->update_mode = engine::RenderTarget::UpdateMode::disabled;
}

void flight_blend::step_toward(float goal, double dt) {
  // While low_memory_seconds runs, detail jumps straight to its goal, so tick ends the fade at
  // once without setting up a render target.
  const bool jump = map != nullptr && map->game_ != nullptr && map->game_->low_memory_seconds > 0.0;
  if (jump) {
    detail = goal;
    return;
  }
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  const auto step = static_cast<float>(std::min(dt, LONGEST_STEP) / FADE_TIME);
  detail = goal > detail ? std::min(goal, detail + step) : std::max(goal, detail - step);
}

// Rising needs ready only to begin: once detail is above 0 it goes on even if ready drops, until
// close falls.
void flight_blend::tick(double dt, float span, bool ready) {
  // 1.
  const float goal = close && (ready || detail > 0.0f) ? 1.0f : 0.0f;
  if (detail == goal) return;
  // 2.-3.
  step_toward(goal, dt);
  position(span);
  // 4.
  if (detail <= 0.0f || detail >= 1.0f) {
    pause();
    return;
  }
  // 5.
  if (map == nullptr || map->game_ == nullptr) return;
  drive& game = *map->game_;
  if (game.services().loop.backend().is_headless()) return;
  // 6.
  if (port == nullptr) {
    port = map->add<engine::RenderTarget>("flight_port");
    aerial = port->add<engine::Camera>("flight_port_camera");
    port->camera = aerial;
    aerial->cull_mask = skyline::LAYER;
  }
  const engine::Camera& eye = *game.camera;
  const engine::vec2 viewport = game.viewport();
  const float longer = std::max(std::max(viewport.x, viewport.y), 1.0f);
  const float share = std::min(1.0f, static_cast<float>(TARGET_MOST) / longer);
  port->width = std::max(1, static_cast<int>(std::lround(viewport.x * share)));
  port->height = std::max(1, static_cast<int>(std::lround(viewport.y * share)));
  aerial->transform = eye.global_transform();
  aerial->set_perspective(eye.fov, eye.near, eye.far);
  aerial->environment = eye.environment;
  port->update_mode = engine::RenderTarget::UpdateMode::always;
  paused = false;
  overlay = true;
  // Smoothstep softens both ends of the fade: detail 0.25 leaves an opacity of about 0.84.
  opacity = 1.0f - engine::smoothstep(0.0f, 1.0f, detail);
  map->queue_redraw();
}

// Unlike in tick, losing ready here sends detail back towards 0.
void flight_blend::live_step(double dt, bool ready) {
  step_toward(close && ready ? 1.0f : 0.0f, dt);
}

void flight_blend::draw_overlay(engine::Canvas& canvas, engine::vec2 size) const {
  if (!overlay || port == nullptr) return;
  canvas.texture(engine::CanvasTexture::of(port->texture()), engine::Rect2(engine::vec2(0.0f), size),
                 engine::Color(1.0f, 1.0f, 1.0f, opacity));
}

}  // namespace city
