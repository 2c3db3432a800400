// The fixed physics step of the main object, the vehicle integration in its middle and the camera
// rig that places the one camera for every view, with the operations that place, reset or swap the
// vehicle.
#include "core/drive.h"

#include "engine/core/clock.h"
#include "engine/data/number_text.h"
#include "vehicles/parking_assist.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace city {

using engine::vec2;
using engine::vec3;
using engine::vec4;

namespace {

constexpr vec3 UP{0.0f, 1.0f, 0.0f};
constexpr float STEP_ANGLE = 0.002f;   // rad of turn before the wheels are probed again
constexpr float STEP_METRES = 0.02f;   // m of travel before the wheels are probed again
constexpr float KERB = 0.5f;           // a wheel height step this big is a kerb face, not a bump
constexpr float MAX_LIFT = 0.18f;
constexpr std::string_view PRESSED_TINT = "75e4c9";
constexpr std::array<std::string_view, 4> WEATHER_CAPTIONS{"Сухо", "Дождь", "Снег", "Лёд"};

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The forward (+z) and left (+x) axes of a yaw.
vec3 forward_of(float yaw) { return {std::sin(yaw), 0.0f, std::cos(yaw)}; }
vec3 left_of(float yaw) { return {std::cos(yaw), 0.0f, -std::sin(yaw)}; }

// The yaw of a node's forward axis in world space.
float yaw_of(const engine::Node& node) {
  const vec3 f = node.global_transform().basis * vec3(0.0f, 0.0f, 1.0f);
  if (!(f.x * f.x + f.z * f.z > 1e-12f)) return 0.0f;
  return std::atan2(f.x, f.z);
}

float horizontal_distance(const vec3& a, const vec3& b) { return glm::length(vec2(a.x - b.x, a.z - b.z)); }

int64_t whole(double v) { return engine::round_to_int(v).value_or(0); }

}  // namespace

float drive::weather_grip(int weather, float at_speed) {
  switch (weather) {
    case 1:
      return 0.79f - 0.19f * engine::smoothstep(14.0f, 24.0f, std::fabs(finite_or(at_speed, 0.0f)));
    case 2:
      return 0.58f;
    case 3:
      return 0.33f;
    default:
      return 1.0f;
  }
}

float drive::wheelbase() const { return riding() ? MOTO_BASE : handling::BASE; }

// ---- the physics step -------------------------------------------------------------------------

drive::Controls drive::read_controls() const {
  const engine::Backend& keys = services_.loop.backend();
  const auto held = [&keys](engine::Key a, engine::Key b) { return keys.is_key_held(a) || keys.is_key_held(b); };
  Controls c;
  c.throttle = pressed("gas") || held(engine::Key::w, engine::Key::up);
  c.brake = pressed("brake") || held(engine::Key::s, engine::Key::down);
  const float l = pressed("left") || held(engine::Key::a, engine::Key::left) ? 1.0f : 0.0f;
  const float r = pressed("right") || held(engine::Key::d, engine::Key::right) ? 1.0f : 0.0f;
  c.turn = l - r;
  if (pad->finger != -2 && touches.count(pad->finger) != 0 && std::isfinite(pad->axis.x) &&
      std::isfinite(pad->axis.y)) {
    c.stick = pad->axis;
  }
  // The wheel gives stick.x > 0 for a clockwise turn, which steers right.
  if (!pad->foot) c.turn = std::clamp(c.turn - c.stick.x, -1.0f, 1.0f);
  c.slide = pressed("drift") || keys.is_key_held(engine::Key::space);
  c.forward = static_cast<float>(c.throttle) - static_cast<float>(c.brake);
  return c;
}

