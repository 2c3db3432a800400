// The run harness's phone taps, shared by the desktop and web entry points.
#pragma once

#include "core/drive.h"
#include "core/run_harness.h"
#include "phone/handset.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace city {

// The run harness's phone taps (CITY_PHONE, core/run_harness.h), in script order: a closed phone
// is opened as Tab opens it (the tap waits for the physics step that opens it), the tap's page is
// shown and redrawn, and the centre of the area the page registered for the action is pressed as
// a touch through the game's input dispatch ("showhear/" alone gets the friend selected then, and
// a ride key named without its friend and ticket gets them, see `ride_key`); an action the page
// does not draw yet runs directly:
//   CITY PHONE direct <page> <action>
// The action "show" taps nothing: the page is only shown (for a picture of it).
// A tap whose phone does not open within OPEN_WAIT frames (Tab does nothing then) is dropped:
//   CITY PHONE closed <page> <action>
class phone_taps {
 public:
  static constexpr int OPEN_WAIT = 60;
  static constexpr int DRAW_WAIT = 300;  // frames a "wait" tap is held for its action to be drawn
  static constexpr std::string_view SHOW = "show";

  void run(run_harness* harness, drive& game) {
    if (harness == nullptr) return;
    for (run_harness::PhoneTap& tap : harness->due_phone_taps()) waiting_.push_back(std::move(tap));
    handset& phone = *game.handset;
    while (!waiting_.empty()) {
      run_harness::PhoneTap tap = waiting_.front();
      // The stage's "listen" tap names no friend: the one selected when it runs.
      if (tap.action == "showhear/") tap.action += std::to_string(game.party.peer);
      if (!phone.visible) {
        if (waited_++ == 0) {
          press_key(game, engine::Key::tab, '\t');
          return;
        }
        if (waited_ <= OPEN_WAIT) return;
        say("closed", tap);
        waiting_.erase(waiting_.begin());
        waited_ = 0;
        continue;
      }
      waited_ = 0;
      tap.action = ride_key(game, tap.action);
      if (phone.page != tap.page) phone.trigger("page" + std::to_string(tap.page));
      phone.update();  // the redraw that registers the page's areas
      const hit_map::entry* hit = phone.hits.find(tap.action);
      const bool unready = hit == nullptr || phone.pocket.waiting();
      if (tap.wait && tap.action != SHOW && unready && held_++ < DRAW_WAIT) return;
      held_ = 0;
      waiting_.erase(waiting_.begin());
      if (tap.action == SHOW) continue;
      if (hit != nullptr && phone.laid()) {
        const engine::vec2 local = hit->second.position + hit->second.size * 0.5f + tap.offset;
        const engine::vec2 centre = phone.global_transform2d() * local;
        engine::InputEvent touch;
        touch.type = engine::EventType::touch_press;
        touch.index = 9;
        touch.position = centre;
        touch.pressed = true;
        game.input(touch);
        touch.type = engine::EventType::touch_release;
        touch.pressed = false;
        game.input(touch);
      } else {
        phone.trigger(tap.action);
        say("direct", tap);
      }
    }
  }

 private:
  // A ride key of the script without its friend and ticket gets them as the friends page builds
  // it: "ride/offerRide" for the selected friend, "ride/takeRide" and "ride/skipRide" for the
  // stored offer.
  static std::string ride_key(const drive& game, const std::string& action) {
    const party& room = game.party;
    if (action == "ride/offerRide") return action + "/" + std::to_string(room.peer) + "/0";
    if (action == "ride/takeRide" || action == "ride/skipRide") {
      return action + "/" + std::to_string(room.ride_peer) + "/" + std::to_string(room.ride_ticket);
    }
    return action;
  }
  static void press_key(drive& game, engine::Key key, int32_t logical) {
    engine::InputEvent event;
    event.type = engine::EventType::key;
    event.key = key;
    event.logical = logical;
    event.pressed = true;
    game.input(event);
    event.pressed = false;
    game.input(event);
  }
  static void say(const char* what, const run_harness::PhoneTap& tap) {
    std::printf("CITY PHONE %s %d %s\n", what, tap.page, tap.action.c_str());
    std::fflush(stdout);
  }

  std::vector<run_harness::PhoneTap> waiting_;
  int waited_ = 0;  // frames the first waiting tap has waited for the phone to open
  int held_ = 0;    // frames it has been held for its action to be drawn
};

}  // namespace city
