// The room's wire alone: the golden text of every line the client writes, the outfit round trip
// through "kit" and "details", and the checks of person records, snapshots (from the tree and straight
// from the text) and inbound lines.
#include "friends/room_lines.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "characters/walker.h"
#include "characters/wardrobe.h"

namespace {

using city::person;
using city::wardrobe;
using engine::Json;
namespace lines = city::room_lines;

TEST(RoomLines, OutboundLinesAreCompactSortedAscii) {
  lines::pose p;
  p.x = -490.254;  // east 0.746 rounds to 0.75
  // South is z plus 684, so this gives -2.75, just as east is x plus 491.
  p.z = -686.75;
  p.angle = 7.0;  // wraps into -π..π
  p.speed = 31.0;  // clamps to 24
  p.car = true;
  p.tint = 3;
  p.kit = 373683;
  p.details = 964;
  struct Case {
    std::string got, want;
  };
  // Copied from `p`, so the expected lines differ only through the fields set here. `stroll` then
  // appears as a key of its own, while the car's line has none.
  lines::pose walker = p;
  walker.car = false;
  walker.speed = 0.0;
  walker.stroll = 2;
  walker.courier = 1;  // a car's flag is left off a walker's line
  // In a car both the courier flag and the trip number are written, beside `pose` and not inside
  // it.
  lines::pose courier = p;
  courier.courier = 1;
  courier.trip = 4;
  const Case cases[] = {
      {lines::pose_line(true, p),
       R"({"details":964,"kit":373683,"op":"join","pose":{"angle":0.7168146928204138,"car":true,"east":0.75,)"
       R"("south":-2.75,"speed":24,"tint":3},"rides":true,"tour":0,"trips":true,"venueBadge":true,"visits":true})"},
      {lines::pose_line(false, p),
       R"({"details":964,"kit":373683,"op":"move","pose":{"angle":0.7168146928204138,"car":true,"east":0.75,)"
       R"("south":-2.75,"speed":24,"tint":3},"tour":0})"},
      {lines::pose_line(false, walker),
       R"({"details":964,"kit":373683,"op":"move","pose":{"angle":0.7168146928204138,"car":false,"east":0.75,)"
       R"("south":-2.75,"speed":0,"tint":3},"stroll":2,"tour":0})"},
      {lines::pose_line(false, courier),
       R"({"courier":1,"details":964,"kit":373683,"op":"move","pose":{"angle":0.7168146928204138,"car":true,)"
       R"("east":0.75,"south":-2.75,"speed":24,"tint":3},"tour":0,"trip":4})"},
      {lines::bare_line("leave"), R"({"op":"leave"})"},
      {lines::bare_line("claimVenue"), R"({"op":"claimVenue"})"},
      {lines::broadcast_line(true), R"({"enabled":true,"op":"broadcast"})"},
      {lines::listen_line(0), R"({"op":"listen","peer":0})"},
      {lines::phrase_line(7, 5), R"({"code":5,"op":"phrase","peer":7})"},
  };
  // Whole texts are compared, so a change in key order, spacing or the way numbers are printed
  // fails here.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // Non-finite input never reaches the wire as null.
  lines::pose broken = p;
  // JSON has no NaN or infinity, and the library prints both as null. The writer therefore has to
  // replace them before the text is made.
  broken.x = std::numeric_limits<double>::quiet_NaN();
  broken.angle = std::numeric_limits<double>::infinity();
  EXPECT_EQ(lines::pose_line(false, broken).find("null"), std::string::npos);
}

// A friend's record as the host relays his pose line.
Json record_of(int64_t id, int64_t kit, int64_t details, bool car) {
  // Leaves out `trips`, `stageMs` and `rides`: a record is accepted without them, while one
  // without `music` is refused.
  return Json{{"id", id},     {"east", 1.5},  {"south", -2.0}, {"angle", 0.25},  {"car", car},     {"speed", 3.0},
              {"name", "Оля"}, {"tint", 2}, {"kit", kit},   {"details", details}, {"riding", false}, {"music", true}};
}

TEST(RoomLines, EveryOutfitCodeRoundTripsThroughKitAndDetails) {
  struct Where {
    const char* what;
    bool vehicle, motorcycle;
    int style;
    int gesture;  // the sender's
  };
  const Where places[] = {
      {"on foot", false, false, 0, 0}, {"in a car", true, false, 4, 0}, {"on the motorcycle", true, true, 1, 0},
      {"clapping", false, false, 2, wardrobe::CLAP},
  };
  // One walker serves all the codes. That works because each pass sets every field the code is
  // made of, so nothing carries over from the pass before.
  city::walker a;
  for (const Where& w : places) {
    // Mismatches are counted and reported once for each place, so a broken packing does not print
    // a failure for every code.
    int wrong = 0;
    for (int code = 0; code < wardrobe::LIMIT; ++code) {
      // Splits the code into mixed-radix digits. A look spans 900 codes and has three builds, so
      // OPTIONS is 300. Code 1234 gives look 1 and build 1 with 34 left over: face 0, accessory 1,
      // hairstyle 2 and denim 4. Back again: 900 + 300 + 20 + 10 + 4 = 1234.
      const int v = code % wardrobe::OPTIONS;
      a.look = code / 900;
      a.build_id = (code / wardrobe::OPTIONS) % 3;
      a.face_id = v / 100;
      a.accessory = (v / 20) % 5;
      a.hairstyle = (v / 5) % 4;
      a.denim_id = v % 5;
      a.gesture = w.gesture;
      // Confirms the split above against the wardrobe's own code first, so that a later mismatch
      // points to the packing into `kit` and `details` or to its reading.
      ASSERT_EQ(wardrobe::code(a), code);
      wardrobe::Riding riding;
      riding.vehicle = w.vehicle;
      riding.motorcycle = w.motorcycle;
      riding.style = w.style;
      // The deck flag is set on every seventh code, so the outfit has to survive with the flag and
      // without it.
      const int kit = wardrobe::pose_kit(a, riding, 5, code % 7 == 0);
      const int details = wardrobe::pose_details(a, riding);
      const std::optional<person> p = lines::read_person(record_of(3, kit, details, w.vehicle), nullptr);
      ASSERT_TRUE(p) << w.what << " " << code;
      if (p->outfit != code) ++wrong;
      // The other values packed into the same two numbers are checked at one code only. The model
      // is compared just for vehicles, as the sender's style describes what he drives.
      if (code == 1234) {
        EXPECT_EQ(p->bike, w.motorcycle) << w.what;
        if (w.vehicle) {
          EXPECT_EQ(p->model, w.style) << w.what;
        }
        EXPECT_EQ(p->gesture, w.gesture) << w.what;
        EXPECT_EQ(p->deck, code % 7 == 0) << w.what;
      }
    }
    EXPECT_EQ(wrong, 0) << w.what;
  }
}

TEST(RoomLines, PersonRecordsAreCheckedAndCompleted) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    const char* key;  // replaced (or removed when `value` is discarded)
    Json value;
    bool kept;
  };
  const Case cases[] = {
      {"a whole record", "name", "Оля", true},
      {"no music", "music", Json(Json::value_t::discarded), false},
      {"id 0", "id", 0, false},
      {"id truncated toward zero", "id", 0.7, false},
      {"a text id", "id", "5", false},
      {"tint 6", "tint", 6, false},
      {"tint 5.9 truncates to 5", "tint", 5.9, true},
      {"a negative kit", "kit", -1, false},
      {"an infinite east", "east", inf, false},
      {"east far off the world", "east", 1e9, false},
      {"a number for a name", "name", 12, false},
      {"car as 1", "car", 1, false},
      {"riding as null", "riding", nullptr, false},
  };
  // Each case starts from a fresh whole record, so only the one changed key can decide the
  // outcome. 0.7 is cut to 0, which is no valid id, while 5.9 is cut to 5, still a valid tint.
  for (const Case& c : cases) {
    Json r = record_of(9, 17715, 960, false);
    if (c.value.is_discarded()) {
      r.erase(c.key);
    } else {
      r[c.key] = c.value;
    }
    EXPECT_EQ(lines::read_person(r, nullptr).has_value(), c.kept) << c.what;
  }
  // An array is refused quietly, without a throw.
  EXPECT_FALSE(lines::read_person(Json::array({1, 2}), nullptr));

  // The factor 3 cancels, so kit is 17715 + 708588 = 726303. That divides by 3 with nothing left,
  // which makes the model 0 + 3.
  const std::optional<person> p = lines::read_person(record_of(9, 17715 + 3 * 708588 / 3, 964, true), nullptr);
  ASSERT_TRUE(p);
  // `spot` is in world metres: 1.5 - 491 = -489.5. Its y holds the world z, -2 - 684 = -686.
  EXPECT_FLOAT_EQ(p->spot.x, -489.5f);
  EXPECT_FLOAT_EQ(p->spot.y, -686.0f);
  EXPECT_TRUE(p->deck);
  EXPECT_EQ(p->model, 3);  // a large car: kit mod 3 plus 3
  EXPECT_TRUE(p->key.car);

  // A friend who rides keeps the outfit he had.
  person before = *p;
  // The record below carries zeros for `kit` and `details`, so an outfit of 4321 shows that the
  // earlier person was used.
  before.outfit = 4321;
  Json riding = record_of(9, 0, 0, true);
  riding["riding"] = true;
  EXPECT_EQ(lines::read_person(riding, &before)->outfit, 4321);
  // A 300-letter name with broken UTF-8 is repaired, not refused.
  Json odd = record_of(9, 17715, 960, false);
  odd["name"] = std::string(600, 'z') + "\xD0";
  const std::optional<person> repaired = lines::read_person(odd, nullptr);
  ASSERT_TRUE(repaired);
  // The replacement character is all that follows the 600 letters, so the name was neither
  // shortened nor cut at the bad byte.
  EXPECT_EQ(repaired->name.substr(600), "\xEF\xBF\xBD");
}

