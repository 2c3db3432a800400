// The game's entry point on the desktop: every command-line argument is a user argument of the
// game. It makes the window (or the headless backend when no video device opens), the scene tree,
// the physics world and the main loop, puts the main object in as the world scene and runs.
//
// Test harness hook (not a game option; the game itself never stops on its own): the environment
// variables CITY_FRAMES=N and CITY_SECONDS=S end the run after N frames on a simulated 60 Hz time
// line, or after S seconds of real time, and print one summary line
//   CITY RUN frames=... steps=... seconds=... steps_per_second=... pedestrians=... vehicles=...
//   car=x,y,z heading=h
// that the start-up checks match, and on the simulated time line a "CITY BODY" line whenever the
// player's body changes state or a caption it causes changes, a "CITY CRASH" line whenever the
// car's crash state changes, "CITY RIDE" lines of the motorcycle, and at the end a "CITY RING" line
// on the main road's traffic, a "CITY STREETS" line on the side streets', a "CITY WALK" line on the
// pavement pedestrians, a "CITY BUS" line on the bus and its rider and a "CITY GRASS" line on the
// roadside tufts (below), and a "CITY POWER" line whenever the frame budget's target, render scale
// or host level changes, after an arrival a "CITY AERIAL" line on the aerial model's tiles (below),
// a "CITY ARRIVAL" line whenever the arrival's state changes, a "CITY FLIGHT" line each second on
// the aerial traffic and the harbour, a "CITY TAB" line whenever the map tab's close-up changes,
// a "CITY HOST" line whenever what the game holds from its host changes (while its pipe is open
// the simulated time line never runs faster than real time, so a real host keeps it alive), a
// "CITY RADAR" line whenever the minimap's marks, tags, status or route change, "CITY SHORE" lines
// of the shore places and the call of the car, "CITY MAP" lines of the map screen, the lines of
// the stairs, the retaining walls, the dressed quarters and the sea (core/shore_watch.h), and
// "CITY PHONE" lines of the phone and "CITY PHOTO" lines of photo mode (below), "CITY JOB" and
// "CITY CAREER" lines of the jobs and the career and CITY_STEER's waypoints for the car and the
// body on foot (core/job_watch.h), "CITY WALLET" lines of the wallet (core/wallet_watch.h),
// "CITY INDOOR" lines of the interiors (core/indoor_watch.h), "CITY STAGE" lines of the music
// stage (core/stage_watch.h) and
// "CITY CONTROLS" and "CITY CAR" lines of the on-screen
// controls and of the vehicle's and the world's look (core/controls_watch.h). CITY_WINDOW=WxH opens the window at that size (portrait
// phone shapes for pictures of the heads-up layer). Nothing else reads them. CITY_DRAW=shots draws
// only the frames CITY_SHOT pictures (core/run_harness.h); a picture that cannot be written prints
// one line and ends the run with exit code 9.
#include "core/drive.h"
#include "core/controls_watch.h"
#include "core/friends_watch.h"
#include "core/race_watch.h"
#include "core/trip_watch.h"
#include "core/indoor_watch.h"
#include "core/stage_watch.h"
#include "core/job_watch.h"
#include "core/phone_taps.h"
#include "core/run_harness.h"
#include "core/shore_watch.h"
#include "core/wallet_watch.h"
#include "engine/core/app_args.h"
#include "engine/core/clock.h"
#include "engine/core/main_loop.h"
#include "engine/data/file.h"
#include "engine/data/number_text.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/sdl_audio.h"
#include "engine/platform/sdl_backend.h"
#include "engine/platform/system_info.h"
#include "engine/render/renderer.h"
#include "engine/scene/audio_mixer.h"
#include "engine/scene/scene_tree.h"
#include "vehicles/road_incidents.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

std::optional<double> harness_value(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  const std::optional<double> v = engine::parse_number(text);
  if (!v || !(*v > 0.0) || *v > 1e7) return std::nullopt;
  return v;
}

