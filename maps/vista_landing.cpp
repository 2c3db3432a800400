// The arrival of the map screen: its beginning, the survey and the direct entry's wait, the entry
// requests, and the landing that puts car and player into the street world and takes the aerial
// model down again.
#include "core/drive.h"
#include "core/town.h"
#include "core/vlad.h"
#include "maps/vista.h"
#include "scenery/coast.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace city {

namespace {

bool finite2(engine::vec2 p) { return engine::finite(p.x) && engine::finite(p.y); }

// Entries placed at the start point, and the phone page each opens after landing (0: none).
struct StartEntry {
  std::string_view key;
  int page;
};
constexpr std::array<StartEntry, 5> AT_START{
    {{"start", 0}, {"residence", 16}, {"garage", 1}, {"friends", 8}, {"drift", 22}}};
constexpr std::array<std::string_view, 5> ROADSIDE{"walk", "resumeWalk", "drive", "resumeDrive", "walk_default"};

const StartEntry* at_start(std::string_view key) {
  for (const StartEntry& e : AT_START) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

bool walking_entry(std::string_view key) { return key == "walk" || key == "resumeWalk"; }

void set_on(const engine::ShaderMaterialRef& m, const std::string& name, engine::ShaderParam value) {
  if (m) m->set_param(name, std::move(value));
}

}  // namespace

void vista::begin(engine::vec2 point, bool hand_off) {
  if (game_ == nullptr) return;
  const bool where = finite2(point);
  if (!visible) {
    arriving = true;
    wait_time = 0.0;
    original_period = game_->period;
    const engine::Camera& eye = *game_->camera;
    arrival_near_ = eye.near;
    arrival_far_ = eye.far;
    arrival_fov_ = eye.fov;
    sky = static_cast<skyline*>(game_->add_child(std::make_unique<skyline>()));
    sky->setup(*game_);
    waiting_for_entry = hand_off;
    if (!hand_off) load_survey();
    open(point);
    if (game_->vehicle != nullptr) game_->vehicle->visible = false;
  }
  // Every call while the arrival runs, nothing is selected and nothing is touched flies to the point.
  if (!arriving || !where || finite2(focus) || !fingers.empty()) return;
  entry_centre = point;
  if (!waiting_for_entry) fly_to(point);
}

void vista::load_survey() {
  waiting_for_entry = false;
  if (game_ == nullptr || sky == nullptr) return;
  sky->load_survey(*game_);
  // The street materials learn that they are seen from the air.
  const engine::TextureRef photo = game_->atlas != nullptr ? game_->atlas->photo : nullptr;
  if (const auto found = game_->surfaces.find(town::TERRAIN); found != game_->surfaces.end()) {
    if (photo) set_on(found->second, "aerial_map", photo);
    set_on(found->second, "arrival_view", photo != nullptr);
  }
  if (const auto found = game_->surfaces.find(town::SURFACE_KIND_5); found != game_->surfaces.end()) {
    set_on(found->second, "arrival_view", true);
  }
  game_->set_period(1);
  sky->set_everywhere("flight_phase", game_->period);
  if (game_->bay.attached()) {
    set_on(game_->bay->shader, "bird_view", true);
    // The ferries are seen from anywhere over the bay.
    for (engine::MeshInstance* boat : game_->bay->vessels) {
      if (boat != nullptr) boat->visibility_range_end = 0.0f;
    }
  }
  set_on(game_->road_material, "car", engine::vec4(-50000.0f, -50000.0f, 0.0f, 1.0f));
  set_on(game_->road_material, "arrival_view", true);
}

void vista::reveal_survey() {
  if (!waiting_for_entry) return;
  load_survey();
  fly_to(entry_centre);
}

void vista::wait_tick(double dt) {
  if (!waiting_for_entry || !requested.empty()) return;
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  wait_time += std::min(dt, WAIT_STEP);
  if (wait_time >= REVEAL_AFTER) reveal_survey();
}

bool vista::request_entry(const std::string& key) {
  const bool from_start = at_start(key) != nullptr;
  if (!from_start && std::find(ROADSIDE.begin(), ROADSIDE.end(), key) == ROADSIDE.end()) return false;
  // 1.
  if (!arriving || tab) return true;
  // 2. and 5.
  if (from_start || key == "walk_default") {
    clear_selection();
    focus = engine::vec2(drive::START.x, drive::START.z);
  }
  // 3.
  if (!finite2(focus)) return true;
  // 4.
  requested = key == "walk_default" ? "walk" : key;
  refused = false;
  landing_frames = 0;
  gate_waited = 0.0;
  gate_said_ = false;
  hint = HOLD_ON;
  fingers.clear();
  return true;
}

void vista::landing_tick(double dt) {
  // 1.
  if (!arriving || requested.empty() || game_ == nullptr) return;
  // 2. The focus or the pinned mark went away: the request goes with the selection.
  bool gone = !finite2(focus);
  if (!gone && engine::finite(pin) && game_->radar.attached()) {
    const std::vector<engine::vec3>& marks = game_->radar->marks;
    gone = std::find(marks.begin(), marks.end(), pin) == marks.end();
  }
  if (gone) {
    clear_selection();
    queue_redraw();
    return;
  }
  // 3. The city at the site.
  const engine::vec2 site =
      place_id >= 0 && place_id < static_cast<int>(coast::PARKING.size()) ? coast::PARKING[static_cast<size_t>(place_id)]
                                                                          : focus;
  if (landing_frames == 0) {
    game_->stream_city(engine::vec3(site.x, 0.0f, site.y), engine::vec3(0.0f));
    landing_frames = 1;
    return;
  }
  // 4. Street traffic and pedestrians first: the frame loop adds them meanwhile.
  if (game_->pedestrians.size() < ACTORS || game_->traffic.size() < ACTORS) {
    if (std::isfinite(dt) && dt > 0.0) gate_waited += dt;
    if (!gate_said_ && gate_waited >= GATE_NOTICE) {
      gate_said_ = true;
      if (game_->print) {
        std::string line = "Landing waits for the street: pedestrians=";
        line += std::to_string(game_->pedestrians.size());
        line += " vehicles=";
        line += std::to_string(game_->traffic.size());
        line += " of ";
        line += std::to_string(ACTORS);
        game_->print(line);
      }
    }
    return;
  }
  // 5.
  if (!place_entry()) {
    requested.clear();
    refused = true;
    reveal_survey();
    hint = REFUSED_HINT;
    queue_redraw();
    return;
  }
  const std::string entry = requested;
  tear_down();
  settle_street();
  // 9. The camera behind the subject.
  const bool walking = game_->walking();
  if (engine::Node* who = subject(); who != nullptr) {
    const engine::vec3 at = who->global_position();
    const engine::vec3 ahead = who->global_transform().basis[2];
    engine::Camera& eye = *game_->camera;
    eye.transform.origin = at - ahead * (walking ? BEHIND_WALKING : BEHIND_DRIVING) +
                           engine::vec3(0.0f, walking ? UP_WALKING : UP_DRIVING, 0.0f);
    eye.look_at(at + engine::vec3(0.0f, LOOK_RISE, 0.0f) + ahead);
  }
  // 10. The minimap.
  if (game_->radar.attached()) {
    radar& r = *game_->radar;
    if (engine::Node* who = subject(); who != nullptr) {
      const engine::vec3 at = who->global_position();
      r.here = {at.x, at.z};
    }
    const engine::vec3 car = game_->vehicle->global_position();
    r.parked = {car.x, car.z};
    r.foot = walking;
    if (walking_entry(entry)) r.begin_event_route();
    r.queue_redraw();
  }
  // 11. The phone page of the entry.
  if (const StartEntry* e = at_start(entry); e != nullptr && e->page > 0 && handset::DRAWS) {
    game_->handset->open();
    game_->handset->trigger("page" + std::to_string(e->page));
  }
}

bool vista::place_entry() {
  if (at_start(requested) != nullptr) {
    game_->respawn();
    return true;
  }
  return launch.start(*game_, focus, walking_entry(requested));
}

void vista::tear_down() {
  // 6.
  waiting_for_entry = false;
  arriving = false;
  // The placement put the car at the kerb or the start for every entry: it stands in the street.
  game_->vehicle->visible = true;
  game_->vehicle->set_collision_layer(4);
  if (sky != nullptr) {
    sky->visible = false;
    game_->scenery.clear_survey();
    // Freed at the end of the frame: the landing runs inside the tree's physics step.
    if (sky->map_layers != nullptr) {
      sky->map_layers->visible = false;
      sky->map_layers->queue_free();
      sky->map_layers = nullptr;
    }
    sky->queue_free();
    sky = nullptr;
  }
  engine::Camera& eye = *game_->camera;
  eye.near = arrival_near_;
  eye.far = arrival_far_;
  eye.fov = arrival_fov_;
  old_near_ = arrival_near_;
  old_far_ = arrival_far_;
  old_fov_ = arrival_fov_;
  close();
}

void vista::settle_street() {
  // 7. The street shaders forget the air.
  if (game_->bay.attached()) {
    if (game_->bay->shader) {
      game_->bay->shader->set_param("bird_view", false);
      game_->bay->shader->clear_param("coast_distance");
      game_->bay->shader->set_param("flight_phase", 0);
    }
    for (engine::MeshInstance* boat : game_->bay->vessels) {
      if (boat != nullptr) boat->visibility_range_end = bay::FERRY_RANGE;
    }
  }
  if (game_->atlas != nullptr) game_->atlas->photo.reset();
  // The chart lets its images go (the photo with it) and binds them afresh at its next use.
  chart_bound = false;
  for (const char* input : {"terrain", "aerial", "coast_distance", "district_relief", "streets"}) {
    chart_.texture(input, {});
  }
  const auto terrain = game_->surfaces.find(town::TERRAIN);
  if (terrain != game_->surfaces.end() && terrain->second) {
    terrain->second->set_param("arrival_view", false);
    for (const char* name : {"flight_zones", "flight_table", "aerial_map"}) terrain->second->clear_param(name);
  }
  if (const auto five = game_->surfaces.find(town::SURFACE_KIND_5); five != game_->surfaces.end()) {
    set_on(five->second, "arrival_view", false);
    set_on(five->second, "flight_phase", 0);
  }
  set_on(game_->road_material, "arrival_view", false);
  game_->set_period(original_period);
  // 8. The homes, the block details, the shoreline and the stage show their models once, so the
  // first street frame does not stall on their materials; driving, the cockpit's rear mirror is
  // drawn once.
  const bool compatibility = game_->renderer() == "gl_compatibility";
  engine::Camera& eye = *game_->camera;
  game_->districts.prime(eye, game_->town.street_models(), compatibility);
  game_->scenery.prime(eye, compatibility);
  game_->ridge.prime(eye, compatibility, game_->android_browser);
  game_->party.stage.prime(eye, compatibility);
  if (compatibility && !game_->walking() && game_->cabin.attached()) game_->cabin->render_rear(game_->vehicle);
}

std::string vista::arrival_line() const {
  const char* state = !arriving             ? "landed"
                      : waiting_for_entry   ? (requested.empty() ? "waiting" : "waiting_requested")
                      : !requested.empty()  ? "requested"
                      : refused             ? "refused"
                                            : "overview";
  char buf[320];
  std::snprintf(buf, sizeof buf, "state=%s request=%s focus=%.1f,%.1f place=%d refused=%d waited=%.1f", state,
                requested.empty() ? "-" : requested.c_str(), static_cast<double>(focus.x),
                static_cast<double>(focus.y), place_id, refused ? 1 : 0, gate_waited);
  std::string line = buf;
  if (game_ == nullptr) return line;
  line += " pedestrians=";
  line += std::to_string(game_->pedestrians.size());
  line += " vehicles=";
  line += std::to_string(game_->traffic.size());
  const engine::vec3 car = game_->vehicle->global_position();
  std::snprintf(buf, sizeof buf, " car=%.1f,%.1f", static_cast<double>(car.x), static_cast<double>(car.z));
  line += buf;
  if (game_->walking()) {
    const engine::vec3 at = game_->person->global_position();
    std::snprintf(buf, sizeof buf, " player=%.1f,%.1f", static_cast<double>(at.x), static_cast<double>(at.z));
    line += buf;
  } else {
    line += " player=car";
  }
  return line;
}

}  // namespace city
