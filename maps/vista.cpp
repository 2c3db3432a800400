/*
 * Runs a map over the live game: open borrows the game's camera, fog, sun shadow and display, and
 * close gives them back. Panning, zooming and selections go through move_to, which clamps centre
 * and scale, lets the scale pick a chart, a straight-down local view or an aerial view, and sets
 * up the camera or chart to match. handle turns events into press, drag, release and zoom_at; a
 * tap ends in a selection that route_request can turn into a route. tick streams the city, builds
 * tiles and steps the street for the view at hand. open must store the camera state before move_to
 * runs, because move_to reads the old near, far and mask.
 */
#include "maps/vista.h"

#include "core/drive.h"
#include "engine/core/clock.h"
#include "engine/core/main_loop.h"
#include "scenery/coast.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace city {

namespace {

bool finite2(engine::vec2 p) { return engine::finite(p.x) && engine::finite(p.y); }

bool in_world(engine::vec2 p) {
  return p.x >= vista::LOW.x && p.x <= vista::HIGH.x && p.y >= vista::LOW.y && p.y <= vista::HIGH.y;
}

engine::vec2 clamp_world(engine::vec2 p) {
  return {std::clamp(p.x, vista::LOW.x, vista::HIGH.x), std::clamp(p.y, vista::LOW.y, vista::HIGH.y)};
}

// Where the camera's ray through a pixel meets a bridge deck (x, z), if it does before the far plane:
// over a bridge a tap means the deck, not the water the aerial relief has below it.
std::optional<engine::vec2> deck_hit(drive& game, engine::vec2 pixel, engine::vec2 viewport) {
  const engine::Camera& eye = *game.camera;
  const engine::vec3 from = eye.project_ray_origin(pixel, viewport);
  const engine::vec3 ray = eye.project_ray_normal(pixel, viewport);
  if (!engine::finite(from) || !engine::finite(ray)) return std::nullopt;
  const float ahead = glm::dot(ray, -eye.global_transform().basis[2]);
  engine::RayQuery query;
  query.from = from;
  // The far plane is measured along the view axis, so a slanted ray has to be longer to reach it:
  // at 60 degrees off the axis ahead is 0.5 and the ray is twice eye.far. The floor keeps a
  // sideways ray finite.
  query.to = from + ray * (eye.far / std::max(ahead, 1e-3f));
  query.mask = drive::DECK_MASK;
  query.hit_back_faces = true;
  const engine::RayHit hit = game.services().physics.intersect_ray(query);
  if (!hit || !engine::finite(hit.point)) return std::nullopt;
  return engine::vec2(hit.point.x, hit.point.z);
}

}  // namespace

// Metres per pixel that put a fixed span across the longer side; the floor of 1 avoids a division
// by zero while the canvas has no size.
float vista::local_span() const {
  const float longer = std::max(std::max(size.x, size.y), 1.0f);
  return (tab ? TAB_LOCAL_SPAN : LOCAL_SPAN) / longer;
}

float vista::minimum_resolution() const {
  if (!tab) return CLOSEST_SHARE * local_span();
  const float longer = std::max(std::max(size.x, size.y), 1.0f);
  return (aerial_zoom_only ? SURVEY_CLOSEST : TAB_CLOSEST) / longer;
}

float vista::limit() const {
  // A canvas within the margins never gets here through `layout`; before the first layout the
  // closest view stands in, so the clamp below never inverts.
  if (size.x <= MARGIN_W || size.y <= MARGIN_H) return minimum_resolution();
  // The larger ratio wins so that 24000 by 32000 m fits inside the margins both ways: with 1000 by
  // 800 pixels left, the ratios are 24 and 40, and 40 m per pixel is the farthest view.
  return std::max(24000.0f / (size.x - MARGIN_W), 32000.0f / (size.y - MARGIN_H));
}

float vista::clamp_resolution(float m) const {
  const float lo = minimum_resolution();
  const float hi = std::max(limit(), lo);
  // NaN keeps the current scale; positive infinity gives the farthest and negative infinity the
  // closest.
  if (!std::isfinite(m)) return std::isnan(m) ? metres : (m > 0.0f ? hi : lo);
  return engine::clamp_checked(m, lo, hi);
}

// The scale decides between the chart and a close view, so metres must be up to date before this
// is called. The map tab never gets a chart.
vista::View vista::view() const {
  if (tab) return View::aerial;
  const bool large = arriving ? metres > CHART_IN_ARRIVAL * flight_span(size) : metres > CHART_IN_GAME * local_span();
  if (large) return View::chart;
  return arriving ? View::aerial : View::local;
}

engine::Node* vista::subject() const {
  if (game_ == nullptr) return nullptr;
  return game_->walking() ? static_cast<engine::Node*>(game_->person.get()) : game_->vehicle;
}

void vista::page_report(const std::string& value) {
  report = value;
  if (game_ != nullptr && game_->services().web) game_->services().page.set_body_attribute("data-vista", value);
}

// The page hears of a close only after a frame has been drawn without the map; open clears the
// flag, so a quick reopening reports nothing.
void vista::frame_drawn() {
  if (!closed_pending_) return;
  closed_pending_ = false;
  if (!visible) page_report("closed");
}

vista::vista() : engine::CanvasItem("vista") {
  visible = false;
  mouse_filter = engine::MouseFilter::ignore;  // events arrive through `handle`
}