TEST(RoomLines, SnapshotsAreDroppedWholeOrSkipRecordsAlone) {
  const city::peer_table none;
  Json people = Json::array();
  // One more than the 46 a snapshot may hold; the same list less its last record is accepted
  // below.
  for (int i = 1; i <= 47; ++i) people.push_back(record_of(i, 17715, 960, false));
  EXPECT_FALSE(lines::read_snapshot(Json{{"op", "state"}, {"people", people}}, none)) << "47 people";
  EXPECT_FALSE(lines::read_snapshot(Json{{"op", "state"}}, none)) << "no people";
  EXPECT_FALSE(lines::read_snapshot(Json{{"op", "state"}, {"people", Json::object()}}, none)) << "an object";

  people.erase(people.size() - 1);
  // Index 3 is id 4. Its loss moves id 5 into that place in the result.
  people[3].erase("music");
  Json repeat = record_of(1, 17715, 960, true);  // id 1 again, now in a car
  // Takes the place of id 46, leaving ids 1 to 45 with id 1 at both ends.
  people[45] = repeat;
  const Json line{{"op", "state"}, {"people", people}, {"venue", {{"status", "active"}, {"metres", 42.9}}}};
  const std::optional<lines::snapshot> s = lines::read_snapshot(line, none);
  ASSERT_TRUE(s);
  // Only the broken record counts as skipped; the repeat is merged without being counted.
  EXPECT_EQ(s->skipped, 1u);
  ASSERT_EQ(s->people.size(), 44u);  // 46 less the broken record and the repeat
  EXPECT_EQ(s->people[0].id, 1);
  EXPECT_TRUE(s->people[0].car) << "the later record counts, in the earlier one's place";
  EXPECT_EQ(s->people[3].id, 5);
  EXPECT_EQ(s->venue_status, "active");
  // 42.9 is cut to whole metres, not rounded.
  EXPECT_EQ(s->venue_metres, 42);
  // A venue of the wrong type reads as none.
  const std::optional<lines::snapshot> bare =
      lines::read_snapshot(Json{{"op", "state"}, {"people", Json::array()}, {"venue", "ready"}}, none);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->venue_status, "");
}

