// The hub: every connected client of the host (desktop games on their pipes, web pages and bridged
// games on WebSockets), the friends room they share, and what the host sends each of them.
//
// It does no input or output itself: a connection hands it each line it received, and the hub
// answers through the connection's `link`. That keeps the relay's rules in one place that the
// tests drive directly:
// - Nothing a client sends passes on verbatim. Each line is parsed, its op looked up in `OPS`
//   (hub_ops.cpp) and the handler builds whatever goes out from checked values, with the sender
//   named from its connection (`Client::id`), never from the line.
// - A line that is not a JSON object with a string "op", a line over LINE_CAP bytes, or more lines
//   than the flood allowance gets the client closed with one log line; an unknown op is ignored
//   (later features add theirs); a known op with bad values is ignored.
// - Room snapshots ("state") go to each joined client, leave the recipient out, hold at most
//   PEOPLE_MAX people (the nearest) and go out at least every QUIET_MS, sooner after a change.
// - Every client gets a state frame [music, marks] at least every BEAT_MS (the desktop pipe drops
//   a host that stays silent for 6 s); the first one carries the start description.
//
// Adding an op: write its handler in hub_ops.cpp and add one row to `OPS`.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/json.h"
#include "host/account_store.h"
#include "host/stage_show.h"

namespace city_host {

// What the hub sends: one line, shared by all its recipients, less the bytes [cut_from, cut_to)
// (a snapshot made once for the whole room leaves each recipient's own record out that way).
struct Text {
  std::shared_ptr<const std::string> line;
  size_t cut_from = 0, cut_to = 0;
  static Text of(std::string text) { return Text{std::make_shared<const std::string>(std::move(text))}; }
  // The two parts that go out, in order.
  std::string_view head() const { return std::string_view(*line).substr(0, cut_to > cut_from ? cut_from : line->size()); }
  std::string_view tail() const { return cut_to > cut_from ? std::string_view(*line).substr(cut_to) : std::string_view(); }
  size_t size() const { return head().size() + tail().size(); }
  std::string str() const { return std::string(head()) + std::string(tail()); }
};

// One connection as the hub sees it.
class link {
 public:
  virtual ~link() = default;
  // One line, without its line feed (the connection frames it).
  virtual void send(const Text& text) = 0;
  // The hub ends the connection. The hub has already forgotten the client when this runs, and
  // the connection must not call `detach` for it afterwards.
  virtual void close() = 0;
};

// A pose as the room keeps it, from the sender's "join" and "move" lines.
struct Pose {
  double east = 0.0, south = 0.0, angle = 0.0, speed = 0.0;
  bool car = true;
  int64_t tint = 0, kit = 0, details = 960;
  int64_t tour = 0;
  std::optional<int64_t> trip;
};

struct Client {
  int64_t id = 0;  // room id, from 1, never reused while the host runs
  link* out = nullptr;
  int64_t account = 0;
  std::string name;
  int music = 1;  // 0 playing, 1 paused
  bool joined = false;
  Pose pose;
  bool trips = false, rides = false;  // capabilities from the join
  bool sharing = false;               // shares music ("broadcast")
  int64_t listening = 0;              // the sharer it listens to ("listen"), 0 none
  std::string record;                 // the person record as others see it, kept while joined
  StageShow show;                     // his show on the stage
  // Pacing.
  double allowance = 0.0;  // lines it may still send now
  int64_t allowance_ms = 0;
  int64_t last_line_ms = 0;    // the last line the hub sent it
  int64_t last_state_ms = -1;  // the last snapshot
  uint64_t seen_room = 0;      // room version of the last snapshot
  std::string marks;  // the marks text last sent
  int pressure = -1;  // the level last sent
  std::string frame;  // the last state frame sent (2 elements)
  // The wallet's side (hub_pocket.cpp).
  int64_t attached_ms = 0;
  int64_t paid_ms = -1;             // the last job paid on its "earn"
  std::vector<std::string> listed;  // the titles of the last list page sent
  std::vector<std::string> queue;   // the titles chosen to play, latest last
  struct Run {
    int64_t since_ms = -1;  // the first pose line with the job flag 1; -1 no run
    bool car = false;
    double east = 0.0, south = 0.0;  // where it was seen
    double reach = 0.0;              // the farthest the run went from there, m
  } run;
  // Rides and home visits (hub_rides.cpp), all set by the host from this connection's own lines.
  int64_t asked = 0;                // the driver it asked for a lift
  int64_t offered = 0, ticket = 0;  // its open seat offer: the friend and the ticket
  int64_t driver = 0;               // the friend whose car carries it
  std::vector<int64_t> crew;        // the friends its car carries, in boarding order
  int64_t guest = 0;                // the friend it invited home
  int64_t invited_ms = 0;           // when
  bool visit_open = false;          // the guest accepted
  int64_t home_decor = 0, home_design = 0;
  std::optional<std::array<double, 4>> inside;  // its place in the loft of a visit
  // Races (hub_races.cpp): the last result the host confirmed for it, which it may save.
  struct Finish {
    int64_t match = 0;
    std::string kind;
    int64_t value = 0;
  } finish;
  int64_t grid_seconds = -1;  // the join seconds its person record shows, -1 no open grid
  // A page opened as the host's map tab: where the host's tab script stands with it (hub_tab.cpp)
  // and what the tab last told the host.
  bool map_tab = false;
  size_t tab_step = 0;         // the next line of the script
  int64_t tab_wait_ms = -1;    // a "wait" holds the script until then
  bool tab_wait_view = false;  // a "view" holds it until the tab's next view report
  engine::Json tab_view;       // the last view report
  int tab_street = -1;         // the last street readiness: 1 waiting, 0 not, -1 none yet
};

class hub {
 public:
  static constexpr size_t PEOPLE_MAX = 46;
  static constexpr size_t MARKS_MAX = 512;
  static constexpr size_t LINE_CAP = 32768;
  static constexpr int64_t SNAPSHOT_MS = 200;  // a changed room goes out this often at most
  static constexpr int64_t QUIET_MS = 3000;    // and at least this often while joined
  static constexpr int64_t BEAT_MS = 1000;     // a line to every client at least this often
  static constexpr int64_t MARKS_MS = 1000;    // marks are looked at this often
  static constexpr double FLOOD_RATE = 60.0;   // lines a second a client may send...
  static constexpr double FLOOD_BURST = 300.0;  // ...after a burst of this many
  // The room's pose origin and the start point of a new career.
  static constexpr double ORIGIN_X = -491.0, ORIGIN_Z = -684.0;
  static constexpr double START_X = -490.25, START_Z = -686.75;
  static constexpr double X_MIN = -9900.0, X_MAX = 13900.0, Z_MIN = -19900.0, Z_MAX = 11900.0;
  // People a client draws at which each pressure level starts.
  static constexpr std::array<size_t, 3> PRESSURE_PEOPLE{12, 24, 36};