void vista::setup(drive& game, bool map_tab_mode) {
  game_ = &game;
  blend.map = this;
  if (map_tab_mode) {
    tab = std::make_unique<city::map_tab>();
    tab->map = this;
    if (game.services().web) tab->window = &game.services().page;
  }
  if (game.radar.attached()) game.radar->marks_changed = [this] { refresh(); };
  visible = false;
}

void vista::layout(engine::vec2 screen) {
  // 1.
  fingers.clear();
  const bool portrait = screen.y > screen.x;
  const float scale = portrait ? PORTRAIT_SCALE : 1.0f;
  const engine::vec2 canvas = screen / scale;
  // A minimised or tiny window keeps the previous scale: the whole city's law divides by the
  // canvas less its margins, which is nothing there.
  if (!finite2(canvas) || canvas.x <= MARGIN_W || canvas.y <= MARGIN_H) return;
  // 2.
  const bool whole = visible && std::fabs(metres - limit()) <= 1e-5f * std::max(limit(), 1e-6f);
  // Taken with the old size, before it changes below. The span across the longer side survives a
  // resize: 2 m per pixel on 1000 pixels becomes 4 on 500. A view of the whole city stays whole by
  // taking the new limit instead.
  const float span = metres * std::max(size.x, size.y);
  // 3.
  ui_scale = scale;
  size = canvas;
  scale2d = engine::vec2(scale);
  queue_redraw();
  // 4.
  if (!visible || waiting_for_entry) return;
  if (arriving && !finite2(centre)) centre = entry_centre;
  move_to(centre, whole ? limit() : span / std::max(size.x, size.y));
}

// Metres per pixel of a perspective view from about 2020 m: twice the range times the tangent of
// half the angle, over the height. A landscape canvas 1000 pixels high gives about 1.55; a
// portrait one of 400 by 800 has its ratio of 2 cut to 1.45 and gives about 3.34.
float vista::flight_span(engine::vec2 canvas) {
  const float w = std::max(canvas.x, 1.0f), h = std::max(canvas.y, 1.0f);
  if (h > w) {
    const float range = 2020.0f * std::min(1.45f, h / w);
    return 2.0f * range * std::tan(glm::radians(24.5f)) / h;
  }
  return 2.0f * 2020.0f * std::tan(glm::radians(21.0f)) / h;
}

void vista::fly_to(engine::vec2 where) { move_to(where, flight_span(size)); }

void vista::build_tiles() {
  if (sky == nullptr || waiting_for_entry) return;
  if (!requested.empty() && sky->tiles.size() >= 4) return;
  const bool preparing = fingers.empty() && blend.remaining <= 0.0;
  const engine::Deadline deadline(preparing ? PREPARING_BUDGET_US : TILE_BUDGET_US);
  const int calls = preparing ? PREPARING_TICKS : 1;
  for (int i = 0; i < calls; ++i) {
    // The first tick runs whatever the budget, so building moves on even in a slow frame.
    if (i > 0 && deadline.passed()) break;
    if (!sky->tick(deadline.end_usec())) break;
    queue_redraw();
  }
}

void vista::open(engine::vec2 point) {
  // 1.
  if (visible || game_ == nullptr) return;
  if (game_->room->active || game_->party.race.active || game_->handset->visible) return;
  if (game_->person->in_door_move()) return;
  // 2.
  game_->touches.clear();
  game_->tapped.clear();
  game_->chase.fingers.clear();
  // 3.
  engine::Camera& eye = *game_->camera;
  // Saved before the first change below. close restores from these, and move_to reads the old
  // near, far and mask while the map is up, so they must not be saved a second time; the visible
  // check above sees to that.
  old_transform_ = eye.transform;
  old_projection_ = eye.projection;
  old_size_ = eye.size;
  old_near_ = eye.near;
  old_far_ = eye.far;
  old_fov_ = eye.fov;
  old_mask_ = eye.cull_mask;
  engine::Environment& air = eye.environment ? *eye.environment : *game_->environment->environment;
  old_fog_ = air.fog_density;
  heads_up_shown_ = game_->hud->visible;
  game_->hud->visible = false;
  if (game_->cabin.attached()) game_->cabin->visible = false;
  old_shadow_ = game_->sun->shadow_max_distance;
  game_->sun->shadow_max_distance = CLOSE_SHADOW;
  // 4. Rain and snow stay configured behind the map; they are only hidden.
  if (tree() != nullptr) tree()->set_group("city_canopy", "visibility_range_end", engine::Variant(0.0));
  game_->drops->visible = false;
  game_->street_light.dark();
  // 5.
  air.fog_density = 0.0f;
  // The local view hangs LOCAL_HEIGHT above the ground, so the far plane is pushed out to twice
  // that if the game's is nearer.
  eye.set_orthogonal(std::max(eye.size, 1.0f), old_near_, std::max(old_far_, 2.0f * LOCAL_HEIGHT));
  // A turn of -90 degrees about x looks straight down with -z at the top of the canvas, which is
  // the orientation screen and world assume for the flat views.
  eye.transform.basis = engine::basis_from_euler(engine::vec3(glm::radians(-90.0f), 0.0f, 0.0f));
  // 6.
  if (game_->radar.attached()) {
    radar& r = *game_->radar;
    if (engine::Node* who = subject(); who != nullptr) {
      const engine::vec3 at = who->global_position();
      r.here = {at.x, at.z};
      r.on_deck = std::fabs(at.y - game_->deck_at(at)) <= 1.5f;
      const engine::vec3 ahead = who->global_transform().basis[2];
      r.nose = {ahead.x, ahead.z};
    }
    const engine::vec3 car = game_->vehicle->global_position();
    // Infinity stands for no parked car to show.
    r.parked = game_->vehicle->visible ? engine::vec2(car.x, car.z) : engine::vec2(engine::INF);
  }
  // 7.
  clear_selection();
  hits.clear();
  controls_drawn_ = false;
  chart_shown = false;
  closed_pending_ = false;
  visible = true;
  queue_redraw();
  // 8.
  if (arriving) return;
  engine::vec2 where = point;
  // A point that is not finite means open where the player is; without a radar the world origin
  // serves.
  if (!finite2(where) && game_->radar.attached()) where = game_->radar->here;
  move_to(finite2(where) ? where : engine::vec2(0.0f), local_span());
}

