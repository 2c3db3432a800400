// The map-tab bridge of the map screen: in the map tab the host page shows the game's aerial view
// as one of its tabs and drives it. The bridge polls the page for requests (`cityTabNext`),
// applies them (pins, a centre, a point, a turn, the light, a map control), reports the view back
// (`cityTabPost`) whenever it changes, groups and draws the host's pins over the view and reports
// a tapped group (`cityPin`), and tells the page while the close-up waits for the street picture
// (`cityStreet`).
//
// Every request is checked before it touches the view: anything but a JSON array of three, an
// unknown kind or control, a number that is not finite or lies outside the world's range, a turn
// past half a turn either way, a light other than 0, 1 or 2, a pin list longer than MOST_PINS and
// a text longer than LONGEST_REQUEST are ignored without a message. A pin whose entry is not three
// finite numbers is kept in its place (indices name pins of the host's list) but never shown.
//
// Outside the web build there is no page window: the bridge neither polls nor reports, never
// primes, and taps fall through to the map screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/page_bridge.h"
#include "engine/render/canvas.h"

namespace city {

class vista;

class map_tab {
 public:
  static constexpr int START_PAGES = 14;  // tiles wanted before the first view report ...
  static constexpr int LATER_PAGES = 5;   // ... and after PRIME_MSEC
  static constexpr int64_t PRIME_MSEC = 1450;
  static constexpr double POLL_INTERVAL = 0.041;  // seconds between polls once primed
  static constexpr size_t MOST_PINS = 512, MOST_GROUPS = 75;
  static constexpr size_t LONGEST_REQUEST = 65536;  // bytes of one request's text
  static constexpr double LONGEST_NUMBER = 1e7;     // metres: anything larger is no coordinate
  static constexpr float GROUP_PX = 46.0f, HIT_PX = 25.0f, MARGIN_PX = 20.0f;
  static constexpr std::array<std::string_view, 6> COLORS{"cbe4fa", "ffcc69", "8cf0d1",
                                                          "ff8881", "ff91bc", "80bcff"};

  struct Pin {
    engine::vec2 at{0.0f};
    int kind = 0;
    bool shown = false;  // three finite numbers: a pin that can be drawn
  };
  struct Group {
    engine::vec2 anchor{0.0f};
    std::vector<int> pins;  // indices into `points`
  };
  // What a view report says; equal snapshots are reported once.
  struct Snapshot {
    engine::vec2 centre{0.0f}, canvas{0.0f};
    float metres = 0.0f;
    engine::vec2 focus{0.0f};
    int place = -1;
    int revision = -1;
    float orbit = 0.0f;
    bool operator==(const Snapshot&) const = default;
  };

  // The page's window (the web build's page), or none: then the bridge does nothing.
  engine::PageBridge* window = nullptr;
  vista* map = nullptr;

  std::vector<Pin> points;
  int revision = -1;
  std::vector<Group> groups;  // of the last draw
  float unit = 1.0f;          // symbol scale of the last draw
  std::optional<Snapshot> previous;
  double elapsed = 0.0;
  bool primed = false;  // the first view report was sent
  int64_t first_tile_msec = -1;
  int street_pending = 0;      // the last readiness sent (false until the first close-up)
  bool street_done = false;    // the first full street view was reached: readiness reports stop
  int polls = 0, reports = 0;  // counted for the run harness

  // One bridge step of the map screen's frame, after its eased zoom step.
  void tick(double dt);
  // Applies one request text; false when it was ignored.
  bool apply(std::string_view text);
  // The pins grouped on the canvas for this draw.
  void project();
  // The pins of the group under canvas point `p`; empty when none is that close.
  std::vector<int> hit(engine::vec2 p) const;
  // True when a pin group took the tap (reported to the page).
  bool tap(engine::vec2 p);
  void draw_pins(engine::Canvas& canvas) const;

  // The place a view report gives a chosen point: a shore place 0..4, -1 on land or a bridge,
  // -2 on the water or outside the world.
  int place_of(engine::vec2 point, int chosen) const;
  // The view report text of a snapshot.
  static std::string view_text(const Snapshot& s, int place);

 private:
  bool has_window() const { return window != nullptr && window->has_page(); }
  void report_street();
  bool ready_to_report();
  Snapshot snapshot() const;
  std::vector<Group> spare_;  // emptied groups of earlier draws, kept for their room
  // The anchors filed by canvas cell for the grouping: each cell's first group, each group's next.
  std::vector<int> cell_first_;
  std::array<int, MOST_GROUPS> cell_next_{};
};

}  // namespace city