void drive::physics_step(double dt) {
  ++engine_steps;
  if (!started || !std::isfinite(dt) || dt < 0.0) return;
  // 1. The arrival's landing.
  if (vista->arriving && !suspended) {
    vista->landing_tick(dt);
    return;
  }
  // 2. Nothing moves behind a pause, the phone, the map or the layout editor.
  if (suspended || handset->visible || vista->visible || editor->visible) return;
  // 3. Photo mode.
  if (lens->visible) {
    lens->move(dt);
    if (engine_steps % 12 == 1) update_lights();
    return;
  }
  // 4. Controls.
  Controls c = read_controls();
  // 5. Interior.
  if (room->active) {
    const float turn = pad->foot ? c.turn - c.stick.x : c.turn;
    room->tick(dt, c.forward - c.stick.y, turn);
    return;
  }
  const int64_t now = engine::ticks_msec();
  const auto has = [this](const char* key) { return tapped.count(key) != 0; };
  // 6. A race takes the requests: reset and job withdraw, reset still returns the car to the start.
  if (party.race.active) {
    const bool reset = has("reset");
    if (reset || has("job")) party.race.withdraw(party);
    tapped.clear();
    if (reset) tapped["reset"] = 1;
    if (now < party.race.start) {
      c.throttle = c.brake = false;
      c.turn = 0.0f;
      c.forward = 0.0f;
    }
  }
  // 7. The phone request; opened while driving outside the room, it is the pause page.
  if (has("phone") && (std::fabs(speed) < IDLE_SPEED || !party.joined) &&
      !person->in_door_move()) {
    tapped.clear();
    handset->open();
    return;
  }
  // 8. A passenger in a friend's car.
  if (party.driver != 0) {
    party.passenger_view(dt);
    if (engine_steps % 12 == 1) update_lights();
    return;
  }
  // 9. Counted steps.
  frames += 1;

  const bool on_foot = person->walking;
  const bool boarding = person->in_door_move();
  const bool analog = handset->analog;
  const bool courier = radar->mission;
  const bool stroll_job = radar->walk.active;
  const bool any_job = courier || stroll_job;

  // 10. Shore visit and reset.
  const bool coast_asked = has("coast");
  const bool reset_asked = has("reset");
  if (coast_asked) visit_shore(tapped["coast"]);
  if (reset_asked) {
    radar->cancel_route();
    if (radar->walk.active) {
      radar->toggle_walk();
      handset->pocket.job_start(false);
    }
    if (radar->mission) {
      radar->toggle();
      handset->pocket.job_start(false);
    }
    respawn();
  }
  if (!party.crew.empty() && (coast_asked || reset_asked)) party.stop();

  // Situation flags.
  const bool idle = std::fabs(speed) < IDLE_SPEED && !boarding;
  const bool on_start = horizontal_distance(vehicle->global_position(), START) < 35.0f;
  const bool strolling = on_foot && !person->resting && person->bend == 0.0f && !courier;
  const bool job_available = idle && (strolling || (!on_foot && (on_start || any_job)));
  const bool seated = person->resting || person->bend > 0.0f;
  const bool callable = on_foot && person->air < 0.02f && party.passengers.empty() && !person->reachable();
  const auto button = [this](const char* key) -> engine::Button* {
    const auto it = buttons.find(key);
    return it == buttons.end() ? nullptr : it->second;
  };
  const auto show = [&button](const char* key, bool shown, std::string_view caption = {}) {
    engine::Button* b = button(key);
    if (b == nullptr) return;
    b->visible = shown;
    if (!caption.empty() && b->text() != caption) b->set_text(std::string(caption));
  };

  // 11. Jobs and weather.
  show("weather", idle && !analog, WEATHER_CAPTIONS[static_cast<size_t>(std::clamp(climate, 0, 3))]);
  if (has("job") && job_available && party.tour.phase == 0) {
    if (strolling || stroll_job) {
      radar->toggle_walk(handset->pocket.can_credit());
      handset->pocket.job_start(radar->walk.active, true);
    } else {
      radar->toggle();
      handset->pocket.job_start(radar->mission);
    }
  }
  const bool job_running = radar->mission || radar->walk.active;
  const bool job_shown = job_available && (!analog || job_running);
  handset->job_available = job_available && party.tour.phase == 0;
  {
    std::string_view caption = "Курьер";
    if (strolling) caption = handset->pocket.can_credit() ? "Три витрины" : "Прогулка";
    if (job_running) caption = radar->walk.course ? "Задание" : "Отменить";
    show("job", job_shown, caption);
  }
  if (has("weather") && idle) set_weather((climate + 1) % 4);

  // 12. Doors.
  room->scan(*this, dt);
  if (room->candidate >= 0 && has("board")) {
    party.stop();
    room->enter(*this, room->candidate);
    return;
  }
  // 13. Repair.
  if (incidents.disabled && has("board") && !on_foot) {
    incidents.repair(*this);
    tapped.erase("board");
  }
  // 14. On-foot controls: the joystick walks along the reference direction it froze.
  c.stick_angle = engine::INF;
  if (on_foot && pad->foot && analog && !person->resting && !boarding) {
    if (!pad->look) {
      pad->direction = yaw_of(*person);
      pad->look = true;
    }
    const float magnitude = glm::length(c.stick);
    if (magnitude * magnitude > 0.0001f) {
      c.stick_angle = pad->direction + chase.yaw * chase.blend + std::atan2(-c.stick.x, -c.stick.y);
      c.forward = 0.52f * magnitude + 0.48f * engine::smoothstep(0.72f, 1.0f, magnitude);
      c.turn = 0.0f;
    } else if (c.turn != 0.0f || c.forward != 0.0f) {
      pad->look = false;
    }
  } else {
    pad->look = false;
  }
  // 15. Calling the car.
  if (has("board") && on_foot && !person->reachable() && person->nearest < 0 && !boarding) {
    tapped.erase("board");
    if (nearby_car()) {
      face_car();
    } else if (now >= call_until) {
      if (vista->launch.summon(*this)) {
        const float metres = glm::length(person->global_position() - vehicle->global_position());
        call_notice = "Авто рядом · " + engine::format_int(std::isfinite(metres) ? whole(metres) : 0) + " м";
      } else {
        call_notice = "Подойди к дороге";
      }
      call_until = now + NOTICE_MS;
    }
  }
  // 16. The player's body.
  const engine::Backend& keys = services_.loop.backend();
  person->sprint = keys.is_key_held(engine::Key::left_shift) || keys.is_key_held(engine::Key::right_shift);
  person->step(dt, c.forward, c.turn, has("drift"), has("board"), std::fabs(speed) < DOOR_SPEED,
               c.stick_angle);
  // 17. Boarding outcome.
  if (has("board")) {
    if (person->in_door_move()) {
      door_notice_until = 0;
      handset->pocket.interrupt_walk("Три витрины · Маршрут отменён");
      clear_controls();
    } else if (!person->walking && !incidents.disabled && std::fabs(speed) < DOOR_SPEED) {
      door_notice_until = now + NOTICE_MS;
    } else if (person->walking && !person->resting && person->bend == 0.0f && person->reachable()) {
      call_notice = "Подойди ближе к двери";
      call_until = now + NOTICE_MS;
    }
  }
  // 18. The control profile follows the player.
  handset->sync_controls();
  // 19. View button.
  const bool concert = analog && !job_shown && !party.race.active && party.stage.floor_access(party);
  engine::Button* view = button("view");
  if (concert && view != nullptr) {
    if (engine::Button* job = button("job")) {
      view->position2d = job->position2d;
      view->size = job->size;
      view->modulate.a = job->modulate.a;
    }
  }
  const bool view_shown =
      concert || (!person->in_door_move() && person->bend == 0.0f && !(analog && person->walking));
  if (view != nullptr) view->visible = view_shown;
  if (has("view") && concert) {
    handset->open();
    handset->trigger("page19");
    return;
  }
  if (has("view") && view_shown && !incidents.disabled) {
    if (person->walking) {
      person->running = !person->running;
    } else if (riding()) {
      tight_view = !tight_view;
    } else if (cabin.attached()) {
      cabin->enabled = !cabin->enabled;
    }
  }
  // 20. The requests are consumed.
  tapped.clear();
  const bool now_free = person->walking || person->in_door_move();
  if (now_free && cabin.attached()) cabin->enabled = false;
  const bool cockpit_view = cabin.attached() && cabin->enabled;
  // 21. Captions and visibility of the other buttons.
  if (view != nullptr) {
    std::string_view caption = cockpit_view ? "Сзади" : "Салон";
    if (riding()) caption = tight_view ? "Дальше" : "Ближе";
    if (person->walking) caption = concert ? "Сцена" : person->running ? "Шаг" : "Бег";
    if (view->text() != caption) view->set_text(std::string(caption));
  }
  body->visible = !cockpit_view;
  show("phone", idle || (!party.joined && !person->in_door_move()), idle ? "Меню" : "Пауза");
  if (cockpit_view || person->in_door_move() || person->bend > 0.0f) chase.reset();
  {
    const bool bench = person->nearest >= 0;
    const bool door = room->candidate >= 0;
    const bool reach = person->reachable() || callable || bench || door;
    std::string_view caption = person->walking ? "Сесть" : "Из авто";
    if (bench) {
      caption = seated ? "Встать" : "На лавку";
    } else if (person->walking && callable) {
      caption = nearby_car() ? "Где авто?" : analog ? "Вызвать авто" : "Позвать";
    }
    if (door) caption = "Войти";
    const bool wrecked = incidents.disabled && !person->walking;
    if (wrecked) {
      caption = "Ремонт";
      if (view != nullptr) view->visible = false;
    }
    show("board", std::fabs(speed) < DOOR_SPEED && !person->in_door_move() && reach, caption);
  }
  {
    const bool pedals = !seated && !person->in_door_move();
    const bool walker_pedals = person->walking;
    show("left", pedals);
    show("right", pedals);
    show("gas", pedals, walker_pedals ? "Вперёд" : "Газ");
    show("brake", pedals, walker_pedals || reverse_time >= REVERSE_ENGAGE ? "Назад" : "Тормоз / R");
    show("drift", pedals, walker_pedals ? "Прыжок" : "Ручник");
  }
  // 22. Nothing drives while the player is out of the vehicle.
  c.free = now_free;
  if (now_free) {
    c.throttle = c.brake = c.slide = false;
    c.turn = 0.0f;
    speed = 0.0f;
    drift = 0.0f;
  }
  // 23. The test modes drive by script.
  test_pedals(c);
  // 24. Vehicle and camera.
  integrate(dt, c);
  // 25. The lamp pool.
  if (frames % 12 == 1) update_lights();
  // 26. The cockpit: dashboard, mirrors and the parking assist.
  if (cabin.attached()) {
    cabin->tick(dt, vehicle, speed, steer, climate, !now_free, low_memory_seconds <= 0.0 && power.system_level < 3,
                power.reduced());
  }
  // 27. Rain and snow fall around the camera.
  {
    const vec3 eye = camera->global_position();
    const vec3 ahead = forward_of(heading);
    if (engine::finite(eye)) drops->set_position(eye + UP * 7.0f + ahead * 6.0f);
  }
  // 28. The minimap.
  radar->tick(dt, now_free ? static_cast<engine::Node*>(person.get()) : vehicle, vehicle, now_free,
              person->walking && !person->in_door_move() && !seated && person->air < 0.02f,
              person->step_speed < radar::STILL_SPEED);
  // 29. Group trip and race.
  if (party.tour.phase != 0) {
    show("job", false);
    party.tour.tick(party, dt);
  }
  if (party.race.active) {
    show("job", true, "Отмена");
    show("phone", false);
    show("board", false);
    show("weather", false);
    show("view", false);
    party.race.tick(party, dt);
  }
  // 30. The traffic clock, then the skid marks on it.
  road_time += dt;
  if (traces.attached()) traces->tick(*this, !now_free && !incidents.disabled);
  // 31. Ambient actors on the steps the budget releases.
  const double crowd = power.ambient_delta(dt, party.joined);
  engine::Node* subject = now_free ? static_cast<engine::Node*>(person.get()) : vehicle;
  if (crowd > 0.0) {
    boulevard->update(road_time, crowd, traffic, subject, camera->global_position(), grip);
    commute.tick(*this, subject, crowd, grip);
  }
  // 32. Contacts with all traffic, the ring's vehicles first, on every step.
  incidents.contacts(*this, traffic, now_free);
  incidents.contacts(*this, commute.fleet, now_free);
  // 33. Pedestrians, with the ring vehicles followed by the side-street fleet.
  if (crowd > 0.0) {
    std::vector<engine::Node*> cars = traffic;
    cars.insert(cars.end(), commute.fleet.begin(), commute.fleet.end());
    people.tick(*this, crowd, cars);
  }
  // 34. Roadside grass.
  const bool grass = low_memory_seconds <= 0.0 && !power.saver && power.system_level < 2;
  if (grass) roadside.tick(*this, subject->global_position());
  if (roadside.holder != nullptr) roadside.holder->visible = grass;
  // 35. Experience.
  career.tick(*this, dt);
  // 36. Button tint while held.
  for (const auto& [key, b] : buttons) {
    if (b == nullptr) continue;
    const float alpha = b->self_modulate.a;
    b->self_modulate = (pressed(key) ? engine::Color::hex(PRESSED_TINT) : engine::Color()).with_alpha(alpha);
  }
  // 37. Page state (web).
  if (services_.web && frames % 12 == 0) {
    const std::array<std::string, WEB_KEYS.size()> values{
        person->in_door_move() ? "change" : (person->walking ? "walk" : "drive"),
        std::to_string(climate),
        std::to_string(radar->mission ? radar->checkpoint + 1 : 0),
        radar->walk.active ? "true" : "false",
        cockpit_view ? "true" : "false",
        cabin.attached() && cabin->frame != nullptr && cabin->frame->visible ? "true" : "false",
        std::to_string(whole(static_cast<double>(person->air) * 100.0)),
        chase.blend > 0.5f ? "true" : "false",
        std::to_string(quarters.size()),
        std::to_string(whole(static_cast<double>(speed) * 3.6)),
    };
    std::string joined;
    for (const std::string& v : values) joined += v + "\n";
    if (joined != web_state) {
      // The previous list, one value a line.
      std::array<std::string, WEB_KEYS.size()> before{};
      size_t k = 0;
      for (size_t at = 0, next = 0; k < before.size() && (next = web_state.find('\n', at)) != std::string::npos;
           at = next + 1) {
        before[k++] = web_state.substr(at, next - at);
      }
      for (size_t i = 0; i < values.size(); ++i) {
        if (web_state.empty() || before[i] != values[i]) {
          services_.page.set_body_attribute("data-" + std::string(WEB_KEYS[i]), values[i]);
        }
      }
      web_state = joined;
    }
  }
  // 38. The drive test.
  if (self_test) verify_drive();
}