void vista::close() {
  // 1.
  if (arriving || !visible) return;
  // 2.
  fingers.clear();
  clusters.clear();
  clear_selection();
  visible = false;
  // Cleared before trim_memory below, which keeps the rasters as long as the chart is shown.
  chart_shown = false;
  if (game_ == nullptr) return;
  if (game_->low_memory_seconds > 0.0) trim_memory();
  // 3.
  engine::Camera& eye = *game_->camera;
  eye.transform = old_transform_;
  eye.size = old_size_;
  // The projection is rebuilt in its own kind, since open switched the camera to orthogonal.
  if (old_projection_ == engine::Camera::Projection::perspective) {
    eye.set_perspective(old_fov_, old_near_, old_far_);
  } else {
    eye.set_orthogonal(old_size_, old_near_, old_far_);
  }
  eye.cull_mask = old_mask_;
  engine::Environment& air = eye.environment ? *eye.environment : *game_->environment->environment;
  air.fog_density = old_fog_;
  game_->sun->shadow_max_distance = old_shadow_;
  if (tree() != nullptr) {
    tree()->set_group("city_canopy", "visibility_range_end", engine::Variant(static_cast<double>(CANOPY_RANGE)));
  }
  if (game_->cabin.attached()) game_->cabin->visible = game_->cabin->enabled && !game_->walking();
  game_->drops->visible = true;
  game_->hud->visible = heads_up_shown_;
  // 4.
  if (engine::Node* who = subject(); who != nullptr) {
    const auto* mover = dynamic_cast<const engine::CharacterBody*>(who);
    const engine::vec3 at = who->global_position();
    // The map may have streamed the city around its own centre, so the streets at the player are
    // asked for at once, with his velocity if he is a moving body.
    if (engine::finite(at)) game_->stream_city(at, mover ? mover->velocity : engine::vec3(0.0f));
  }
  game_->stream_delay = 0.0;
  game_->update_lights();
  if (game_->radar.attached()) game_->radar->last_update = 0.0;
  // 5.
  closed_pending_ = true;
}

// Sets the view from one clamped centre and scale. A centre that is not finite falls back to the
// present one and then to the origin; a bad scale is handled in clamp_resolution. The scale is set
// before view is asked, and the camera or chart is then set up for the answer.
void vista::move_to(engine::vec2 where, float metres_per_pixel, bool easing) {
  // 1.
  if (waiting_for_entry || game_ == nullptr) return;
  // 2.
  if (!easing) blend.remaining = 0.0;
  if (!finite2(where)) where = centre;
  if (!finite2(where)) where = engine::vec2(0.0f);
  // 4.
  clusters.clear();
  // Callouts, like the clusters above, hold canvas positions of the old view, so a tap must not
  // find them after a move.
  callouts.clear();
  const engine::vec2 before = centre;
  centre = clamp_world(where);
  metres = clamp_resolution(metres_per_pixel);
  engine::Camera& eye = *game_->camera;
  const engine::vec2 canvas(std::max(size.x, 1.0f), std::max(size.y, 1.0f));
  const float span = metres * std::max(canvas.x, canvas.y);
  // 5.
  const bool large = view() == View::chart;
  // 6. The aerial view.
  if ((arriving || tab) && !large && sky != nullptr) {
    if (tab) {
      // Written as a negated test so that an unset previous centre, which gives NaN or infinity,
      // also resets the fade.
      if (!(glm::length(centre - before) <= FADE_JUMP)) blend.reset();
      sky->locate(eye, centre, span, canvas.x / canvas.y, metres / flight_span(canvas));
      blend.position(span);
    } else {
      sky->visible = span > SHOWN_SPAN;
      sky->locate(eye, centre, span, canvas.x / canvas.y, 0.0f);
    }
    if (!tab) {
      if (!sky->visible) {
        eye.cull_mask = old_mask_;
        delay = 0.0;
      }
      game_->sun->shadow_max_distance = sky->visible ? AERIAL_SHADOW : STREET_SHADOW;
    }
    chart_shown = false;
    page_report("flight");
    queue_redraw();
    return;
  }
  // 7. The chart or the local view.
  if (large != chart_shown || !controls_drawn_) page_report(large ? "chart" : "local");
  chart_shown = large;
  if (sky != nullptr && large) sky->visible = false;
  // With an empty mask the camera draws no layer while the chart covers the canvas.
  eye.cull_mask = large ? 0u : old_mask_;
  if (large) {
    bind_chart();
    aim_chart();
  } else {
    // The orthogonal size is the canvas height in metres: 800 pixels at 0.5 m per pixel give 400
    // m.
    eye.set_orthogonal(canvas.y * metres, old_near_, std::max(old_far_, 2.0f * LOCAL_HEIGHT));
    eye.transform.basis = engine::basis_from_euler(engine::vec3(glm::radians(-90.0f), 0.0f, 0.0f));
    eye.transform.origin = engine::vec3(centre.x, LOCAL_HEIGHT, centre.y);
  }
  delay = 0.0;
  queue_redraw();
}

