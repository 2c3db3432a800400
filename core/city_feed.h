// The host link: the one channel to the host application. On the web it polls members of the
// page's `window` and calls its functions; on the desktop it talks over the loopback pipe that the
// host opens with `--feed=PORT-KEY`. Both carry the start description (entry array), the host's
// pressure level, the music state, map marks and routed lines in, and room, wallet and career lines
// and the music toggle out.
//
// The pipe carries UTF-8 text split at line feeds. Every routed line is parsed once and routed on
// its top-level "op". The feed key is held only until it has been sent, then overwritten; it is
// never printed.
//
// Page body attributes the game sets, with their owners (all values are text):
//   "data-paint", "data-renderer"                 once at start-up (drive)
//   "data-motorcycle"                             on each car / motorcycle switch (drive)
//   "data-" + each of drive::WEB_KEYS             page state, every 12th counted physics step (drive)
//   "data-sample"                                 end of the performance sample (drive)
//   "data-phone", "data-phone-page", "data-layout" (phone)
//   "data-peers"                                  (friends room, phone)
//   "data-symbols", "data-vista"                  (minimap, map screen)
// Page `window` members this link reads: cityPressure, cityOverview, citySwitching, cityVisible,
// cityMemoryWarning (written back false), cityPreparing, cityAudio; the ones read elsewhere:
// cityPaint, cityTab, cityDrive (start-up), cityCompact, cityPreferredRate (budget), cityMarkers
// (minimap). Functions this link calls: cityToggle, citySendRoom, cityNextRoom, cityFailure,
// cityFinish; elsewhere: cityAttach (start-up), citySetRate (phone), cityStreet, cityTabNext,
// cityTabPost, cityPin (map tab).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/page_bridge.h"
#include "engine/data/json.h"
#include "engine/data/tcp_client.h"
#include "engine/scene/node.h"

namespace city {

class radar;
class handset;
class drive;
class town;

class city_feed : public engine::Node {
 public:
  static constexpr std::string_view OPTION = "--feed=";
  static constexpr size_t KEY_DIGITS = 48;
  static constexpr size_t READ_LIMIT = 65536;  // bytes read a frame
  static constexpr size_t LINE_LIMIT = 32768;  // bytes waiting without a line feed
  static constexpr int64_t SILENCE_MS = 6000;  // longest wait for a complete line
  static constexpr double ROOM_POLL = 0.06;    // seconds between page polls in a friends room
  static constexpr double IDLE_POLL = 0.18;    // otherwise
  static constexpr int ROOM_LINES = 8;         // routed lines taken a poll
  // Time a frame spends on complete pipe lines (at least one is handled each frame): a backlog
  // clears in a few frames while the frame keeps its pace.
  static constexpr int64_t LINE_SLICE_US = 2000;
  static constexpr uint8_t TOGGLE_BYTE = 84;   // "T"
  static constexpr std::string_view DROPPED_FRAME = "[-1,[]]";
  static constexpr std::string_view DISTRICT_ENTRY = "city_district";
  static constexpr double X_MIN = -9900.0, X_MAX = 13900.0;
  static constexpr double Z_MIN = -19900.0, Z_MAX = 11900.0;
  static constexpr double SPAN_MIN = 1.0, SPAN_MAX = 500000.0;
  static constexpr std::array<std::string_view, 9> ACTIONS{
      "walk", "drive", "resumeWalk", "resumeDrive", "start", "home", "garage", "friends", "drift"};

  // Where a routed line goes, decided by its top-level "op".
  struct Route {
    enum class To { pressure, wallet, room };
    To to = To::room;
    engine::Json level;        // pressure: the "level" value as sent
    bool empty_album = false;  // wallet: the top-level "clear" is exactly true
  };
  static Route route_of(std::string_view line);

  // The district outlives a reload of the world scene under DISTRICT_ENTRY: the resource together
  // with the textures it has built, so a fresh scene builds none of them again. `take_district`
  // answers what a switch left (or null) and removes the entry.
  static void keep_district(engine::SceneTree& scene, const city::town& district);
  static std::shared_ptr<const city::town> take_district(engine::SceneTree& scene);