// ---- the vehicle integration ------------------------------------------------------------------

void drive::integrate(double step, Controls& c) {
  const float dt = std::max(0.0f, finite_or(static_cast<float>(step), 0.0f));
  const bool moto_on = riding();
  const float base = wheelbase();
  const int style = std::clamp(coupe->body_style, 0, fastback::STYLES - 1);
  const bool wrecked = incidents.disabled;
  // A broken value from anywhere starts over from rest rather than spreading into the transforms.
  if (!std::isfinite(speed) || !std::isfinite(drift) || !std::isfinite(steer)) speed = drift = steer = 0.0f;
  if (!std::isfinite(heading)) heading = visual_heading = HEADING;
  if (!std::isfinite(visual_heading)) visual_heading = heading;
  if (!std::isfinite(front) || !std::isfinite(rear)) front = rear = vehicle->position().y;
  if (!std::isfinite(reverse_time)) reverse_time = 0.0f;

  // 1. Reverse timer: the brake held at a standstill counts up to reverse.
  if (c.brake && !c.slide && speed <= 0.01f) {
    reverse_time = std::min(REVERSE_HOLD, reverse_time + dt);
  } else {
    reverse_time = 0.0f;
  }
  if (c.brake && !c.slide && speed < -0.05f) reverse_time = std::max(REVERSE_ENGAGE, reverse_time);
  // 2. Time before another hit counts.
  incidents.cooldown = std::max(0.0f, finite_or(incidents.cooldown - dt, 0.0f));
  // 3. A wrecked car does not drive.
  if (wrecked) {
    c.throttle = c.brake = false;
    c.turn = 0.0f;
    speed = drift = reverse_time = 0.0f;
  }
  // 4.
  previous_speed = speed;
  // 5. The reverse cap: the car backs off slowly and speeds up after holding the brake.
  float cap = moto_on ? 7.0f : engine::lerp(1.72f, 7.0f, engine::smoothstep(1.59f, 3.98f, reverse_time));
  // Closing in on an obstacle behind, the parking assist slows the car to a creep.
  if (cabin.attached() && cabin->assist != nullptr && cabin->assist->visible &&
      cabin->assist->nearest < parking_assist::REACH) {
    cap = std::min(cap, parking_assist::speed_cap(cabin->assist->nearest));
  }
  // 6. Target speed.
  float target = 0.0f;
  if (c.brake) {
    target = reverse_time >= REVERSE_ENGAGE ? -cap : 0.0f;
  } else if (c.throttle) {
    target = TOP_SPEED;
  }
  if (moto_on) target = std::max(target, -MOTO_REVERSE);
  // 7. Grip and drive force.
  grip = weather_grip(climate, speed);
  float power_now = moto_on ? MOTO_POWER : motor::POWER[static_cast<size_t>(style)];
  if (!moto_on) {
    grip *= finite_or(coupe->traction, 1.0f);
    power_now = handling.drive_force(style, speed, power_now);
  }
  power_now *= finite_or(powertrain.torque, 1.0f);
  // 8. Rolling backward with no pedal, the car brakes itself to a halt.
  const bool backing_stop = !moto_on && speed < 0.0f && !c.throttle && !c.brake;
  // 9. The speed law.
  speed = fastback::advance(speed, target, (front - rear) / base, grip, power_now, c.brake || backing_stop, c.slide,
                            dt, moto_on ? 0 : style, moto_on ? 0.0f : handling.load);
  // 10. Yaw rate.
  float yaw = 0.0f;
  if (c.free || wrecked) {
    handling.reset();
    steer = 0.0f;
  } else if (moto_on) {
    handling.reset();
    steer = engine::ease(steer, c.turn, std::max(0.0f, 9.0f - 0.14f * std::fabs(speed)), dt);
    yaw = std::clamp(speed / 4.0f, -1.0f, 1.0f) * steer * (c.slide ? 2.0f : 1.45f) / (1.0f + 0.0048f * speed * speed);
    yaw *= std::sqrt(std::max(0.0f, grip)) * engine::lerp(1.15f, 0.84f, engine::smoothstep(3.0f, 21.0f, std::fabs(speed)));
    drift = (drift - dt * yaw * speed) * std::exp(-dt * grip * (c.slide ? 1.9f : 10.0f));
  } else {
    yaw = handling.corner(dt, style, speed, drift, c.turn, grip, c.brake, c.slide);
    steer = handling.rack;
    drift = handling.lateral;
  }
  // 11. The kick of the last hit turns the car and eats into its side speed, dying away.
  if (!c.free && !wrecked) {
    yaw += incidents.yaw_kick;
    drift -= dt * incidents.yaw_kick * speed;
  }
  incidents.yaw_kick = finite_or(incidents.yaw_kick * std::exp(-road_incidents::KICK_DECAY * dt), 0.0f);
  yaw = finite_or(yaw, 0.0f);
  drift = finite_or(drift, 0.0f);
  // 12. Heading.
  heading = engine::wrap_angle(finite_or(heading + dt * yaw, heading));
  vehicle->set_rotation_scale(vec3(0.0f, heading, 0.0f));
  const vec3 f = forward_of(heading);
  const vec3 x_axis = left_of(heading);
  // 13. Movement.
  if (!c.free) {
    vec3 at = vehicle->position();
    at.y = height_at(at);
    vehicle->set_position(at);
    // At low speed the car pivots about its rear axle.
    const float side = drift + (moto_on ? 0.0f : handling.centre_side(speed, dt) - handling.lateral);
    const vec3 velocity = f * speed + x_axis * finite_or(side, 0.0f);
    vehicle->velocity = engine::finite(velocity) ? velocity : vec3(0.0f);
    // A pedestrian in the path stops the vehicle dead.
    if (road_incidents::blocked(vehicle->global_transform(), vehicle->velocity * dt,
                                moto_on ? road_incidents::MOTO_REACH : road_incidents::CAR_REACH, pedestrians)) {
      speed = drift = 0.0f;
      vehicle->velocity = vec3(0.0f);
    }
    const vec3 before = vehicle->velocity;
    const bool contact = vehicle->move_and_slide(dt) && !vehicle->slide_collisions().empty();
    if (contact && since_contact > CONTACT_GAP) {
      // A new contact is a hit: a grazing touch keeps 94 % of the speed, a head-on hit 28 %.
      const engine::Collision& hit = vehicle->slide_collisions().front();
      const float closing = std::fabs(glm::dot(before, hit.normal));
      // Only a new contact strikes the car: a scrape along a wall is one hit, however long it lasts.
      incidents.strike(*this, hit.point, hit.normal, closing);
      if (engine::Node* parked = road_incidents::parked_car(hit.meta)) {
        road_incidents::halt(*parked, hit.point, -hit.normal, closing, true);
      }
      const float severity = std::clamp(closing / std::max(0.1f, glm::length(before)), 0.0f, 1.0f);
      speed *= engine::lerp(0.94f, 0.28f, finite_or(severity, 1.0f));
      drift = 0.0f;
      handling.rate *= 0.36f;
      ++hits;
    } else if (contact) {
      // A contact that goes on is no new hit: the car keeps what the slide along the surface made
      // of its motion (a scrape along a wall goes on, a car pushing into one stays put).
      speed = finite_or(glm::dot(vehicle->velocity, f), 0.0f);
      drift = 0.0f;
    }
    since_contact = contact ? 0.0f : since_contact + dt;
    // Ground follow under both axles.
    at = vehicle->position();
    front = height_at(at + f * (base * 0.5f));
    rear = height_at(at - f * (base * 0.5f));
    at.y = (front + rear) * 0.5f + 0.02f;
    vehicle->set_position(at);
    sample_tyres();
    // Inside the world and above the water, or back to the start.
    const bool inside = engine::finite(at) && at.x >= WORLD_LOW.x && at.x <= WORLD_HIGH.x && at.z >= WORLD_LOW.y &&
                        at.z <= WORLD_HIGH.y && at.y >= SEA_LEVEL;
    if (!inside) respawn();
  } else {
    since_contact = engine::INF;  // nothing is touched on foot
  }
  // 14. Body pose on the springs.
  const float accel = dt > 0.0f ? (speed - previous_speed) / dt : 0.0f;
  const vec2 lean = coupe->suspension(dt, (rear - front) / base, finite_or(accel, 0.0f), yaw * speed, lifts);
  if (moto_on) {
    // The motorcycle leans into the turn, and its fork dive lowers and pitches the body.
    body_roll = finite_or(moto->tick(dt, speed, steer, yaw, c.brake), 0.0f);
    body_height = -0.5f * moto->dive;
    body_pitch = finite_or(std::atan2(rear - front + moto->dive, MOTO_BASE), 0.0f);
  } else {
    body_height = finite_or(coupe->heave, 0.0f);
    body_pitch = finite_or(lean.x, 0.0f);
    body_roll = finite_or(lean.y, 0.0f);
  }
  body->set_position(vec3(0.0f, body_height, 0.0f));
  body->set_rotation_scale(vec3(body_pitch, 0.0f, body_roll));
  yaw_rate = yaw;
  // 15. The camera rig.
  camera_rig(dt, c, yaw);
  // 16. Gearbox.
  powertrain.tick(dt, moto_on ? powertrain::MOTORCYCLE : style, speed, c.throttle, c.brake, grip, c.slide);
  // 17. The car model.
  if (!moto_on) {
    coupe->tick(dt, speed, steer, c.brake, road_time, handling.angle, yaw, handling.rear_lock, powertrain.revs,
                powertrain.spin);
    coupe->spray(dt, speed, climate);
  }
  // 18. The wreck's roll or nose wobble and its hazard lamps.
  incidents.pose(*this, dt);
  // 19. Engine and tyre sound while someone drives.
  if (motor.enabled && !c.free && !walking()) {
    motor.tick(dt, speed, drift, moto_on ? powertrain::MOTORCYCLE : style, c.throttle, climate == 1, powertrain);
  }
  // 20. Seating: the figure at the wheel or on the motorcycle.
  if (!c.free) {
    if (moto_on) {
      person->ride(dt, body, moto->fork, body_roll);
    } else {
      const float pace = power.enabled ? static_cast<float>(power.fps) : 60.0f;
      const bool inside = cabin.attached() && cabin->enabled;
      person->seated(dt, body, coupe->steering_wheel, inside, yaw * speed, finite_or(accel, 0.0f), pace);
      // The friends seated in the car lean with it.
      party.carry(dt, yaw * speed);
    }
  }
  // 21. Brake lamps on the road.
  road_material->set_param("brake_glow", c.brake && speed >= 0.0f ? 1.0f : climate == 1 ? 0.26f : 0.054f);
  // 22. Cockpit camera.
  const bool cockpit_view = cabin.attached() && cabin->enabled;
  const vec3 at = vehicle->global_position();
  if (cockpit_view) {
    const vec2 screen = viewport();
    const float lens_base = screen.x < screen.y ? 68.0f : 58.0f;
    const vec3 eye = at + x_axis * 0.33f + f * 0.137f + UP * (1.265f + 0.38f * body_height);
    camera->fov = lens_base + 0.089f * chase.lens_speed;
    const float incline = engine::lerp(std::clamp((front - rear) / 2.78f, -0.31f, 0.31f), chase.pitch_grade,
                                       0.64f * engine::smoothstep(2.0f, 11.0f, speed));
    if (engine::finite(eye) && std::isfinite(incline)) {
      camera->set_position(eye);
      camera->look_at(eye + f * 10.0f + UP * (10.0f * incline - 0.987f));
      // The head leans with the body about the world's z axis.
      camera->transform.basis = engine::basis_from_euler(vec3(0.0f, 0.0f, 0.42f * body_roll)) * camera->transform.basis;
    }
  }
  // 23. Tree sightline: how much foliage lies between the camera and the subject.
  const vec3 eye = camera->global_position();
  const vec3 subject = c.free ? person->global_position() + UP * 0.94f : at;
  const float reach = glm::length(eye - subject);
  float depth = std::clamp(reach - (c.free ? 0.54f : 1.15f), 0.0f, 10.0f);
  if (cockpit_view || !std::isfinite(depth)) depth = 0.0f;
  const std::array<float, 4> line{eye.x, eye.y, eye.z, depth};
  float moved = 0.0f;
  for (size_t i = 0; i < 4; ++i) moved += (line[i] - sightline[i]) * (line[i] - sightline[i]);
  if (engine::finite(eye) && moved > 0.0004f) {
    const vec4 value(line[0], line[1], line[2], line[3]);
    if (bark) bark->set_param("chase_camera", value);
    if (canopy) canopy->set_param("chase_camera", value);
    if (clusters) {
      for (const engine::Surface& s : clusters->surfaces) {
        if (auto twigs = std::dynamic_pointer_cast<engine::ShaderMaterial>(s.material)) {
          twigs->set_param("chase_camera", value);
        }
      }
    }
    sightline = line;
  }
}