// Binds the rasters once and stays bound until trim_memory drops them; a raster the atlas lacks
// becomes an empty texture. It does nothing without an atlas, so a later move can try again.
void vista::bind_chart() {
  if (chart_bound || game_ == nullptr || game_->atlas == nullptr) return;
  // Every missing raster at once: the chart never shows half built.
  while (!game_->atlas->prepare_chart()) {
  }
  const auto of = [](const engine::TextureRef& t) { return t ? engine::CanvasTexture::of(t) : engine::CanvasTexture{}; };
  vlad& atlas = *game_->atlas;
  chart_.texture("terrain", of(atlas.map_image()));
  chart_.texture("coast_distance", of(atlas.coast_ink));
  chart_.texture("district_relief", of(atlas.district_ink));
  chart_.texture("streets", of(atlas.streets_ink));
  chart_bound = true;
}

void vista::aim_chart() {
  // The arrival's inputs follow the arrival itself, so an in-game chart after one never shows
  // its photo or its darker overview.
  chart_.texture("aerial", arriving && game_ != nullptr && game_->atlas != nullptr && game_->atlas->photo
                               ? engine::CanvasTexture::of(game_->atlas->photo)
                               : engine::CanvasTexture{});
  chart_.set("overview_mode", arriving ? 1.0f : 0.0f);
  chart_.set("flight_phase", arriving && game_ != nullptr ? static_cast<float>(std::max(game_->period - 1, 0)) : 0.0f);
  chart_.set("focus", centre);
  chart_.set("extent", size * metres);
}

engine::vec2 vista::screen(engine::vec2 point) const { return screener()(point); }

// Prepares the projection once so that many points can be converted with it. The result keeps a
// pointer to this map and the projector as it is now, so it is good for one view and has to be
// taken again after a move.
vista::Screener vista::screener() const {
  Screener s;
  s.map = this;
  s.aerial = (arriving || tab) && !chart_shown && sky != nullptr && game_ != nullptr;
  if (!s.aerial) return s;
  s.decks = tab && metres * std::max(size.x, size.y) < DECK_SPAN;
  s.eye = game_->camera->projector(size * ui_scale);
  return s;
}

engine::vec2 vista::Screener::operator()(engine::vec2 point) const {
  const vista& m = *map;
  // Flat views: with the centre at (0, 0), 2 m per pixel and a 400 by 300 canvas, the point (100,
  // -50) lands on (250, 125); world turns it back.
  if (!aerial) return (point - m.centre) / m.metres + m.size * 0.5f;
  if (decks && finite2(point)) {
    const float deck = m.game_->deck_at(engine::vec3(point.x, 0.0f, point.y));
    // Over a bridge the point is lifted to the deck, so a mark stays on the bridge and matches
    // what world returns for a tap there.
    if (deck > DECK_RISE) return m.sky->project(eye, point, m.ui_scale, deck);
  }
  return m.sky->project(eye, point, m.ui_scale);
}

engine::vec2 vista::world(engine::vec2 point) const {
  if ((arriving || tab) && !chart_shown && sky != nullptr && game_ != nullptr) {
    if (tab && metres * std::max(size.x, size.y) < DECK_SPAN) {
      if (const auto deck = deck_hit(*game_, point * ui_scale, size * ui_scale)) return *deck;
    }
    return sky->pick(*game_->camera, point * ui_scale, size * ui_scale);
  }
  return centre + (point - size * 0.5f) * metres;
}

void vista::tick(double dt) {
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // 1. A direct entry waits: nothing else runs until it is revealed.
  if (waiting_for_entry) {
    wait_tick(dt);
    return;
  }
  // 2.
  if (tab) {
    blend.ease(dt);
    tab->tick(dt);
  } else if (blend.remaining > 0.0 && dt > 0.0) {
    blend.remaining = blend.remaining > dt ? blend.remaining - dt : 0.0;
  }
  // 3.
  if (chart_shown || game_ == nullptr) return;
  // 4. The chart's rasters, one a frame while streaming rests.
  if (!arriving && !chart_bound && game_->atlas != nullptr && !game_->atlas->district_ink && fingers.empty() &&
      delay > 0.05 && game_->low_memory_seconds <= 0.0) {
    // A delay above 0.05 is left by the 0.3 s pause after streaming ran dry, not by the 0.01 s
    // between passes. Returning here leaves the delay as it is, so one raster follows another on
    // later frames until district_ink exists.
    game_->atlas->prepare_chart();
    return;
  }
  if (arriving) {
    // 5.1 Street streaming at the aim of the street view.
    if (sky != nullptr && !sky->visible && !tab) {
      delay -= dt;
      if (delay <= 0.0) {
        const engine::Deadline deadline(STREET_BUDGET_US);
        const bool more = game_->stream_city(sky->target, engine::vec3(0.0f));
        // Zero streams again next frame; 0.3 s is the pause once nothing is left to load.
        delay = more ? 0.0 : 0.3;
        (void)deadline;
      }
    }
    // 5.3-5.4 Aerial tiles.
    build_tiles();
    if (tab) {
      step_street(dt);
      step_traffic(dt);
    }
    return;
  }
  // 6. The local view streams the city under the camera.
  delay -= dt;
  if (delay <= 0.0) {
    const bool more = game_->stream_city(game_->camera->global_position(), engine::vec3(0.0f));
    delay = more ? 0.01 : 0.3;
  }
}