  using logger = std::function<void(const std::string&)>;
  hub(account_store* store, logger log);

  // A new connection of `player` (a cleaned name): its room id, or 0 when the account cannot be
  // had (the store failed; logged). Sends the first state frame with the start description; a map
  // tab's is the span form [x, z, TAB_SPAN], and its tab script starts.
  int64_t attach(link& out, std::string_view player, int64_t now_ms, bool map_tab = false);
  // One line from a client. May close it (then it is forgotten).
  void receive(int64_t id, std::string_view line, int64_t now_ms);
  // The client's music toggle.
  void toggle(int64_t id, int64_t now_ms);
  // The connection ended by itself.
  void detach(int64_t id);
  // Snapshots, marks, pressure and beats that are due.
  void tick(int64_t now_ms);
  // The host stops: "offline" to every joined client, then every connection is closed.
  void shut_down();
  // Ends one client with one log line.
  void drop(int64_t id, std::string_view why);

  // ---- for the op handlers ----
  Client* find(int64_t id);
  const std::map<int64_t, Client>& clients() const { return clients_; }
  account_store* store() const { return store_; }
  int64_t now_ms() const { return now_ms_; }  // of the line or tick being handled
  void send_line(Client& to, const engine::Json& line);  // a routed line ("@" + JSON)
  void send_frame(Client& to);                            // a state frame [music, marks]
  void room_changed() { ++room_version_; }
  void rebuild_record(Client& c);
  // Everybody who listens to `sharer` stops and is told so ("listenStopped"): he stopped sharing
  // or left.
  void stop_listeners(int64_t sharer);
  void log(const std::string& line) const;

