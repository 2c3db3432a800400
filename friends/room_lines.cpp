/*
 * Turns the room's JSON lines into checked snapshots and the player's state into outbound lines.
 * Inbound text has two readers: read_state fills a snapshot while the parser walks a plain state
 * line, and read_line with read_snapshot works on a parsed tree and also takes the lines the first
 * one declines. Both present a record through the same number, whole, flag and text calls, so that
 * complete applies one set of rules to either source. The table of the previous snapshot is passed
 * in because a riding friend keeps the outfit he had there. That table is a sequence searched by
 * id, which keeps the order in which friends were added.
 */
#include "friends/room_lines.h"

#include <algorithm>
#include <array>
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

// Returns the number of entries removed, 0 or 1, in the manner of std::map, and keeps the order of
// the rest.
size_t peer_table::erase(int64_t id) {
  const iterator it = find(id);
  if (it == end()) return 0;
  items_.erase(it);
  return 1;
}

// As in std::map, an absent id is inserted, here at the end, with a default person who is given
// that id. A lookup that must not add anybody has to use find.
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
    // A known friend is replaced where he stands, so an update does not move him in the order.
    it->second = std::move(p);
  } else {
    // Copied out first, because p is moved from in the call that needs the id.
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

// ---- person records, from the tree or from the text -----------------------------------------------

// The members of a person record the reader looks at.
enum field : int {
  F_ID, F_EAST, F_SOUTH, F_ANGLE, F_SPEED, F_TINT, F_KIT, F_DETAILS, F_CAR, F_RIDING, F_MUSIC, F_NAME,
  F_TRIPS, F_RIDES, F_STAGE_MS, F_GRID, F_EVENT, F_SECONDS, F_TRIP, F_TOUR, F_COUNT
};
// Indexed by `field`, so both lists must keep the same order: F_GRID is 15 and so is the position
// of "grid". The streaming reader also goes the other way and turns a position found here into a
// field.
constexpr std::array<std::string_view, F_COUNT> FIELD_KEYS{
    "id", "east", "south", "angle", "speed", "tint", "kit", "details", "car", "riding", "music", "name",
    "trips", "rides", "stageMs", "grid", "event", "seconds", "trip", "tour"};

// A record's members as the parsed tree holds them.
struct tree_fields {
  // Only a reference: the record must outlive this wrapper, and the pointer that text returns
  // leads into the tree.
  const Json& record;
  std::optional<double> number(field f) const { return engine::json_number_at(record, FIELD_KEYS[f]); }
  std::optional<int64_t> whole(field f) const { return engine::json_int_at(record, FIELD_KEYS[f]); }
  std::optional<bool> flag(field f) const { return engine::json_flag_at(record, FIELD_KEYS[f]); }
  const std::string* text(field f) const {
    const auto it = record.find(FIELD_KEYS[f]);
    return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  }
};

// One scalar member as the streaming reader met it: numbers keep the form the parser gave them, so
// that they read exactly as the tree's do.
struct scalar {
  // `missing` is a member that never came and `other` is a JSON null; neither gives a value
  // through any of the readers.
  enum kind : uint8_t { missing, other, boolean, integer, natural, real, text };
  kind is = missing;
  bool flag = false;
  int64_t integer_value = 0;
  uint64_t natural_value = 0;
  double real_value = 0.0;
  std::string text_value;

  // As engine::json_number and engine::json_int read the same value in the tree (where whole
  // numbers up to 2^53 either way are doubles).
  std::optional<double> number() const {
    double d = 0.0;
    if (is == integer) d = static_cast<double>(integer_value);
    else if (is == natural) d = static_cast<double>(natural_value);
    else if (is == real) d = real_value;
    else return std::nullopt;
    // An infinite or NaN value reads as absent, so later range checks work with finite numbers.
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  std::optional<int64_t> whole() const {
    if (is == natural) {
      // Whole numbers beyond int64_t are held at its limit, so 2^63 reads as INT64_MAX instead of
      // turning negative.
      return natural_value > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(natural_value);
    }
    if (is == integer) return integer_value;
    if (is != real || !std::isfinite(real_value)) return std::nullopt;
    // Fractions are cut toward zero: 7.9 gives 7 and -7.9 gives -7.
    const double t = std::trunc(real_value);
    // INT64_MAX has no exact double, and the literal rounds up to 2^63. Equality must therefore be
    // caught too, since casting 2^63 to int64_t is undefined.
    if (t >= 9223372036854775807.0) return INT64_MAX;
    if (t <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(t);
  }
};

// A record's members as the streaming reader collected them (a repeated key: the last counts, as
// in the tree).
struct text_fields {
  std::array<scalar, F_COUNT> values;
  std::optional<double> number(field f) const { return values[f].number(); }
  std::optional<int64_t> whole(field f) const { return values[f].whole(); }
  std::optional<bool> flag(field f) const {
    // Only a JSON boolean counts as a flag; a 1 or the text "true" reads as absent.
    return values[f].is == scalar::boolean ? std::optional<bool>(values[f].flag) : std::nullopt;
  }
  const std::string* text(field f) const {
    return values[f].is == scalar::text ? &values[f].text_value : nullptr;
  }
};

// A record checked and completed, from either source.
template <class Fields>
std::optional<person> complete(const Fields& record, const person* previous) {
  const std::optional<int64_t> id = record.whole(F_ID);
  const std::optional<double> east = record.number(F_EAST), south = record.number(F_SOUTH);
  const std::optional<double> angle = record.number(F_ANGLE), speed = record.number(F_SPEED);
  const std::optional<int64_t> tint = record.whole(F_TINT);
  const std::optional<int64_t> kit = record.whole(F_KIT), details = record.whole(F_DETAILS);
  const std::optional<bool> car = record.flag(F_CAR), riding = record.flag(F_RIDING);
  const std::optional<bool> music = record.flag(F_MUSIC);
  const std::string* name = record.text(F_NAME);
  // These members are required, and one that is absent, of the wrong type or out of range fails
  // the whole record. Id 0 is refused because it stands for nobody elsewhere. An empty name
  // passes.
  if (!id || *id == 0 || !east || !south || !angle || !speed || !tint || *tint < 0 || *tint > 5 || !kit ||
      *kit < 0 || !details || *details < 0 || !car || !riding || !music || name == nullptr) {
    return std::nullopt;
  }
  // A position too far out drops the record, while an excessive speed below is only clamped.
  if (std::fabs(*east) > REACH || std::fabs(*south) > REACH) return std::nullopt;
  person p;
  p.id = *id;
  p.east = *east;
  p.south = *south;
  // Brings any angle into -pi..pi: 4.0 becomes about -2.283.
  p.angle = std::remainder(*angle, 2.0 * std::numbers::pi);
  p.speed = std::clamp(*speed, SPEED_MIN, SPEED_MAX);
  p.car = *car;
  p.name = engine::utf8_repair(*name);
  p.tint = static_cast<int>(*tint);
  p.kit = *kit;
  p.details = *details;
  p.riding = *riding;
  p.music = *music;
  // From here on members are optional: without them the friend is kept and the default stands.
  p.trips = record.flag(F_TRIPS).value_or(false);
  p.rides = record.flag(F_RIDES).value_or(false);
  p.stage_ms = record.number(F_STAGE_MS);
  // An open race grid counts only whole: a positive id, a known event and the seconds to join.
  const std::optional<double> grid = record.number(F_GRID), seconds = record.number(F_SECONDS);
  const std::string* event = record.text(F_EVENT);
  // Read as a number rather than with whole, so that 2.5 is refused instead of cut to 2. The upper
  // limit lies below 2^53, where doubles still hold each whole number exactly. A grid that fails
  // leaves the rest of the record valid.
  if (grid && std::floor(*grid) == *grid && *grid >= 1.0 && *grid <= 9.0e15 && event != nullptr &&
      (*event == "race" || *event == "drift") && seconds) {
    p.grid = static_cast<int64_t>(*grid);
    p.event = *event;
    // 12.7 seconds become 12, 20 become 15 and -3 become 0.
    p.seconds = static_cast<int64_t>(std::clamp(std::floor(*seconds), 0.0, 15.0));
  }
  p.trip = record.whole(F_TRIP).value_or(0);
  p.tour = record.whole(F_TOUR).value_or(0);

  // What the receiver derives.
  p.spot = engine::vec2(static_cast<float>(ORIGIN_X + p.east), static_cast<float>(ORIGIN_Z + p.south));
  const bool marked = (p.details & wardrobe::MARKER) == wardrobe::MARKER;
  // The two lowest bits of details have two readings. In a car, both set mean a motorcycle; on
  // foot they are the gesture, 0 to 3, and count only when the whole marker is present.
  p.bike = p.car && (p.details & 3) == 3;
  // Models run from 0 to 5: kit 7 gives 1, or 4 when all the bits of 964 are set in details.
  p.model = static_cast<int>(p.kit % 3) + ((p.details & 964) == 964 ? 3 : 0);
  p.gesture = !p.car && marked ? static_cast<int>(p.details & 3) : 0;
  p.look = static_cast<int>((p.kit / wardrobe::LOOK) % 6);
  p.deck = p.kit >= wardrobe::DECK;
  p.outfit = std::clamp(wardrobe::outfit(p.kit, p.details, p.look, p.car, p.gesture), 0, wardrobe::LIMIT - 1);
  // A riding friend keeps the outfit of his previous record; without one the derived outfit
  // stands. This must come before the key, which includes the outfit.
  if (p.riding && previous != nullptr) p.outfit = previous->outfit;
  // Friends on foot all share the default key, so a change of clothes on foot shows in `outfit`
  // and not in the key.
  p.key = p.car ? figure_key{true, p.model, p.tint, p.outfit, p.bike} : figure_key{};
  return p;
}

// One record of a snapshot: checked against his previous one, skipped alone when it fails, and a
// repeated id takes the earlier one's place.
template <class Fields>
void add_record(snapshot& out, const Fields& record, const peer_table& previous) {
  // The id is read ahead of the full check only to find the previous record. Without an id
  // complete fails anyway.
  const std::optional<int64_t> id = record.whole(F_ID);
  const auto known = id ? previous.find(*id) : previous.end();
  std::optional<person> p = complete(record, known != previous.end() ? &known->second : nullptr);
  if (!p) {
    ++out.skipped;
    return;
  }
  // Ids 5, 8, 5 leave two people, the second record of 5 first and then 8. A repeated record that
  // fails its check leaves the earlier one in place.
  const auto same = std::find_if(out.people.begin(), out.people.end(), [&](const person& q) { return q.id == p->id; });
  if (same != out.people.end()) {
    *same = std::move(*p);
  } else {
    out.people.push_back(std::move(*p));
  }
}

// The streaming reader of a plain "state" line: it fills the snapshot while the parser walks the
// text, with no tree. It gives up (stops the parser) on anything a plain state line does not hold
// ("home", a second "people", "venue" or "op", nesting inside a record or the venue, more than
// PEOPLE_MAX people), leaving the line to the tree's reader, which gives the same answer for what
// this one takes.
class state_reader {
 public:
  // Keeps a reference to the table, which must outlive the reader. The list is reserved once for
  // the largest snapshot allowed.
  explicit state_reader(const peer_table& previous) : previous_(previous) { out.people.reserve(PEOPLE_MAX); }

  snapshot out;
  bool state = false;   // "op" was "state"
  bool people = false;  // "people" was an array, read whole

  // The parser's scalar events all end in `value`, which decides by the current place in the line
  // what the scalar means.
  bool null() { return value(scalar{}, scalar::other); }
  bool boolean(bool v) {
    scalar s;
    s.flag = v;
    return value(std::move(s), scalar::boolean);
  }
  bool number_integer(Json::number_integer_t v) {
    scalar s;
    s.integer_value = v;
    return value(std::move(s), scalar::integer);
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    scalar s;
    s.natural_value = v;
    return value(std::move(s), scalar::natural);
  }
  bool number_float(Json::number_float_t v, const Json::string_t& /*text*/) {
    scalar s;
    s.real_value = v;
    return value(std::move(s), scalar::real);
  }
  bool string(Json::string_t& v) {
    scalar s;
    // The parser hands over its own string for changing, so the text is moved out instead of
    // copied.
    s.text_value = std::move(v);
    return value(std::move(s), scalar::text);
  }
  bool binary(Json::binary_t& /*v*/) { return false; }

  bool start_object(std::size_t /*elements*/) {
    if (at_ == where::start) {
      at_ = where::top;
      return true;
    }
    // A venue seen before, even one that was no object, fails this test and falls through to the
    // refusal at the end.
    if (at_ == where::top && key_ == top_key::venue && !venue_) {
      venue_ = true;
      at_ = where::venue;
      return true;
    }
    if (at_ == where::people) {
      // Counted before the comparison, so the element after the PEOPLE_MAX-th stops the parser.
      if (++count_ > PEOPLE_MAX) return false;
      // Cleared for each record; otherwise a member missing here would keep the value of the
      // friend before.
      record_ = text_fields{};
      at_ = where::record;
      return true;
    }
    return false;
  }
  bool end_object() {
    if (at_ == where::record) {
      // The record is judged when it closes, since its members may come in any order.
      add_record(out, record_, previous_);
      at_ = where::people;
    } else if (at_ == where::venue) {
      at_ = where::top;
    } else {
      at_ = where::end;
    }
    return true;
  }
  bool start_array(std::size_t /*elements*/) {
    // The one array accepted is the first "people" at the top level. An array under any other key,
    // known or not, sends the line to the tree's reader.
    if (at_ != where::top || key_ != top_key::people || people) return false;
    at_ = where::people;
    return true;
  }
  bool end_array() {
    // Needs no check of its place, because start_array lets no other array open.
    people = true;
    at_ = where::top;
    return true;
  }
  bool key(Json::string_t& k) {
    if (at_ == where::record) {
      const auto f = std::find(FIELD_KEYS.begin(), FIELD_KEYS.end(), k);
      // -1 marks a key the record reader does not know; its scalar value is then passed over.
      field_ = f == FIELD_KEYS.end() ? -1 : static_cast<int>(f - FIELD_KEYS.begin());
    } else if (at_ == where::venue) {
      venue_key_ = k == "status" ? 1 : k == "metres" ? 2 : 0;
    } else if (k == "op") {
      key_ = top_key::op;
    } else if (k == "people") {
      key_ = top_key::people;
    } else if (k == "venue") {
      key_ = top_key::venue;
    } else if (k == "home" || k == "crew" || k == "ride") {
      // Stops at the key, whatever its value, because only the tree's reader fills these three.
      return false;
    } else if (k == "driver") {
      key_ = top_key::driver;
    } else if (k == "request") {
      key_ = top_key::request;
    } else {
      key_ = top_key::other;
    }
    return true;
  }
  template <class Error>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Error& /*error*/) {
    // Malformed text ends the parse as a refusal, and read_state discards what was collected so
    // far.
    return false;
  }

 private:
  enum class where { start, top, people, record, venue, end };
  enum class top_key { other, op, people, venue, driver, request };

  bool value(scalar s, scalar::kind kind) {
    s.is = kind;
    switch (at_) {
      case where::record:
        // Assigned over any earlier value, so the last of several equal keys counts.
        if (field_ >= 0) record_.values[static_cast<size_t>(field_)] = std::move(s);
        return true;
      case where::people:  // a record that is no object
        // Elements that are no objects count toward the limit too, as they do in the array size
        // read_snapshot checks.
        if (++count_ > PEOPLE_MAX) return false;
        ++out.skipped;
        return true;
      case where::venue:
        // A status of another type clears the text, also one set by an earlier "status" in the
        // same venue.
        if (venue_key_ == 1) out.venue_status = kind == scalar::text ? std::move(s.text_value) : "";
        if (venue_key_ == 2) out.venue_metres = s.whole().value_or(0);
        return true;
      case where::top:
        if (key_ == top_key::op) {
          // Another op, a second op or one that is no text declines the line.
          if (op_ || kind != scalar::text || s.text_value != "state") return false;
          op_ = state = true;
        }
        // A driver or request that is no number reads as 0, meaning none.
        if (key_ == top_key::driver) out.driver = s.whole().value_or(0);
        if (key_ == top_key::request) out.request = s.whole().value_or(0);
        if (key_ == top_key::venue && venue_) return false;
        venue_ = venue_ || key_ == top_key::venue;  // a venue of another type reads as none
        // "people" must be an array; a scalar there declines the line, and read_snapshot refuses
        // it as well.
        return key_ != top_key::people;
      default:
        return false;  // a line that is no object
    }
  }

  const peer_table& previous_;
  where at_ = where::start;
  top_key key_ = top_key::other;
  size_t count_ = 0;  // elements of "people"
  bool op_ = false, venue_ = false;
  int field_ = -1;
  int venue_key_ = 0;
  text_fields record_;
};

}  // namespace

// ---- outbound -------------------------------------------------------------------------------------

std::string pose_line(bool join, const pose& p) {
  // JSON cannot write NaN or infinity, so each value that is not finite goes out as 0.
  const double angle = std::isfinite(p.angle) ? std::remainder(p.angle, 2.0 * std::numbers::pi) : 0.0;
  const double speed = std::isfinite(p.speed) ? std::clamp(p.speed, SPEED_MIN, SPEED_MAX) : 0.0;
  // Sent relative to the room's origin and to the centimetre: an offset of 12.3456 goes out as
  // 12.35.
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
    // What this client can do is announced once, on joining; move lines leave it out.
    for (const char* key : {"trips", "visits", "rides", "venueBadge"}) line[key] = true;
  } else if (p.car && p.courier != 0) {
    // Courier and stroll exclude each other, the first in a car and the second on foot, and a 0 is
    // left out.
    line["courier"] = p.courier;
  } else if (!p.car && p.stroll != 0) {
    line["stroll"] = p.stroll;
  }
  if (p.stage) line["stage"] = true;
  // Sent whenever it is set, whatever its value, so that an absent member differs from a false or
  // zero one.
  if (p.inside) line["inside"] = *p.inside;
  return engine::json_write(line);
}