void vista::step_traffic(double dt) {
  if (sky == nullptr || game_ == nullptr || !tab) return;
  // On the web the tab's opening builds tiles first; elsewhere it never counts as opening.
  if (game_->services().web && !tab->primed) return;
  traffic_time = std::min(traffic_time + dt, static_cast<double>(flight_paths::STEP_DT));
  const bool drawing = game_->power.loop == nullptr || game_->power.loop->settings.render_loop;
  if (!drawing) return;
  const float span = metres * std::max(size.x, size.y);
  sky->paths.tick(*sky, centre, span, traffic_time, blend.detail);
  traffic_time = 0.0;
}

void vista::step_street(double dt) {
  if (sky == nullptr || game_ == nullptr || !tab) return;
  drive& game = *game_;
  const bool live = game.survey_only;
  // From this far out the street is not stepped, and its time is dropped so it does not jump on
  // return.
  if (sky->visible && span() > flight_blend::RESET) {
    street_time = 0.0;
    return;
  }
  // 1. Streaming at the aim; a close view that has not started fading gets a few passes at once.
  if (!live) {
    delay -= dt;
    if (delay <= 0.0) {
      const engine::Deadline deadline(STREET_BUDGET_US);
      const int passes = blend.close && blend.detail <= 0.0f ? 4 : 1;
      bool more = true;
      for (int i = 0; i < passes && more; ++i) {
        if (i > 0 && deadline.passed()) break;
        more = game.stream_city(sky->target, engine::vec3(0.0f));
      }
      street_ready = !more;
      delay = more ? 0.0 : 0.3;
    }
  }
  // 2. The street's actors, one a frame (the live map tab all at once).
  bool populated = true;
  if (live) {
    while (game.populate()) {
    }
  } else {
    populated = !game.populate();
  }
  street_filled = populated;
  // 3. The street share of the picture.
  if (live) {
    blend.live_step(dt, populated && sky->near_ready(centre));
  } else {
    blend.tick(dt, span(), populated && street_ready);
  }
  // 4.-5. The street's actors step on drawn frames, in slices.
  const bool simulate = populated && (!live || blend.close || blend.detail > 0.0f);
  if (!simulate) {
    street_time = 0.0;
    return;
  }
  street_time = std::min(street_time + dt, STREET_STEP);
  const bool drawing = game.power.loop == nullptr || game.power.loop->settings.render_loop;
  if (!drawing || street_time <= 0.0) return;
  // Rounds up so no slice is longer than STREET_SLICE; the 1e-9 keeps a time of exactly three
  // slices from becoming four.
  const int slices = std::max(1, static_cast<int>(std::ceil(street_time / STREET_SLICE - 1e-9)));
  const double step = street_time / slices;
  street_time = 0.0;
  const engine::vec3 eye = game.camera->global_position();
  for (int i = 0; i < slices; ++i) {
    game.road_time += step;
    game.boulevard->update(game.road_time, step, game.traffic, game.vehicle, eye, 1.0f);
    game.commute.tick(game, game.vehicle, step, 1.0f);
    std::vector<engine::Node*> cars = game.traffic;
    cars.insert(cars.end(), game.commute.fleet.begin(), game.commute.fleet.end());
    game.people.tick(game, step, cars);
  }
}

void vista::set_light(int phase) {
  if (waiting_for_entry || !arriving || sky == nullptr || game_ == nullptr || phase < 0 || phase > 2) return;
  drive& game = *game_;
  game.set_period(phase + 1);
  engine::Camera& eye = *game.camera;
  engine::Environment& air = eye.environment ? *eye.environment : *game.environment->environment;
  // Full density up to a span of 2750 m, then thinner in proportion: 5500 m gives half, so a far
  // view is not fogged out.
  air.fog_density = 0.000014f * std::min(1.0f, 2750.0f / std::max(1.0f, span()));
  // The aerial programs count the time of day from dawn (1 day); the street's and the chart's
  // from day (0).
  sky->set_everywhere("flight_phase", game.period);
  if (game.bay.attached() && game.bay->shader) game.bay->shader->set_param("flight_phase", phase);
  const auto five = game.surfaces.find(town::SURFACE_KIND_5);
  if (five != game.surfaces.end() && five->second) five->second->set_param("flight_phase", phase);
  chart_.set("flight_phase", static_cast<float>(phase));
  queue_redraw();
}