  // ---- rides and home visits (hub_rides.cpp) ----
  static constexpr size_t CREW_MAX = 4;
  static constexpr int64_t INVITATION_MS = 30000;  // an invitation home waits this long
  int64_t tickets = 0;                             // seat-offer tickets issued, the last one
  // `passenger` gets into the car of `car`.
  void pair(Client& car, Client& passenger);
  // `passenger` gets out of the car that carries it.
  void set_down(Client& passenger);
  // Everything of rides and visits that names `c`, ended: it leaves the room or the host.
  void end_rides(Client& c);
  // Invitations home that were not accepted in time.
  void expire_invitations(int64_t now_ms);
  // Whether a client's snapshot carries nothing of rides or visits (the shared text serves it).
  bool plain(const Client& c) const;
  // The snapshot's members before "people" and after it, for one client.
  std::string snapshot_head(const Client& c) const;
  std::string snapshot_tail(const Client& c) const;
  // Who sits in the car with `c` (its driver and crew), `c` among them; `c` alone when on foot.
  std::vector<int64_t> car_mates(const Client& c) const;

  // ---- races (hub_races.cpp) ----
  static constexpr int64_t JOIN_MS = 15000;      // a grid is open this long; the race starts then
  static constexpr int64_t JOIN_CLOSE_MS = 1500;  // no joining this close to the start
  static constexpr int64_t RACE_KEEP_MS = 200000;  // a match is forgotten this long after its start
  static constexpr int LANES = 4;
  // One grid and the match it becomes: its racers by lane (0 none or gone) and their checked results.
  struct Race {
    int64_t id = 0;
    std::string kind;
    int64_t opener = 0;
    int64_t start_ms = 0;
    std::array<int64_t, LANES> lanes{};
    std::array<std::optional<int64_t>, LANES> values{};
    int joined = 0;  // lanes given out
  };
  std::map<int64_t, Race> races;
  int64_t race_ids = 0;  // match ids issued, the last one
  // The open grid of `c` as its person record shows it ("grid", "event", "seconds").
  void race_fields(const Client& c, engine::Json& record) const;
  // Join seconds that changed, matches that ended.
  void races_tick(int64_t now_ms);
  // `c` leaves: its unfinished lanes are given up.
  void end_races(Client& c);
  // `c` gives up its lane of `match` ("raceGone" to the other racers).
  void give_up(Client& c, int64_t match);
  const Race* open_grid(const Client& c) const;

