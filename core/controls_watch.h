// Test harness of the desktop entry point (see core/main.cpp): what the run reports of the on-screen
// controls and of the player's vehicle and world look on the simulated time line, each as one line
// whenever anything in it changes. Nothing in the game reads it.
//
//   CITY CONTROLS t=<s> mode=<the layout in force> zoom=<%> opacity=<%> lift=<n> swap=<0|1>
//                 analog=<0|1> editing=<0|1: the layout editor shown> applied=<0|1: its saved places
//                 stand> places=<key:u,v;... the saved places in force, - none> at=<key:x,y;... where
//                 those controls stand, in whole pixels, - none> alphas=<key:%;... the live profile's
//                 own button opacities, - none>
//   CITY CAR t=<s> vehicle=<car|moto> body=<0..5> rims=<0..2> paint=<0..5> film=<0..3> glow=<0..3>
//            kit=<0|1> sound=<0|1> mirrors=<0|1> weather=<0..3> time=<0..3> season=<0..2>
#pragma once

#include "core/drive.h"
#include "engine/data/number_text.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace city {

class controls_watch {
 public:
  void look(const drive& game, double t) {
    const handset& phone = *game.handset;
    const button_layout& editor = *game.editor;
    std::string places, at;
    const auto layout = editor.saved.find(editor.mode);
    if (layout != editor.saved.end()) {
      for (const auto& [key, place] : layout->second) {
        if (!places.empty()) places += ';';
        places += key + ":" + engine::format_fixed(place.x, 3) + "," + engine::format_fixed(place.y, 3);
        engine::vec2 corner{engine::INF};
        if (key == "pad") {
          corner = game.pad->rest - engine::vec2(game.pad->radius);
        } else if (const auto b = game.buttons.find(key); b != game.buttons.end() && b->second != nullptr) {
          corner = b->second->position2d;
        }
        if (!at.empty()) at += ';';
        at += key + ":" + engine::format_fixed(corner.x, 0) + "," + engine::format_fixed(corner.y, 0);
      }
    }
    std::string alphas;
    for (const auto& [key, value] : phone.alphas()) {
      if (!alphas.empty()) alphas += ';';
      alphas += key + ":" + std::to_string(value);
    }
    std::string fields = "mode=" + editor.mode + " zoom=" + std::to_string(phone.zoom);
    fields += " opacity=" + std::to_string(phone.opacity) + " lift=" + std::to_string(phone.lift);
    fields += std::string(" swap=") + (phone.swapped ? "1" : "0") + " analog=" + (phone.analog ? "1" : "0");
    fields += std::string(" editing=") + (editor.visible ? "1" : "0") + " applied=" + (editor.applied ? "1" : "0");
    fields += " places=" + (places.empty() ? std::string("-") : places);
    fields += " at=" + (at.empty() ? std::string("-") : at);
    fields += " alphas=" + (alphas.empty() ? std::string("-") : alphas);
    if (fields == printed_) return;
    printed_ = fields;
    const std::string line = "CITY CONTROLS t=" + engine::format_fixed(t, 2) + " " + fields;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  std::string printed_;
};

class car_watch {
 public:
  void look(const drive& game, double t) {
    const fastback& car = *game.coupe;
    const auto flag = [](bool on) { return on ? std::string("1") : std::string("0"); };
    std::string fields = std::string("vehicle=") + (game.riding() ? "moto" : "car");
    fields += " body=" + std::to_string(car.style) + " rims=" + std::to_string(car.rim_style);
    fields += " paint=" + std::to_string(game.paint_id) + " film=" + std::to_string(car.glass_id);
    fields += " glow=" + std::to_string(car.light_id) + " kit=" + flag(car.skirt != nullptr && car.skirt->visible);
    fields += " sound=" + flag(game.motor.enabled) + " mirrors=" + flag(!game.cabin.attached() || game.cabin->side_enabled);
    fields += " weather=" + std::to_string(game.climate) + " time=" + std::to_string(game.period);
    fields += " season=" + std::to_string(game.season);
    if (fields == printed_) return;
    printed_ = fields;
    const std::string line = "CITY CAR t=" + engine::format_fixed(t, 2) + " " + fields;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  std::string printed_;
};

}  // namespace city
