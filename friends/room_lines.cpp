#include "friends/room_lines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "characters/wardrobe.h"
#include "engine/data/utf8.h"

namespace city {

// ---- the friends table ----------------------------------------------------------------------------

peer_table::iterator peer_table::find(int64_t id) {
  return std::find_if(items_.begin(), items_.end(), [id](const entry& e) { return e.first == id; });
}

peer_table::const_iterator peer_table::find(int64_t id) const {
  return std::find_if(items_.begin(), items_.end(), [id](const entry& e) { return e.first == id; });
}

size_t peer_table::erase(int64_t id) {
  const iterator it = find(id);
  if (it == end()) return 0;
  items_.erase(it);
  return 1;
}

person& peer_table::operator[](int64_t id) {
  const iterator it = find(id);
  if (it != end()) return it->second;
  person p;
  p.id = id;
  items_.emplace_back(id, std::move(p));
  return items_.back().second;
}

void peer_table::put(person p) {
  const iterator it = find(p.id);
  if (it != end()) {
    it->second = std::move(p);
  } else {
    const int64_t id = p.id;
    items_.emplace_back(id, std::move(p));
  }
}

namespace room_lines {

namespace {

using engine::Json;

double hundredths(double v) {
  return std::round(v * 100.0) / 100.0;
}

std::optional<double> number(const Json& line, std::string_view key) {
  const auto it = line.find(key);
  return it == line.end() ? std::nullopt : engine::json_number(*it);
}

std::optional<bool> flag(const Json& line, std::string_view key) {
  const auto it = line.find(key);
  if (it == line.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace

std::optional<int64_t> whole(const Json& line, std::string_view key) {
  const auto it = line.find(key);
  return it == line.end() ? std::nullopt : engine::json_int(*it);
}

// ---- outbound -------------------------------------------------------------------------------------

std::string pose_line(bool join, const pose& p) {
  const double angle = std::isfinite(p.angle) ? std::remainder(p.angle, 2.0 * std::numbers::pi) : 0.0;
  const double speed = std::isfinite(p.speed) ? std::clamp(p.speed, SPEED_MIN, SPEED_MAX) : 0.0;
  const double east = std::isfinite(p.x) ? hundredths(p.x - ORIGIN_X) : 0.0;
  const double south = std::isfinite(p.z) ? hundredths(p.z - ORIGIN_Z) : 0.0;
  Json line{{"op", join ? "join" : "move"},
            {"pose",
             {{"east", east},
              {"south", south},
              {"angle", angle},
              {"speed", speed},
              {"car", p.car},
              {"tint", std::clamp(p.tint, 0, 5)}}},
            {"kit", p.kit},
            {"details", p.details},
            {"tour", p.tour}};
  if (p.trip) line["trip"] = *p.trip;
  if (join) {
    for (const char* key : {"trips", "visits", "rides", "venueBadge"}) line[key] = true;
  } else if (p.car && p.courier != 0) {
    line["courier"] = p.courier;
  } else if (!p.car && p.stroll != 0) {
    line["stroll"] = p.stroll;
  }
  if (p.stage) line["stage"] = true;
  return engine::json_write(line);
}

std::string bare_line(std::string_view op) {
  return engine::json_write(Json{{"op", op}});
}

std::string broadcast_line(bool enabled) {
  return engine::json_write(Json{{"op", "broadcast"}, {"enabled", enabled}});
}

std::string listen_line(int64_t peer) {
  return engine::json_write(Json{{"op", "listen"}, {"peer", peer}});
}

std::string phrase_line(int64_t peer, int code) {
  return engine::json_write(Json{{"op", "phrase"}, {"peer", peer}, {"code", code}});
}

// ---- inbound --------------------------------------------------------------------------------------

std::optional<Json> read_line(std::string_view text) {
  std::optional<Json> line = engine::json_parse(text);
  if (!line || !line->is_object()) return std::nullopt;
  const auto op = line->find("op");
  if (op == line->end() || !op->is_string()) return std::nullopt;
  return line;
}

std::string_view op_of(const Json& line) {
  return line.find("op")->get_ref<const std::string&>();
}

std::optional<person> read_person(const Json& record, const person* previous) {
  if (!record.is_object()) return std::nullopt;
  person p;
  const std::optional<int64_t> id = whole(record, "id");
  const std::optional<double> east = number(record, "east"), south = number(record, "south");
  const std::optional<double> angle = number(record, "angle"), speed = number(record, "speed");
  const std::optional<int64_t> tint = whole(record, "tint");
  const std::optional<int64_t> kit = whole(record, "kit"), details = whole(record, "details");
  const std::optional<bool> car = flag(record, "car"), riding = flag(record, "riding");
  const std::optional<bool> music = flag(record, "music");
  const auto name = record.find("name");
  if (!id || *id == 0 || !east || !south || !angle || !speed || !tint || *tint < 0 || *tint > 5 || !kit ||
      *kit < 0 || !details || *details < 0 || !car || !riding || !music || name == record.end() ||
      !name->is_string()) {
    return std::nullopt;
  }
  if (std::fabs(*east) > REACH || std::fabs(*south) > REACH) return std::nullopt;
  p.id = *id;
  p.east = *east;
  p.south = *south;
  p.angle = std::remainder(*angle, 2.0 * std::numbers::pi);
  p.speed = std::clamp(*speed, SPEED_MIN, SPEED_MAX);
  p.car = *car;
  p.name = engine::utf8_repair(name->get_ref<const std::string&>());
  p.tint = static_cast<int>(*tint);
  p.kit = *kit;
  p.details = *details;
  p.riding = *riding;
  p.music = *music;
  p.trips = flag(record, "trips").value_or(false);
  p.rides = flag(record, "rides").value_or(false);
  p.stage_ms = number(record, "stageMs");

  // What the receiver derives.
  p.spot = engine::vec2(static_cast<float>(ORIGIN_X + p.east), static_cast<float>(ORIGIN_Z + p.south));
  const bool marked = (p.details & wardrobe::MARKER) == wardrobe::MARKER;
  p.bike = p.car && (p.details & 3) == 3;
  p.model = static_cast<int>(p.kit % 3) + ((p.details & 964) == 964 ? 3 : 0);
  p.gesture = !p.car && marked ? static_cast<int>(p.details & 3) : 0;
  p.look = static_cast<int>((p.kit / wardrobe::LOOK) % 6);
  p.deck = p.kit >= wardrobe::DECK;
  p.outfit = std::clamp(wardrobe::outfit(p.kit, p.details, p.look, p.car, p.gesture), 0, wardrobe::LIMIT - 1);
  if (p.riding && previous != nullptr) p.outfit = previous->outfit;
  p.key = p.car ? figure_key{true, p.model, p.tint, p.outfit, p.bike} : figure_key{};
  return p;
}

std::optional<snapshot> read_snapshot(const Json& line, const peer_table& previous) {
  if (!line.is_object() || !line.contains("people")) return std::nullopt;
  const Json::array_t* people = line["people"].get_ptr<const Json::array_t*>();
  if (people == nullptr || people->size() > PEOPLE_MAX) return std::nullopt;
  snapshot out;
  out.people.reserve(people->size());
  for (const Json& record : *people) {
    const std::optional<int64_t> id = record.is_object() ? whole(record, "id") : std::nullopt;
    const auto known = id ? previous.find(*id) : previous.end();
    std::optional<person> p = read_person(record, known != previous.end() ? &known->second : nullptr);
    if (!p) {
      ++out.skipped;
      continue;
    }
    const auto same = std::find_if(out.people.begin(), out.people.end(), [&](const person& q) { return q.id == p->id; });
    if (same != out.people.end()) {
      *same = std::move(*p);
    } else {
      out.people.push_back(std::move(*p));
    }
  }
  if (line.contains("venue") && line["venue"].is_object()) {
    const Json& venue = line["venue"];
    const std::string* status = venue.contains("status") ? venue["status"].get_ptr<const std::string*>() : nullptr;
    if (status != nullptr) out.venue_status = *status;
    out.venue_metres = whole(venue, "metres").value_or(0);
  }
  if (line.contains("home") && line["home"].is_object()) out.home = line["home"];
  return out;
}

}  // namespace room_lines

}  // namespace city