  // The start description of an account: resume at the last career position, or the start.
  static engine::Json start_description(const Account& account);
  // How the host starts games and which events it shows, as `serve` and `play` were told.
  struct start_choice {
    // Only the start description's point: a game started with --arrival opens on its overview.
    bool overview = false;
    // An entry array handed in place of the start description; one of four elements gets the
    // account's career snapshot as its fifth.
    std::optional<engine::Json> entry;
    // Flagged event marks (x, z): every client is shown [x, z, 1, 1] before the friends' marks.
    std::vector<std::pair<double, double>> events;
  };
  // What the host has every map tab do, line by line (`tab_script`): requests sent on as they
  // stand, "wait MS" and "view" (the tab's next view report) in between.
  void choose_tab(std::vector<std::string> script) { tab_script_ = std::move(script); }
  // A map tab opens over the start description's point at this span (metres).
  static constexpr double TAB_SPAN = 1400.0;
  static constexpr size_t TAB_SCRIPT_MAX = 4096;  // lines
  // The lines of a tab script's text; nullopt with `error` set for a line that is not a JSON array
  // of three, "wait MS" (0 to 600000) or "view". Empty lines and "#" comments are left out.
  static std::optional<std::vector<std::string>> tab_script(std::string_view text, std::string& error);
  // Sends a map tab what its script holds next, up to a wait that has not run out.
  void run_tab(Client& c, int64_t now_ms);
  void choose_start(start_choice choice) { start_ = std::move(choice); }
  // The entry array a game of `account` is handed.
  engine::Json entry_for(const Account& account) const;
  // The career snapshot of the start description: the distances, the top five and the counters of
  // the account's last record, or a new career's [0, 0, []].
  static engine::Json career_snapshot(const Account& account);
  // The marks a client is shown, as the wire's JSON text.
  std::string marks_for(const Client& c) const;
  // The snapshot line a client is sent (made for it alone; `tick` shares one while the room fits).
  std::string snapshot_for(const Client& c) const;
  // The pressure level for a client.
  int pressure_for(const Client& c) const;

 private:
  void deliver(Client& to, Text text, int64_t now_ms);
  bool allow(Client& c, int64_t now_ms);
  // The client of a line that arrived now, or null: gone, or just closed for flooding.
  Client* paced(int64_t id, int64_t now_ms);
  // Marks and pressure of every client, when due.
  void look_at_marks(int64_t now_ms);
  // Each joined client's mark, and the marks text of one client from them.
  std::vector<std::pair<int64_t, std::string>> mark_pieces() const;
  // The owners in `hidden` get none: a client is not shown a mark of himself, nor of those in
  // his car, which would stand on him.
  static std::string marks_from(const std::vector<std::pair<int64_t, std::string>>& pieces,
                                const std::vector<int64_t>& hidden);
  // One snapshot of everybody who joined, with where each record lies in it.
  void share_snapshot();
  size_t joined() const;
  // The people of the room a client is shown: the nearest PEOPLE_MAX others that joined.
  std::vector<const Client*> people_for(const Client& c) const;

  account_store* store_;
  logger log_;
  start_choice start_;
  std::vector<std::string> tab_script_;
  std::map<int64_t, Client> clients_;
  int64_t next_id_ = 1;
  uint64_t room_version_ = 1;
  int64_t now_ms_ = 0;
  int64_t marks_ms_ = 0;
  // The shared snapshot, of `shared_version_`; the bytes to cut for each client.
  std::shared_ptr<const std::string> shared_;
  uint64_t shared_version_ = 0;
  std::map<int64_t, std::pair<size_t, size_t>> shared_cuts_;
};

// One op of the room's wire: its handler gets the sender and the parsed line.
struct Op {
  std::string_view name;
  void (*handle)(hub& h, Client& sender, const engine::Json& line);
};
extern const std::span<const Op> OPS;
// The ride and visit ops (hub_rides.cpp), looked up after OPS.
extern const std::span<const Op> RIDE_OPS;
// The group trips' ops (hub_trips.cpp), looked up after those.
extern const std::span<const Op> TRIP_OPS;
// Keeps the "inside" of a move line (four finite numbers, else none) as the client's loft place.
void keep_inside(Client& c, const engine::Json& line);
// The race ops (hub_races.cpp), looked up after RIDE_OPS.
extern const std::span<const Op> RACE_OPS;
// The map tab's reports to the host (hub_tab.cpp), heeded only from map tabs.
extern const std::span<const Op> TAB_OPS;

// The wallet's lines ("pocket": the device store, the profile store's "collection" requests, the
// music list and sync) and the account job credit read from a pose line's job flag.
void pocket_op(hub& h, Client& sender, const engine::Json& line);
void job_flag(hub& h, Client& sender, const engine::Json& line, bool car);

}  // namespace city_host
