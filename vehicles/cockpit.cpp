// The cockpit view: the dashboard's working parts, the mirrors and their render requests, the
// reversing hold, the wipers and the navigation screen.
#include "vehicles/cockpit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/drive.h"
#include "core/furnish.h"
#include "engine/data/number_text.h"
#include "engine/scene/camera.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/render_target.h"
#include "maps/radar.h"
#include "vehicles/parking_assist.h"

namespace city {

namespace {

using engine::vec2;
using engine::vec3;

constexpr float SIDES[2] = {-1.0f, 1.0f};  // the left copy, then the right one

engine::vec4 colour_of(std::string_view hex) {
  return furnish::color(hex);
}

bool finite2(vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

// The camera's placement at `eye` looking along `direction` (world).
void aim(engine::Camera& camera, const vec3& eye, const vec3& direction) {
  // A bad or near-zero direction leaves the camera at its last placement, since `look_at` has no
  // usable line of sight then. `direction` need not be unit length, because only the point `eye +
  // direction` is used.
  if (!engine::finite(eye) || !engine::finite(direction) || glm::length(direction) < 1e-5f) return;
  engine::Transform3D t = camera.global_transform();
  t.origin = eye;
  camera.set_global_transform(t);
  camera.look_at(eye + direction);
}

// Builds the eye that lives inside `target` and copies the main camera's environment, so the
// mirrors show the same sky and light. Rear and wing mirrors share it and differ only in field of
// view and far distance.
engine::Camera* mirror_camera(engine::RenderTarget& target, const engine::Camera& main, float fov,
                              float far) {
  auto* eye = target.add<engine::Camera>("mirror eye");
  eye->set_perspective(fov, 0.05f, far);
  eye->environment = main.environment;
  // Dashboard parts are all put on DASH_LAYER, and clearing that bit here keeps them out of the
  // mirrors. A new dashboard part without the layer would show up in the glass.
  eye->cull_mask = main.cull_mask & ~cockpit::DASH_LAYER;
  target.camera = eye;
  target.update_mode = engine::RenderTarget::UpdateMode::once;
  target.mark_drawn();  // drawn only on request
  return eye;
}

}  // namespace

cockpit::~cockpit() = default;

// ---- the wing glass --------------------------------------------------------------------------

void cockpit::Lens::draw(engine::Canvas& canvas) {
  // Without a picture there is nothing for the shader to sample, so the glass stays undrawn.
  if (!picture) return;
  // The side rides in the vertex colour: red 0 for the left glass, 1 for the right.
  const engine::Color code(side > 0.0f ? 1.0f : 0.0f, 1.0f, 1.0f, 1.0f);
  canvas.shader_rect(rect(), "wing", engine::CanvasTexture::of(picture), code);
}

// ---- building --------------------------------------------------------------------------------

engine::StandardMaterialRef cockpit::make_finish(std::string_view colour, bool glow) {
  engine::StandardMaterialRef m = furnish::detail_material();
  const engine::vec4 c = colour_of(colour);
  m->albedo = c;
  m->roughness = 0.67f;
  // The part emits its own colour, so it stays readable when little light reaches the cabin: 0.31
  // for plain parts, 0.92 for lit ones such as needles and indicators.
  m->emission_enabled = true;
  m->emission = vec3(c);
  m->emission_energy = glow ? 0.92f : 0.31f;
  return m;
}

engine::StandardMaterialRef cockpit::finish(std::string_view colour, bool glow) {
  // `operator[]` inserts an empty reference on the first request and the next line fills it. Parts
  // with the same colour and glow therefore share one material, and changing it recolours them
  // all; `tick` relies on this for the leather.
  engine::StandardMaterialRef& m = finishes[{std::string(colour), glow}];
  if (!m) m = make_finish(colour, glow);
  return m;
}

// Hangs a section's meshes under `anchor`, so turning or moving the anchor carries them together.
// The wheel, pointer and wipers are animated this way.
void cockpit::mount(engine::Node& anchor, const dashboard::Section& section) {
  for (const dashboard::Entry& e : section) {
    auto* piece = anchor.add<engine::MeshInstance>(e.mesh, "piece");
    piece->material_override = finish(e.colour, e.glow);
    piece->layers = DASH_LAYER;
    piece->cast_shadow = engine::ShadowCasting::off;
  }
}

engine::MeshInstance* cockpit::bar(engine::Node& anchor, const vec3& centre, const vec3& size,
                                   std::string_view colour, bool glow, float turn) {
  furnish kit;
  // The box is baked around the origin and the node is placed afterwards, so `turn` spins the bar
  // about its own middle and not about the anchor.
  kit.piece(kit.cube, vec3(0.0f), size, colour);
  auto* piece = anchor.add<engine::MeshInstance>(kit.bake(), "bar");
  piece->material_override = finish(colour, glow);
  piece->layers = DASH_LAYER;
  piece->cast_shadow = engine::ShadowCasting::off;
  piece->set_rotation_scale(vec3(0.0f, 0.0f, turn));
  piece->set_position(centre);
  return piece;
}

engine::Label3D* cockpit::label(const vec3& at, float metres_per_pixel, std::string_view colour) {
  auto* l = dash->add<engine::Label3D>("label");
  l->set_position(at);
  l->font_size = 48;
  l->outline_size = 4;
  // Letter height follows from both sizes: 48 px at 0.00055 m per pixel gives text of about 0.026
  // m in the cabin.
  l->pixel_size = metres_per_pixel;
  l->modulate = colour_of(colour);
  l->layers = DASH_LAYER;
  l->billboard = false;
  return l;
}

// Order matters here. The dashboard hangs on the camera, so its coordinates are view space with -z
// ahead; the rear target must exist before the glass takes its texture, and `build` comes last
// because it fills `dash`.
void cockpit::setup(engine::CanvasLayer& hud, engine::Camera& camera, const std::string& data) {
  hud_ = &hud;
  main_ = &camera;
  dash = camera.add<engine::Node>("dash");
  dash->visible = false;
  // The rear view: the same world through its own eye, without the dashboard.
  rear = add<engine::RenderTarget>("rear");
  rear->width = REAR_WIDTH;
  rear->height = REAR_HEIGHT;
  rear_eye = mirror_camera(*rear, camera, REAR_FOV, REAR_FAR);
  // The bezel with the glass and the assist over it.
  engine::BoxStyle bezel = engine::BoxStyle::flat(engine::Color::hex(BEZEL), 10.0f);
  bezel.set_border(1.0f, engine::Color::hex(BEZEL_EDGE));
  frame = hud.add<engine::Panel>(bezel);
  frame->set_name("frame");
  frame->mouse_filter = engine::MouseFilter::ignore;
  frame->visible = false;
  glass = frame->add<engine::TextureRect>();
  glass->set_name("glass");
  glass->mouse_filter = engine::MouseFilter::ignore;
  glass->texture = engine::CanvasTexture::of(rear->texture());
  glass->scale2d = vec2(-1.0f, 1.0f);  // a mirror: left and right swapped
  assist = frame->add<parking_assist>();
  build(data);
}

void cockpit::build(const std::string& data) {
  const dashboard model = dashboard::load(data + "/" + std::string(dashboard::FILE));
  // With the wrong number of sections no wheel, needle, wiper or label is made and their pointers
  // stay null. That is why `resize`, `tick`, `wipe` and `navigate` test them, while the mirrors go
  // on working.
  if (model.panels.size() != dashboard::SECTIONS) return;
  // 2. The three mounted sections.
  mount(*dash, model.panels[dashboard::DASH]);
  wheel = dash->add<engine::Node>("wheel");
  mount(*wheel, model.panels[dashboard::WHEEL]);
  pointer = dash->add<engine::Node>("pointer");
  mount(*pointer, model.panels[dashboard::POINTER]);
  // 3. Needles, wiper pivots and turn indicators, left then right.
  for (size_t i = 0; i < 2; ++i) {
    const float s = SIDES[i];
    needles[i] = dash->add<engine::Node>("needle");
    needles[i]->set_position(vec3(0.129f * s, -0.256f, -0.713f));
    // The bar's middle sits 0.026 m above the node, so turning the node swings the needle around a
    // point below its middle, like a gauge hand on its shaft.
    bar(*needles[i], vec3(0.0f, 0.026f, 0.0f), vec3(0.003f, 0.071f, 0.003f), NEEDLE, true);
    wipers[i] = dash->add<engine::Node>("wiper");
    // Both pivots start at x = 0; `resize` reads the position back and changes only x, so the
    // height and depth set here stay.
    wipers[i]->set_position(vec3(0.0f, -0.335f, -1.02f));
    mount(*wipers[i], model.panels[dashboard::WIPER]);
    indicators[i] = dash->add<engine::Node>("indicator");
    indicators[i]->set_position(vec3(0.064f * s, -0.18f, -0.706f));
    indicators[i]->visible = false;
    // Two short bars tilted opposite ways form an arrowhead. On the left side the upper bar turns
    // by +0.55 and the lower by -0.55, so their left ends meet and the arrow points left; the
    // right side mirrors this.
    for (float j : {-1.0f, 1.0f}) {
      bar(*indicators[i], vec3(0.0f, 0.005f * j, 0.0f), vec3(0.019f, 0.005f, 0.003f), dashboard::CYAN, true,
          -0.55f * s * j);
    }
  }
  // 4. The labels.
  readout = label(vec3(0.0f, -0.18f, -0.708f), 0.00055f, dashboard::CYAN);
  drive_mode = label(vec3(0.0f, -0.21f, -0.701f), 0.000291f, dashboard::SILVER);
  guidance = label(vec3(0.405f, -0.141f, -0.7f), 0.000394f, dashboard::CYAN);
  distance_text = label(vec3(0.405f, -0.181f, -0.7f), 0.000506f, "ffffff");
  // 5.
  pointer->set_position(vec3(0.306f, -0.162f, -0.701f));
  pointer->set_rotation_scale(vec3(0.0f), vec3(0.866f));
  wheel->set_position(vec3(0.0f, -0.193f, -0.525f));
  wheel->set_rotation_scale(vec3(0.0f), vec3(0.816f));
}

// ---- layout ----------------------------------------------------------------------------------

void cockpit::resize(vec2 screen, float factor, float top) {
  // An unusable size keeps the previous layout. The comparisons are negated so that a NaN factor
  // fails them too.
  if (!finite2(screen) || !(screen.x >= 1.0f) || !(screen.y >= 1.0f) || !(factor > 0.0f) ||
      !std::isfinite(top)) {
    return;
  }
  // Kept because `place_wings` also runs from `make_wings`, long after the layout call that
  // supplied the size.
  screen_ = screen;
  // Portrait by the screen's shape: a narrow portrait screen scales the heads-up layer below 1, and
  // the landscape places would put both wings over the middle of it.
  portrait_ = factor > 1.0f || screen.y > screen.x;
  const bool portrait = portrait_;
  // 1. The frame, and the glass and assist inside it.
  if (frame != nullptr) {
    const vec2 size = vec2(241.0f, 74.0f) * factor;
    vec2 at((screen.x - size.x) * 0.5f, top + (portrait ? 99.0f : 82.0f) * factor);
    // On a portrait screen the frame starts at least 185 units from the left. At factor 1 and a
    // width of 540, centring gives 149.5, so 185 is used and the frame ends at 426.
    if (portrait) at.x = std::max(at.x, 185.0f * factor);
    frame->set_rect(engine::Rect2(at, size));
    frame->queue_redraw();
    const vec2 inner = size - vec2(10.0f);
    glass->size = inner;
    // The x scale of -1 makes the glass extend leftwards from its position. At factor 1 the inner
    // width is 231, so it is placed at 236 and covers 236 down to 5, the same area as the assist.
    glass->position2d = vec2(5.0f + inner.x, 5.0f);  // mirrored about its own left edge
    glass->queue_redraw();
    assist->set_rect(engine::Rect2(vec2(5.0f), inner));
    assist->queue_redraw();
  }
  // 2. The wing glasses.
  place_wings();
  // The flat mirror parts above are laid out even when the dashboard model failed to load; the
  // rest needs its nodes.
  if (dash == nullptr || wheel == nullptr) return;
  // 3, 4.
  dash->set_rotation_scale(vec3(0.0f), portrait ? vec3(0.82f, 1.04f, 1.0f) : vec3(1.0f));
  for (size_t i = 0; i < 2; ++i) {
    const float s = SIDES[i];
    if (wipers[i] == nullptr) continue;
    vec3 at = wipers[i]->position();
    // Portrait puts the pivots at -0.077 and 0.237, landscape at -0.16 and 0.60, so the pair
    // narrows with the view and stays off centre.
    at.x = portrait ? 0.08f + 0.157f * s : 0.22f + 0.38f * s;
    wipers[i]->set_position(at);
  }
  // 5. The windscreen pillars, made at the first layout.
  for (size_t i = 0; i < 2; ++i) {
    const float s = SIDES[i];
    // Made once and only moved by later layouts; creating them on each resize would stack up bars
    // under `dash`.
    if (pillars[i] == nullptr)
      pillars[i] = bar(*dash, vec3(0.0f), vec3(0.067f, 1.44f, 0.102f), dashboard::DARK, false);
    // The sign of the tilt follows the side, so both tops lean towards the middle by 0.113 rad,
    // about 6.5 degrees.
    pillars[i]->set_rotation_scale(vec3(0.0f, 0.0f, 0.113f * s));
    pillars[i]->set_position(vec3((portrait ? 0.359f : 0.995f) * s, 0.0f, -1.12f));
  }
  // The blades' stretch follows the layout at the next tick.
  wipe(0.0, 0.0f, 0);
}

void cockpit::place_wings() {
  // Before the first valid `resize` there is no screen size to place against; that call places the
  // glasses later.
  if (frame == nullptr || !(screen_.x >= 1.0f)) return;
  const bool portrait = portrait_;
  const vec2 size = portrait ? vec2(201.0f, 101.0f) : vec2(142.0f, 71.0f);
  const float edge = portrait ? 42.0f : 176.0f;
  const float y = screen_.y * (portrait ? 0.455f : 0.436f);
  for (size_t i = 0; i < lenses.size(); ++i) {
    // On a 1280 by 720 landscape screen the left glass starts at x = 176 and the right one at 1280
    // - 176 - 142 = 962, both at y = 313.9.
    const float x = i == 0 ? edge : screen_.x - edge - size.x;
    // The lenses are children of the frame, so the screen position is made relative to it.
    // `resize` must therefore move the frame before calling this.
    lenses[i]->set_rect(engine::Rect2(vec2(x, y) - frame->position2d, size));
    lenses[i]->queue_redraw();
  }
}

// ---- the wing mirrors ------------------------------------------------------------------------

void cockpit::make_wings() {
  // `tick` calls this the first time the side mirrors are allowed, so their targets cost nothing
  // until then. `wings`, `eyes` and `lenses` are filled in step: index 0 is left, 1 is right.
  if (!wings.empty() || frame == nullptr || main_ == nullptr) return;
  for (size_t i = 0; i < 2; ++i) {
    auto* target = add<engine::RenderTarget>("wing");
    target->width = WING_WIDTH;
    target->height = WING_HEIGHT;
    eyes.push_back(mirror_camera(*target, *main_, WING_FOV, WING_FAR));
    wings.push_back(target);
    auto* lens = frame->add<Lens>();
    lens->set_name("lens");
    lens->mouse_filter = engine::MouseFilter::ignore;
    lens->picture = target->texture();
    lens->side = SIDES[i];
    lens->visible = false;
    lenses.push_back(lens);
  }
  // Makes the running `tick` see a change of state, which shows the new lenses and requests their
  // first pictures.
  last_side = false;
  place_wings();
}

void cockpit::release_wings() {
  // The lenses go first because they show the targets' textures. The eyes are children of the
  // targets, so only their pointers need clearing. With `wings` empty, a later `tick` can build
  // everything again.
  for (Lens* lens : lenses) {
    if (lens->parent() != nullptr) lens->parent()->remove_child(lens);
  }
  for (engine::RenderTarget* target : wings) remove_child(target);
  wings.clear();
  eyes.clear();
  lenses.clear();
  last_side = false;
}

void cockpit::side_view(engine::Node* car, int index) {
  if (car == nullptr || index < 0 || index >= static_cast<int>(wings.size())) return;
  const size_t i = static_cast<size_t>(index);
  // The car faces its own +z, which puts its left side at +x. The left glass, index 0, therefore
  // takes the positive sign here, opposite to SIDES.
  const float s = index == 0 ? 1.0f : -1.0f;
  const engine::Transform3D placed = car->global_transform();
  const vec3 eye = placed * vec3(1.09f * s, 1.14f, 0.616f);
  // Looks back along the car and outwards by 0.458 per unit, about 25 degrees.
  vec3 direction = placed.basis * vec3(0.458f * s, 0.0f, -1.0f);
  // Set after the rotation, in world space, so the downward slope of the view stays the same when
  // the car pitches or rolls.
  direction.y = -0.108f;
  aim(*eyes[i], eye, direction);
  wings[i]->request_update();
}

// ---- the rear view ---------------------------------------------------------------------------

void cockpit::render_rear(engine::Node* car, bool parking_mode) {
  if (car == nullptr || rear == nullptr) return;
  const engine::Transform3D placed = car->global_transform();
  const vec3 back = placed.basis * vec3(0.0f, 0.0f, -1.0f);
  const vec3 up(0.0f, 1.0f, 0.0f);
  if (parking_mode) {
    float grade = 0.0f;
    // The height difference between front and rear over 2.8 m: 0.28 gives a grade of 0.1. The
    // clamp lets a NaN through, so the next line turns that into level ground.
    if (game != nullptr) grade = std::clamp((game->front - game->rear) / 2.8f, -0.34f, 0.34f);
    if (!std::isfinite(grade)) grade = 0.0f;
    rear_eye->fov = PARKING_FOV;
    // `back` has unit length, so the tangent gives the drop per metre. Level ground gives 25
    // degrees and 0.466; a grade of 0.1 gives 30.7 degrees and 0.594, while the eye drops by 0.239
    // m.
    const float down = std::tan(glm::radians(25.0f) + std::atan(grade));
    aim(*rear_eye, placed * vec3(0.0f, 1.28f - 2.39f * grade, -2.39f), back - up * down);
    // Must follow `aim` and the field of view, because the assist is given this camera to work
    // with.
    if (game != nullptr && assist != nullptr) assist->refresh(*game, car, *rear_eye, grade);
  } else {
    rear_eye->fov = REAR_FOV;
    // The ordinary mirror looks down 0.94 m over 16 m, about 3.4 degrees. Its field of view is set
    // again each time because the same eye also serves the parking view.
    aim(*rear_eye, placed * vec3(0.0f, 1.37f, -2.39f), back - up * (0.94f / 16.0f));
  }
  rear->request_update();
}

void cockpit::reset_reverse() {
  if (assist != nullptr) {
    assist->visible = false;
    assist->nearest = engine::INF;
  }
  if (frame != nullptr) frame->visible = false;
  // A hold that ended infinitely long ago keeps the parking view off until the car backs up or
  // asks for reverse again.
  hold_until = -engine::INF;
  last_render = -1.0;
  parking = false;
}

// ---- each step -------------------------------------------------------------------------------

void cockpit::tick(double dt, engine::Node* car, float speed, float steer, int weather, bool driving,
                   bool memory_ok, bool reduced) {
  if (dash == nullptr || frame == nullptr || assist == nullptr) return;
  // A bad step counts as zero, so `driving_time` never runs backwards or turns NaN. The hold,
  // navigation and mirror timers all compare against it.
  if (!(dt >= 0.0) || !std::isfinite(dt)) dt = 0.0;
  if (!std::isfinite(speed)) speed = 0.0f;
  if (!std::isfinite(steer)) steer = 0.0f;
  // 1.
  driving_time += dt;
  dash->visible = enabled && driving;
  // 2. The reversing hold.
  const bool possible =
      driving && car != nullptr && (game == nullptr || (!game->riding() && !game->incidents.disabled));
  const float request = game != nullptr ? game->reverse_time : 0.0f;
  // Clear forward speed ends the hold at once, while backing or a long enough reverse request
  // renews it. Speeds in between leave `hold_until` alone, so the view survives a short stop
  // during a manoeuvre and goes off HOLD seconds after the last renewal.
  if (!possible || speed > FORWARD_END) {
    hold_until = -engine::INF;
  } else if (speed < BACKING || request >= REVERSE_REQUEST) {
    hold_until = driving_time + HOLD;
  }
  parking = possible && driving_time < hold_until;
  bool switched = false;
  if (parking != assist->visible) {
    assist->visible = parking;
    assist->queue_redraw();
    // Forces a rear render this tick, so the glass does not keep the ordinary view under the
    // parking overlay, or the reverse.
    switched = true;
  }
  // 3. The rear mirror.
  frame->visible = driving && (enabled || parking || speed < REAR_BACKING);
  // 4. The dashboard's moving parts.
  if (dash->visible) {
    const int style =
        game != nullptr ? std::clamp(game->coupe->body_style, 0, static_cast<int>(TAGS.size()) - 1) : 0;
    if (style != last_body && drive_mode != nullptr) {
      last_body = style;
      drive_mode->text = std::string(TAGS[static_cast<size_t>(style)]);
      // This is the shared material from the cache, still filed under its original colour, so
      // writing to it recolours the mounted leather parts without touching their nodes.
      const engine::StandardMaterialRef leather = finish(dashboard::LEATHER, false);
      const engine::vec4 c = colour_of(LEATHERS[static_cast<size_t>(style)]);
      leather->albedo = c;
      leather->emission = vec3(c);
    }
    // `set_rotation_scale` sets both values, so the scale from `build` has to be repeated on each
    // turn; the pointer in `navigate` does the same.
    if (wheel != nullptr) wheel->set_rotation_scale(vec3(0.0f, 0.0f, 0.87f * steer), vec3(0.816f));
    if (readout != nullptr) {
      // Gear 0 is reverse. Gear 3 at 13.9 m/s reads "D3  50", the speed being rounded to whole
      // km/h.
      const int gear = game != nullptr ? game->powertrain.gear : 1;
      std::string text(gear == 0 ? "R" : "D");
      if (gear != 0) text += std::to_string(gear);
      text += "  ";
      text += std::to_string(static_cast<long long>(std::lround(std::fabs(speed) * 3.6f)));
      if (text != readout->text) readout->text = text;
    }
    if (driving_time >= next_display) {
      next_display = driving_time + NAVIGATION_INTERVAL;
      navigate(car);
    }
    // One beat lasts 2π / 8.46, about 0.74 s, with the lamp lit for half of it. Positive steering
    // is to the left, so it drives indicator 0.
    const bool blink = std::sin(8.46 * driving_time) > 0.0;
    if (indicators[0] != nullptr) indicators[0]->visible = steer > 0.31f && blink;
    if (indicators[1] != nullptr) indicators[1]->visible = steer < -0.31f && blink;
    const float revs = game != nullptr ? game->powertrain.revs : 0.0f;
    // The speed needle stands at +2.25 rad at rest, upright at 14 m/s and at -2.25 rad at 28 m/s.
    // The other needle runs from 1.83 at zero revs to -1.59 at 1.
    if (needles[0] != nullptr)
      needles[0]->set_rotation_scale(vec3(0.0f, 0.0f, 2.25f - 4.5f * std::fabs(speed) / 28.0f));
    if (needles[1] != nullptr) needles[1]->set_rotation_scale(vec3(0.0f, 0.0f, 1.83f - 3.42f * revs));
    wipe(dt, speed, weather);
  }
  // 5. The wing mirrors.
  const bool side = dash->visible && side_enabled && memory_ok;
  // Comes before the change test below, so that fresh lenses are shown and rendered in this same
  // tick.
  if (side && wings.empty()) make_wings();
  bool first = false;
  if (side != last_side) {
    for (Lens* lens : lenses) lens->visible = side;
    if (side) {
      side_view(car, 0);
      side_view(car, 1);
      side_time = driving_time + WING_FIRST;
      // Both glasses have just been requested, so the alternating refresh further down skips this
      // tick.
      first = true;
    }
    last_side = side;
  }
  // 6.
  double interval = REAR_INTERVAL;
  if (reduced) {
    // Standing is tested first, so creeping backwards at 0.2 m/s still gets the standing interval.
    interval = std::fabs(speed) < 0.3f ? REDUCED_STILL : speed < 0.0f ? REDUCED_REVERSING : REDUCED_MOVING;
  }
  // 7. One mirror a tick.
  if (frame->visible && (switched || driving_time - last_render > interval)) {
    // The rear mirror has priority. A wing refresh that falls due in the same tick stays due and
    // is done in a later one.
    render_rear(car, parking);
    last_render = driving_time;
  } else if (side && !first && driving_time >= side_time && !wings.empty()) {
    side_view(car, current_side);
    // The sides take turns, so each glass is refreshed on every second wing update.
    current_side = 1 - current_side;
    side_time = driving_time + (reduced ? WING_REDUCED : web ? WING_WEB : WING_INTERVAL);
  }
}

void cockpit::wipe(double dt, float speed, int weather) {
  const float step = static_cast<float>(dt);
  // 1.
  const float speedup = engine::smoothstep(0.0f, 20.0f, std::fabs(speed));
  wiper_rest = std::max(0.0f, wiper_rest - step);
  // 2. A sweep under way goes on; rain or snow starts the next one after the rest.
  const bool wet = weather == 1 || weather == 2;
  // A phase above zero means a sweep is under way. It is finished even when the weather clears, so
  // the blades do not stop halfway across the glass.
  if (wiper_phase > 0.0f || (wet && wiper_rest <= 0.0f)) {
    // A full sweep takes about 1.2 s at a standstill (0.83 per second) and 0.76 s from 20 m/s up
    // (1.31 per second).
    wiper_phase += step * (0.83f + 0.48f * speedup);
    if (wiper_phase >= 1.0f) {
      wiper_phase = 0.0f;
      // The pause shrinks with speed: in weather 1 it is 0.48 s when standing and none from 20
      // m/s, where sweeps follow one another directly.
      wiper_rest = (1.0f - speedup) * (weather == 1 ? 0.48f : 1.82f);
    }
  }
  // 3.
  const float sweep = 0.5f - 0.5f * std::cos(2.0f * engine::PI * wiper_phase);
  const float blade = portrait_ ? 0.49f : 1.0f;
  for (engine::Node* pivot : wipers) {
    if (pivot != nullptr)
      pivot->set_rotation_scale(vec3(0.0f, 0.0f, -0.072f - 1.31f * sweep), vec3(blade, 1.0f, 1.0f));
  }
}

// ---- navigation ------------------------------------------------------------------------------

cockpit::Course cockpit::course_of(const radar& r) {
  Course c;
  c.mission = r.mission;
  // An index outside the list leaves the default checkpoint in place; `navigation` takes the
  // courier branch only for a finite one.
  if (r.mission && r.checkpoint >= 0 && static_cast<size_t>(r.checkpoint) < r.checkpoints.size()) {
    const vec3& p = r.checkpoints[static_cast<size_t>(r.checkpoint)];
    c.checkpoint = vec2(p.x, p.z);
  }
  c.route = r.route;
  c.distances = r.distances;
  c.leg = r.leg;
  c.goal = r.goal;
  c.here = r.here;
  c.nose = r.nose;
  c.metres = r.route_metres();
  return c;
}

cockpit::Guidance cockpit::navigation(const Course& c, vec2 car) {
  // 1.
  Guidance g;
  g.title = "ZUVENTA";
  bool target_set = false;
  vec2 target(0.0f);
  float total = 0.0f;
  if (c.mission && finite2(c.checkpoint)) {
    // 2. The courier job's next checkpoint.
    target = c.checkpoint;
    target_set = true;
    g.title = "Курьер";
    // A courier job shows the straight-line distance from the car, whereas a route shows the
    // metres along it.
    total = glm::length(target - car);
  } else if (finite2(c.goal) && !c.route.empty()) {
    // 3. The first route point more than 24 m along the route, or the goal.
    g.title = "Маршрут";
    total = c.metres;
    target = c.goal;
    const size_t from = static_cast<size_t>(std::max(0, c.leg));
    for (size_t i = from; i < c.route.size() && i < c.distances.size(); ++i) {
      // With 300 m left and entries of 290 and 270, the first point is 10 m ahead and skipped, the
      // second 30 m ahead and taken. Near points would make the pointer jump about; in the last 24
      // m none qualifies and the goal remains.
      if (total - c.distances[i] > 24.0f) {
        target = c.route[i];
        break;
      }
    }
    target_set = true;
  }
  // 4. The pointer shows the target as seen from the driver's seat.
  // A heading that is not a number (or not finite) points the compass nowhere: it falls back like
  // a zero one, so no NaN reaches the compass rose's index.
  const float nose_length = glm::length(c.nose);
  const vec2 nose = std::isfinite(nose_length) && nose_length > 1e-6f ? c.nose / nose_length : vec2(0.0f, 1.0f);
  // Without a target the bearing is map north, (0, -1), so the pointer works as a compass needle.
  vec2 bearing = target_set ? target - c.here : vec2(0.0f, -1.0f);
  // Standing on the target gives no direction, so the pointer shows straight ahead.
  if (!(glm::length(bearing) > 1e-6f) || !finite2(bearing)) bearing = nose;
  // Cross and dot product give the signed angle from nose to target. Facing north with the target
  // due east, the cross is 1 and the dot 0, so `turn` is +π/2; the minus sign below makes the
  // pointer turn clockwise, to the right.
  const float cross = nose.x * bearing.y - nose.y * bearing.x;
  const float turn = std::atan2(cross, glm::dot(nose, bearing));
  g.pointer = std::isfinite(turn) ? -turn : 0.0f;
  // 6.
  if (target_set) {
    if (!std::isfinite(total) || total < 0.0f) total = 0.0f;
    // Metres are cut to whole numbers, so 999.9 shows 999; from 1000 the text changes to
    // kilometres with one decimal, 1540 giving 1.5.
    g.distance = total >= 1000.0f ? engine::format_fixed(total / 1000.0f, 1) + " км"
                                  : std::to_string(static_cast<long long>(total)) + " м";
  } else {
    float degrees = glm::degrees(std::atan2(nose.x, -nose.y));
    // Brings west-facing angles into range, -90 becoming 270. The negated test also catches NaN,
    // which becomes 0.
    if (!(degrees >= 0.0f)) degrees = std::isfinite(degrees) ? degrees + 360.0f : 0.0f;
    const long long whole = std::lround(degrees);
    // Eight points of 45 degrees: 350 rounds to 8, which wraps to 0, north. The digits wrap
    // likewise, so 359.6 prints as 000 and not 360.
    const size_t point = static_cast<size_t>(engine::mod_pos(std::lround(degrees / 45.0f), 8));
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03lld", whole % 360);
    g.distance = std::string(COMPASS[point]) + "  " + digits + "°";
  }
  return g;
}

void cockpit::navigate(engine::Node* car) {
  if (guidance == nullptr || distance_text == nullptr || pointer == nullptr) return;
  Course c;
  if (navigator != nullptr) c = course_of(*navigator);
  // The radar's own position stands in when there is no car. With a car, only the courier distance
  // uses the car's position; the pointer still works from `c.here`.
  vec2 at = c.here;
  if (car != nullptr) {
    const vec3 p = car->global_position();
    at = vec2(p.x, p.z);
  }
  const Guidance g = navigation(c, at);
  pointer->set_rotation_scale(vec3(0.0f, 0.0f, g.pointer), vec3(0.866f));
  guidance->text = g.title;
  distance_text->text = g.distance;
}

}  // namespace city
