/*
 * Keeps a small cast of walkers on the bandstand and poses them at a reduced rate. Each frame
 * `tick` decides whether the cast may exist, adds at most one walker, tracks the player's gesture
 * and adds up time until an update is due. An update then advances `age` and passes one step and
 * one bar position to the DJ's and the dancers' posing. `live`, `echo` and the clocks carry state
 * between frames, and `release` resets them when the walkers go.
 */
#include "friends/stage_company.h"

#include <algorithm>
#include <cmath>

#include "characters/walker.h"
#include "core/drive.h"
#include "core/furnish.h"
#include "engine/scene/camera.h"
#include "engine/scene/mesh_instance.h"
#include "friends/bandstand.h"

namespace city {

namespace {

using engine::Transform3D;
using engine::vec3;

// Every drawn piece under `node` casts no shadow.
void no_shadows(engine::Node& node) {
  if (auto* v = dynamic_cast<engine::VisualInstance*>(&node)) v->cast_shadow = engine::ShadowCasting::off;
  for (const auto& c : node.children()) no_shadows(*c);
}

float smooth(float a, float b, double x) {
  return engine::smoothstep(a, b, static_cast<float>(x));
}

}  // namespace

// Each side's band is eight stems from the cup's centre. The last angle is 8 * PI / 16, a quarter
// turn, so both halves end at x = 0, y = 0.362 and meet over the head.
engine::MeshRef stage_company::headphones() {
  furnish kit;
  for (const float s : {-1.0f, 1.0f}) {
    const vec3 cup(0.173f * s, 0.123f, -0.01f);
    kit.piece(kit.ball, cup, vec3(0.089f, 0.146f, 0.138f), "142235");
    kit.piece(kit.ball, cup + vec3(0.039f * s, 0.0f, 0.0f), vec3(0.038f, 0.121f, 0.113f), "74dfcd");
    kit.piece(kit.ball, cup + vec3(0.048f * s, 0.0f, 0.0f), vec3(0.043f, 0.089f, 0.084f), "274654");
    vec3 from = cup;
    for (int i = 0; i < 8; ++i) {
      const float a = static_cast<float>(i + 1) * engine::PI / 16.0f;
      const vec3 to(0.181f * s * std::cos(a), 0.149f + 0.213f * std::sin(a), -0.013f);
      kit.stem(from, to, 0.029f, "162539");
      from = to;
    }
  }
  return kit.bake();
}

// Distance or the phone replaces the busy rate, so a show 30 m away still gets 6. A cap of 20
// lowers 30 to 20, a cap of 60 changes nothing, and 0 means no cap.
double stage_company::rate(bool busy, float distance, bool phone, int cap) {
  double r = busy ? 30.0 : 12.0;
  if (distance > CLOSE || phone) r = 6.0;
  if (cap > 0) r = std::min(r, static_cast<double>(cap));
  return r;
}

int stage_company::dancer_gesture(int k, double bar) const {
  // The answers are staggered: dancer 0 starts after 0.16 s and dancer 1 after 0.37 s. Until then
  // each carries on as below.
  if (echo != 0 && response_time >= 0.16 + 0.21 * k) return echo;
  if (!live) return 0;
  // The clamp keeps the integer cast in range. Phrases last four bars: at bar 5 the phrase is 1,
  // so dancer 0 gets gesture 4 and dancer 1 gets 2.
  const double phrase = std::floor(std::clamp(bar, -1e12, 1e12) / 4.0);
  return engine::mod_pos(static_cast<int64_t>(phrase) + k, 4) == 1 ? 4 : 2;
}

void stage_company::tick(drive& game, double dt) {
  // A NaN added to `elapsed` or `response_time` would stay there, so a bad step counts as zero.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  if (!game.started || game.camera.get() == nullptr) return;
  bandstand& stage = game.party.stage;
  const Transform3D frame = bandstand::frame();
  const vec3 eye = game.camera->global_position();
  const float d = glm::distance(eye, frame.origin);
  // 1, 2.
  if (!(d <= FREE) || game.low_memory_seconds > 0.0 || game.live_map_tab() || game.room->active) {
    if (!actors.empty()) release();
    return;
  }
  // Between HIRE and FREE an existing cast stays but a new one isn't begun, which stops walkers
  // being made and freed repeatedly at one boundary.
  if (d > HIRE && actors.empty()) return;
  // 3.
  const bool playing = stage.playing && stage.near(game.party);
  // This comes before the view and rate returns, so the cast drops the show's timing even while
  // unseen.
  if (!playing) end_show();
  // 4.
  const engine::vec2 view = game.viewport();
  const float aspect = view.y > 0.0f ? view.x / view.y : 1.0f;
  if (d > LOOK && !game.camera->is_position_in_frustum(frame * vec3(0.0f, 1.5f, 0.0f), aspect)) return;
  // 5.
  const bool building = actors.size() < static_cast<size_t>(CAST);
  // `building` was read before this call, so a frame that hires, the last one included, skips the
  // rate gate and poses the newcomer at once.
  if (building) hire(game);
  // 6.
  int gesture = 0;
  const walker* avatar = game.person->avatar;
  if (game.walking() && avatar != nullptr && avatar->gesture != 0 && stage.floor_access(game.party)) {
    gesture = avatar->gesture;
  }
  // Gesture 0 counts as a change too: when the player's gesture ends, so does the answer.
  if (gesture != echo) {
    echo = gesture;
    response_time = 0.0;
  }
  response_time += dt;
  // 7, 8.
  const int cap = game.power.enabled ? game.power.fps : 0;
  const double r = rate(live || echo != 0, d, game.handset->visible, cap);
  elapsed += dt;
  // A show's start updates at once. The 0.999 absorbs rounding, so five frames of 1/60 s still
  // reach one update at 12 a second.
  if (!building && playing == live && elapsed * r < 0.999) return;
  // 9.
  const double step = std::min(elapsed, MAX_STEP);
  // Time beyond MAX_STEP is dropped, not carried over: after a 2 s pause `age` gains only 0.21 s.
  elapsed = 0.0;
  age += step;
  live = playing;
  const double bar = live ? stage.cursor : age * BAR_RATE;
  ++updates;
  // 10.
  animate(game, step, bar);
}

void stage_company::hire(drive& game) {
  bandstand& stage = game.party.stage;
  if (stage.venue == nullptr) return;
  // The cast size picks the next role, so this must not be called with a full cast.
  const size_t index = actors.size();
  const role& part = ROLES[index];
  auto* w = stage.venue->add<walker>(index == 0 ? "stage_dj" : "stage_dancer");
  w->build(game.town, part.variant);
  w->dress(part.look);
  w->customize(part.accessory, part.build);
  w->comb(part.hairstyle);
  w->sway = 1.85 * static_cast<double>(index);
  w->set_position(part.at);
  w->set_rotation_scale(vec3(0.0f, part.heading, 0.0f));
  if (index == 0 && w->rig != nullptr) {
    if (engine::Node* head = w->rig->child(walker::HEAD)) {
      // The mesh is built once and reused by every later DJ.
      static const engine::MeshRef set = headphones();
      head->add<engine::MeshInstance>(set, "headphones");
    }
  }
  // Must follow the headphones, since it only reaches nodes already attached.
  no_shadows(*w);
  // `release` leaves the headings alone, so a new dancer must overwrite the old value.
  if (index > 0) headings[index - 1] = part.heading;
  actors.push_back(w);
}

void stage_company::animate(drive& game, double step, double bar) {
  const Transform3D frame = bandstand::frame();
  const vec3 player = frame.inverse() * game.person->global_position();
  if (!actors.empty()) dj(*actors[0], frame, step, bar);
  for (size_t i = 1; i < actors.size(); ++i) dancer(*actors[i], static_cast<int>(i) - 1, step, bar, player);
}

void stage_company::dj(walker& w, const Transform3D& frame, double step, double bar) {
  const double beat = bar * 2.0 * static_cast<double>(engine::PI);
  const double a = engine::fmod_pos(age, 8.0);
  // Over each 8 s cycle the hand rises from 1.7 to 2.4 s, stays at the ear until 3.43 s and is
  // back down at 4.14 s.
  const float lift = smooth(1.7f, 2.4f, a) * (1.0f - smooth(3.43f, 4.14f, a));
  const float cue = static_cast<float>(std::sin(1.438 * age));
  const float nod = live ? 0.104f * static_cast<float>(std::sin(2.0 * beat)) : 0.018f * cue;
  w.pose(static_cast<float>(step), 0.0f, 0.0f, 0.0f);
  if (w.pack != nullptr) w.pack->visible = false;
  w.turn("spine", 0.205f + 0.37f * nod, 0.077f * cue, -0.043f * cue);
  w.turn("head", 0.168f + nod - 0.212f * lift, -0.285f * cue, -0.146f * lift);
  deck = frame * vec3(0.372f + 0.064f * cue, 1.302f, 0.241f + 0.059f * static_cast<float>(std::sin(beat)));
  w.reach_for(deck, 1.0f, 1, 0.109f);
  monitor = frame * vec3(-0.109f, 1.25f, 0.264f + 0.029f * static_cast<float>(std::sin(0.7 * age)));
  if (w.rig != nullptr) {
    if (const engine::Node* head = w.rig->child(walker::HEAD)) {
      const vec3 ear = head->global_transform() * vec3(-0.244f, 0.121f, 0.021f);
      // `lift` blends from the desk (0) to the ear (1). The head was turned above, so the ear
      // point follows this update's nod.
      monitor += (ear - monitor) * lift;
    }
  }
  // The sine is zero at both ends and largest at half lift, so the hand swings out on its way
  // without shifting either end point.
  monitor += frame.basis * vec3(-0.195f, 0.049f, 0.091f) * std::sin(engine::PI * lift);
  w.reach_for(monitor, 1.0f, -1, 0.109f);
}

void stage_company::dancer(walker& w, int k, double step, double bar, const vec3& player) {
  const float side = SIDES[static_cast<size_t>(k)];
  const int gesture = dancer_gesture(k, bar);
  float target = -HEADING * side;
  if (echo != 0) {
    const vec3 off = player - w.position();
    // Both points are in the stage's frame. A player at offset (2, 1) gives 1.107 rad, held to
    // 0.83.
    target = std::clamp(std::atan2(off.x, off.z), -ANSWER_TURN, ANSWER_TURN);
    if (!std::isfinite(target)) target = -HEADING * side;
  }
  float& heading = headings[static_cast<size_t>(k)];
  // The turn is limited per update: at most about 0.5 rad for a full MAX_STEP.
  const float most = TURN_RATE * static_cast<float>(step);
  heading += std::clamp(target - heading, -most, most);
  w.set_rotation_scale(vec3(0.0f, heading, 0.0f));
  if (gesture != w.gesture) w.act(gesture);
  w.sync_time = live ? bar : -1.0;
  w.pose(static_cast<float>(step), 0.0f, 0.0f, 0.0f);
  if (w.pack != nullptr) w.pack->visible = false;
  // Glances are added only when no gesture is playing or returning, as they would override its
  // head and spine. The offsets by `k` keep the two dancers from moving alike.
  if (gesture == 0 && !(w.returning > 0.0f)) {
    const float glance = smooth(0.3f, 0.84f, std::sin(0.844 * age + 2.9 * k));
    w.turn("head", -0.062f + 0.115f * glance, -side * (0.053f + 0.816f * glance), -0.064f * side);
    w.turn("spine", 0.033f, -side * 0.187f * glance,
           0.052f * static_cast<float>(std::sin(0.72 * age + 3.1 * k)));
  }
}

void stage_company::end_show() {
  // `tick` calls this on every frame without a show, so only the first call after one resets the
  // walkers.
  if (!live) return;
  live = false;
  for (walker* w : actors) {
    w->sync_time = -1.0;
    w->act(0);
  }
}

void stage_company::release() {
  // The pointers are cleared along with the queued frees, so no later frame uses a freed walker.
  for (walker* w : actors) w->queue_free();
  actors.clear();
  echo = 0;
  response_time = 0.0;
  live = false;
  age = 0.0;
  elapsed = 0.0;
}

}  // namespace city