// The player's body as the run harness reports it: its state, the captions of the buttons it
// decides, the speed line and the practice line, printed as one line whenever any of them
// changes, with the metres walked on foot so far:
//   CITY BODY t=<s> state=<car|leaving|foot|bench|boarding> at=x,y,z walked=<m>
//   buttons=<key>:<caption>,... line=<speed line> practice=<practice line> gesture=<0..4: the
//   figure's gesture, 1 a wave>
// (the buttons are board, drift, view, gas and brake, those shown).
class body_watch {
 public:
  void look(const city::drive& game, double t) {
    const city::driver& body = *game.person;
    const engine::vec3 at = body.global_position();
    std::string state = "car";
    if (body.in_door_move()) {
      state = body.walking ? "boarding" : "leaving";
    } else if (body.resting || body.bend > 0.0f) {
      state = "bench";
    } else if (body.walking) {
      state = "foot";
    }
    if (state == "foot" && last_state_ == "foot" && engine::finite(at) && engine::finite(last_at_)) {
      walked_ += glm::length(engine::vec2(at.x - last_at_.x, at.z - last_at_.z));
    }
    last_at_ = at;
    last_state_ = state;
    // The captions of the buttons shown (and not stood in for by the touch pad), by key.
    std::string caption;
    for (const char* name : {"board", "drift", "view", "gas", "brake"}) {
      const auto it = game.buttons.find(name);
      if (it == game.buttons.end() || it->second == nullptr || !it->second->visible ||
          it->second->modulate.a <= 0.0f) {
        continue;
      }
      if (!caption.empty()) caption += ',';
      caption += name;
      caption += ':';
      caption += it->second->text();
    }
    if (caption.empty()) caption.push_back('-');
    const int gesture = body.avatar != nullptr ? body.avatar->gesture : 0;
    const std::string key = state + "|" + caption + "|" + game.speed_text() + "|" + game.practice_text() + "|" +
                            std::to_string(gesture);
    if (key == printed_) return;
    printed_ = key;
    std::string line = "CITY BODY t=" + engine::format_fixed(t, 2) + " state=" + state;
    line += " at=" + engine::format_fixed(at.x, 2) + "," + engine::format_fixed(at.y, 2) + "," +
            engine::format_fixed(at.z, 2);
    line += " walked=" + engine::format_fixed(walked_, 1) + " buttons=" + caption;
    line += " line=" + game.speed_text() + " practice=" + game.practice_text();
    line += " gesture=" + std::to_string(gesture);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  std::string printed_;
  std::string last_state_;
  engine::vec3 last_at_{engine::INF};
  double walked_ = 0.0;
};

// The player's car as the run harness reports its crashes, one line whenever the wreck, the number
// of dents, the hazard lamps or the counted hits change:
//   CITY CRASH t=<s> wrecked=<0|1> severity=<0..1> dents=<n> hazards=<on|off> up=<y of the body's up
//   axis: 1 upright, -1 on its roof> speed=<m/s> at=x,y,z
class crash_watch {
 public:
  void look(const city::drive& game, double t) {
    const city::road_incidents& crash = game.incidents;
    const city::fastback& car = *game.coupe;
    int dents = 0;
    for (const engine::vec4& d : car.damage) dents += d.w > 0.0f ? 1 : 0;
    const bool hazards = crash.disabled && car.signals[0] != nullptr && car.signals[1] != nullptr &&
                         car.signals[0]->visible && car.signals[1]->visible;
    const float up = game.body->transform.basis[1].y;
    const std::string key = std::to_string(crash.disabled) + "|" + std::to_string(dents) + "|" +
                            std::to_string(hazards) + "|" + std::to_string(game.hits) + "|" +
                            engine::format_fixed(crash.severity, 3);
    if (key == printed_) return;
    printed_ = key;
    const engine::vec3 at = game.vehicle->global_position();
    std::string line = "CITY CRASH t=";
    line += engine::format_fixed(t, 2);
    line += crash.disabled ? " wrecked=1" : " wrecked=0";
    line += " severity=" + engine::format_fixed(crash.severity, 3) + " dents=" + std::to_string(dents);
    line += std::string(" hazards=") + (hazards ? "on" : "off") + " up=" + engine::format_fixed(up, 2);
    line += " speed=" + engine::format_fixed(game.speed, 2) + " at=" + engine::format_fixed(at.x, 2) + "," +
            engine::format_fixed(at.y, 2) + "," + engine::format_fixed(at.z, 2);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  std::string printed_;
};

// The motorcycle as the run harness reports it, every half second of the simulated time line
// while it is shown and at each switch between car and motorcycle:
//   CITY RIDE t=<s> vehicle=<moto|car> at=x,y,z speed=<m/s> roll=<rad> dive=<m> fork=<rad>
//   lamp=<emission energy> seat=<m from the rider's body to the seat point>
class ride_watch {
 public:
  void look(const city::drive& game, double t) {
    const bool riding = game.riding();
    const bool due = riding && t - printed_at_ >= 0.5 - 1e-6;
    if (riding == riding_ && !due) return;
    riding_ = riding;
    printed_at_ = t;
    const city::moto& bike = *game.moto;
    const engine::vec3 at = game.vehicle->global_position();
    float fork = 0.0f;
    if (bike.fork != nullptr) {
      const engine::mat3& b = bike.fork->transform.basis;
      fork = std::atan2(b[2][0], b[2][2]);
    }
    const engine::vec3 seat = game.body->global_transform() * city::moto::SEAT;
    const float off_seat = glm::length(game.person->global_position() - seat);
    std::string line = "CITY RIDE t=" + engine::format_fixed(t, 2) + " vehicle=" + (riding ? "moto" : "car");
    line += " at=" + engine::format_fixed(at.x, 2) + "," + engine::format_fixed(at.y, 2) + "," +
            engine::format_fixed(at.z, 2);
    line += " speed=" + engine::format_fixed(game.speed, 2) + " roll=" + engine::format_fixed(bike.roll, 3);
    line += " dive=" + engine::format_fixed(bike.dive, 3) + " fork=" + engine::format_fixed(fork, 3);
    line += " lamp=" + engine::format_fixed(bike.rear ? bike.rear->emission_energy : 0.0f, 1);
    line += " seat=" + engine::format_fixed(off_seat, 3);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  bool riding_ = false;
  double printed_at_ = -1.0;
};

// The phone as the run harness reports it, one line at each redraw of the shown phone and when it
// is shown or hidden (a frame that is not drawn redraws it here as a drawn frame would):
//   CITY PHONE t=<s> shown=<0|1> page=<-1..28> title=<title> pause=<0|1> hits=<the actions of its
//   areas in the order the page registered them, "-" for none> hint=<hint line> music=<-1|0|1>
//   rate=<the rate picked: 20, 30 or 60> saver=<0|1> dirty=<0|1> view=<the map page's centre x,z
//   and its metres per unit> [meeting=<the meeting card's state and distance, on page 24>]
class phone_watch {
 public:
  void look(const city::drive& game, double t) {
    city::handset& phone = *game.handset;
    if (phone.is_visible_in_tree()) phone.update();
    if (phone.redraw_count() == drawn_ && phone.visible == shown_) return;
    drawn_ = phone.redraw_count();
    shown_ = phone.visible;
    std::string hits;
    for (const city::hit_map::entry& e : phone.hits) hits += (hits.empty() ? "" : ",") + e.first;
    if (hits.empty()) hits = "-";
    const city::motion_budget& power = game.power;
    const int rate = power.saver ? city::motion_budget::PARKED
                     : power.high_refresh ? city::motion_budget::FAST
                                          : city::motion_budget::ACTIVE;
    std::string line = "CITY PHONE t=" + engine::format_fixed(t, 2) + " shown=" + (shown_ ? "1" : "0");
    line += " page=" + std::to_string(phone.page) + " title=" + std::string(city::handset::title(phone.page));
    line += std::string(" pause=") + (phone.driving_pause ? "1" : "0") + " hits=" + hits;
    line += " hint=" + phone.hint + " music=" + std::to_string(phone.music) + " rate=" + std::to_string(rate);
    line += std::string(" saver=") + (power.saver ? "1" : "0") + " dirty=" + (phone.dirty ? "1" : "0");
    line += " view=";
    line += engine::format_fixed(phone.map_center.x, 1);
    line += ",";
    line += engine::format_fixed(phone.map_center.y, 1);
    line += ",";
    line += engine::format_fixed(phone.metres, 0);
    if (phone.page == city::handset::MEETING) line += " meeting=" + phone.meeting_line();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  uint64_t drawn_ = 0;
  bool shown_ = false;
};

// Photo mode as the run harness reports it, one line at the start and whenever anything of it changes:
//   CITY PHOTO t=<s> shown=<0|1> eye=x,y,z yaw=<rad> pitch=<rad> fov=<degrees> distance=<m from the
//   anchor> shots=<n> index=<-1 the live camera, else the shot shown> capturing=<0|1> clean=<0|1>
//   hud=<0|1> particles=<0|1> cockpit=<0|1> taken=<shots taken in the run> returned=<m>
//   note=<the message line>
// (eye to distance only while shown; returned, on the line after a close: how far the camera stands
// from where it stood in the frame before photo mode opened). A frame that is not drawn redraws
// photo mode here, as a drawn frame would.
class photo_watch {
 public:
  void look(const city::drive& game, double t) {
    city::lens& photo = *game.lens;
    // A frame that is not drawn redraws it here as a drawn frame would, so its keys can be hit.
    if (photo.is_visible_in_tree()) photo.update();
    const engine::Camera& eye = *game.camera;
    const engine::vec3 at = eye.global_position();
    std::string state = std::string("shown=") + (photo.visible ? "1" : "0");
    if (photo.visible) {
      state += " eye=" + engine::format_fixed(at.x, 2) + "," + engine::format_fixed(at.y, 2) + "," +
               engine::format_fixed(at.z, 2);
      state += " yaw=" + engine::format_fixed(photo.yaw, 3) + " pitch=" + engine::format_fixed(photo.pitch, 3);
      state += " fov=" + engine::format_fixed(eye.fov, 1);
      state += " distance=" + engine::format_fixed(glm::distance(at, photo.anchor), 2);
    }
    state += " shots=" + std::to_string(photo.shots.size()) + " index=" + std::to_string(photo.index);
    state += std::string(" capturing=") + (photo.capturing ? "1" : "0") + " clean=" + (photo.clean ? "1" : "0");
    state += std::string(" hud=") + (game.hud->visible ? "1" : "0") + " particles=" + (game.drops->visible ? "1" : "0");
    state += std::string(" cockpit=") + (game.cabin.attached() && game.cabin->visible ? "1" : "0");
    if (!photo.shots.empty() && photo.shots.back() != newest_) {
      newest_ = photo.shots.back();
      ++taken_;
    }
    state += " taken=" + std::to_string(taken_);
    if (!photo.visible && shown_) state += " returned=" + engine::format_fixed(glm::distance(at, before_), 3);
    state += " note=" + photo.note;
    shown_ = photo.visible;
    if (!photo.visible) before_ = at;
    if (state == printed_) return;
    printed_ = state;
    std::printf("CITY PHOTO t=%s %s\n", engine::format_fixed(t, 2).c_str(), state.c_str());
    std::fflush(stdout);
  }