void vista::trim_memory() {
  // 1.
  if (sky != nullptr) sky->drop_page();
  // 2.
  if (arriving || chart_shown || game_ == nullptr) return;
  // 3.
  if (!chart_bound) return;
  // Unbound first, then released: the chart lets go of the rasters before the atlas resets them,
  // and the cleared flag makes bind_chart build them again for the next chart.
  chart_bound = false;
  for (const char* raster : {"coast_distance", "district_relief", "streets"}) chart_.texture(raster, {});
  if (game_->atlas != nullptr) {
    game_->atlas->streets_ink.reset();
    game_->atlas->coast_ink.reset();
    game_->atlas->district_ink.reset();
  }
}

// ---- input ----------------------------------------------------------------------------------------

void vista::handle(const engine::InputEvent& event) {
  using engine::EventType;
  // 1.
  if (waiting_for_entry || !requested.empty()) return;
  // Touches arrive as touch events too; taking the emulated mouse as well would add a second
  // finger with id -1 and turn a drag into a pinch.
  if (event.emulated_from_touch) return;
  const engine::vec2 p = event.position / ui_scale;
  switch (event.type) {
    case EventType::key:
      // 2.
      if (event.pressed && !event.echo && (event.key == engine::Key::escape || event.key == engine::Key::m)) close();
      return;
    case EventType::touch_press:
      press(event.index, p);
      return;
    case EventType::touch_release:
      release(event.index, p);
      return;
    case EventType::touch_cancel:
      release(event.index, p, true);
      return;
    case EventType::touch_drag:
      drag(event.index, p);
      return;
    case EventType::mouse_button:
      if (event.button != engine::MouseButton::left) return;
      if (event.pressed) {
        press(-1, p);
      } else {
        release(-1, p);
      }
      return;
    case EventType::mouse_motion:
      drag(-1, p);
      return;
    case EventType::mouse_wheel:
      if (event.wheel.y > 0.0f) zoom_at(p, WHEEL_IN);
      if (event.wheel.y < 0.0f) zoom_at(p, 1.0f / WHEEL_IN);
      return;
    default:
      return;
  }
}

void vista::press(int id, engine::vec2 p) {
  // A point that is not a point never reaches the view.
  if (!finite2(p)) return;
  if (tab && game_ != nullptr) game_->power.wake_map();
  blend.remaining = 0.0;
  if (fingers.size() >= 2 || fingers.count(id) != 0) return;
  // A second finger marks the gesture as a drag, so lifting either finger of a pinch is not a tap.
  dragged = !fingers.empty();
  start = p;
  fingers[id] = p;
}

void vista::drag(int id, engine::vec2 p) {
  auto it = fingers.find(id);
  if (it == fingers.end() || !finite2(p)) return;
  const engine::vec2 previous = it->second;
  if (fingers.size() == 2) {
    engine::vec2 other(0.0f);
    for (const auto& [key, at] : fingers) {
      if (key != id) other = at;
    }
    const engine::vec2 before = previous - other, after = p - other;
    // Old distance over new: spreading the fingers from 100 to 200 pixels gives 0.5, half the
    // metres per pixel. The floors keep the factor bounded when the fingers nearly touch.
    const float factor = std::max(glm::length(before), PINCH_FLOOR) / std::max(glm::length(after), PINCH_FLOOR);
    // In the map tab the pinch also turns the view by the fingers' turn.
    float turn = 0.0f;
    if (tab && glm::length(before) > TURN_FLOOR && glm::length(after) > TURN_FLOOR) {
      turn = std::atan2(before.x * after.y - before.y * after.x, glm::dot(before, after));
    }
    // Only one finger moved, so the midpoint moves by half its step.
    zoom_at((previous + other) * 0.5f, factor, (p - previous) * 0.5f, turn);
  } else {
    // The stored position stays at the press until the threshold is passed, so the first move
    // catches up with the finger.
    if (!dragged && glm::length(p - start) <= DRAG_START) return;
    dragged = true;
    move_to(centre + world(previous) - world(p), metres);
  }
  it->second = p;
}

void vista::zoom_at(engine::vec2 p, float factor, engine::vec2 shift, float turn) {
  if (!finite2(p) || !finite2(shift) || !std::isfinite(factor) || factor <= 0.0f || !std::isfinite(turn)) return;
  // The map tab eases zooms about the canvas centre that no finger makes.
  if (tab && fingers.empty() && shift == engine::vec2(0.0f) && glm::length(p - size * 0.5f) < 1e-3f) {
    blend.zoom(factor);
    return;
  }
  // Clamped before the centre is worked out; otherwise a zoom at the limit would slide the map
  // sideways.
  const float next = clamp_resolution(metres * factor);
  if (arriving || tab) {
    // Read before the orbit turns, as the ground under the fingers is what must stay put. A tilted
    // camera has no simple formula for that, so the scale is applied first and the centre is then
    // shifted by how far the ground slipped.
    const engine::vec2 anchor = world(p);
    if (tab && sky != nullptr && turn != 0.0f) {
      sky->orbit = std::remainder(sky->orbit + turn, 2.0f * engine::PI);
    }
    move_to(centre, next);
    move_to(centre + anchor - world(p + shift), next);
    return;
  }
  // Flat views solve it in one step: with centre 0, 2 m per pixel and 400 pixels of width, p.x 300
  // is x = 200; at 1 m per pixel the new centre is 200 - 100 = 100, and 200 is again at pixel 300.
  move_to(world(p) - (p + shift - size * 0.5f) * next, next);
}