std::string bare_line(std::string_view op) {
  // The inner pair starts with a string, which makes the JSON library build an object with one
  // member rather than an array.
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

std::string peer_line(std::string_view op, int64_t peer) {
  return engine::json_write(Json{{"op", op}, {"peer", peer}});
}

std::string ticket_line(std::string_view op, int64_t peer, int64_t ticket) {
  return engine::json_write(Json{{"op", op}, {"peer", peer}, {"ticket", ticket}});
}

// ---- inbound --------------------------------------------------------------------------------------

std::optional<Json> read_line(std::string_view text) {
  // A line passes only as an object with a text "op", and op_of relies on that.
  std::optional<Json> line = engine::json_parse(text);
  if (!line || !line->is_object()) return std::nullopt;
  const auto op = line->find("op");
  if (op == line->end() || !op->is_string()) return std::nullopt;
  return line;
}

std::string_view op_of(const Json& line) {
  // Needs a line that came through read_line, as the member is not checked again. The view points
  // into the line and must not outlive it.
  return line.find("op")->get_ref<const std::string&>();
}

std::optional<person> read_person(const Json& record, const person* previous) {
  if (!record.is_object()) return std::nullopt;
  return complete(tree_fields{record}, previous);
}

std::optional<snapshot> read_snapshot(const Json& line, const peer_table& previous) {
  if (!line.is_object() || !line.contains("people")) return std::nullopt;
  const Json::array_t* people = line["people"].get_ptr<const Json::array_t*>();
  // Too many people refuse the whole line, whereas a bad record is skipped alone.
  if (people == nullptr || people->size() > PEOPLE_MAX) return std::nullopt;
  snapshot out;
  out.people.reserve(people->size());
  for (const Json& record : *people) {
    if (record.is_object()) {
      add_record(out, tree_fields{record}, previous);
    } else {
      ++out.skipped;
    }
  }
  if (line.contains("venue") && line["venue"].is_object()) {
    const Json& venue = line["venue"];
    // get_ptr gives null for a status that is no string, which leaves the text as it was.
    const std::string* status = venue.contains("status") ? venue["status"].get_ptr<const std::string*>() : nullptr;
    if (status != nullptr) out.venue_status = *status;
    out.venue_metres = engine::json_int_at(venue, "metres").value_or(0);
  }
  // Home and ride are handed on as JSON; the members of ride are checked in party::update_ride.
  if (line.contains("home") && line["home"].is_object()) out.home = line["home"];
  // Ride sharing: ids of another type are left out, a crew beyond CREW_READ is not read.
  const auto crew = line.find("crew");
  if (crew != line.end() && crew->is_array()) {
    for (const Json& id : *crew) {
      // The limit counts ids taken, so elements of another type do not use it up.
      if (out.crew.size() >= CREW_READ) break;
      if (const std::optional<int64_t> v = engine::json_int(id)) out.crew.push_back(*v);
    }
  }
  out.request = engine::json_int_at(line, "request").value_or(0);
  out.driver = engine::json_int_at(line, "driver").value_or(0);
  const auto ride = line.find("ride");
  if (ride != line.end() && ride->is_object()) out.ride = *ride;
  return out;
}

std::optional<snapshot> read_state(std::string_view text, const peer_table& previous) {
  // As engine::json_parse: the parser would take a NUL byte for the end of the text.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  state_reader reader(previous);
  // "op" and "people" may come in either order, so both are checked once the text has been walked.
  // No result means malformed or merely not plain, and the caller cannot tell which from here.
  if (!Json::sax_parse(text.begin(), text.end(), &reader) || !reader.state || !reader.people) return std::nullopt;
  return std::move(reader.out);
}

}  // namespace room_lines

}  // namespace city