// ---- the camera rig ---------------------------------------------------------------------------

void drive::camera_rig(float dt, const Controls& c, float yaw) {
  (void)yaw;
  const bool moto_on = riding();
  const float base = wheelbase();
  const vec3 at = vehicle->global_position();
  const vec3 f = forward_of(heading);
  const vec3 x_axis = left_of(heading);
  // 1. The chase view follows a smoothed heading.
  visual_heading = engine::wrap_angle(engine::lerp_angle(visual_heading, heading, 1.0f - std::exp(-8.0f * dt)));
  chase.follow_drive(dt, speed, (front - rear) / base, steer);
  // 2. Vehicle eye.
  const vec3 behind = forward_of(visual_heading);
  vec3 car_eye;
  if (moto_on && tight_view) {
    car_eye = at - behind * 3.68f + UP * 2.35f;
    car_eye.y = std::max(car_eye.y, height_at(car_eye) + 0.66f);
  } else {
    car_eye = at - behind * (chase::DISTANCE + 0.063f * chase.lens_speed);
    car_eye.y = std::max(at.y + 3.3f, height_at(car_eye) + 1.2f);
  }
  // 3. Where the vehicle stands, for the road shader.
  road_material->set_param("car", vehicle->visible ? vec4(at.x, at.z, f.x, f.z) : vec4(-50000.0f, -50000.0f, 0.0f, 1.0f));
  // 4. Foot weight.
  const float transition = std::clamp(finite_or(person->transition, 0.0f), 0.0f, 1.0f);
  float foot = c.free ? 1.0f : 0.0f;
  if (transition > 0.0f) {
    const float seating = person->walking ? 1.0f - transition : transition;
    foot = 1.0f - engine::smoothstep(0.27f, 0.75f, seating);
  }
  walk_view = engine::ease(walk_view, foot, 5.7f, dt);
  // 5. Walk axis.
  const vec3 body_at = person->global_position();
  const float body_yaw = yaw_of(*person);
  // The joystick walks relative to its frozen reference heading, and the camera follows that; a door
  // move keeps the heading the body had when it began.
  const float walk_yaw = pad->look ? pad->direction : body_yaw;
  const vec3 walk = forward_of(transition > 0.0f ? finite_or(person->initial_angle, body_yaw) : walk_yaw);
  // 6. Framing near the stage.
  const float framing = std::clamp(finite_or(party.stage.wide_view(*this, walk, dt), 0.0f), 0.0f, 1.0f);
  // 7. Follow eye.
  const float bend = std::clamp(finite_or(person->bend, 0.0f), 0.0f, 1.0f);
  vec3 follow = body_at - walk * (3.79f + 1.48f * framing) + UP * (2.35f + 0.68f * framing) +
                (left_of(body_yaw) * 2.7f + forward_of(body_yaw) * 4.74f - UP * 0.72f) * bend;
  if (walk_view > 0.005f) {
    follow.y = std::max(follow.y, height_at(follow) + 0.68f);
    engine::RayQuery sight;
    sight.from = body_at + UP * 1.5f;
    sight.to = follow;
    sight.mask = chase::SOLID;
    sight.exclude = {person.get(), vehicle};
    const engine::RayHit hit = services_.physics.intersect_ray(sight);
    if (hit) follow = hit.point + hit.normal * 0.23f;
  }
  // 8. Boarding eye.
  const float boarding = std::sin(engine::PI * transition);
  // Through a door that cannot open fully the eye looks from higher up and further back.
  const bool narrow = !moto_on && person->swing_limit < driver::FULL_SWING;
  const vec3 door_eye = narrow ? vehicle->global_transform() * vec3(2.12f, 3.54f, -4.18f)
                               : at + x_axis * 4.86f + UP * 2.35f - f * 2.3f;
  // 9. Camera position.
  vec3 eye = engine::lerp(engine::lerp(car_eye, follow, walk_view), door_eye, boarding);
  // 10. Field of view.
  const vec2 screen = viewport();
  const float lens_base = screen.x < screen.y ? 68.0f : 58.0f;
  camera->fov = lens_base + 0.35f * chase.lens_speed + 8.0f * framing;
  // 11. Aim.
  const float airborne = finite_or(person->air, 0.0f);
  vec3 aim = engine::lerp(at + UP * 1.22f + f * 2.7f, body_at + UP * (1.15f + 0.45f * airborne) + walk * 0.89f, walk_view);
  aim = engine::lerp(aim, body_at + UP * 0.99f, bend);
  // 12. The chase frame: orbit and obstacle pull-in.
  if (!c.free && !(cabin.attached() && cabin->enabled)) {
    aim += x_axis * (0.72f * chase.corner) + UP * (3.25f * chase.pitch_grade);
    const chase::Frame framed = chase.place(dt, speed, at, visual_heading, eye, aim, services_.physics);
    eye = framed.eye;
    aim = framed.aim;
  } else if (person->walking && transition == 0.0f && bend == 0.0f) {
    const chase::Frame framed = chase.place(dt, person->step_speed, body_at, walk_yaw, eye, aim, services_.physics, true,
                                            pad->look);
    eye = framed.eye;
    aim = framed.aim;
  }
  // 13. Boarding keeps the eye clear of the car body.
  const vec3 subject = body_at + UP * 0.94f;
  if (transition > 0.0f) {
    eye = chase.at_door(dt, subject, eye, services_.physics);
    camera->near = chase.door_near(boarding, glm::length(eye - subject));
  } else {
    camera->near = 0.05f;
  }
  // 14.
  const vec3 look = engine::lerp(aim, subject, boarding);
  if (!engine::finite(eye) || !engine::finite(look)) return;
  camera->set_position(eye);
  if (glm::length(look - eye) > 1e-4f) camera->look_at(look);
}