  // A start description as read, before anything is applied.
  struct Entry {
    enum class Form { invalid, reveal, span, landing, other };
    Form form = Form::invalid;
    engine::vec2 point{0.0f};
    double span = 0.0;
    std::string action;                           // landing: as sent ("home" included)
    int place = -1;                               // landing: -1 none, else a shore place
    bool place_in_range = false;                  // landing: -1 or a shore place index
    std::optional<engine::Json> snapshot;  // landing with career: the fifth element as sent
  };
  // `map_tab`: the game runs in map-tab mode; `places`: the count of shore places.
  static Entry read_entry(const engine::Json& entry, bool map_tab, int places);

  // The port and key of one `--feed=` option, or nullopt when it is malformed. A well-formed port
  // may still be out of range (0, 65536, ...); it is saturated, never wrapped.
  struct FeedOption {
    int64_t port = 0;
    std::string key;
  };
  static std::optional<FeedOption> read_option(std::string_view option);

  explicit city_feed(engine::PageBridge& page);
  ~city_feed() override;

  // ---- fields ----
  engine::TcpClient pipe;
  bool connected = false;  // the pipe reached the connected state and the key was sent
  std::string cache;       // the last accepted state frame, verbatim
  // Received bytes not yet handled: complete lines that waited past the frame's slice and the
  // start of the next line. It never holds more than READ_LIMIT bytes: a frame reads only what
  // fits.
  std::string pending;
  int64_t last = 0;        // ms clock at connection or at the last complete line
  double web_delay = 0.0;  // seconds to the next page poll
  bool opened = false;     // the entry array has been applied
  std::string opened_as;   // its form as `host_report` names it
  bool preparing = false;  // web: polling held back until a useful frame has been drawn
  int street_draws = 0;    // frames drawn outside the arrival overview while preparing
  radar* minimap = nullptr;
  handset* phone = nullptr;
  // Builds the fresh world scene for a web scene switch; unset: a new main object on the same
  // engine services.
  std::function<std::unique_ptr<engine::Node>()> world;

  // Keeps the minimap and the phone, routes the outbound lines and the music toggle here; web:
  // takes the page; desktop: opens the pipe from the first well-formed `--feed=` option.
  void setup(const std::vector<std::string>& options, radar& minimap_, handset& phone_);
  // Web, with an entry array on the page: applies it once.
  void open_web_entry();
  // Applies a start description, at most once per game.
  void open_once(const engine::Json& entry);
  // The player's music toggle to the host.
  void toggle();
  // One outbound room, wallet or career line.
  void room_command(const std::string& line);
  // The host's pressure level: 0..3 goes to the budget, anything else is ignored.
  void apply_pressure(const engine::Json& value);
  // One inbound routed line.
  void deliver(const std::string& line);
  // One complete line from the pipe: a routed line after "@", else a state frame.
  void apply(const std::string& frame);
  // Drops the pipe for good; `why`, when given, goes to stderr as one line.
  void disconnect_feed(std::string_view why = {});
  // The link carries host data: on the web always, on the desktop once the pipe is open.
  bool active() const;
  // What the game holds from its host, as the run harness prints it (changes only when that does):
  //   CITY HOST linked=<0|1> entry=<none|reveal|span|landing:<action>|other> marks=<n>
  //   first=<x,z,kind of the first mark|-> music=<-1|0|1> rate=<20|30|60>
  // linked: the desktop pipe is connected, on the web the page speaks for a host (it set
  // `cityPressure`); marks: those of the last marks text (the page's `cityMarkers` on the web);
  // rate: the frame rate the budget was given (20 power saving, 60 high refresh, else 30).
  std::string host_report();

  // The frame: the pipe on the desktop, the page on the web.
  void process(double dt) override;

 private:
  drive* game() const;
  bool web() const { return page_.has_page(); }
  void desktop_frame();
  void web_frame(double dt);
  // Web scene switch; true when this frame ends here.
  bool scene_switch(drive& g);
  void begin_switch(drive& g);
  void arm_prepared();
  void prepared();
  void forget_key();
  std::optional<std::string> outbound(const std::string& line) const;

  engine::PageBridge& page_;
  std::string key_;  // the feed key until sent
  bool processing_ = false;
  bool switch_armed_ = true;     // web: a reported switch may be acted on
  bool switch_pending_ = false;  // web: the reload waits for the frame to be drawn
  // Lets callbacks that outlive this link see that it is gone.
  std::shared_ptr<city_feed*> self_;
};

}  // namespace city