void vista::release(int id, engine::vec2 p, bool cancelled) {
  auto it = fingers.find(id);
  if (it == fingers.end()) return;
  fingers.erase(it);
  const bool tapped = !cancelled && !dragged && finite2(p) && glm::length(p - start) <= TAP_REACH;
  // Reset after tapped is worked out and only with the last finger up, so the rest of a pinch
  // still counts as a drag.
  if (fingers.empty()) dragged = false;
  if (tapped) tap(p);
}

void vista::tap(engine::vec2 p) {
  // The host's pins take a tap first.
  if (tab && tab->tap(p)) return;
  // 1.
  for (const auto& [key, area] : hits) {
    if (area.has_point(p)) {
      action(key);
      return;
    }
  }
  // 3.
  const engine::vec3 previous = pin;
  // Clears pin to infinity, which is how the search below knows whether a mark was hit; previous
  // keeps the old one for stepping through a stack.
  clear_selection();
  const View kind = view();
  // 4.
  if (arriving && kind == View::aerial) {
    for (const auto& [area, label] : labels) {
      if (!area.has_point(p)) continue;
      focus = label.first;
      caption = label.second;
      move_to(focus, tab ? 0.4f * local_span() : local_span());
      report_selection();
      return;
    }
  }
  // 5.
  for (const auto& [badge, middle] : clusters) {
    if (glm::length(badge - p) > CLUSTER_REACH) continue;
    // move_to empties the list this loop walks, so the return has to follow at once.
    move_to(world(middle), std::max(local_span(), 0.12f * metres));
    return;
  }
  // 6.
  for (const auto& [index, area] : callouts) {
    if (!area.has_point(p)) continue;
    choose_place(index);
    move_to(focus, local_span());
    return;
  }
  // 7.
  const std::vector<engine::vec3> none;
  const std::vector<engine::vec3>& marks = game_ != nullptr && game_->radar.attached() ? game_->radar->marks : none;
  float best = MARK_REACH;
  for (const engine::vec3& mark : marks) {
    const float d = glm::length(screen({mark.x, mark.z}) - p);
    if (d < best) {
      best = d;
      pin = mark;
    }
  }
  if (engine::finite(pin)) {
    focus = {pin.x, pin.z};
    if (kind != View::chart) {
      std::vector<engine::vec3> stack;
      for (const engine::vec3& mark : marks) {
        // STACK_PX is in pixels, hence the scale: marks this close overlap on the canvas.
        if (glm::length(engine::vec2(mark.x, mark.z) - focus) > STACK_PX * metres) continue;
        if (std::find(stack.begin(), stack.end(), mark) == stack.end()) stack.push_back(mark);
      }
      if (stack.size() > 1) {
        const auto was = std::find(stack.begin(), stack.end(), previous);
        if (was != stack.end()) {
          // Tapping the same spot again steps through the stack and wraps: with A, B, C, a
          // previous B gives C and C gives A.
          pin = *(was + 1 == stack.end() ? stack.begin() : was + 1);
          focus = {pin.x, pin.z};
        }
      }
      // A mark's y carries its kind, not a height.
      const int kind_of = std::clamp(static_cast<int>(pin.y), 0, 3);
      caption = NAMES[static_cast<size_t>(kind_of)];
      if (stack.size() > 1) {
        const auto at = std::find(stack.begin(), stack.end(), pin) - stack.begin() + 1;
        char text[32];
        std::snprintf(text, sizeof text, "  %d/%d", static_cast<int>(at), static_cast<int>(stack.size()));
        caption += text;
      }
    } else {
      caption = NAMES[static_cast<size_t>(std::clamp(static_cast<int>(pin.y), 0, 3))];
    }
  } else {
    // 8.
    engine::vec2 at = world(p);
    if (kind == View::aerial && game_ != nullptr && finite2(p)) {
      if (const auto deck = deck_hit(*game_, p * ui_scale, size * ui_scale)) at = *deck;
    }
    if (!finite2(at) || !in_world(at)) {
      if (tab && finite2(at)) {
        // Outside the world the map tab still keeps the point, marked by -2 and without a caption;
        // elsewhere such a tap selects nothing.
        focus = at;
        place_id = -2;
      } else {
        clear_selection();
      }
      queue_redraw();
      return;
    }
    focus = at;
    caption = POINT_TITLE;
    float nearest = MARK_REACH;
    const float stage = glm::length(screen(bandstand::FLOOR) - p);
    if (stage < nearest) {
      focus = bandstand::FLOOR;
      caption = STAGE_TITLE;
      nearest = stage;
    }
    for (int i = 0; i < static_cast<int>(coast::SPOTS.size()); ++i) {
      // A shore place must be strictly closer: a tie (within rounding) keeps the stage.
      const float d = glm::length(screen(coast::SPOTS[static_cast<size_t>(i)]) - p);
      if (d < nearest - TIE_PX) {
        choose_place(i);
        nearest = d;
      }
    }
  }
  // 9.
  if (!tab && (kind == View::chart || arriving)) move_to(focus, local_span());
  // 10. Reported once the frame that shows the selection is drawn.
  if (arriving) report_selection();
  queue_redraw();
}

void vista::report_selection() {
  if (selected_pending_ || tree() == nullptr) return;
  selected_pending_ = true;
  tree()->call_after_next_frame([this] {
    selected_pending_ = false;
    // The selection may be gone or the map closed by the time this runs, so the state is checked
    // again.
    if (arriving && visible && finite2(focus) && requested.empty()) page_report("selected");
  });
}