// ---- placing the vehicle ----------------------------------------------------------------------

void drive::respawn() {
  if (started) ++respawns;
  reset_drive(START, HEADING);
  stream_delay = 0.0;  // the next frame streams around the start at once
}

void drive::reset_drive(const vec3& point, float direction) {
  incidents.repair(*this);
  chase.reset_drive();
  reverse_time = 0.0f;
  person->store();  // the player sits in the vehicle
  body_height = body_pitch = body_roll = 0.0f;
  moto->settle();  // no lean, the fork spring at rest
  lifts = {};
  tyre_sample = vec2(engine::INF, engine::INF);
  tyre_heading = engine::INF;
  if (cabin.attached()) cabin->enabled = false;
  walk_view = 0.0f;
  park_vehicle(point, direction);
  stream_city(point, vec3(0.0f));
  vec3 at = vehicle->position();
  at.y = height_at(point);
  vehicle->set_position(at);
  front = rear = at.y;
}

void drive::park_vehicle(const vec3& point, float direction) {
  const vec3 at = engine::finite(point) ? point : START;
  const float yaw = std::isfinite(direction) ? engine::wrap_angle(direction) : HEADING;
  vehicle->visible = true;
  vehicle->set_collision_layer(4);
  heading = visual_heading = yaw;
  vehicle->set_rotation_scale(vec3(0.0f, yaw, 0.0f));
  vehicle->set_position(at);
  vehicle->velocity = vec3(0.0f);
  tyre_sample = vec2(engine::INF, engine::INF);
  tyre_heading = engine::INF;
  front = rear = at.y;
  speed = previous_speed = drift = steer = 0.0f;
  since_contact = engine::INF;
  handling.reset();
  powertrain.reset();
  if (traces.attached()) traces->clear();
  coupe->settle();
  reverse_time = 0.0f;
  if (cabin.attached()) cabin->reset_reverse();
  door_notice_until = 0;
}

