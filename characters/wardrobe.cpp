/*
 * Packs a figure's six appearance choices into one integer, and uses that number for saved looks,
 * for the mirror picture and for rebuilding a friend's outfit from received pose numbers. Outgoing
 * poses spread the same choices over a kit number and a details number, which `decode` joins again
 * into "outfit". On the phone, `act` changes the avatar or a slot, `preview` re-renders a separate
 * model when the avatar's number differs from the last one drawn, and `draw` and `saved` paint the
 * pages and register the tap areas whose action names `act` understands.
 */
#include "characters/wardrobe.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "characters/walker.h"
#include "core/drive.h"
#include "engine/core/math.h"
#include "engine/render/canvas.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/render_target.h"
#include "phone/handset.h"
#include "phone/settings_file.h"

namespace city {

namespace {

using engine::Rect2;
using engine::vec2;
using engine::vec3;

// An entry of a name table by an index wrapped into its range.
template <class Table>
const auto& pick(const Table& table, int64_t index) {
  // Wrapping lets callers pass raw indices: with five entries, index 5 gives entry 0. The table
  // must not be empty.
  return table[static_cast<size_t>(engine::mod_pos(index, static_cast<int64_t>(table.size())))];
}

// A friend's number as a whole number, or nullopt when it is missing, not finite, not whole or
// beyond ±2³¹ (no pose-line number comes near that).
std::optional<int64_t> peer_whole(const std::map<std::string, double>& p, const char* key) {
  const auto it = p.find(key);
  if (it == p.end() || !std::isfinite(it->second) || it->second != std::floor(it->second))
    return std::nullopt;
  // The bound comes before the cast because converting a double that does not fit into int64_t is
  // undefined behaviour.
  if (std::fabs(it->second) > 2147483647.0) return std::nullopt;
  return static_cast<int64_t>(it->second);
}

// "kit" and "details" are never negative.
std::optional<int64_t> peer_count(const std::map<std::string, double>& p, const char* key) {
  std::optional<int64_t> v = peer_whole(p, key);
  if (v && *v < 0) return std::nullopt;
  return v;
}

// The player's figure and the district through the phone's main object.
walker* avatar_of(const handset& h) {
  return h.game != nullptr ? h.game->person->avatar : nullptr;
}

const town* district_of(const handset& h) {
  return h.game != nullptr ? &h.game->town : nullptr;
}

// The slot of "save0".."save2" or "wear0".."wear2" after `prefix`, else -1.
int slot_of(const std::string& action, std::string_view prefix) {
  // The exact length check rejects "save" and "save10" alike, and guarantees that `back()` has a
  // character to read.
  if (action.size() != prefix.size() + 1 || action.compare(0, prefix.size(), prefix) != 0) return -1;
  const char digit = action.back();
  return digit >= '0' && digit <= '2' ? digit - '0' : -1;
}

// The six choices of a figure as the pages show them (all zero without a figure).
struct Choices {
  int look = 0, trousers = 0, build = 0, face = 0, hair = 0, accessory = 0;
};

// The values are listed in the field order of `Choices`; reordering that struct without this list
// would silently swap choices.
Choices choices_of(const walker* a) {
  if (a == nullptr) return {};
  return {a->look, a->denim_id, a->build_id, a->face_id, a->hairstyle, a->accessory};
}

engine::Color colour(std::string_view hex) {
  return engine::Color::hex(hex);
}

}  // namespace

// ---- the codec ------------------------------------------------------------------------------------

int wardrobe::details(const walker& a) {
  // Mixed radix: trousers take steps of 1 (five values), hair steps of 5 (four), accessory steps
  // of 20 (five) and face steps of 100 (three). Face 2, accessory 2, hair 3 and trousers 4 give
  // 200 + 40 + 15 + 4 = 259; the highest result is 299. Any change here must be mirrored in `wear`
  // and in the fallback of `outfit`.
  return static_cast<int>(engine::mod_pos(a.face_id, 3) * 100 + engine::mod_pos(a.accessory, 5) * 20 +
                          engine::mod_pos(a.hairstyle, 4) * 5 + engine::mod_pos(a.denim_id, 5));
}

// Look and build go above the details, so equal numbers mean equal choices after wrapping. The
// result is never negative, which leaves -1 free to mean "none" in the slots and in `previous`.
int wardrobe::code(const walker& a) {
  return static_cast<int>((engine::mod_pos(a.look, 5) * 3 + engine::mod_pos(a.build_id, 3)) * OPTIONS) +
         details(a);
}

// The factor 3 leaves remainders 0 to 2 free, and `pose_kit` puts the riding style there. Clapping
// moves the number up by one whole block of OPTIONS, which `outfit` detects and removes.
int wardrobe::kit(const walker& a, bool clapping) {
  return 3 * (BASE + details(a) + (clapping ? OPTIONS : 0));
}

// The style is reduced to 0..2 here so that it cannot spill into the details; the other half of a
// car's style range travels as LARGE_CAR in `pose_details`. Style 4, for example, adds 1 here and
// sets that flag there.
int wardrobe::pose_kit(const walker& a, const Riding& riding, int paint, bool on_deck) {
  const bool clapping = !riding.vehicle && a.gesture == CLAP;
  return static_cast<int>(engine::mod_pos(riding.style, 3) + kit(a, clapping) +
                          LOOK * engine::mod_pos(a.look, 5) + PAINT * engine::mod_pos(paint, 6) +
                          (on_deck ? DECK : 0));
}

// Build sits in bits 4 and 5 in either case, but the lower bits depend on the situation: on foot,
// bits 2 and 3 hold the hair and bits 0 and 1 the gesture. In a vehicle no hair is written, so a
// reader has to know which case applies.
int wardrobe::pose_details(const walker& a, const Riding& riding) {
  int value = MARKER + static_cast<int>(engine::mod_pos(a.build_id, 3) << 4);
  if (riding.vehicle) {
    if (riding.motorcycle) {
      value |= MOTORCYCLE;
    } else if (engine::mod_pos(riding.style, 6) >= 3) {
      value |= LARGE_CAR;
    }
    if (riding.visiting && riding.waving) value |= WAVING;
    return value;
  }
  value |= static_cast<int>(engine::mod_pos(a.hairstyle, 4) << 2);
  if (riding.visiting) return value | (riding.waving ? 1 : 0);
  // Two bits hold gestures 0 to 3, so a larger one is sent as 3. For a clap the extra block in the
  // kit tells the receiver which gesture was meant.
  return value | std::clamp(a.gesture, 0, 3);
}

// Adds "outfit" to the received numbers and may turn gesture 3 into 4. Missing or malformed kit
// and details values become -1, which sends `outfit` to its fallback instead of rejecting the
// whole pose.
void wardrobe::decode(std::map<std::string, double>& p) {
  const std::optional<int64_t> kit_number = peer_count(p, "kit");
  const std::optional<int64_t> signal = peer_count(p, "details");
  // The receiver's look (0..5 from "kit"); anything unreadable is look 0.
  const int64_t look_number = peer_whole(p, "look").value_or(0);
  const auto car = p.find("car");
  const bool in_car = car != p.end() && std::isfinite(car->second) && car->second != 0.0;
  const auto gesture = p.find("gesture");
  int shown = gesture != p.end() && gesture->second == 3.0 ? 3 : 0;
  // `shown` is passed by reference and may come back as CLAP. The `gesture` iterator stays usable
  // below because inserting into a std::map does not invalidate iterators.
  p["outfit"] = static_cast<double>(outfit(kit_number.value_or(-1), signal.value_or(-1), look_number, in_car, shown));
  if (shown == CLAP && gesture != p.end()) gesture->second = 4.0;
}

// Inverse of the kit and details encoding; the result has the layout of `code`. The jacket comes
// from the look number, the build from `signal`, and the rest from the kit if `signal` carries
// MARKER and the kit is in range.
int wardrobe::outfit(int64_t kit_number, int64_t signal, int64_t look_number, bool in_car, int& gesture) {
  const bool known = signal >= 0 && (signal & MARKER) == MARKER;
  // Two bits can hold 3, which is no valid build; the last remainder folds it to 0.
  const int64_t build = signal >= 0 ? ((signal >> 4) & 3) % 3 : 0;
  const int64_t jacket = engine::mod_pos(look_number, 5);
  // The integer division by 3 drops the riding style that `pose_kit` added. A kit below 3 * BASE
  // ends up negative here and so takes the fallback.
  int64_t v = kit_number >= 0 ? engine::mod_pos(kit_number, LOOK) / 3 - BASE : -1;
  if (known && v >= 0 && v < 2 * OPTIONS) {
    if (v >= OPTIONS && gesture == 3) gesture = CLAP;
    // Removes the clapping block so that only the details remain.
    v %= OPTIONS;
  } else {
    // An older sender or a value out of range: face from the look, accessory by the look,
    // trousers matching the look.
    const int64_t hair = known && !in_car ? (signal >> 2) & 3 : engine::mod_pos(look_number, 4);
    // Look 2 without a usable signal gives 200 + 10 + 2 = 212: face 2, hair 2, trousers 2 and
    // accessory 0.
    v = engine::mod_pos(look_number, 3) * 100 + hair * 5 + jacket;
  }
  return static_cast<int>((jacket * 3 + build) * OPTIONS + v);
}

// Unpacks a number made by `code` and leaves the figure unchanged when it is out of range, so -1
// for an empty slot is harmless. 1459 gives look 1 (1459 / 900), build 1 (4 % 3), face 2 (14 % 3),
// accessory 2 (72 % 5), hair 3 (291 % 4) and trousers 4 (1459 % 5).
void wardrobe::wear(walker& a, const town& district, int value) {
  if (value < 0 || value >= LIMIT) return;
  a.portrait(district, (value / 100) % 3);
  a.dress(value / 900, value % 5);
  a.comb((value / 5) % 4);
  a.customize((value / 20) % 5, (value / 300) % 3);
}

// ---- the settings file ----------------------------------------------------------------------------

void wardrobe::restore(const engine::Settings& cfg, const town& district, walker* avatar) {
  // Slots are read before the avatar check, so saved looks load even without a figure. Anything
  // missing, fractional or out of range becomes an empty slot.
  for (size_t i = 0; i < slots.size(); ++i) {
    const std::optional<double> code = cfg.get_real("wardrobe", std::to_string(i));
    const bool whole = code && std::isfinite(*code) && *code == std::floor(*code);
    slots[i] = whole && *code >= 0.0 && *code < LIMIT ? static_cast<int>(*code) : -1;
  }
  if (avatar == nullptr) return;
  const auto value = [&cfg](const char* key, int missing) {
    return settings_file::whole(cfg, "avatar", key, missing);
  };
  avatar->portrait(district, value("face", 0));
  avatar->dress(value("look", 0), value("jeans", -1));
  avatar->comb(value("hair", 0));
  avatar->customize(value("head", 0), value("fit", 0));
}

void wardrobe::save(engine::Settings& cfg, const walker* avatar) const {
  // Empty slots are written as -1, which `restore` reads back as empty.
  for (size_t i = 0; i < slots.size(); ++i) cfg.set_int("wardrobe", std::to_string(i), slots[i]);
  if (avatar == nullptr) return;
  cfg.set_int("avatar", "look", avatar->look);
  cfg.set_int("avatar", "hair", avatar->hairstyle);
  cfg.set_int("avatar", "head", avatar->accessory);
  cfg.set_int("avatar", "fit", avatar->build_id);
  cfg.set_int("avatar", "jeans", avatar->denim_id);
  cfg.set_int("avatar", "face", avatar->face_id);
}

// ---- the mirror -----------------------------------------------------------------------------------

void wardrobe::dispose() {
  if (mirror != nullptr) {
    // Freed with its camera, lights and figure at the end of the frame; hidden until then.
    mirror->visible = false;
    mirror->queue_free();
  }
  // The camera and figure belong to the mirror and go with it, so all three pointers are cleared
  // together; a null `mirror` makes the next `preview` build everything anew.
  mirror = nullptr;
  model = nullptr;
  camera = nullptr;
  previous = -1;
  replace = -1;
  angle = 0;
  close_up = false;
}

// Builds the mirror on first use, then renders only when something changed. The outfit is copied
// to a model of its own, so posing and turning it leaves the player's avatar alone.
void wardrobe::preview(handset& h) {
  walker* avatar = avatar_of(h);
  const town* district = district_of(h);
  if (avatar == nullptr || district == nullptr) return;
  if (mirror == nullptr) {
    mirror = h.add<engine::RenderTarget>("mirror");
    mirror->width = MIRROR_WIDTH;
    mirror->height = MIRROR_HEIGHT;
    mirror->own_world = true;
    mirror->transparent_background = true;
    mirror->update_mode = engine::RenderTarget::UpdateMode::once;
    camera = mirror->add<engine::Camera>("mirror camera");
    mirror->camera = camera;
    auto* key = mirror->add<engine::DirectionalLight>("key light");
    key->set_rotation_scale(vec3(-0.54f, -0.58f, 0.0f));
    key->energy = 1.13f;
    auto* fill = mirror->add<engine::DirectionalLight>("fill light");
    fill->set_rotation_scale(vec3(-0.24f, 2.1f, 0.0f));
    fill->energy = 0.84f;
    model = mirror->add<walker>("mirror figure");
    model->build(*district, 0);
    previous = -1;
  }
  // The number covers the outfit but not the angle or zoom. `act` therefore sets `previous` to -1
  // for those, a value `code` cannot return, to force a new picture.
  const int current = code(*avatar);
  if (current == previous) return;
  previous = current;
  wear(*model, *district, current);
  model->pose(0.38f, 0.0f, 0.0f, 0.0f);
  model->set_rotation_scale(vec3(0.0f, pick(ANGLES, angle), 0.0f));
  // The whole figure, or its head; the camera looks along -z from 3 m in front.
  const float tall = close_up ? 0.84f : 2.04f;
  // The full view follows the height proportion of the chosen build; the close-up uses one fixed
  // eye height.
  const float eye = close_up ? 1.48f : 0.95f * pick(walker::PROPORTIONS, avatar->build_id).y;
  camera->set_orthogonal(tall, 0.1f, 10.0f);
  camera->transform = engine::Transform3D::translated(vec3(0.0f, eye, 3.0f));
  // Comes last, once outfit, pose, angle and camera are all in place.
  mirror->request_update();
}

// ---- page actions ---------------------------------------------------------------------------------

void wardrobe::act(handset& h, const std::string& action) {
  h.hint.clear();
  // A pending overwrite lasts for one action: it is remembered here and cleared at once, so any
  // tap other than the same save button withdraws the question.
  const int pending = replace;
  replace = -1;
  if (action == "rotate") {
    angle = (angle + 1) % static_cast<int>(ANGLES.size());
    // Angle and zoom are not part of the saved settings, so `dirty` stays untouched.
    previous = -1;
    return;
  }
  if (action == "zoom") {
    close_up = !close_up;
    previous = -1;
    return;
  }
  walker* a = avatar_of(h);
  const town* district = district_of(h);
  if (a == nullptr || district == nullptr) return;

  // The six choices, each one step on.
  bool changed = true;
  if (action == "face") {
    a->portrait(*district, a->face_id + 1);
  } else if (action == "jacket") {
    a->dress(a->look + 1, a->denim_id);
  } else if (action == "trousers") {
    a->dress(a->look, a->denim_id + 1);
  } else if (action == "fit") {
    a->customize(a->accessory, a->build_id + 1);
  } else if (action == "accessory") {
    a->customize(a->accessory + 1, a->build_id);
  } else if (action == "hair") {
    a->comb(a->hairstyle + 1);
  } else {
    // "cancel" also ends up here and needs no branch, since the pending overwrite was already
    // cleared above.
    changed = false;
  }
  if (changed) {
    h.dirty = true;
    return;
  }

  // The saved looks, only on their page.
  if (h.page != 27) return;
  if (const int slot = slot_of(action, "wear"); slot >= 0) {
    const int look = slots[static_cast<size_t>(slot)];
    if (look < 0 || look >= LIMIT) return;
    wear(*a, *district, look);
    h.dirty = true;
    h.open_page(2);
  } else if (const int target = slot_of(action, "save"); target >= 0) {
    int& stored = slots[static_cast<size_t>(target)];
    // With slot 1 filled, the first "save1" sets `replace` to 1 and returns; a second one directly
    // after finds `pending` equal to 1 and stores. An empty slot is filled at the first tap.
    if (stored >= 0 && pending != target) {
      replace = target;  // asks first before overwriting
      return;
    }
    stored = code(*a);
    h.hint = "Образ " + std::to_string(target + 1) + " сохранён";
    h.dirty = true;
  }
}

// ---- the pages ------------------------------------------------------------------------------------

void wardrobe::draw(handset& h) const {
  if (h.pen == nullptr) return;
  engine::Canvas& pen = *h.pen;
  const Choices c = choices_of(avatar_of(h));

  // The mirror panel: tapping it turns the figure.
  h.plate(Rect2(18, 76, 137, 299), "0d2032", 18, "79f6dc3b");
  // Ends at y = 329, just above the zoom button that starts at 330, so the two tap areas do not
  // overlap.
  h.hits["rotate"] = Rect2(18, 76, 137, 253);
  if (!close_up) {
    // The floor shadow, a flattened disc under the feet.
    pen.push();
    // The scale applies after moving the origin to the feet, so the disc of radius 41 is flattened
    // to about 8 vertically without shifting its centre.
    pen.translate(vec2(86, 305));
    pen.scale(vec2(1.0f, 0.2f));
    pen.disc(vec2(0.0f), 41, colour("79f6dc25"));
    pen.pop();
  }
  if (mirror != nullptr) pen.texture(engine::CanvasTexture::of(mirror->texture()), Rect2(18, 84, 137, 228));
  h.label(vec2(18, 324), 137, "↻  Повернуть", 12, handset::MUTED);
  h.hits["zoom"] = Rect2(18, 330, 137, 45);
  h.plate(Rect2(18, 330, 137, 45), "23615e", 15);
  h.label(vec2(18, 358), 137, close_up ? "В полный рост" : "Крупнее", 14, handset::MINT);

  // The six choices.
  struct Row {
    std::string_view caption, value;
    const char* action;
    std::string_view dot;  // empty: none
  };
  const Row rows[6] = {
      {"Куртка", pick(walker::LOOKS, c.look), "jacket", pick(walker::FABRICS, c.look).jacket},
      {"Брюки", pick(walker::JEANS, c.trousers), "trousers", pick(walker::FABRICS, c.trousers).trousers},
      {"Телосложение", pick(walker::FITS, c.build), "fit", {}},
      {"Лицо", pick(walker::FACES, c.face), "face", {}},
      {"Волосы", pick(walker::STYLES, c.hair), "hair", {}},
      {"Аксессуары", pick(EXTRAS, c.accessory), "accessory", {}},
  };
  for (int k = 0; k < 6; ++k) {
    const Row& r = rows[k];
    // Rows are 45 high at a pitch of 51, leaving gaps of 6; the last one starts at 331.
    const vec2 at(161, static_cast<float>(76 + 51 * k));
    h.hits[r.action] = Rect2(at, vec2(143, 45));
    h.plate(Rect2(at, vec2(143, 45)), "ffffff13", 13);
    h.label(at + vec2(11, 16), 112, r.caption, 11, handset::MUTED, false);
    h.label(at + vec2(11, 35), 114, r.value, 14, "ffffff", false);
    h.label(at + vec2(121, 30), 18, "›", 19, handset::MINT);
    if (!r.dot.empty()) pen.disc(at + vec2(114, 12), 6, colour(r.dot));
  }
  h.half(0, 389, "Мои образы", "page27");
  h.half(1, 389, "Жесты", "page11", true);
}

void wardrobe::saved(handset& h) const {
  if (h.pen == nullptr) return;
  engine::Canvas& pen = *h.pen;
  const walker* a = avatar_of(h);
  // Without a figure this is -1. That cannot mark a slot as worn, because empty slots take the
  // `free` branch first.
  const int worn = a != nullptr ? code(*a) : -1;
  h.label(vec2(12, 93), 298, "Образы на этом устройстве", 14, handset::MUTED);
  for (int i = 0; i < 3; ++i) {
    const float y = static_cast<float>(110 + 94 * i);
    const int v = slots[static_cast<size_t>(i)];
    const bool free = v < 0 || v >= LIMIT;
    h.plate(Rect2(18, y, 286, 86), "ffffff11", 15);
    std::string title = "Свободно";
    if (!free) {
      title = std::string(pick(walker::LOOKS, v / 900)) + "  ·  " +
              std::string(pick(walker::STYLES, (v / 5) % 4));
      pen.disc(vec2(261, y + 19), 9, colour(pick(walker::FABRICS, v / 900).jacket));
      pen.disc(vec2(282, y + 19), 9, colour(pick(walker::FABRICS, v % 5).trousers));
    }
    h.label(vec2(31, y + 24), 221, std::to_string(i + 1) + "   " + title, 14, "ffffff", false);
    const std::string index = std::to_string(i);
    // The confirm button sends the same "save" action as the first tap; `act` tells them apart by
    // the pending slot.
    if (replace == i) {
      h.half(0, y + 35, "Отмена", "cancel");
      h.half(1, y + 35, "Заменить?", "save" + index, true);
    } else if (free) {
      h.row(y + 35, "Записать текущий образ", "save" + index);
    } else {
      h.half(0, y + 35, "Заменить", "save" + index);
      h.half(1, y + 35, v == worn ? "Надет" : "Надеть", "wear" + index, true);
    }
  }
  h.label(vec2(12, 425), 298, h.hint.empty() ? std::string("Куртка, брюки, причёска и лицо") : h.hint, 14,
          handset::MINT);
}

}  // namespace city
