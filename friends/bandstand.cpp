/*
 * Builds a stage out of simple shapes, runs a show on its screen in time with shared music, and
 * serves the phone page that controls it. setup() must come first: it stores the game and adds the
 * nodes once. stamp() records a playback position, update() carries it forward by the time passed
 * and decides whether the show is live, and reset() ends it. The "show" keys on the buttons of
 * draw() match, without that prefix, those action() takes. The tests near(), standing() and
 * floor_access() build on one another and gate buttons and actions.
 */
#include "friends/bandstand.h"

#include <algorithm>
#include <cmath>

#include "core/drive.h"
#include "core/furnish.h"
#include "engine/core/clock.h"
#include "engine/data/utf8.h"
#include "engine/physics/static_body.h"
#include "engine/scene/camera.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/standard_material.h"
#include "friends/party.h"
#include "phone/handset.h"

namespace city {

namespace {

using engine::quat;
using engine::Transform3D;
using engine::vec2;
using engine::vec3;

constexpr std::string_view DARK = "192231";
// Turns the kit's upright cylinder to lie along z (facing the audience).
const quat FACING = glm::angleAxis(engine::PI * 0.5f, vec3(1.0f, 0.0f, 0.0f));

// A flat oval on the deck: w across, 0.87 w deep.
void oval(furnish& kit, float x, float y, float z, float w, float d, std::string_view colour) {
  kit.piece(kit.drum, vec3(x, y, z), vec3(w, 0.012f, d), colour);
}

// The vertex-coloured body of the stage: everything but the screen, the sign and the lamp strip.
engine::MeshRef stage_mesh() {
  furnish kit;
  kit.drum.segments = 16;
  // Platform and deck.
  kit.box(0.0f, -0.19f, 0.0f, 8.48f, 0.65f, 2.38f, DARK);
  // Seventeen boards 0.481 wide at a pitch of 0.49 leave gaps of 0.009. They are centred at 0.148
  // and 0.064 thick, so their top is 0.18, the base height that the wall, cabinets and desk
  // repeat; change one and the others must follow.
  for (int i = 0; i < 17; ++i)
    kit.box(static_cast<float>(i - 8) * 0.49f, 0.148f, 0.0f, 0.481f, 0.064f, 2.38f, "a16647");
  // Back wall and roof.
  kit.box(0.0f, 0.18f + 3.83f * 0.5f, -0.85f, 8.07f, 3.83f, 0.21f, DARK);
  kit.box(0.0f, 4.12f, 0.05f, 8.64f, 0.25f, 2.74f, DARK);
  for (const float s : {-1.0f, 1.0f}) {
    kit.box(4.0f * s, 2.12f, 1.05f, 0.16f, 4.0f, 0.16f, "41576b");
    // The speaker cabinet with three speakers facing the audience.
    kit.box(3.61f * s, 0.18f + 2.27f * 0.5f, 0.45f, 0.79f, 2.27f, 0.85f, "242b38");
    for (int k = 0; k < 3; ++k) {
      const float y = 0.18f + 2.27f * 0.5f + static_cast<float>(k - 1) * 0.711f;
      kit.piece(kit.drum, vec3(3.61f * s, y, 0.885f), vec3(0.635f, 0.03f, 0.635f), "414c5a", FACING);
      kit.piece(kit.drum, vec3(3.61f * s, y, 0.9f), vec3(0.451f, 0.03f, 0.451f), "121524", FACING);
    }
    // The light bar on the back wall and the lamps along the roof's front edge.
    kit.box(2.18f * s, 0.18f + 0.4f + 1.43f, -0.73f, 0.064f, 2.86f, 0.03f, "70e7c2");
    for (int j = 0; j < 4; ++j) {
      kit.box(s * (0.55f + 0.93f * static_cast<float>(j)), 3.95f, 1.3f, 0.731f, 0.09f, 0.12f,
              j % 2 == 0 ? "76f2d9" : "ffc67d");
    }
  }
  // The DJ desk: body, top, a slatted front and a panel of level bars.
  kit.box(0.0f, 0.18f + 0.47f, 0.41f, 2.77f, 0.94f, 0.653f, "36435a");
  kit.box(0.0f, 0.18f + 0.94f + 0.065f, 0.41f, 2.87f, 0.13f, 0.764f, DARK);
  constexpr std::array<std::string_view, 3> WOOD{"79574c", "905f45", "785244"};
  const float slat = 2.77f / 25.0f;
  for (int i = 0; i < 25; ++i) {
    kit.box(-1.385f + slat * (static_cast<float>(i) + 0.5f), 0.65f, 0.745f, slat * 0.92f, 0.9f, 0.02f,
            WOOD[static_cast<size_t>(i % 3)]);
  }
  kit.box(0.0f, 0.78f, 0.76f, 1.18f, 0.365f, 0.02f, "132433");
  for (int j = 0; j < 13; ++j) {
    // A fixed wave shapes the bars: j = 0 gives 0.067 and j = 2 about 0.259. Adding half of h to y
    // keeps them on a common base at 0.615.
    const float h = 0.067f + 0.192f * std::fabs(std::sin(0.76f * static_cast<float>(j)));
    kit.box(-0.54f + 0.09f * static_cast<float>(j), 0.615f + h * 0.5f, 0.775f, 0.05f, h, 0.012f,
            j < 9 ? "88ecd4" : "ffc08a");
  }
  // Turntables with pads and faders.
  for (const float s : {-1.0f, 1.0f}) {
    const float x = 0.484f * s;
    kit.round_at(x, 1.232f, 0.36f, 0.537f, 0.073f, "101327");
    kit.round_at(x, 1.272f, 0.36f, 0.493f, 0.01f, "557276");
    kit.round_at(x, 1.28f, 0.36f, 0.137f, 0.01f, "f8a15b");
    for (int row = 0; row < 2; ++row) {
      for (int i = 0; i < 4; ++i) {
        kit.box(x + (static_cast<float>(i) - 1.5f) * 0.11f, 1.262f, 0.66f - 0.09f * static_cast<float>(row),
                0.08f, 0.02f, 0.07f, row == 1 ? "568b9b" : "80e6cf");
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    const float x = (static_cast<float>(i) - 1.0f) * 0.09f;
    kit.box(x, 1.258f, 0.4f, 0.02f, 0.01f, 0.26f, "456678");
    kit.box(x, 1.275f, 0.4f + 0.05f * static_cast<float>(i - 1), 0.05f, 0.03f, 0.04f, "a9c5d5");
  }
  // The microphone.
  kit.stem(vec3(0.939f, 1.19f, 0.695f), vec3(0.939f, 1.774f, 0.695f), 0.036f, "657789");
  kit.stem(vec3(0.939f, 1.774f, 0.695f), vec3(0.334f, 1.854f, 0.147f), 0.024f, "657789");
  kit.piece(kit.ball, vec3(0.334f, 1.854f, 0.147f), vec3(0.098f, 0.107f, 0.166f), "202832");
  // The dancers' mats with their light strips.
  constexpr std::array<std::array<std::string_view, 3>, 2> MATS{
      {{"705548", "93664e", "a87d58"}, {"695248", "74645a", "817868"}}};
  for (int m = 0; m < 2; ++m) {
    const float x = m == 0 ? -2.235f : 2.235f;
    const float widths[3] = {1.21f, 1.03f, 0.85f};
    // Each smaller oval lies 0.008 above the last, at 0.186, 0.194 and 0.202, so the layers show
    // as rings instead of sharing one height; the centre follows at 0.212.
    for (int k = 0; k < 3; ++k) {
      oval(kit, x, 0.186f + 0.008f * static_cast<float>(k), 0.492f, widths[k], widths[k] * 0.87f,
           MATS[static_cast<size_t>(m)][static_cast<size_t>(k)]);
    }
    oval(kit, x, 0.212f, 0.492f, 0.564f, 0.327f, "5c4135");
    kit.box(x, 0.19f, 1.15f, 1.83f, 0.02f, 0.05f, m == 0 ? "f4bb86" : "86c6bc");
  }
  return kit.bake();
}

}  // namespace

bandstand::bandstand() : screen(std::make_shared<engine::ShaderMaterial>("equalizer")) {
  screen->set_param("live", 0.0f);
  screen->set_param("cursor", 0.0f);
}

// The single source of the stage's placement: setup() puts the node there, and floor_access() and
// wide_view() measure from it without needing the node.
Transform3D bandstand::frame() {
  return Transform3D{glm::mat3_cast(glm::angleAxis(TURN, vec3(0.0f, 1.0f, 0.0f))),
                     vec3(STAND.x, HEIGHT, STAND.y)};
}

void bandstand::setup(drive& game) {
  game_ = &game;
  // A second call only renews game_; the nodes already built stay.
  if (venue != nullptr) return;
  auto root = std::make_unique<engine::Node>("stage");
  root->transform = frame();
  venue = game.add_child(std::move(root));
  build();
}

void bandstand::build() {
  engine::MeshRef body = stage_mesh();
  auto* model = venue->add<engine::MeshInstance>(body, "stage_model");
  model->material_override = furnish::tinted_material(game_->renderer());
  model->visibility_range_end = MODEL_RANGE;

  panel = venue->add<engine::MeshInstance>(
      engine::make_mesh(engine::plane_arrays({vec2(4.21f, 1.95f), 0, 0})), "stage_screen");
  // FACING turns what points up towards +z, the audience. At z -0.721 the screen is 0.024 in front
  // of the back wall, whose face is at -0.745.
  panel->transform = {glm::mat3_cast(FACING), vec3(0.0f, 1.996f, -0.721f)};
  panel->material_override = screen;
  panel->visibility_range_end = SCREEN_RANGE;
  panel->cast_shadow = engine::ShadowCasting::off;

  auto* sign = venue->add<engine::Label3D>("stage_sign");
  sign->text = "П Р И Б О Й    /    ZUVENTA";
  sign->font_size = 54;
  sign->pixel_size = 0.0065f;
  sign->modulate = furnish::color("7af9cc");
  sign->billboard = false;
  sign->visibility_range_end = SIGN_RANGE;
  sign->set_position(vec3(0.0f, 3.452f, -0.68f));

  lamp_mesh_ = engine::make_mesh(engine::box_arrays({vec3(0.714f, 0.098f, 0.098f)}));
  lamp_material_ = std::make_shared<engine::StandardMaterial>();
  lamp_material_->albedo = furnish::color("a6fdf1");
  lamp_material_->unshaded = true;
  lamps = venue->add<engine::MultiMeshInstance>("stage_lamps");
  lamps->set_mesh(lamp_mesh_);
  lamps->material_override = lamp_material_;
  lamps->setup(8, false, false);
  for (size_t j = 0; j < 8; ++j) {
    lamps->set_instance_transform(j,
                                  Transform3D::translated(vec3(static_cast<float>(j) - 3.5f, 3.86f, 1.153f)));
  }
  lamps->visibility_range_end = LAMP_RANGE;
  lamps->cast_shadow = engine::ShadowCasting::off;

  auto* body_shape = venue->add<engine::StaticBody>(game_->services().physics, "stage_body", 1u, 0u);
  // A single box, about as wide and deep as the platform, takes the place of the stage's many
  // parts in the physics.
  body_shape->add_box(vec3(8.5f, 4.59f, 2.42f), Transform3D::translated(vec3(0.0f, 1.82f, 0.0f)));
}

// ---- where the player stands --------------------------------------------------------------------

bool bandstand::near(const party& room) const {
  if (game_ == nullptr || !game_->started) return false;
  const drive& g = *game_;
  const driver& body = *g.person;
  if (!body.walking || g.room->active || room.driver != 0 || body.in_door_move()) return false;
  const vec3 at = body.global_position();
  // Written as a negated <= so that a NaN position counts as far away.
  if (!(glm::distance(vec2(at.x, at.z), CENTRE) <= NEAR)) return false;
  const float deck = game_->deck_at(at);
  // A non-finite deck height skips the height test; otherwise the player must be at least
  // DECK_CLEARANCE above or below that deck.
  return !std::isfinite(deck) || std::fabs(at.y - deck) >= DECK_CLEARANCE;
}

bool bandstand::standing(const party& room) const {
  const driver& body = *game_->person;
  return near(room) && !body.resting && body.bend == 0.0f && body.air <= 0.01f;
}

bool bandstand::floor_access(const party& room) const {
  if (!standing(room)) return false;
  const vec3 at = game_->person->global_position();
  const Transform3D f = frame();
  if (!(glm::distance(at, f.origin) <= FLOOR_REACH)) return false;
  // Going into the stage's own axes lets one z comparison tell front from back, whatever TURN is.
  const vec3 local = f.inverse() * at;
  return local.z > FLOOR_FRONT && std::fabs(local.y) < FLOOR_HEIGHT;
}

float bandstand::wide_view(drive& game, const vec3& axis, double dt) {
  const driver& body = *game.person;
  // These states drop the effect at once instead of easing it out.
  if (!body.walking || body.in_door_move() || body.bend > 0.0f) {
    framing = 0.0f;
    return 0.0f;
  }
  float target = 0.0f;
  const vec3 at = body.global_position();
  const vec3 origin = frame().origin;
  if (game.chase.fingers.empty() && game.chase.blend < 0.01f && glm::distance(at, origin) <= FLOOR_REACH) {
    const vec2 look(origin.x - at.x, origin.z - at.z);
    const float l = glm::length(look);
    const vec2 walk(axis.x, axis.z);
    const float facing = l > 1e-4f ? glm::dot(look / l, walk) : 0.0f;
    const vec2 view = game.viewport();
    const float aspect = view.y > 0.0f ? view.x / view.y : 1.0f;
    // Three factors from 0 to 1 are multiplied, so each can veto the view: heading for the stage,
    // being close and having a tall screen. With the first and last at 1, a distance of 6.45,
    // midway between 4.4 and 8.5, gives 1 - 0.5 = 0.5. For a unit axis the facing limits are about
    // 26 and 4 degrees off the direct line.
    target = engine::smoothstep(0.902f, 0.998f, facing) * (1.0f - engine::smoothstep(4.4f, 8.5f, l)) *
             (1.0f - engine::smoothstep(0.48f, 0.83f, aspect));
  }
  // The exponential makes the easing independent of the frame rate: one step of 0.1 s closes about
  // 41 % of the gap, and two of 0.05 s close the same. A negative dt counts as 0.
  const float k = 1.0f - static_cast<float>(std::exp(-5.2 * std::max(0.0, dt)));
  framing += (target - framing) * k;
  // Ends the long tail of the easing at 0 and also catches NaN, which would otherwise stay in
  // framing.
  if (!(framing >= 0.001f)) framing = 0.0f;
  return framing;
}

// ---- the show clock -----------------------------------------------------------------------------

void bandstand::stamp(double ms) {
  if (!std::isfinite(ms)) return;
  last = engine::ticks_msec();
  clock = std::clamp(ms, 0.0, CLOCK_MAX_MS);
}

void bandstand::update(party& room) {
  // A host who walks away, or whose broadcast has ended, loses the show. The "share" action both
  // starts and stops a broadcast, so here it is sent only while one is running.
  if (spotlight && (!near(room) || !room.broadcast)) {
    if (room.broadcast) room.action("share");
    reset();
    return;
  }
  const int64_t now = engine::ticks_msec();
  // A show needs stamps that keep arriving: SHOW_HOLD_MS after the last one it goes off. Besides
  // that, a listener must still be hearing the performer chosen in action(), and a host must be
  // broadcasting.
  const bool fresh = last != NO_STAMP && static_cast<double>(now - last) < SHOW_HOLD_MS;
  const bool active =
      fresh && ((performer != 0 && performer == room.listening) || (spotlight && room.broadcast));
  if (active != playing) {
    if (!active) company.end_show();
    screen->set_param("live", active ? 1.0f : 0.0f);
    playing = active;
  }
  if (playing) {
    // After stamp(12000.0), an update 500 ms later gives 12.5 seconds. Only the shader's copy is
    // wrapped at SCREEN_LOOP, which keeps the float small, while status() shows the full time.
    cursor = (clock + static_cast<double>(now - last)) / 1000.0;
    screen->set_param("cursor", static_cast<float>(engine::fmod_pos(cursor, SCREEN_LOOP)));
  }
}

void bandstand::reset() {
  company.end_show();
  spotlight = false;
  performer = 0;
  last = NO_STAMP;
  playing = false;
  screen->set_param("live", 0.0f);
}

// ---- actions ------------------------------------------------------------------------------------

namespace {

// A friend's id after "hear/": digits only, no sign, within range; else 0.
int64_t hear_id(std::string_view text) {
  // Fifteen digits stay far below the int64_t limit, so the sum below cannot overflow. "42" gives
  // 42, while "-4" and "4a" give 0.
  if (text.empty() || text.size() > 15) return 0;
  int64_t id = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + (c - '0');
  }
  return id;
}

}  // namespace

void bandstand::action(handset& phone, const std::string& key) {
  if (game_ == nullptr) return;
  drive& g = *game_;
  party& room = g.party;
  if (key == "venue") {
    if (room.driver != 0 || room.tour.phase != 0 || g.radar->mission || g.radar->walk.active ||
        room.race.active) {
      phone.hint = "Сначала заверши поездку";
    } else if (g.radar->navigate(CENTRE)) {
      g.radar->promenade = FLOOR;
      phone.close();
    } else {
      phone.hint = "Рядом нет дороги к сцене";
    }
    return;
  }
  if (key == "dance" || key == "clap" || key == "wave") {
    if (!standing(room) || g.person->avatar == nullptr) {
      phone.hint = "Встань перед сценой";
      return;
    }
    phone.close();
    g.person->avatar->act(key == "dance" ? 2 : key == "clap" ? 4 : 1);
    g.person->step_speed = 0.0f;
    return;
  }
  // The route and the gestures above work without the network; what follows needs the room.
  if (!room.ready) return;
  if (key.rfind("hear/", 0) == 0) {
    const int64_t id = hear_id(std::string_view(key).substr(5));
    const auto it = room.peers.find(id);
    // The tap is checked against the present state: the id must be the selected peer, nobody may
    // be listened to yet, and the peer must have music and a stage position.
    if (id == 0 || id != room.peer || room.listening != 0 || it == room.peers.end() || !it->second.music ||
        !it->second.stage_ms) {
      return;
    }
    // Copied out first, so the peer entry is not read after the room's actions, which may change
    // it.
    const double ms = *it->second.stage_ms;
    if (room.broadcast) room.action("share");
    // Has to be cleared, for update() would reset the performer if it found a spotlight without a
    // broadcast.
    spotlight = false;
    room.action("listen");
    performer = room.listening;
    // The clock starts only if the room now really follows this id.
    if (performer == id) stamp(ms);
  } else if (key == "host") {
    if (spotlight || !near(room)) return;
    // Hosting replaces listening. With no stamp yet, the show stays off until stamp() is called,
    // and if sharing did not start, the next update() takes the spotlight back.
    if (room.listening != 0) room.action("listen");
    spotlight = true;
    if (!room.broadcast) room.action("share");
    performer = 0;
    last = NO_STAMP;
  } else if (key == "stop") {
    if (!spotlight) return;
    if (room.broadcast) room.action("share");
    reset();
  } else if (key == "mute") {
    // performer can keep its value: once it differs from room.listening, update() ends the show.
    if (room.listening != 0) room.action("listen");
  }
}

// ---- page 19 ------------------------------------------------------------------------------------

std::string bandstand::clock_text(double seconds) {
  // Clamped before the cast, as converting an out-of-range double to an integer is undefined.
  // 754.9 gives 754 and so "12:34"; negative or non-finite input gives "00:00".
  const int64_t whole =
      std::isfinite(seconds) ? static_cast<int64_t>(std::floor(std::clamp(seconds, 0.0, 1e7))) : 0;
  const int64_t minutes = whole / 60, rest = whole % 60;
  std::string out;
  if (minutes < 10) out.push_back('0');
  out += std::to_string(minutes);
  out.push_back(':');
  if (rest < 10) out.push_back('0');
  out += std::to_string(rest);
  return out;
}

const person* bandstand::shown_person(const party& room) const {
  // The friend being heard comes first; if that id is no longer among the peers, the selected one
  // is shown.
  const auto heard = room.peers.find(room.listening);
  if (room.listening != 0 && heard != room.peers.end()) return &heard->second;
  return room.selected();
}

std::string bandstand::status(const party& room) const {
  if (playing) {
    std::string out = "В эфире   •   ";
    out += clock_text(cursor);
    return out;
  }
  if (spotlight) return "Включи опубликованный трек";
  if (standing(room)) return floor_access(room) ? "Сцена отвечает на твои жесты" : "Подойди ближе к сцене";
  if (near(room)) return "Встань перед сценой";
  return "У сцены выйди из машины";
}

void bandstand::draw(handset& phone) const {
  if (game_ == nullptr) return;
  const party& room = game_->party;
  const std::string mint(handset::MINT), muted(handset::MUTED);
  const bool on_floor = floor_access(room);
  const bool up = standing(room);
  phone.label(vec2(0.0f, 95.0f), handset::WIDTH, phone.hint.empty() ? status(room) : phone.hint, 15.0f, mint);
  if (on_floor) {
    phone.half(0, 109.0f, "Помахать", "showwave");
  } else {
    phone.half(0, 109.0f, "К сцене", "showvenue");
  }
  phone.half(1, 109.0f, "Музыка", "page17");
  if (up) {
    phone.half(0, 167.0f, "Хлопать", "showclap");
    phone.half(1, 167.0f, "Танцевать", "showdance", true);
  } else {
    phone.label(vec2(0.0f, 199.0f), handset::WIDTH, "Танцы и жесты откроются у сцены", 14.0f, muted);
  }
  if (!room.ready) {
    if (!room.joined) {
      phone.row(243.0f, "Войти к друзьям", "netjoin");
    } else {
      phone.row(243.0f, "Подключаемся…", "");
    }
    phone.label(vec2(0.0f, 332.0f), handset::WIDTH, "Чтобы слушать вместе, войди в сеть", 14.0f, muted);
    phone.label(vec2(0.0f, 366.0f), handset::WIDTH, "Жесты доступны и без сети", 14.0f, muted);
    return;
  }
  if (spotlight) {
    phone.row(236.0f, "Завершить эфир", "showstop", true);
  } else if (near(room)) {
    phone.row(236.0f, "Начать свой эфир", "showhost");
  } else {
    phone.row(236.0f, "Подойди к сцене пешком", "");
  }
  const person* p = shown_person(room);
  const bool next = room.selected() != nullptr && room.listening == 0;
  phone.row(294.0f, p != nullptr ? engine::utf8_cut(p->name, 18) : std::string("Нет друзей рядом"),
            next ? "netnext" : "");
  if (room.listening != 0) {
    phone.row(352.0f, "Отключиться", "showmute", true);
  } else if (p != nullptr && p->music && p->stage_ms) {
    // listening is 0 here, so p is the selected friend, and action() will compare the id sent with
    // room.peer again.
    phone.row(352.0f, "Слушать выступление", "showhear/" + std::to_string(room.peer));
  } else {
    phone.row(352.0f, "Нет эфира", "");
  }
  phone.label(vec2(0.0f, 438.0f), handset::WIDTH, "Слушатели подключаются сами", 13.0f, muted);
}

// ---- the maps and the warm-up -------------------------------------------------------------------

void bandstand::symbol(engine::Canvas& canvas, vec2 point, float factor, engine::Color colour) {
  // Draws a note from a head, a stem and a flag; all offsets and widths are multiplied by factor,
  // so the shape keeps its proportions at any size.
  canvas.disc(point + vec2(-1.0f, 2.7f) * factor, 2.42f * factor, colour);
  canvas.line(point + vec2(0.6f, 2.8f) * factor, point + vec2(0.6f, -4.8f) * factor, colour, 1.67f * factor);
  canvas.line(point + vec2(0.0f, -4.33f) * factor, point + vec2(4.0f, -3.1f) * factor, colour,
              1.84f * factor);
}

// Puts scaled copies of the screen and the lamps in front of the camera for a moment, so that they
// can be drawn before the player reaches the stage. They share the originals' meshes and
// materials, so build() must have run; otherwise nothing happens.
void bandstand::prime(engine::Camera& camera, bool compatibility) {
  if (!compatibility || panel == nullptr || lamps == nullptr) return;
  auto made = std::make_unique<engine::Node>("stage_prime");
  made->transform = {engine::mat3(PRIME_SCALE), vec3(0.0f, 0.0f, -PRIME_AHEAD)};
  engine::Node* holder = camera.add_child(std::move(made));
  auto* copy = holder->add<engine::MeshInstance>(panel->mesh, "stage_screen_prime");
  copy->material_override = screen;
  // Taking over the cull mask puts the copy on the layers this camera draws.
  copy->layers = camera.cull_mask;
  auto* strip = holder->add<engine::MultiMeshInstance>("stage_lamps_prime");
  strip->set_mesh(lamp_mesh_);
  strip->material_override = lamp_material_;
  strip->setup(8, false, false);
  for (size_t j = 0; j < 8; ++j) strip->set_instance_transform(j, lamps->instance_transform(j));
  strip->layers = camera.cull_mask;
  // The holder goes away with its children, so no pointer to them may be kept.
  engine::SceneTree::free_after_next_frame(holder);
}

}  // namespace city
