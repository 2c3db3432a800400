/*
 * Turns each physics step into saved progress: distances, drift scores and milestone counters,
 * plus the text line that reports them. `tick` gathers the sample, `step` runs the dance, the
 * practice clock, the movement, the drift and the report check in that order, and a returned line
 * goes to the wallet. The parts share `elapsed`: closing a scored chain or raising a counter
 * pushes it to the report limit, so the change need not wait out the interval. Points and level
 * are derived from the two distances on demand and stored nowhere. The two page methods only read
 * this state and draw it, registering touch areas on the phone as they go.
 */
#include "phone/career.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/drive.h"
#include "engine/data/number_text.h"

namespace city {

using engine::Json;
using engine::vec2;
using engine::Rect2;

namespace {

constexpr std::string_view PLATE_ON = "173c43";
constexpr std::string_view PLATE_OFF = "ffffff11";
constexpr std::string_view TRACK = "ffffff19";

struct Badge {
  std::string_view title;
  std::string_view hint;
};
// The order must match the counters DELIVERY, WALK, CREW and DANCE, because `badges` pairs entry i
// with `milestones[i]`. RECORD has no entry; it is drawn as a line of its own.
constexpr std::array<Badge, 4> BADGES{{{"Курьер", "Доставь заказ"},
                                       {"Пешком по городу", "Заверши прогулку"},
                                       {"Водитель экипажа", "Довези друзей по маршруту"},
                                       {"В ритме сцены", "Танцуй у сцены в прямом эфире"}}};

// A finite number rounded to the nearest whole and saturated into [lo, hi].
int64_t clamp_whole(double v, int64_t lo, int64_t hi) {
  // An infinite value gives `lo` as well, not `hi`.
  if (!std::isfinite(v)) return lo;
  const double c = std::clamp(v, static_cast<double>(lo), static_cast<double>(hi));
  return std::clamp(engine::round_to_int(c).value_or(lo), lo, hi);
}

}  // namespace

// ---- the step -----------------------------------------------------------------------------------

void career::tick(drive& game, double dt) {
  Sample s;
  const driver& body = *game.person;
  s.on_foot = body.walking;
  const engine::Node* subject = s.on_foot ? static_cast<const engine::Node*>(game.person.get()) : game.vehicle;
  // With no vehicle the position is infinite, which fails the reach test in `step`, so the step
  // counts no distance.
  s.position = subject != nullptr ? subject->global_position() : engine::vec3(engine::INF);
  s.boarding = body.in_door_move();
  s.crashed = game.incidents.disabled;
  s.passenger = game.party.driver != 0;
  s.motorcycle = game.riding();
  s.race = game.party.race.active;
  s.seated = body.resting || body.bend > 0.0f;
  s.air = body.air;
  s.speed = game.speed;
  s.drift = game.drift;
  s.gesture = body.avatar != nullptr ? body.avatar->gesture : 0;
  s.stage_live = game.party.ready && game.party.stage.playing && game.party.stage.near(game.party);
  const std::string line = step(s, dt);
  if (!line.empty() && game.handset->pocket.command) game.handset->pocket.command(line);
}

std::string career::step(const Sample& s, double dt) {
  // An unusable step length becomes 0: the clocks stand still and the allowed reach shrinks to
  // REACH_SLACK.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // 1. Dance, the result's countdown, the practice clock.
  dance(s, dt);
  // Counted down before the practice clock runs, so a result set below in this same step keeps its
  // full time.
  result_time = std::max(0.0, result_time - dt);
  if (remaining > 0.0) {
    // A race or a ride as passenger breaks the practice off: the open chain is lost and no result
    // is shown.
    if (s.race || s.passenger) {
      remaining = 0.0;
      chain = 0.0;
    } else if (remaining <= dt) {
      // Must run while `remaining` is still above 0, since `finish_chain` credits `practice_best`
      // only then. A slide still going on at the bell is scored this way.
      finish_chain();
      result_time = RESULT;
      remaining = 0.0;
    } else {
      remaining -= dt;
    }
  }
  // 2. Movement: a jump, a door move, a wreck or a ride counts nothing and ends the chain unscored.
  const double metres =
      engine::finite(last) && engine::finite(s.position) ? static_cast<double>(glm::length(s.position - last)) : engine::INF;
  // Stored before the reach test, so a jump costs one step and the next one measures from the new
  // place.
  last = s.position;
  // The farthest believable move in this step. At 1/60 s that is 0.1 + 0.045 = 0.145 m on foot and
  // 0.6 + 0.045 = 0.645 m in a vehicle.
  const double reach = (s.on_foot ? FOOT_REACH : CAR_REACH) * dt + REACH_SLACK;
  // The negated comparison also catches a NaN distance. Returning here leaves `elapsed` as it is
  // and skips the report check, so no record goes out on such a step.
  if (s.boarding || s.crashed || s.passenger || !(metres <= reach)) {
    chain = 0.0;
    cool = 0.0;
    return {};
  }
  double& distance = s.on_foot ? walked : driven;
  distance = std::min(DISTANCE_CAP, distance + metres);
  // 3. Drift chains, in the car only.
  const bool sliding = !s.on_foot && !s.motorcycle && std::fabs(s.speed) > DRIFT_SPEED &&
                       std::fabs(s.drift) > DRIFT_SLIDE;
  if (sliding) {
    // The score grows by sideways speed times forward speed each second: 4 m/s sideways at 20 m/s
    // gives 80 a second, so a 2 s slide is worth 160.
    chain += dt * std::fabs(static_cast<double>(s.drift)) * std::fabs(static_cast<double>(s.speed));
    // Refilled on each sliding step, so slides separated by less than GRACE join into one chain.
    cool = GRACE;
  } else if (chain > 0.0) {
    cool -= dt;
    if (cool <= 0.0) finish_chain();
  }
  // 4. The report check.
  elapsed += dt;
  const bool grounded = std::isfinite(s.position.y) && s.position.y >= 0.25f && s.air <= 0.05f && !s.seated;
  // `elapsed` keeps growing while reports are barred, so the check falls on the first step that
  // meets all the conditions.
  if (!active || elapsed < REPORT_EVERY || !grounded) return {};
  // Reset even when the record turns out unchanged, so the next comparison is a full interval
  // away.
  elapsed = 0.0;
  const Json line{{"data", record(s.position, s.on_foot)}, {"op", "career"}};
  std::string text = engine::json_write(line);
  // The record holds whole metres, so a move too small to change a rounded figure produces the
  // same text and is not sent.
  if (text == prior) return {};
  prior = text;
  ++records_sent;
  return text;
}

void career::finish_chain() {
  // A shorter chain is dropped without a trace: 4.9 gives nothing, 5.0 scores 5.
  if (chain >= MIN_CHAIN) {
    const int64_t score = clamp_whole(chain, 1, SCORE_CAP);
    best.push_back(score);
    // Sorting the whole list also orders scores taken from a snapshot, which `restore` keeps as
    // they came. A new score equal to an old one lands behind it.
    std::stable_sort(best.begin(), best.end(), [](int64_t a, int64_t b) { return a > b; });
    if (best.size() > TOP) best.resize(TOP);
    if (remaining > 0.0) practice_best = std::max(practice_best, score);
    // Any value from REPORT_EVERY up will do. Both callers are in `step` ahead of the report
    // check, so the score can go out in the same step.
    elapsed = 3.0;
  }
  chain = 0.0;
}

void career::dance(const Sample& s, double dt) {
  // Leaving the gesture is what clears `dance_counted`; one dance held without a break counts
  // once, however long it lasts.
  if (s.gesture != DANCE_GESTURE) {
    dancing = 0.0;
    dance_counted = false;
    return;
  }
  if (dance_counted) return;
  // The time must be unbroken: if the stage drops out after 0.9 s, the count starts again from 0.
  if (!s.stage_live) {
    dancing = 0.0;
    return;
  }
  // The cap keeps one long frame from filling the second: a 0.5 s step adds 0.1, so at least ten
  // steps are needed.
  dancing += std::min(dt, DANCE_STEP);
  if (dancing >= DANCE_TIME - 1e-9) {  // ten steps of 0.1 s sum to just below 1
    mark(DANCE);
    dance_counted = true;
  }
}

// ---- the record ---------------------------------------------------------------------------------

Json career::record(const engine::vec3& at, bool on_foot) const {
  Json scores = Json::array();
  for (int64_t b : best) scores.push_back(b);
  const auto metres = [](double v) { return std::isfinite(v) ? std::floor(v) : 0.0; };
  // The order is the format the host reads. Distances are floored, while coordinates are rounded
  // first, so for them `metres` only replaces a non-finite value with 0.
  Json out = Json::array({metres(driven), metres(walked), scores, metres(std::round(static_cast<double>(at.x))),
                          metres(std::round(static_cast<double>(at.z))), on_foot});
  if (std::any_of(milestones.begin(), milestones.end(), [](int64_t m) { return m > 0; })) {
    Json counters = Json::array();
    for (int64_t m : milestones) counters.push_back(m);
    out.push_back(counters);
  }
  return out;
}

void career::restore(const Json& snapshot) {
  // The snapshot is not the shape `record` writes: it has no position, and the counters sit at
  // index 3. A record of six or seven entries is refused here.
  if (!snapshot.is_array() || (snapshot.size() != 3 && snapshot.size() != 4)) return;
  const std::optional<double> d = engine::json_number(snapshot[0]), w = engine::json_number(snapshot[1]);
  if (!d || !w || !snapshot[2].is_array()) return;
  // Filled aside and copied only after the last check, so a refusal halfway leaves the present
  // counters alone.
  std::array<int64_t, 5> counters{};
  if (snapshot.size() == 4) {
    const Json& m = snapshot[3];
    if (!m.is_array() || m.size() != counters.size()) return;
    for (size_t i = 0; i < counters.size(); ++i) {
      const std::optional<double> v = engine::json_number(m[i]);
      if (!v || std::floor(*v) != *v || *v < 0.0 || *v > static_cast<double>(COUNTER_CAP)) return;
      counters[i] = static_cast<int64_t>(*v);
    }
  }
  // A three-entry snapshot carries no counters and therefore sets all five to 0.
  milestones = counters;
  // Distances out of range are pulled to the limit, not refused.
  driven = std::clamp(*d, 0.0, DISTANCE_CAP);
  walked = std::clamp(*w, 0.0, DISTANCE_CAP);
  best.clear();
  const Json& scores = snapshot[2];
  // Only the first five entries are looked at. An unusable one is skipped without refusing the
  // snapshot, and no later entry takes its place.
  for (size_t i = 0; i < scores.size() && i < TOP; ++i) {
    const std::optional<double> v = engine::json_number(scores[i]);
    if (v && *v > 0.0 && *v <= static_cast<double>(SCORE_CAP)) best.push_back(clamp_whole(*v, 1, SCORE_CAP));
  }
  active = true;
}

// ---- operations ---------------------------------------------------------------------------------

void career::practice() {
  remaining = PRACTICE;
  practice_best = 0;
  result_time = 0.0;
  // Drops a slide begun before the start, so its points do not enter the practice result.
  chain = 0.0;
}

std::string career::status() const {
  if (remaining > 0.0) {
    // Rounded up, so 44.2 shows 45 and the readout does not reach 0 while the practice runs.
    const int64_t seconds = engine::round_to_int(std::ceil(remaining)).value_or(0);
    // The running chain shows as soon as it beats the best finished one, even while still too
    // short to score.
    const int64_t points = std::max(practice_best, clamp_whole(chain, 0, SCORE_CAP));
    std::string out = engine::format_int(seconds);
    out += " с  ·  ";
    out += engine::format_int(points);
    out += " очк.";
    return out;
  }
  if (result_time > 0.0) {
    std::string out = "Дрифт  ·  ";
    out += engine::format_int(practice_best);
    out += " очк.";
    return out;
  }
  return {};
}

int64_t career::points() const {
  const auto part = [](double metres, double per) {
    return std::isfinite(metres) ? static_cast<int64_t>(std::floor(std::max(0.0, metres) / per)) : 0;
  };
  // Each part is floored on its own: 1234 m driven and 57 m walked give 123 + 28 = 151.
  return part(driven, 10.0) + part(walked, 2.0);
}

int career::level() const {
  // Level 2 starts at 50 points, level 3 at 200, level 4 at 450; 151 points give 1 + floor(1.73) =
  // 2.
  int l = 1 + static_cast<int>(std::floor(std::sqrt(static_cast<double>(points()) / 50.0)));
  // The square root can land just below a whole number: the next level starts at 50 × level².
  while (50 * static_cast<int64_t>(l) * l <= points()) ++l;
  while (l > 1 && 50 * static_cast<int64_t>(l - 1) * (l - 1) > points()) --l;
  return l;
}

void career::mark(int index) {
  // RECORD passes this test too, but its slot holds a time, which `count_job` writes itself.
  if (index < 0 || index >= static_cast<int>(milestones.size())) return;
  int64_t& m = milestones[static_cast<size_t>(index)];
  m = std::min(COUNTER_CAP, m + 1);
  elapsed = 2.0;
}

void career::job_done(int task, drive& game) {
  count_job(task, game.party.tour.phase == 3, game.radar->elapsed);
}

void career::count_job(int task, bool trip_finished, double courier_seconds) {
  // A finished trip takes precedence over the task id, so one call raises at most one counter. Ids
  // other than 0 and 1 count nothing.
  if (trip_finished) {
    mark(CREW);
  } else if (task == 0) {
    mark(DELIVERY);
    // Without a usable time the delivery above still counts; only the record is left alone.
    if (std::isfinite(courier_seconds)) {
      // At least 1 ms, because 0 in the slot means no record yet.
      const int64_t ms = std::max<int64_t>(1, clamp_whole(courier_seconds * 1000.0, 0, COUNTER_CAP));
      int64_t& record = milestones[RECORD];
      if (record == 0 || ms < record) record = ms;
    }
  } else if (task == 1) {
    mark(WALK);
  }
}

// ---- pages --------------------------------------------------------------------------------------

void career::draw(handset& phone) const {
  const int l = level();
  const int64_t p = points();
  std::string title = "Ур. ";
  title += std::to_string(l);
  title += "  ·  Достижения";
  phone.row(74.0f, title, "page23");
  std::string experience = engine::format_int(p);
  experience += " опыта   ·   До уровня ";
  experience += std::to_string(l + 1);
  experience += " ещё ";
  // Stays above 0 because `level` ends below the next threshold: 151 points at level 2 leave 200 -
  // 151 = 49.
  experience += engine::format_int(50 * static_cast<int64_t>(l) * l - p);
  phone.label(vec2(15.0f, 139.0f), 292.0f, experience, 14.0f, handset::MUTED, false);
  std::string distances = "За рулём ";
  distances += engine::format_fixed(driven / 1000.0, 1);
  distances += " км   ·   Пешком ";
  distances += engine::format_fixed(walked / 1000.0, 1);
  distances += " км";
  phone.label(vec2(15.0f, 173.0f), 292.0f, distances, 14.0f, "ffffff", false);
  phone.label(vec2(15.0f, 211.0f), 292.0f, "Дрифт   ·   Личный топ-5", 17.0f, handset::MINT, false);
  for (size_t i = 0; i < best.size(); ++i) {
    std::string entry = std::to_string(i + 1);
    entry += "     ·     ";
    entry += engine::format_int(best[i]);
    entry += " очков";
    phone.label(vec2(15.0f, 242.0f + 29.0f * static_cast<float>(i)), 292.0f, entry, 16.0f, "ffffff", false);
  }
  if (best.empty()) {
    phone.label(vec2(15.0f, 293.0f), 292.0f, "Пройди поворот в заносе", 15.0f, handset::MUTED, false);
  }
  phone.label(vec2(15.0f, 403.0f), 292.0f, "1 очко опыта за 10 м езды или 2 м пешком", 13.0f, handset::MUTED, false);
  phone.half(0, 413.0f, "К заездам", "page9");
  const drive* game = phone.game;
  // The null test stands before the reads through `game`. A running practice cannot be restarted
  // from here, and a passenger is not offered one, since `step` would end it at once.
  const bool can_practise = remaining <= 0.0 && game != nullptr && !game->person->walking &&
                            !game->person->in_door_move() && !game->riding() && game->party.driver == 0 &&
                            !game->room->active && !game->incidents.disabled;
  if (can_practise) {
    phone.half(1, 413.0f, "Дрифт  ·  45 с", "practice", true);
  } else {
    phone.half(1, 413.0f, "К игре", "exit", true);
  }
}

void career::badges(handset& phone) const {
  for (size_t i = 0; i < BADGES.size(); ++i) {
    const float y = 76.0f + 71.0f * static_cast<float>(i);
    const Rect2 tile(18.0f, y, 286.0f, 65.0f);
    std::string action = "badge";
    action += std::to_string(i);
    phone.hits[action] = tile;
    const int64_t count = milestones[i];
    // The goal is the next of three stages: a count of 3 shows 3 / 5, and from 20 on the goal
    // stays 20 and the badge is complete.
    const int64_t goal = count < 1 ? 1 : count < 5 ? 5 : 20;
    const bool complete = count >= 20;
    phone.plate(tile, count > 0 ? PLATE_ON : PLATE_OFF, 14.0f);
    phone.label(vec2(32.0f, y + 24.0f), 200.0f, BADGES[i].title, 16.0f, count > 0 ? handset::MINT : "ffffff", false);
    std::string tally = engine::format_int(count);
    if (!complete) {
      tally += " / ";
      tally += engine::format_int(goal);
    }
    phone.label(vec2(200.0f, y + 24.0f), complete ? 76.0f : 90.0f, tally, 14.0f, "ffffff", false);
    if (complete) phone.checkmark(vec2(285.0f, y + 19.0f), 0.8f);
    std::string hint(BADGES[i].hint);
    hint += "  ›";
    phone.label(vec2(32.0f, y + 44.0f), 260.0f, hint, 13.0f, handset::MUTED, false);
    const Rect2 bar(31.0f, y + 53.0f, 260.0f, 4.0f);
    phone.plate(bar, TRACK, 2.0f);
    // Capped because the count goes on past the last goal: 35 of 20 would be 1.75 bar widths. A
    // count of 3 of 5 fills 156 of 260.
    const float fill = std::min(1.0f, static_cast<float>(count) / static_cast<float>(goal));
    if (fill > 0.0f) phone.plate(Rect2(bar.position, vec2(260.0f * fill, 4.0f)), handset::MINT, 2.0f);
  }
  std::string record = "Рекорд курьера  ·  ";
  const int64_t ms = milestones[RECORD];
  if (ms == 0) {
    record += "Нет результата";
  } else {
    record += engine::format_fixed(static_cast<double>(ms) / 1000.0, 2);
    record += " с";
  }
  phone.label(vec2(14.0f, 390.0f), 294.0f, record, 15.0f, handset::MINT, false);
  const party* room = phone.game != nullptr ? &phone.game->party : nullptr;
  const std::string status = room != nullptr ? room->venue_status : std::string();
  // An empty status also covers a phone without a game, so `room` is not null past this return.
  if (status.empty()) {
    phone.label(vec2(0.0f, 425.0f), handset::WIDTH, "Личные результаты на этом устройстве", 13.0f, handset::MUTED);
    phone.label(vec2(0.0f, 443.0f), handset::WIDTH, "Ступени 1, 5 и 20  ·  Без начисления монет", 12.0f,
                handset::MUTED);
    return;
  }
  std::string score, subtitle, action;
  if (status == "saved") {
    score = "Готово";
    subtitle = "В профиле · Виден только тебе";
  } else if (status == "saving") {
    subtitle = "Сохраняем знак в профиле…";
  } else if (status == "ready" || status == "retry") {
    score = "›";
    subtitle = status == "ready" ? "Сохранить в моём профиле" : "Нет ответа · Нажми, чтобы повторить";
    action = "netclaimVenue";
  } else {
    // Any status not named above shows the shared distance, and the advice changes once it reaches
    // 250 m.
    score = engine::format_int(room->venue_metres);
    score += " / 250 м";
    subtitle = room->venue_metres >= 250 ? "Остановитесь у сцены «Прибой»" : "Проедьте с другом 250 м до сцены";
    if (room->passengers.empty() && room->driver == 0) action = "page8";
  }
  const Rect2 tile(18.0f, 400.0f, 286.0f, 56.0f);
  // With no action the tile is drawn but registers no touch area.
  if (!action.empty()) phone.hits[action] = tile;
  phone.plate(tile, status == "active" ? PLATE_OFF : PLATE_ON, 14.0f);
  phone.label(vec2(32.0f, 423.0f), 180.0f, "Вместе у Прибоя", 16.0f, handset::MINT, false);
  if (!score.empty()) phone.label(vec2(196.0f, 423.0f), 96.0f, score, 14.0f, "ffffff", false);
  phone.label(vec2(32.0f, 444.0f), 260.0f, subtitle, 13.0f, handset::MUTED, false);
}

}  // namespace city