void vista::clear_selection() {
  refused = false;
  // While requested is not empty, handle drops input, so clearing it also lets input through
  // again.
  requested.clear();
  landing_frames = 0;
  place_id = -1;
  focus = engine::vec2(engine::INF);
  pin = engine::vec3(engine::INF);
  caption.clear();
  hint.clear();
}

void vista::choose_place(int index) {
  if (index < 0 || index >= static_cast<int>(coast::SPOTS.size())) return;
  place_id = index;
  focus = coast::SPOTS[static_cast<size_t>(index)];
  caption = coast::TITLES[static_cast<size_t>(index)];
}

void vista::refresh() {
  clusters.clear();
  if (visible && engine::finite(pin) && game_ != nullptr && game_->radar.attached()) {
    const std::vector<engine::vec3>& marks = game_->radar->marks;
    // A pin whose mark is gone would lead nowhere, so the selection goes with it.
    if (std::find(marks.begin(), marks.end(), pin) == marks.end()) clear_selection();
  }
  queue_redraw();
}

void vista::go_home() {
  clear_selection();
  if (arriving) {
    move_to(entry_centre, flight_span(size));
  } else if (game_ != nullptr && game_->radar.attached()) {
    move_to(game_->radar->here, local_span());
  }
}

void vista::action(const std::string& key) {
  if (request_entry(key)) {
    queue_redraw();
    return;
  }
  if (key == "back") {
    close();
  } else if (key == "area") {
    clear_selection();
    if (tab && sky != nullptr) sky->orbit = 0.0f;
    if (chart_shown) {
      // On the chart the key alternates: the whole city leads back to the radar's position, a
      // closer chart to a near view of the same centre. The tolerance allows for rounding in the
      // scale.
      const bool whole = std::fabs(metres - limit()) <= 1e-5f * limit();
      if (!arriving && whole && game_ != nullptr && game_->radar.attached()) {
        move_to(game_->radar->here, local_span());
      } else {
        move_to(centre, arriving ? flight_span(size) : local_span());
      }
    } else {
      move_to(WHOLE_CENTRE, limit());
    }
  } else if (key == "home" || key == "locate") {
    if (tab && sky != nullptr) sky->orbit = 0.0f;
    go_home();
  } else if (key == "plus") {
    zoom_at(size * 0.5f, PLUS);
  } else if (key == "minus") {
    zoom_at(size * 0.5f, MINUS);
  } else if (key == "clear") {
    clear_selection();
  } else if (key == "go") {
    route_request();
  } else if (key == "stop") {
    if (game_ != nullptr && game_->radar.attached()) game_->radar->cancel_route();
  }
  queue_redraw();
}

void vista::route_request() {
  // 1.
  if (arriving || !finite2(focus) || game_ == nullptr || !game_->radar.attached()) return;
  radar& r = *game_->radar;
  if (engine::finite(pin) && std::find(r.marks.begin(), r.marks.end(), pin) == r.marks.end()) return;
  // 2.
  if (r.mission || r.walk.active) {
    hint = BUSY_HINT;
    return;
  }
  // 3.
  if (place_id < 0 && !engine::finite(pin) && focus == bandstand::FLOOR) {
    if (r.navigate(bandstand::CENTRE)) {
      r.promenade = bandstand::FLOOR;
      close();
    } else {
      hint = NO_STAGE_HINT;
    }
    return;
  }
  // 4.
  if (place_id >= 0 && place_id < static_cast<int>(coast::PARKING.size())) {
    const int index = place_id;
    // The route goes to the place's parking point, while promenade gets the place itself, and only
    // if navigate succeeds; otherwise the map stays open with a hint.
    if (r.navigate(coast::PARKING[static_cast<size_t>(index)])) {
      r.promenade = coast::SPOTS[static_cast<size_t>(index)];
      close();
      return;
    }
    hint = NO_ROAD_HINT;
    return;
  }
  // 5.
  if (r.navigate(focus, pin)) {
    close();
    return;
  }
  // 6.
  hint = NO_ROAD_HINT;
}

// ---- drawing --------------------------------------------------------------------------------------

void vista::draw_chart(engine::Canvas& canvas) {
  // The relief raster's texels are 25 m squares centred on their points from the aerial grid's
  // origin; its box on the canvas is clipped to the canvas.
  constexpr float TEXEL = 25.0f;
  const engine::vec2 corner = skyline::ORIGIN - engine::vec2(0.5f * TEXEL);
  const engine::vec2 a = screen(corner);
  const engine::vec2 b = screen(corner + TEXEL * engine::vec2(vlad::RELIEF_W, vlad::RELIEF_H));
  // Fills the canvas first, because the relief may not reach the edges when the view is wide.
  canvas.rect({0.0f, 0.0f, size.x, size.y}, engine::Color(0.03f, 0.1f, 0.16f, 1.0f));
  if (const engine::CanvasTexture* terrain = chart_.find_texture("terrain")) {
    canvas.push_clip({0.0f, 0.0f, size.x, size.y});
    canvas.shader_rect({a.x, a.y, b.x - a.x, b.y - a.y}, "relief", chart_, *terrain);
    canvas.pop_clip();
  }
}

}  // namespace city