void drive::visit_shore(int id) {
  if (radar->mission || radar->walk.active) return;
  if (id < 0 || id >= static_cast<int>(coast::SPOTS.size())) return;
  const size_t i = static_cast<size_t>(id);
  radar->cancel_route();
  reset_drive(vec3(coast::PARKING[i].x, 0.0f, coast::PARKING[i].y), coast::HEADINGS[i]);
  vec3 spot(coast::SPOTS[i].x, 0.0f, coast::SPOTS[i].y);
  person->set_position(spot);
  stream_city(spot, vec3(0.0f));
  spot.y = height_at(spot);
  const vec2 aim = coast::AIMS[i];
  stand_on_foot(spot, std::atan2(aim.x - spot.x, aim.y - spot.z));
  stream_delay = 0.0;
}

void drive::stand_on_foot(const vec3& point, float yaw) {
  person->set_position(point);
  person->velocity = vec3(0.0f);
  person->set_rotation_scale(vec3(0.0f, yaw, 0.0f));
  person->walking = true;
  if (person->avatar != nullptr) {
    person->avatar->visible = true;
    person->avatar->set_position(vec3(0.0f));
  }
  walk_view = 1.0f;
}

void drive::sample_tyres() {
  if (riding()) {
    lifts = {};
    tyre_sample = vec2(engine::INF, engine::INF);
    tyre_heading = engine::INF;
    return;
  }
  const engine::Transform3D placed = vehicle->global_transform();
  const vec2 flat(placed.origin.x, placed.origin.z);
  const vec2 moved = flat - tyre_sample;
  const bool still = glm::dot(moved, moved) < STEP_METRES * STEP_METRES &&
                     std::fabs(engine::angle_difference(tyre_heading, heading)) < STEP_ANGLE;
  if (still) return;
  tyre_sample = flat;
  tyre_heading = heading;
  for (size_t i = 0; i < lifts.size(); ++i) {
    const auto& spot = fastback::WHEEL_SPOTS[i];
    const vec3 point = placed * vec3(spot[0], 0.0f, spot[1]);
    const float delta = height_at(point) - (spot[1] > 0.0f ? front : rear);
    // A step of half a metre or more (a kerb face, a bridge edge) is not a bump.
    lifts[i] = std::fabs(delta) < KERB ? std::clamp(delta, -MAX_LIFT, MAX_LIFT) : 0.0f;
  }
}

