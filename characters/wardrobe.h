// Outfit codes and the phone's wardrobe.
//
// The codec (static, no state) packs a figure's six outfit choices into one outfit code 0..4499,
//   code = (look × 3 + build) × OPTIONS + face × 100 + accessory × 20 + hair × 5 + trousers,
// dresses a figure from one (`wear`), and packs and reads the avatar's share of the two numbers
// friends exchange in the pose line, "kit" and "details". Every number that comes from a friend is
// checked before it is used: one that is missing, not finite, not whole or out of range counts as
// absent, and `decode` then falls back to an outfit derived from the look, so whatever arrives the
// result is a code in 0..4499.
//
// The instance (the phone's member) keeps the three saved looks, carries them and the avatar's
// outfit through the settings file (sections "wardrobe" and "avatar"), and draws two phone pages
// with the phone's drawing kit: page 2 "Гардероб", the six choices beside an off-screen mirror of
// the avatar, and page 27 "Мои образы", the saved looks. The mirror is a little world of its own
// under the phone (camera, two lights, a figure), drawn once per change and freed when page 2 is
// left.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/data/settings.h"

namespace engine {
class Camera;
class RenderTarget;
}  // namespace engine

namespace city {

class handset;
class town;
class walker;

class wardrobe {
 public:
  static constexpr int BASE = 5900;
  static constexpr int OPTIONS = 300;  // detail parts 0 .. OPTIONS - 1
  static constexpr int LIMIT = 4500;   // outfit codes are 0 .. LIMIT - 1
  // The mirror figure's yaws, in the order "rotate" steps through them.
  static constexpr std::array<float, 5> ANGLES{0.29f, 1.57f, 3.14159f, -1.57f, 0.0f};

  // ---- the pose line's numbers ----
  // "kit" = style mod 3 + kit(a, clap) + LOOK × look + PAINT × paint + DECK × on a deck.
  static constexpr int LOOK = 19683, PAINT = 118098, DECK = 708588;
  // "details": the marker (bits 6 to 9, all set), the build in bits 4-5; on foot the hairstyle in
  // bits 2-3 and the gesture (at most 3) in bits 0-1; in a vehicle MOTORCYCLE or LARGE_CAR, and
  // WAVING while waving on a home visit.
  static constexpr int MARKER = 960, MOTORCYCLE = 3, LARGE_CAR = 4, WAVING = 8;
  static constexpr int CLAP = 4;  // the figure's clapping gesture

  // Where the sender is, for "details" and "kit".
  struct Riding {
    bool vehicle = false;  // in the car or on the motorcycle
    bool motorcycle = false;
    int style = 0;          // the car's body style 0..5
    bool visiting = false;  // taking part in a friend's home visit
    bool waving = false;    // waving during that visit
  };

  // ---- the codec ----
  // The detail part of a's outfit, 0..299.
  static int details(const walker& a);
  // a's outfit code, 0..4499.
  static int code(const walker& a);
  // 3 × (BASE + details(a) + OPTIONS when clapping): the figure's share of "kit".
  static int kit(const walker& a, bool clapping);
  // The whole pose-line "kit" of the sender: `style` 0..5 and `paint` 0..5 are wrapped.
  static int pose_kit(const walker& a, const Riding& riding, int paint, bool on_deck);
  // The pose-line "details" of the sender.
  static int pose_details(const walker& a, const Riding& riding);
  // Fills "outfit" of a friend's person record from its "kit", "details", "look", "gesture" and
  // "car" (the receiver has already set "look" and "gesture"); a clapping friend's "gesture" 3
  // becomes 4. The result is always a code in 0..4499.
  static void decode(std::map<std::string, double>& p);
  // The same from checked numbers: "kit" and "details" (negative: missing), the look, whether he
  // is in a car, and his gesture, which a clapping friend's 3 turns into CLAP.
  static int outfit(int64_t kit, int64_t details, int64_t look, bool in_car, int& gesture);
  // Dresses `a` in outfit code `value`; a value outside 0..4499 changes nothing.
  static void wear(walker& a, const town& district, int value);

  // ---- the phone's instance ----
  std::array<int, 3> slots{-1, -1, -1};    // saved outfit codes, -1 a free slot
  int replace = -1;                        // slot waiting for the player to confirm an overwrite
  engine::RenderTarget* mirror = nullptr;  // exists only while page 2 is in use
  walker* model = nullptr;                 // the figure in the mirror
  engine::Camera* camera = nullptr;        // the mirror's camera
  int angle = 0;                           // index into ANGLES
  bool close_up = false;                   // the mirror frames the head
  int previous = -1;                       // the code the mirror last showed, -1 for none

  // Frees the mirror and resets the page state (turn, zoom, pending overwrite).
  void dispose();
  // Brings the mirror up to date with the avatar, making it on first use.
  void preview(handset& h);
  // One page action: "rotate", "zoom", the six choices, and on page 27 "cancel", "save0".."save2"
  // and "wear0".."wear2".
  void act(handset& h, const std::string& action);
  // Page 2 and page 27, drawn with the phone's kit.
  void draw(handset& h) const;
  void saved(handset& h) const;

  // The saved looks from "wardrobe" (a value that is no whole number 0..4499 is a free slot), then
  // the avatar dressed from "avatar": face, look with trousers, hair, accessory with build. The
  // figure wraps values out of range. Without an avatar only the slots are read.
  void restore(const engine::Settings& cfg, const town& district, walker* avatar);
  // The saved looks and the avatar's outfit into `cfg`.
  void save(engine::Settings& cfg, const walker* avatar) const;

  // The mirror's picture size in pixels.
  static constexpr int MIRROR_WIDTH = 336, MIRROR_HEIGHT = 560;
  // The page's accessory names, by option 0..4.
  static constexpr std::array<std::string_view, 5> EXTRAS{"По комплекту", "Нет", "Кепка", "Очки",
                                                          "Кепка и очки"};
};

}  // namespace city