 private:
  std::string printed_;
  bool shown_ = false;
  engine::vec3 before_{0.0f};
  engine::ImageRef newest_;
  int taken_ = 0;
};

// The run harness's route requests that are due, as the map screen's route request makes them,
// each answered in one line:
//   CITY ROUTE t=<s> to=x,z found=<0|1> hint=<the map screen's hint on a refusal>
void ask_routes(city::run_harness* harness, city::drive& game, double t) {
  if (harness == nullptr) return;
  city::radar& minimap = *game.radar;
  for (const city::run_harness::RouteAsk& ask : harness->due_route_asks()) {
    using What = city::run_harness::RouteAsk::What;
    if (ask.what == What::stop) {
      minimap.cancel_route();
      continue;
    }
    if (ask.what == What::event) {
      minimap.begin_event_route();
      continue;
    }
    std::string hint;
    bool found = false;
    if (minimap.mission || minimap.walk.active) {
      hint = "Сначала заверши задание";
    } else if (minimap.navigate(ask.to)) {
      found = true;
      minimap.promenade = ask.walk;
    } else {
      hint = "Нет пути по дорогам";
    }
    std::string line = "CITY ROUTE t=" + engine::format_fixed(t, 2) + " to=" + engine::format_fixed(ask.to.x, 2) +
                       "," + engine::format_fixed(ask.to.y, 2) + " found=" + (found ? "1" : "0") + " hint=" + hint;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

// The minimap as the run harness reports it, one line whenever the kept marks, the entry event,
// the placed tags, the status line, the route's whole metres and ends, the re-plans or the parked
// car's drawing change:
//   CITY RADAR t=<s> marks=<n> event=<x,z|none> tags=<name:metres,...|none> route=<m>
//   goal=<x,z of the route's end|none> walk=<x,z of the walk after parking|none> replans=<n>
//   foot=<0|1> car=<0|1: the parked car drawn> at=<x,z> status=<the status line>
class radar_watch {
 public:
  void look(const city::drive& game, double t) {
    const city::radar& r = *game.radar;
    std::string tags;
    for (const city::speed_line* tag : r.events) {
      if (!tag->visible) continue;
      const std::string& text = tag->text();
      const size_t dot = text.find(" · ");
      const size_t unit = text.rfind(" м");
      if (dot == std::string::npos || unit == std::string::npos || unit < dot + 4) continue;
      if (!tags.empty()) tags += ',';
      tags += text.substr(0, dot) + ":" + text.substr(dot + 4, unit - dot - 4);
    }
    if (tags.empty()) tags = "none";
    const engine::vec3& e = r.entry_event;
    const std::string event =
        engine::finite(e) ? engine::format_fixed(e.x, 2) + "," + engine::format_fixed(e.z, 2) : std::string("none");
    const bool car = r.foot && engine::finite(r.parked.x) && engine::finite(r.parked.y) &&
                     glm::length(r.project(r.parked)) > 0.0f;
    std::string fields = "marks=" + std::to_string(r.marks.size()) + " event=" + event + " tags=" + tags;
    fields += " route=" + engine::format_int(engine::round_to_int(r.route_metres()).value_or(0));
    const auto point = [](engine::vec2 p) {
      if (!engine::finite(p.x) || !engine::finite(p.y)) return std::string("none");
      std::string text = engine::format_fixed(p.x, 1);
      text += ",";
      text += engine::format_fixed(p.y, 1);
      return text;
    };
    fields += " goal=" + point(r.goal);
    fields += " walk=" + point(r.promenade);
    fields += " replans=" + std::to_string(r.replans) + " foot=" + (r.foot ? "1" : "0") + " car=" + (car ? "1" : "0");
    const std::string key = fields + "|" + r.status->text() + "|" + std::to_string(marks_hash(r.marks));
    if (key == printed_) return;
    printed_ = key;
    std::string line = "CITY RADAR t=" + engine::format_fixed(t, 2) + " " + fields;
    line += " at=" + engine::format_fixed(r.here.x, 2) + "," + engine::format_fixed(r.here.y, 2);
    line += " status=" + r.status->text();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  // Tells one set of kept marks from another of the same count.
  static size_t marks_hash(const std::vector<engine::vec3>& marks) {
    size_t h = marks.size();
    for (const engine::vec3& m : marks) {
      for (float f : {m.x, m.y, m.z}) h = h * 1000003u ^ std::hash<float>()(f);
    }
    return h;
  }

  std::string printed_;
};

// The shore places as the run harness reports them, one line whenever the loaded coast models, the
// place the car is parked at, the player's state or the call of the car change, and every second
// while the player walks beside a loaded place:
//   CITY SHORE t=<s> place=<the place whose parking spot the car stands on, -1 none>
//   loaded=<ids of the places whose models are loaded, - none> models=<id:nodes under its root,...>
//   car=x,y,z heading=<rad> player=x,y,z facing=<rad> state=<foot|car> on=<quay|ground|water: what
//   the player stands on> side=<driver|other: the player's side of the car> gap=<m from the car>
//   call=<the call's text of the last board tap on foot, - none>
class places_watch {
 public:
  void look(city::drive& game, double t) {
    const city::coast& places = game.coast;
    std::string loaded, models;
    for (const auto& [id, root] : places.visible) {
      if (!loaded.empty()) loaded += ',';
      loaded += std::to_string(id);
      if (!models.empty()) models += ',';
      models += std::to_string(id) + ":" + std::to_string(root != nullptr ? root->children().size() : 0);
    }
    if (loaded.empty()) loaded = "-";
    if (models.empty()) models = "-";
    const engine::vec3 car = game.vehicle->global_position();
    int place = -1;
    for (size_t i = 0; i < city::coast::PARKING.size(); ++i) {
      if (glm::length(engine::vec2(car.x, car.z) - city::coast::PARKING[i]) < 2.0f) place = static_cast<int>(i);
    }
    const city::driver& body = *game.person;
    const bool foot = body.walking;
    const std::string state = foot ? "foot" : "car";
    const std::string call = game.call_until != called_ ? game.call_notice : last_call_;
    const std::string key = loaded + "|" + models + "|" + std::to_string(place) + "|" + state + "|" + call + "|" +
                            std::to_string(game.call_until);
    const bool walking_by = foot && !places.visible.empty() && t >= next_sample_;
    if (key == printed_ && !walking_by) return;
    printed_ = key;
    called_ = game.call_until;
    last_call_ = call;
    next_sample_ = t + 1.0;
    const engine::vec3 at = body.global_position();
    // What is under the player: a coast model's walkable ground, other ground, or nothing dry.
    engine::RayQuery down;
    down.from = at + engine::vec3(0.0f, 1.0f, 0.0f);
    down.to = at - engine::vec3(0.0f, 2.0f, 0.0f);
    down.mask = city::drive::GROUND_MASK;
    down.hit_back_faces = true;
    const engine::RayHit hit = game.services().physics.intersect_ray(down);
    std::string on = "water";
    if (hit.hit && hit.point.y >= 0.25f) {
      on = hit.collider != nullptr && hit.collider->name() == "coast_body_0" ? "quay" : "ground";
    }
    const float h = game.heading;
    const engine::vec2 rel(at.x - car.x, at.z - car.z);
    const bool driver_side = glm::dot(rel, engine::vec2(std::cos(h), -std::sin(h))) >= 0.0f;
    auto point = [](const engine::vec3& p) {
      return engine::format_fixed(p.x, 2) + "," + engine::format_fixed(p.y, 2) + "," + engine::format_fixed(p.z, 2);
    };
    std::string line = "CITY SHORE t=" + engine::format_fixed(t, 2);
    line += " place=" + std::to_string(place) + " loaded=" + loaded + " models=" + models;
    line += " car=" + point(car) + " heading=" + engine::format_fixed(h, 3);
    line += " player=" + point(at) + " facing=" + engine::format_fixed(body.yaw(), 3);
    line += " state=" + state + " on=" + on + " side=" + (driver_side ? "driver" : "other");
    line += " gap=" + engine::format_fixed(glm::length(rel), 2);
    line += " call=" + (call.empty() ? std::string("-") : call);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  std::string printed_;
  int64_t called_ = 0;
  std::string last_call_;
  double next_sample_ = 0.0;
};

// The map screen as the run harness reports it, one line whenever it opens or closes, its view
// (kind, centre, span) changes or its selection does:
//   CITY MAP t=<s> shown=<0|1> view=<aerial|chart|local|street> centre=x,z span=<m across the longer
//   side> focus=<x,z|-> pin=<x,kind,z|-> caption=<title|-> place=<shore place, -1 none, -2 water>
//   hint=<notice|-> camera=<ortho|persp> hud=<0|1> shadow=<the sun's shadow distance>
//   streamed=<x,z|-> controls=<keys of the controls drawn, sorted, "-" none> labels=<n>
//   landmarks=<n> names=<building labels> regions=<n> callouts=<n> clusters=<badges>
//   symbols=<marks drawn alone> bridges=<n> compass=<0|1> badge=<canvas point of the first cluster
//   badge|-> first=<canvas centre of the first label|-> page=<the last page report, "-" none>
//   bar=<the bottom bar's text, "-" none>
// streamed: where the city was last streamed in the frame the map closed ("-" while it is shown, or
// when that frame streamed nothing), kept until it opens again.
// A frame that is not drawn redraws the shown map here as a drawn frame would, so what the next tap
// finds (controls, labels, badges) is what a player would see.
class map_watch {
 public:
  void look(const city::drive& game, double t) {
    city::vista& map = *game.vista;
    if (map.is_visible_in_tree()) map.update();
    if (map.shown()) {
      streamed_ = "-";
    } else if (was_shown_) {
      const engine::vec3 at = game.streamed_at;
      streamed_ = game.stream_passes > passes_ && engine::finite(at)
                      ? engine::format_fixed(at.x, 1) + "," + engine::format_fixed(at.z, 1)
                      : std::string("-");
    }
    was_shown_ = map.shown();
    passes_ = game.stream_passes;
    auto fixed = [](float v, int digits) { return engine::finite(v) ? engine::format_fixed(v, digits) : std::string("-"); };
    std::string view = "-";
    if (map.shown()) {
      switch (map.view()) {
        case city::vista::View::aerial:
          view = map.sky != nullptr && !map.sky->visible ? "street" : "aerial";
          break;
        case city::vista::View::chart:
          view = "chart";
          break;
        case city::vista::View::local:
          view = "local";
          break;
      }
    }
    std::string line = " shown=" + std::string(map.shown() ? "1" : "0") + " view=" + view;
    line += " centre=" + fixed(map.centre.x, 1);
    line += ",";
    line += fixed(map.centre.y, 1);
    line += " span=" + fixed(map.metres * std::max(map.size.x, map.size.y), 1);
    line += " focus=";
    line += engine::finite(map.focus.x) ? fixed(map.focus.x, 1) + "," + fixed(map.focus.y, 1) : std::string("-");
    line += " pin=";
    if (engine::finite(map.pin.x)) {
      line += fixed(map.pin.x, 1);
      line += ",";
      line += std::to_string(static_cast<int>(map.pin.y));
      line += ",";
      line += fixed(map.pin.z, 1);
    } else {
      line += "-";
    }
    line += " caption=" + (map.caption.empty() ? std::string("-") : map.caption);
    line += " place=" + std::to_string(map.place_id);
    line += " hint=" + (map.hint.empty() ? std::string("-") : map.hint);
    line += " camera=";
    line += game.camera->projection == engine::Camera::Projection::orthographic ? "ortho" : "persp";
    line += " hud=" + std::string(game.hud->visible ? "1" : "0");
    line += " shadow=" + fixed(game.sun->shadow_max_distance, 0);
    line += " streamed=" + streamed_;
    std::string controls;
    for (const auto& [key, area] : map.hits) {
      if (!controls.empty()) controls += ",";
      controls += key;
    }
    const city::vista::Tally& drawn = map.drawn;
    line += " controls=" + (controls.empty() ? std::string("-") : controls);
    line += " labels=" + std::to_string(map.labels.size());
    line += " landmarks=" + std::to_string(drawn.landmarks);
    line += " names=" + std::to_string(drawn.names);
    line += " regions=" + std::to_string(drawn.regions);
    line += " callouts=" + std::to_string(map.callouts.size());
    line += " clusters=" + std::to_string(map.clusters.size());
    line += " symbols=" + std::to_string(drawn.symbols);
    line += " bridges=" + std::to_string(drawn.bridges);
    line += std::string(" compass=") + (drawn.compass ? "1" : "0");
    auto where = [&](engine::vec2 p) { return fixed(p.x, 0) + "," + fixed(p.y, 0); };
    line += " badge=" + (map.clusters.empty() ? std::string("-") : where(map.clusters.front().first));
    line += " first=";
    if (map.labels.empty()) {
      line += "-";
    } else {
      const engine::Rect2& area = map.labels.front().first;
      line += where(area.position + area.size * 0.5f);
    }
    line += " page=" + (map.report.empty() ? std::string("-") : map.report);
    line += " bar=" + (drawn.bar.empty() ? std::string("-") : drawn.bar);
    if (line == printed_) return;
    printed_ = line;
    std::string out = "CITY MAP t=" + engine::format_fixed(t, 2);
    out += line;
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
  }

 private:
  std::string printed_;
  std::string streamed_ = "-";
  bool was_shown_ = false;
  int64_t passes_ = 0;
};

// The ring's traffic as the run harness judges it, watched every frame and printed once at the end:
//   CITY RING vehicles=<n> least_travel=<m> least_room=<m> red_crossings=<n> queues=<n>
// least_travel: the shortest distance any ring vehicle covered; least_room: the smallest clearance
// along the ring between two vehicles' bodies (negative: they overlapped); red_crossings: times a
// vehicle's front passed a stop line while its light was red; queues: times a vehicle came to rest
// behind another that was waiting at a red light.
class ring_watch {
 public:
  void look(const city::drive& game) {
    const city::boulevard& ring = *game.boulevard;
    const size_t n = ring.offsets.size();
    const float l = ring.length();
    if (n == 0 || !(l > 0.0f)) return;
    if (travelled_.size() != n) {
      travelled_.assign(n, 0.0);
      last_ = ring.offsets;
      queued_.assign(n, false);
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      float moved = std::fmod(last_[i] - ring.offsets[i], l);
      if (moved < 0.0f) moved += l;
      if (moved > 0.5f * l) moved = 0.0f;  // never backwards; a wrap is counted above
      travelled_[i] += moved;
      // The front crossing a line of its half while the light is red.
      const bool second = last_[i] > ring.inbound;
      const std::vector<float>& lines = second ? ring.outbound : ring.stops;
      for (size_t k = 0; k < lines.size(); ++k) {
        const float before = last_[i] - lines[k] - ring.extra[i];
        const float after = before - moved;
        if (before >= 0.0f && after < -0.01f &&
            city::boulevard::phase(game.road_time, static_cast<int>(k)) >= city::boulevard::AMBER_END) {
          ++red_crossings_;
        }
      }
      for (size_t j = 0; j < n; ++j) {
        if (j == i) continue;
        float d = std::fmod(ring.offsets[i] - ring.offsets[j], l);
        if (d < 0.0f) d += l;
        const float room = d - (2.0f * city::road_incidents::SEDAN.y + ring.extra[i] + ring.extra[j]);
        least_room_ = std::min(least_room_, room);
      }
    }
    // A queue: a vehicle at rest within 12 m behind another at rest at a red line.
    for (size_t i = 0; i < n; ++i) {
      bool waiting = false;
      if (ring.speeds[i] < 0.05f) {
        for (size_t j = 0; j < n && !waiting; ++j) {
          if (j == i || ring.speeds[j] >= 0.05f || !at_red(game, ring, j)) continue;
          float d = std::fmod(ring.offsets[i] - ring.offsets[j], l);
          if (d < 0.0f) d += l;
          waiting = d < 12.0f + ring.extra[i] + ring.extra[j];
        }
      }
      if (waiting && !queued_[i]) ++queues_;
      queued_[i] = waiting;
    }
    last_ = ring.offsets;
  }

  void print() const {
    double least = travelled_.empty() ? 0.0 : travelled_[0];
    for (double t : travelled_) least = std::min(least, t);
    std::string line = "CITY RING vehicles=" + std::to_string(travelled_.size());
    line += " least_travel=" + engine::format_fixed(least, 1);
    line += " least_room=" + engine::format_fixed(std::isfinite(least_room_) ? least_room_ : 0.0f, 2);
    line += " red_crossings=" + std::to_string(red_crossings_);
    line += " queues=" + std::to_string(queues_);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  // Vehicle j waits at a red stop line: its front within a metre short of a line of its half.
  static bool at_red(const city::drive& game, const city::boulevard& ring, size_t j) {
    const std::vector<float>& lines = ring.offsets[j] > ring.inbound ? ring.outbound : ring.stops;
    for (size_t k = 0; k < lines.size(); ++k) {
      const float x = ring.offsets[j] - lines[k] - ring.extra[j];
      if (x >= -0.01f && x < 1.0f &&
          city::boulevard::phase(game.road_time, static_cast<int>(k)) >= city::boulevard::AMBER_END) {
        return true;
      }
    }
    return false;
  }

  std::vector<double> travelled_;
  std::vector<float> last_;
  std::vector<bool> queued_;
  float least_room_ = engine::INF;
  int red_crossings_ = 0;
  int queues_ = 0;
};

// The side-street traffic as the run harness judges it, in one line at the end:
//   CITY STREETS runs=<driven routes> cars=<their cars> fleet=<cars ever made> near=<cars within
//   234 m of the player's vehicle> least_travel=<m the car that moved least went> curb_stops=<runs
//   with a curb stop> stood=<s of the longest finished stand of a car 0 at its curb stop>
//   departures=<stands that ended with the car leaving> lent=<samples of a route near the player
//   with its lent pedestrian> unlent=<samples of one without> least_kerb=<m: the smallest distance of
//   a lent pedestrian beyond its route's lane line>
// (routes and their pedestrians sampled every 30th frame).
class street_watch {
 public:
  void look(const city::drive& game, double t) {
    const city::commute& streets = game.commute;
    const float dt = static_cast<float>(t - last_t_);
    last_t_ = t;
    if (++frames_ % 30 == 0) look_at_pedestrians(game);
    for (const auto& [key, run] : streets.rides) {
      for (size_t id = 0; id < 2; ++id) {
        const auto mark = std::make_pair(key, id);
        const auto was = last_.find(mark);
        if (was != last_.end() && run.cars[id] == was->second.first) {
          float moved = std::fmod(run.offsets[id] - was->second.second, run.span);
          if (moved < 0.0f) moved += run.span;
          travelled_[run.cars[id]] += moved;
        }
        last_[mark] = {run.cars[id], run.offsets[id]};
      }
      if (!(run.bay > 0.0f)) continue;
      float& stand = standing_[key];
      if (std::abs(run.offsets[0] - run.bay) < 0.05f && run.speeds[0] < 0.1f) {
        stand += dt;
      } else if (stand > 0.0f) {
        longest_ = std::max(longest_, stand);
        departures_ += run.departed ? 1 : 0;
        stand = 0.0f;
      }
    }
  }

  void print(const city::drive& game) const {
    const city::commute& streets = game.commute;
    int cars = 0, near = 0, bays = 0;
    const engine::vec3 at = game.vehicle->global_position();
    for (const auto& [key, run] : streets.rides) {
      bays += run.bay > 0.0f ? 1 : 0;
      for (const engine::Node* car : run.cars) {
        if (car == nullptr) continue;
        ++cars;
        near += glm::distance(car->global_position(), at) <= city::commute::REACH ? 1 : 0;
      }
    }
    float least = travelled_.empty() ? 0.0f : engine::INF;
    for (const auto& [car, m] : travelled_) least = std::min(least, m);
    std::string line = "CITY STREETS runs=" + std::to_string(streets.rides.size());
    line += " cars=" + std::to_string(cars) + " fleet=" + std::to_string(streets.fleet.size());
    line += " near=" + std::to_string(near) + " least_travel=" + engine::format_fixed(least, 1);
    line += " curb_stops=" + std::to_string(bays) + " stood=" + engine::format_fixed(longest_, 2);
    line += " departures=" + std::to_string(departures_);
    line += " lent=" + std::to_string(lent_) + " unlent=" + std::to_string(unlent_);
    line += " least_kerb=" + engine::format_fixed(std::isfinite(least_kerb_) ? least_kerb_ : 0.0f, 2);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  // Every route near the player's vehicle should have one of the side-street pedestrians walking
  // beside it, off its lanes.
  void look_at_pedestrians(const city::drive& game) {
    const engine::vec3 at = game.vehicle->global_position();
    const std::vector<city::street_people::Pedestrian>& walkers = game.people.walkers;
    for (const auto& [key, run] : game.commute.rides) {
      if (!(run.curve.length() > 0.0f) || glm::distance(run.curve.closest_point(at), at) > city::commute::REACH) continue;
      const city::walker* lent = nullptr;
      for (size_t i = city::street_people::CENTRE; i < walkers.size() && i < game.pedestrians.size(); ++i) {
        if (walkers[i].key == key) lent = game.pedestrians[i];
      }
      if (lent == nullptr) {
        ++unlent_;
        continue;
      }
      ++lent_;
      const engine::vec3 p = lent->global_position();
      const engine::vec3 c = run.curve.closest_point(p);
      least_kerb_ = std::min(least_kerb_, glm::length(engine::vec2(p.x - c.x, p.z - c.z)) - run.width);
    }
  }

  int64_t frames_ = 0;
  int lent_ = 0, unlent_ = 0;
  float least_kerb_ = engine::INF;
  double last_t_ = 0.0;
  std::map<std::pair<int, size_t>, std::pair<const engine::Node*, float>> last_;
  std::map<const engine::Node*, float> travelled_;
  std::map<int, float> standing_;
  float longest_ = 0.0f;
  int departures_ = 0;
};

// The pavement pedestrians as the run harness judges them, watched every frame and printed at the end:
//   CITY WALK pedestrians=<n> least_walk=<m> least_left=<m> least_right=<m> in_solids=<n>
// over the central pedestrians other than the bus rider: least_walk is the shortest distance any of
// them covered along its line; least_left and least_right the smallest horizontal distance from the
// traffic path of those on its left and on its right pavement (sampled every 30th frame, as is
// in_solids: the samples at which one of them stood inside a solid, a building or a wall).
class walk_watch {
 public:
  void look(const city::drive& game) {
    const std::vector<city::street_people::Pedestrian>& walkers = game.people.walkers;
    if (walkers.size() < static_cast<size_t>(city::street_people::CENTRE) || !(game.traffic_path.length() > 0.0f))
      return;
    if (last_.empty()) {
      for (int i : PAVEMENT) last_.push_back(walkers[static_cast<size_t>(i)].at);
      walked_.assign(last_.size(), 0.0);
      return;
    }
    const bool sample = ++frames_ % 30 == 0;
    for (size_t k = 0; k < PAVEMENT.size(); ++k) {
      const size_t i = static_cast<size_t>(PAVEMENT[k]);
      walked_[k] += std::fabs(walkers[i].at - last_[k]);
      last_[k] = walkers[i].at;
      const city::walker* figure = i < game.pedestrians.size() ? game.pedestrians[i] : nullptr;
      if (!sample || figure == nullptr || !figure->visible) continue;
      const engine::vec3 at = figure->global_position();
      const engine::vec3 middle = game.traffic_path.closest_point(at);
      const float across = glm::length(engine::vec2(at.x - middle.x, at.z - middle.z));
      float& least = walkers[i].margin > 0.0f ? least_left_ : least_right_;
      least = std::min(least, across);
      engine::ShapeQuery body;
      body.shape = engine::CollisionShape::capsule(0.25f, 1.5f);
      body.transform = engine::Transform3D::translated(at + engine::vec3(0.0f, 0.95f, 0.0f));
      body.mask = 1;
      body.max_results = 1;
      if (!game.services().physics.intersect_shape(body).empty()) ++in_solids_;
    }
  }

  void print() const {
    double least = walked_.empty() ? 0.0 : walked_[0];
    for (double w : walked_) least = std::min(least, w);
    std::string line = "CITY WALK pedestrians=" + std::to_string(walked_.size());
    line += " least_walk=" + engine::format_fixed(least, 1);
    line += " least_left=" + engine::format_fixed(std::isfinite(least_left_) ? least_left_ : 0.0f, 2);
    line += " least_right=" + engine::format_fixed(std::isfinite(least_right_) ? least_right_ : 0.0f, 2);
    line += " in_solids=" + std::to_string(in_solids_);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  static constexpr std::array<int, 5> PAVEMENT{0, 1, 3, 4, 5};
  std::vector<float> last_;
  std::vector<double> walked_;
  float least_left_ = engine::INF, least_right_ = engine::INF;
  int in_solids_ = 0;
  int64_t frames_ = 0;
};

// The bus and its rider as the run harness judges them, watched every frame and printed at the end:
//   CITY BUS pickup_open=<0|1> exit_open=<0|1> waited=<0|1> boarded=<0|1> alighted=<0|1> stops=<n>
// pickup_open, exit_open: the bus stood at that stop with its doors fully open; waited: the rider
// stood at the boarding stop before a bus took it; boarded: it got on there; alighted: it got off at
// the other stop afterwards; stops: how many stops the bus made.
// The frame budget as the run harness reports it, one line whenever the frame-rate target, the
// render scale or the host's pressure level changes:
//   CITY POWER t=<s> fps=<target, 0 unlimited> scale=<3D render scale> level=<host level 0..3>
//   budget=<pixels> saver=<0|1> pressured=<0|1>
class power_watch {
 public:
  void look(const city::drive& game, const engine::MainLoop& loop, double t) {
    const city::motion_budget& power = game.power;
    if (!power.enabled) return;
    const std::string key = std::to_string(power.fps) + "|" + engine::format_fixed(loop.render_scale(), 4) + "|" +
                            std::to_string(power.system_level);
    if (key == printed_) return;
    printed_ = key;
    std::string line = "CITY POWER t=" + engine::format_fixed(t, 2) + " fps=" + std::to_string(power.fps);
    line += " scale=" + engine::format_fixed(loop.render_scale(), 4);
    line += " level=" + std::to_string(power.system_level);
    line += " budget=" + engine::format_fixed(power.budget, 0);
    line += " saver=" + std::to_string(power.saver ? 1 : 0);
    line += " pressured=" + std::to_string(power.pressured ? 1 : 0);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  std::string printed_;
};

// The host link as the run harness reports it, one line whenever what the game holds from its host
// changes, from the first frame its pipe is open (city_feed::host_report):
//   CITY HOST t=<s> linked=<0|1> entry=<form> marks=<n> first=<x,z,kind|-> music=<-1|0|1> rate=<20|30|60>
class host_watch {
 public:
  void look(city::drive& game, double t) {
    if (!game.feed->active() && printed_.empty()) return;
    const std::string report = game.feed->host_report();
    if (report == printed_) return;
    printed_ = report;
    std::printf("CITY HOST t=%s%s\n", engine::format_fixed(t, 2).c_str(), report.substr(9).c_str());
    std::fflush(stdout);
  }

 private:
  std::string printed_;
};

// The arrival, one line whenever its state, request, focus, shore place or refusal changes, and at
// the landing (vista::arrival_line):
//   CITY ARRIVAL t=<s> state=<waiting|waiting_requested|overview|requested|refused|landed>
//   request=<key|-> focus=x,z place=<-1..4> refused=<0|1> waited=<s> pedestrians=<n> vehicles=<n>
//   car=x,z player=<x,z|car>
class arrival_watch {
 public:
  void look(const city::drive& game, double t) {
    if (!game.vista->arriving && printed_.empty()) return;
    const std::string line = game.vista->arrival_line();
    const std::string key = line.substr(0, line.find(" waited="));
    if (key == printed_) return;
    printed_ = key;
    std::printf("CITY ARRIVAL t=%s %s\n", engine::format_fixed(t, 2).c_str(), line.c_str());
    std::fflush(stdout);
  }

 private:
  std::string printed_;
};

// The map tab's close-up, one line whenever one of its values changes (the span to the metre, the
// detail to a hundredth):
//   CITY TAB t=<s> span=<m> close=<0|1> detail=<0..1> ready=<0|1> actors=<street actors> rest=<0|1>
//   aerial=<0|1>
// ready: the street's actors are all there and its streaming rests; rest: the streaming rests;
// aerial: the aerial model is shown.
class tab_watch {
 public:
  void look(const city::drive& game, double t) {
    const city::vista& map = *game.vista;
    if (!map.tab) return;
    const size_t actors = game.traffic.size() + game.commute.fleet.size() + game.pedestrians.size();
    const long span = std::lround(map.metres * std::max(map.size.x, map.size.y));
    std::string key = "span=" + std::to_string(span);
    key += std::string(" close=") + (map.blend.close ? "1" : "0");
    key += " detail=" + engine::format_fixed(map.blend.detail, 2);
    key += std::string(" ready=") + (map.street_filled && map.street_ready ? "1" : "0");
    key += " actors=" + std::to_string(actors);
    key += std::string(" rest=") + (map.street_ready ? "1" : "0");
    key += std::string(" aerial=") + (map.sky != nullptr && map.sky->visible ? "1" : "0");
    if (key == printed_) return;
    printed_ = key;
    std::printf("CITY TAB t=%s %s\n", engine::format_fixed(t, 2).c_str(), key.c_str());
    std::fflush(stdout);
  }

 private:
  std::string printed_;
};

// The aerial traffic and the harbour, one line each second of the run's clock while an arrival
// runs or a harbour stands (flight_watch):
//   CITY FLIGHT t=<s> span=<m> car_routes=<n> walker_routes=<n> cars=<drawn> walkers=<drawn> clock=<s>
//   moved=<ticks whose instances moved> bridge_cars=<n> harbour=<0|1>
class flight_watch {
 public:
  void look(const city::drive& game, double t) {
    if (t < next_) return;
    bool harbour = false;
    for (const auto& child : game.bay->children()) harbour = harbour || child->name() == "port";
    const city::skyline* sky = game.vista->sky;
    if (sky == nullptr && !harbour) return;
    next_ = std::floor(t) + 1.0;
    int car_routes = 0, walker_routes = 0, bridge = 0;
    std::string line = "CITY FLIGHT t=" + engine::format_fixed(t, 2);
    if (sky != nullptr) {
      for (const city::flight_paths::Route& r : sky->paths.routes) ++(r.kind > 0 ? car_routes : walker_routes);
      if (sky->map_layers != nullptr) {
        for (const auto& child : sky->map_layers->children()) {
          if (child->name().rfind("bridge_cars_", 0) != 0) continue;
          if (const auto* batch = dynamic_cast<const engine::MultiMeshInstance*>(child.get())) {
            bridge += static_cast<int>(batch->instance_count());
          }
        }
      }
    }
    const city::flight_paths::Tally none;
    const city::flight_paths::Tally& f = sky != nullptr ? sky->paths.tally : none;
    const city::vista& map = *game.vista;
    line += " span=" + std::to_string(static_cast<int>(std::lround(map.metres * std::max(map.size.x, map.size.y))));
    line += " car_routes=" + std::to_string(car_routes);
    line += " walker_routes=" + std::to_string(walker_routes);
    line += " cars=" + std::to_string(f.cars);
    line += " walkers=" + std::to_string(f.walkers);
    line += " clock=";
    line += engine::format_fixed(sky != nullptr ? sky->paths.clock : 0.0, 2);
    line += " moved=" + std::to_string(f.moved);
    line += " bridge_cars=" + std::to_string(bridge);
    line += " harbour=";
    line += harbour ? "1" : "0";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  double next_ = 0.0;
};

class bus_watch {
 public:
  void look(const city::drive& game) {
    const city::transit& bus = game.boulevard->transit;
    const size_t rider = static_cast<size_t>(city::transit::RIDER);
    const bool standing = bus.berth != 0.0f;
    if (standing && !standing_) ++stops_;
    standing_ = standing;
    if (bus.door >= 0.999f) {
      pickup_open_ = pickup_open_ || bus.berth == city::transit::PICKUP;
      exit_open_ = exit_open_ || bus.berth == city::transit::EXIT;
    }
    if (!bus.aboard && rider < game.people.walkers.size() &&
        game.people.walkers[rider].at >= city::transit::PICKUP) {
      waited_ = true;
    }
    if (bus.aboard && !aboard_ && waited_ && bus.berth == city::transit::PICKUP) boarded_ = true;
    if (!bus.aboard && aboard_ && boarded_ && bus.berth == city::transit::EXIT) alighted_ = true;
    aboard_ = bus.aboard;
  }

  void print() const {
    std::string line = "CITY BUS pickup_open=" + std::to_string(pickup_open_ ? 1 : 0);
    line += " exit_open=" + std::to_string(exit_open_ ? 1 : 0);
    line += " waited=" + std::to_string(waited_ ? 1 : 0);
    line += " boarded=" + std::to_string(boarded_ ? 1 : 0);
    line += " alighted=" + std::to_string(alighted_ ? 1 : 0);
    line += " stops=" + std::to_string(stops_);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  bool standing_ = false, aboard_ = false;
  bool pickup_open_ = false, exit_open_ = false, waited_ = false, boarded_ = false, alighted_ = false;
  int stops_ = 0;
};

// The roadside tufts as the run harness judges them, watched every frame and printed at the end:
//   CITY GRASS tufts=<n> probed=<cells> most=<rays> slowest_us=<us> recentred=<n> hidden=<steps>
//   off_terrain=<n> first_disc=<cells>
// tufts: standing at the end; probed: cells probed in all; most: the most rays of one physics step;
// slowest_us: the slowest scatter step on the steady clock; recentred: re-centrings, the first
// included; hidden: physics steps after which the tufts were hidden; off_terrain: standing tufts
// whose spot a fresh probe finds off the terrain or not above 3.1 m; first_disc: the cells probed
// around the first centre before the scatter moved on.
class grass_watch {
 public:
  void look(const city::drive& game, const engine::MainLoop& loop) {
    const city::roadside& grass = game.roadside;
    const uint64_t steps = loop.physics_steps();
    if (grass.holder != nullptr && !grass.holder->visible) hidden_ += steps - steps_;
    steps_ = steps;
    if (grass.seen.recentred <= 1) first_ = grass.seen.probed;
  }

  void print(const city::drive& game) const {
    const city::roadside& grass = game.roadside;
    int off = 0;
    for (size_t n = 0; n < grass.active.size(); ++n) {
      const engine::vec3 at = grass.holder->instance_transform(n).origin;
      if (!city::roadside::terrain(city::roadside::probe(game.services().physics, {at.x, at.z}))) ++off;
    }
    std::string line = "CITY GRASS tufts=" + std::to_string(grass.active.size());
    line += " probed=" + std::to_string(grass.seen.probed);
    line += " most=" + std::to_string(grass.seen.most);
    line += " slowest_us=" + std::to_string(grass.seen.slowest_usec);
    line += " recentred=" + std::to_string(grass.seen.recentred);
    line += " hidden=" + std::to_string(hidden_);
    line += " off_terrain=" + std::to_string(off);
    line += " first_disc=" + std::to_string(first_);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  uint64_t steps_ = 0, hidden_ = 0;
  int64_t first_ = 0;
};

// Waits (at most 30 s) for the background file request a frame of the simulated time line left
// running, as it would end while the software GL driver draws a frame: the request ends within its
// frame on any machine, whether the frame is drawn or not, so the run takes the same steps.
void finish_background_load(const city::drive& game) {
  if (!game.atlas) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (game.atlas->loading_in_background() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void print_summary(const city::drive& game, const engine::MainLoop& loop, double seconds) {
  const engine::vec3 at = game.vehicle->global_position();
  // The physics clock's rate over the time the loop accounted: steps taken plus those dropped
  // after a frame too slow to catch up on (a loaded machine drops some).
  const uint64_t scheduled = loop.physics_steps() + loop.dropped_physics_steps();
  const double span = loop.elapsed_seconds();
  const double rate = span > 0.0 ? static_cast<double>(scheduled) / span : 0.0;
  std::string line = "CITY RUN frames=" + std::to_string(loop.iterations());
  line += " steps=" + std::to_string(loop.physics_steps());
  line += " counted=" + std::to_string(game.frames);
  line += " seconds=" + engine::format_fixed(seconds, 3);
  line += " steps_per_second=" + engine::format_fixed(rate, 0);
  line += " dropped=" + std::to_string(loop.dropped_physics_steps());
  line += " pedestrians=" + std::to_string(game.pedestrians.size());
  line += " vehicles=" + std::to_string(game.traffic.size());
  line += " car=" + engine::format_fixed(at.x, 2) + "," + engine::format_fixed(at.y, 2) + "," +
          engine::format_fixed(at.z, 2);
  line += " heading=" + engine::format_fixed(game.heading, 5);
  line += " respawns=" + std::to_string(game.respawns);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// SIGINT or SIGTERM: the loop ends after the frame under way, with the same shut-down as a closed
// window (with a window SDL's own handlers would say so; without one nothing would). A second
// signal ends the process at once.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int sig) {
  stop_signal = sig;
  std::signal(sig, SIG_DFL);
}

constexpr const char* USAGE =
    "Usage: city [option...]\n"
    "Starts the game on the start street; reads data/ and shaders/ in the folder it is started in.\n"
    "\n"
    "Check modes (each ends the process with its exit code):\n"
    "  --verify              the scripted drive test: 0 passed, 2 or 3 failed\n"
    "  --verify-sectors      checks the 25 core quarters and their streaming: 0 passed, 4 to 8 failed\n"
    "  --sample [picture]    measures 10 s of frame times and prints one SAMPLE line; with a picture\n"
    "                        file named, saves the last frame (exit 9 when it cannot be written)\n"
    "\n"
    "Other options:\n"
    "  --arrival             opens on the map screen's arrival overview\n"
    "  --map-tab             with --arrival: serves the host page's map tab\n"
    "  --live-city           with --arrival --map-tab: live street traffic in the map tab\n"
    "  --survey-only         the map tab's closest view spans 500 m\n"
    "  --direct-entry        (web) waits for the host's entry with the aerial view hidden\n"
    "  --paint=N             car paint 0 to 5\n"
    "  --mobile-budget       the power and frame budget on the desktop too\n"
    "  --feed=PORT-KEY       talks to the host over the loopback pipe\n"
    "  -h, --help            prints this and exits\n"
    "\n"
    "Exit code 1: the district could not be loaded. SIGINT or SIGTERM end the game with 130 or 143.\n";

// The aerial model of an arrival at the end of a run:
//   CITY AERIAL tiles=<built> queued=<distinct tiles queued> left=<still queued> covers=<layers in use>
//   houses=<n> hipped=<n> trees=<points of the tiles> scattered=<n> strips=<lane rows> labels=<n>
//   pages=<detail pages placed> late_us=<the longest tile tick past its deadline>
void print_aerial(const city::drive& game) {
  const city::skyline* sky = game.vista->sky;
  if (sky == nullptr) return;
  const city::skyline::Tally& t = sky->tally;
  std::string line = "CITY AERIAL tiles=" + std::to_string(t.built);
  line += " queued=" + std::to_string(t.queued);
  line += " left=" + std::to_string(sky->queue.size());
  line += " covers=" + std::to_string(sky->slots.size());
  line += " houses=" + std::to_string(t.houses);
  line += " hipped=" + std::to_string(t.hipped);
  line += " trees=" + std::to_string(t.trees);
  line += " scattered=" + std::to_string(t.scattered);
  line += " strips=" + std::to_string(t.strips);
  line += " labels=" + std::to_string(t.labels);
  line += " pages=" + std::to_string(game.scenery.pages.size());
  line += " late_us=" + std::to_string(t.late_usec);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  engine::AppArgs args(argc, argv);
  for (const std::string& a : args.user_args()) {
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
  }
  std::unique_ptr<engine::Backend> backend = engine::make_backend(city::run_harness::window_options());
  auto* sdl = dynamic_cast<engine::SdlBackend*>(backend.get());
  const std::optional<double> frames = harness_value("CITY_FRAMES");
  const std::optional<double> seconds = harness_value("CITY_SECONDS");
  // Test harness: scripted keys and touches, saved frames, only the pictured frames drawn
  // (CITY_KEYS, CITY_TOUCHES, CITY_SHOT, CITY_DRAW; core/run_harness.h).
  const std::unique_ptr<city::run_harness> harness =
      city::run_harness::from_environment(
          *backend, [sdl] { return sdl != nullptr ? sdl->renderer() : nullptr; }, frames.has_value());

  // The game's sounds mix here; the device pulls them on its own thread. Without a device the game
  // carries on silent. Both outlive the world scene.
  engine::AudioMixer mixer;
  engine::SdlAudioOutput audio;
  if (std::string why; !audio.open(mixer, 48000, &why)) std::fprintf(stderr, "Playing silent: %s\n", why.c_str());

  engine::SceneTree tree;
  engine::MainLoop loop(harness ? static_cast<engine::Backend&>(*harness) : *backend, tree);
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge page;

  city::drive_services services{loop, physics, page, args.user_args(), "data", false, {}};
  // The settings file lives in the per-user data folder; without one, in the working directory.
  // (Built from a count and a character: GCC 12 at -O3 warns falsely about copying the literal.)
  std::string no_folder;
  services.settings_dir = engine::user_data_dir("city", &no_folder);
  if (services.settings_dir.empty()) {
    services.settings_dir = std::string(1, '.');
    std::fprintf(stderr, "No per-user data folder (%s): the settings file is kept in %s\n", no_folder.c_str(),
                 engine::absolute_path(".").c_str());
  }
  services.mixer = &mixer;
  if (sdl != nullptr) {
    city::renderer_services(services, sdl);
    services.save_frame = [sdl](const std::string& path) {
      engine::Renderer* renderer = sdl->renderer();
      return renderer != nullptr && renderer->save_png(path);
    };
  }
  services.platform = engine::os_name();

  auto world = std::make_unique<city::drive>(services);
  city::drive* game = world.get();
  loop.on_event = [game](const engine::InputEvent& event) { game->input(event); };
  // After SDL has set up its own handlers: these take their place in every mode.
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
  loop.on_frame = [game, &loop](double) {
    if (stop_signal == 0 || loop.exit_requested()) return;
    engine::InputEvent quit;
    quit.type = engine::EventType::quit;
    game->input(quit);
    loop.request_exit(128 + static_cast<int>(stop_signal));
  };
  tree.set_current_scene(std::move(world));
  // Start-up is over and the host link holds the feed key: no other copy of it stays, the
  // process's command line included.
  args.scrub_secrets();
  engine::scrub_secret_arguments(services.arguments);
  engine::scrub_secret_arguments(argc, argv);

  // A picture the harness cannot write ends the run as the sample's does: one line, exit 9.
  if (harness) {
    harness->on_unsaved = [game, &loop](const std::string& path) {
      game->report_error("Cannot save the picture to " + path);
      loop.request_exit(city::drive::PICTURE_NOT_SAVED);
    };
    harness->must_draw = [game] { return game->frame_read_waiting(); };
  }
  int code = 0;
  if (frames && game->started) {
    // A simulated time line at 60 frames a second: the same steps on any machine.
    engine::ManualClock manual(1000000);
    engine::set_clock(&manual);
    const int64_t count = static_cast<int64_t>(*frames);
    body_watch watch;
    crash_watch crashes;
    ride_watch rides;
    ring_watch ring;
    street_watch streets;
    walk_watch walks;
    bus_watch bus;
    power_watch power;
    grass_watch grass;
    host_watch host;
    arrival_watch arrival;
    flight_watch flight;
    tab_watch tab;
    city::phone_taps taps;
    phone_watch phone;
    photo_watch photo;
    city::controls_watch controls;
    city::car_watch car;
    radar_watch minimap;
    places_watch places;
    map_watch map;
    city::friends_watch friends;
    city::race_watch races;
    city::trip_watch trip;
    city::job_watch jobs;
    city::indoor_watch indoors;
    city::stage_watch stage;
    city::wallet_watch wallet;
    city::walk_steer steer(std::getenv("CITY_STEER"));
    // The real time the last frame on a host's pipe began (below).
    auto paced = std::chrono::steady_clock::now();
    city::stairs_watch stairs;
    city::wall_watch walls;
    city::quarter_watch quarters;
    for (int64_t i = 0; i < count && !loop.exit_requested(); ++i) {
      taps.run(harness.get(), *game);
      ask_routes(harness.get(), *game, static_cast<double>(manual.now_usec() - 1000000) * 1e-6);
      steer.apply(*game, static_cast<double>(manual.now_usec() - 1000000) * 1e-6, harness.get());
      // A game on a host's pipe keeps to the host's clock: a simulated frame never takes less
      // than its real time, since the pipe's silence limit counts the game's time and the host
      // keeps it alive in its own. After a slow frame (a picture drawn on a loaded machine) the
      // time line stays behind rather than racing to catch up, when a second of the host's
      // would be many of the game's.
      if (game->feed->active()) {
        std::this_thread::sleep_until(paced + std::chrono::microseconds(16667));
        paced = std::chrono::steady_clock::now();
      }
      loop.iterate(manual.now_seconds());
      finish_background_load(*game);
      const double t = static_cast<double>(manual.now_usec() - 1000000) * 1e-6;
      watch.look(*game, t);
      crashes.look(*game, t);
      rides.look(*game, t);
      ring.look(*game);
      streets.look(*game, t);
      walks.look(*game);
      bus.look(*game);
      power.look(*game, loop, t);
      grass.look(*game, loop);
      host.look(*game, t);
      arrival.look(*game, t);
      flight.look(*game, t);
      tab.look(*game, t);
      phone.look(*game, t);
      photo.look(*game, t);
      controls.look(*game, t);
      car.look(*game, t);
      minimap.look(*game, t);
      places.look(*game, t);
      map.look(*game, t);
      stairs.look(*game);
      walls.look(*game);
      quarters.look(*game, t);
      friends.look(*game, t);
      races.look(*game, t);
      trip.look(*game, t);
      jobs.look(*game, t);
      jobs.career_look(*game, t);
      indoors.look(*game, t);
      stage.look(*game, t);
      wallet.look(*game, t);
      manual.advance_usec(16667);
    }
    const double elapsed = static_cast<double>(manual.now_usec() - 1000000 - 16667) * 1e-6;
    print_summary(*game, loop, elapsed);
    print_aerial(*game);
    ring.print();
    streets.print(*game);
    walks.print();
    bus.print();
    grass.print(*game);
    stairs.print();
    walls.print();
    city::print_sea(*game);
    friends.print(*game, elapsed);
    jobs.print_career(*game, elapsed);
    stage.print(*game, elapsed);
    engine::set_clock(nullptr);
    code = loop.exit_code();
  } else if (seconds && game->started) {
    const engine::Clock& clock = engine::clock();
    const double begin = clock.now_seconds();
    power_watch power;
    city::phone_taps taps;
    city::friends_watch friends;
    city::race_watch races;
    city::trip_watch trip;
    city::stage_watch stage;
    city::wallet_watch wallet;
    phone_watch phone;
    city::walk_steer steer(std::getenv("CITY_STEER"));
    while (!loop.exit_requested() && clock.now_seconds() - begin < *seconds) {
      taps.run(harness.get(), *game);
      ask_routes(harness.get(), *game, clock.now_seconds() - begin);
      steer.apply(*game, clock.now_seconds() - begin, harness.get());
      const bool drawn = loop.iterate(clock.now_seconds());
      power.look(*game, loop, clock.now_seconds() - begin);
      friends.look(*game, clock.now_seconds() - begin);
      races.look(*game, clock.now_seconds() - begin);
      trip.look(*game, clock.now_seconds() - begin);
      stage.look(*game, clock.now_seconds() - begin);
      wallet.look(*game, clock.now_seconds() - begin);
      phone.look(*game, clock.now_seconds() - begin);
      if (!drawn) {
        const double wait = loop.seconds_until_next_frame(clock.now_seconds());
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(wait * 1e6) + 100));
      }
    }
    print_summary(*game, loop, clock.now_seconds() - begin);
    print_aerial(*game);
    friends.print(*game, clock.now_seconds() - begin);
    stage.print(*game, clock.now_seconds() - begin);
    code = loop.exit_code();
  } else {
    code = loop.run(engine::clock());
  }
  // The world scene goes before the services it holds.
  tree.set_current_scene(nullptr);
  return code;
}