bool drive::nearby_car() const {
  if (!vehicle->visible) return false;
  const float d = glm::length(person->global_position() - vehicle->global_position());
  return std::isfinite(d) && d < CALL_REACH;
}

void drive::face_car() {
  const vec3 door = vehicle->global_transform() * vec3(1.7f, 0.0f, 0.0f);
  const vec3 direction = door - person->global_position();
  const float base = pad->look ? pad->direction : yaw_of(*person);
  chase.reset();
  if (engine::finite(direction)) chase.yaw = engine::wrap_angle(std::atan2(direction.x, direction.z) - base);
  chase.wait = 2.0f;
  call_notice = "К двери водителя";
  call_until = engine::ticks_msec() + NOTICE_MS;
}

bool drive::motorcycle(bool active) {
  if (incidents.disabled) return false;
  if (riding() == active) return true;
  if (party.driver != 0 || !party.crew.empty() || party.race.active || person->in_door_move() ||
      !(std::fabs(speed) <= DOOR_SPEED)) {
    return false;
  }
  if (!active && person->walking) {
    // Standing where the car would appear.
    const vec3 local = vehicle->global_transform().inverse() * person->global_position();
    if (std::fabs(local.x) < 1.32f && std::fabs(local.z) < 2.64f) return false;
  }
  if (active) moto->build();  // once
  if (services_.web) services_.page.set_body_attribute("data-motorcycle", active ? "true" : "false");
  person->motorbike = active;
  moto->visible = active;
  coupe->visible = !active;
  moto->roll = 0.0f;
  body_roll = 0.0f;
  tight_view = false;
  if (cabin.attached()) {
    cabin->enabled = false;
    if (cabin->dash != nullptr) cabin->dash->visible = false;
    if (cabin->frame != nullptr) cabin->frame->visible = false;
  }
  vehicle_box = active ? MOTO_BOX : CAR_BOX;
  vehicle->set_box(vehicle_box, vec3(0.0f, 0.8f, 0.0f));
  if (road_material) {
    road_material->set_param("underbody", active ? engine::ShaderColor{vec4(0.0f)} : fastback::underglow(coupe->light_id));
  }
  return true;
}

}  // namespace city