// Whether two snapshots hold the same people, skips and venue.
bool same(const lines::snapshot& a, const lines::snapshot& b) {
  // The sizes are compared before the loop, which indexes both lists by the length of the first.
  if (a.skipped != b.skipped || a.venue_status != b.venue_status || a.venue_metres != b.venue_metres ||
      a.home != b.home || a.people.size() != b.people.size()) {
    return false;
  }
  for (size_t i = 0; i < a.people.size(); ++i) {
    const person &p = a.people[i], &q = b.people[i];
    // Numbers are compared exactly, with no margin: both readers start from the same text and must
    // arrive at the same doubles.
    if (p.id != q.id || p.east != q.east || p.south != q.south || p.angle != q.angle || p.speed != q.speed ||
        p.car != q.car || p.name != q.name || p.tint != q.tint || p.kit != q.kit || p.details != q.details ||
        p.riding != q.riding || p.music != q.music || p.trips != q.trips || p.rides != q.rides ||
        p.stage_ms != q.stage_ms || p.outfit != q.outfit || !(p.key == q.key)) {
      return false;
    }
  }
  return true;
}

// `read_state` may decline a line, but whatever it does read must equal what `read_line` and
// `read_snapshot` make of the same text. A new field in the snapshot or person has to be added to
// `same`, or a difference in it goes unseen.
TEST(RoomLines, PlainStateLinesAreReadStraightFromTheTextAsTheTreeReadsThem) {
  Json people = Json::array();
  for (int i = 1; i <= 46; ++i) people.push_back(record_of(i, 17715 + i, 960 + i % 4, i % 2 == 0));
  people[3].erase("music");
  // Index 5 would be id 6. As a second id 1 it is merged into the first record and takes no place
  // of its own.
  people[5]["id"] = 1;                    // a repeat
  people[6]["id"] = 1e300;                // saturates
  people[7]["id"] = 1152921504606846976;  // 2^60 stays whole
  people[8]["stageMs"] = 1250.5;
  people[9]["trips"] = true;
  people[10]["name"] = 7;
  people[11] = 5;  // no object
  // An unknown key with a plain value does not stop the direct reading, unlike the object put into
  // `nested` below.
  people[12]["note"] = "мимо";
  // Copied after the odd records were put in, so the nested `pose` is the only difference from the
  // list that is read directly.
  Json nested = people;
  nested[13]["pose"] = Json{{"east", 1}};
  Json many = people;
  many.push_back(record_of(47, 17715, 960, false));
  // The venue is the one nested member the direct reader takes. An extra member with a plain
  // number is passed over, but an extra array or a home makes it decline.
  const Json venue{{"status", "ready"}, {"metres", 12.7}};
  struct Case {
    const char* what;
    std::string text;
    bool straight;  // read straight from the text
  };
  const Case cases[] = {
      {"46 people and a venue", engine::json_write(Json{{"op", "state"}, {"people", people}, {"venue", venue}}), true},
      {"a venue of another type", engine::json_write(Json{{"op", "state"}, {"people", people}, {"venue", 3}}), true},
      {"keys in another order", R"({"venue":{"metres":3,"status":"saved"},"people":[],"op":"state"})", true},
      {"an array member", R"({"op":"state","people":[],"rank":[1]})", false},
      {"another member", R"({"venue":{"metres":3,"status":"saved"},"people":[],"op":"state","rank":2})", true},
      {"a home", engine::json_write(Json{{"op", "state"}, {"people", people}, {"home", {{"door", 1}}}}), false},
      {"nesting in a record", engine::json_write(Json{{"op", "state"}, {"people", nested}}), false},
      {"47 people", engine::json_write(Json{{"op", "state"}, {"people", many}}), false},
      {"people not an array", R"({"op":"state","people":{}})", false},
      {"no people", R"({"op":"state"})", false},
      {"another op", R"({"op":"move","people":[]})", false},
      {"cut short", R"({"op":"state","people":[{"id":1,)", false},
      {"two ops", R"({"op":"state","op":"state","people":[]})", false},
  };
  const city::peer_table none;
  for (const Case& c : cases) {
    const std::optional<lines::snapshot> straight = lines::read_state(c.text, none);
    EXPECT_EQ(straight.has_value(), c.straight) << c.what;
    const std::optional<Json> line = lines::read_line(c.text);
    // A line that does not parse has no tree to read, so it counts as no snapshot here.
    const std::optional<lines::snapshot> tree = line ? lines::read_snapshot(*line, none) : std::nullopt;
    // Where the direct reader declines, the tree's answer is left unchecked; the table only fixes
    // that it declined.
    if (straight) {
      ASSERT_TRUE(tree) << c.what;
      EXPECT_TRUE(same(*straight, *tree)) << c.what;
    }
  }
  const std::optional<lines::snapshot> s = lines::read_state(cases[0].text, none);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->skipped, 3u);           // no music, a number for a name, no object
  EXPECT_EQ(s->people.size(), 42u);    // and the repeat
  // Ids 1, 2, 3 and 5 fill places 0 to 3, as id 4 was skipped and the repeat merged. The saturated
  // id is therefore at 4 and 2^60 at 5.
  EXPECT_EQ(s->people[4].id, INT64_MAX);
  EXPECT_EQ(s->people[5].id, int64_t(1) << 60);
  EXPECT_EQ(s->venue_metres, 12);
}

TEST(RoomLines, InboundLinesNeedAnObjectWithATextOp) {
  // The brackets balance, so the text is sound JSON and only its depth of 200 can be the reason
  // for refusing it.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string deep_op = R"({"op":"state","people":)" + deep + "}";
  const struct {
    std::string text;
    bool read;
  } cases[] = {
      {R"({"op":"state","people":[]})", true}, {"not json", false},           {deep, false},
      {deep_op, false},                         {R"({"op":7})", false},        {R"(["op","state"])", false},
      {R"({"people":[]})", false},              {R"({"op":"nobody knows"})", true},
  };
  // An unknown op is still read, since only its being text is checked at this stage. The message
  // is cut to 40 characters because the deep lines run past 400.
  for (const auto& c : cases) EXPECT_EQ(lines::read_line(c.text).has_value(), c.read) << c.text.substr(0, 40);
}

}  // namespace
