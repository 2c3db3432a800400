// The friends room client (the main object's `party`) with its stage, trips, races and visits.
//
// It joins and leaves the room that city-host keeps, sends the player's pose every POSE_DELAY
// seconds (an unchanged idle line is held back for up to IDLE_HOLD), applies each snapshot to its
// table of friends and draws up to FIGURES of them within REACH as walkers, cars or motorcycles
// with name tags, eased toward where they report themselves. It shows short notices under the
// minimap's status line, switches music sharing and listening, sends phrases, follows the venue
// badge and routes the player to a friend. The wire is friends/room_lines.h; every line goes out
// through `command` and comes in through `receive`. Without a snapshot for TIMEOUT seconds the
// client leaves.
//
// Ride sharing (friends/party_ride.cpp): a driver offers a walking friend a seat or a walker asks a
// driving friend for a lift, city-host pairs them and names the driver and the crew in each
// snapshot. The passenger rides hidden inside his friend's car figure (`passenger_view`, run by the
// physics step instead of driving), watched by the passenger camera, placed each frame once the car
// has moved (`ride_along`), until the host drops the driver; the driver sees up to four friends
// seated in his own car. Home visits are `visit`.
//
// The races are `race` (friends/competition.h) and the group trips `tour` (friends/concert.h): the
// room hands them their lines, keys and snapshots.
#pragma once

#include "friends/bandstand.h"
#include "friends/competition.h"
#include "friends/concert.h"
#include "friends/room_lines.h"
#include "friends/visit.h"
#include "engine/scene/node.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Label;
class Label3D;
}  // namespace engine

namespace city {

class drive;
class moto;
class walker;

class party {
 public:
  static constexpr engine::vec2 ORIGIN{-491.0f, -684.0f};
  static constexpr std::string_view COLOR = "ea9bff";
  static constexpr std::array<std::string_view, 6> PHRASES{"Привет!", "Подвезёшь?", "Поехали на концерт",
                                                           "Включи музыку", "Жду у гаража", "Спасибо!"};
  static constexpr double POSE_DELAY = 0.12;   // s between pose lines
  static constexpr double IDLE_HOLD = 0.8;     // s an unchanged idle line may be held back
  static constexpr double TIMEOUT = 6.5;       // s without a snapshot before the client gives up
  static constexpr double NOTICE_TIME = 4.0;   // s a notice shows
  static constexpr size_t NOTICE_CHARS = 42;   // code points of a notice on its label
  static constexpr size_t FIGURES = 12;        // friends drawn at most
  static constexpr float REACH = 220.0f;       // m, friends drawn within
  static constexpr float JUMP = 24.0f;         // m, a figure farther than this is placed at once
  static constexpr float EASE = 13.0f;         // 1/s, the figures' smoothing rate
  static constexpr double ROUTE_CHECK = 1.5;   // s between checks of a route to a friend
  static constexpr size_t TAG_CHARS = 18;
  static constexpr float TAG_HEIGHT = 2.45f;
  static constexpr float TAG_RANGE = 48.0f;

  // The figure drawn for one friend.
  struct actor {
    engine::Node* node = nullptr;   // in the main object's scene
    walker* figure = nullptr;       // on foot, the rider, or the driver of a convertible; may be null
    walker* passenger = nullptr;    // the player seated in the car that carries him
    city::moto* bike = nullptr;     // on a motorcycle
    engine::Label3D* tag = nullptr;
    figure_key key;
    int outfit = -1;
    int last_gesture = 0;
    float yaw = 0.0f;
  };

  bool joined = false;
  bool ready = false;         // a room state arrived since joining
  peer_table peers;           // friends in the order of the last accepted snapshot
  std::map<int64_t, actor> actors;
  int64_t peer = 0;           // the selected friend, 0 none
  bool broadcast = false;     // the player shares his music
  int64_t listening = 0;      // the friend listened to, 0 none
  int phrase = 0;             // 0..5
  std::string venue_status;   // the venue badge's state as the room last gave it
  int64_t venue_metres = 0;
  std::string message;        // the current notice
  double remaining = 0.0;     // s the notice still shows
  engine::Label* note = nullptr;  // the notice label on the heads-up layer
  double delay = POSE_DELAY;
  std::string previous_move;  // the last move line sent that could rest, else empty
  double since_move = 0.0;
  double timeout = 0.0;
  double routing = 0.0;
  // Ride sharing.
  static constexpr size_t SEATS = 4;            // friends seated in the player's car
  static constexpr float OFFER_SPEED = 0.6f;    // m/s the car may roll while offering a seat
  static constexpr float OFFER_REACH = 9.0f;    // m from the friend a seat may be offered
  static constexpr float STOP_SPEED = 0.61f;    // m/s below which a spot to get out is looked for
  static constexpr float STOP_SIDE = 2.07f, STOP_AHEAD = 0.065f;  // the spot, in the car's frame
  static constexpr float STOP_WATER = 0.25f, STOP_STEP = 1.12f;
  static constexpr std::array<engine::vec3, SEATS> SEAT_OFFSETS{{{-0.36f, -0.084f, -0.044f},
                                                                  {-0.43f, -0.084f, -0.76f},
                                                                  {0.43f, -0.084f, -0.76f},
                                                                  {0.0f, -0.084f, -0.76f}}};
  int64_t request = 0;  // a friend asking the player for a lift, 0 none
  int64_t driver = 0;   // peer id of the friend whose car carries the player, 0 none
  int64_t ride_peer = 0, ride_ticket = 0;  // the open seat offer: the other friend and its ticket
  bool ride_host = false;                  // the player made that offer
  std::vector<int64_t> crew;               // friends in the player's car, in the host's order
  std::vector<walker*> passengers;         // the first SEATS of them, seated in the player's car
  engine::vec3 follow_from{engine::INF};   // the passenger camera's eased pivot
  float seat_speed = 0.0f;                 // the carrying car's eased speed
  engine::vec3 restore{0.0f};              // where the player stood when he boarded
  engine::vec3 last_stop{engine::INF};     // the last free spot found beside the standing car
  float carry_speed = 0.0f;                // the player's car's speed at the last seat load
  // Counted for the run harness's report.
  int64_t boardings = 0, set_downs = 0;
  double metres_ridden = 0.0;
  engine::vec3 set_down_at{engine::INF};     // where the last ride ended
  engine::vec3 set_down_car{engine::INF};    // the carrying car's figure then
  float set_down_yaw = 0.0f;
  city::visit visit;
  city::competition race;
  city::concert tour;
  city::bandstand stage;
  std::function<void(const std::string& line)> command;  // outbound room line

  // Counted for the run harness's report.
  int64_t lines_sent = 0, lines_held = 0, records_skipped = 0;
  static constexpr size_t NOTICES_KEPT = 64;
  std::deque<std::string> notices;  // the latest notices shown, in order
  int64_t notice_count = 0;         // notices shown since the start

  void setup(drive& game);
  // Shows a notice.
  void tell(const std::string& text);
  // A friends-page command (the phone's "net" actions without the prefix, "next" for the meeting
  // page's next friend).
  void action(const std::string& key);
  // A ride key of the friends pages: "offerRide", "takeRide" or "skipRide" for a friend and ticket.
  void ride_action(const std::string& op, int64_t id, int64_t ticket);
  void tick(double dt);
  void receive(const std::string& line);
  void stop(bool notify = true);
  void passenger_view(double dt);
  // The passenger frame without stepping the street's traffic and pedestrians.
  void passenger_frame(double dt);
  // Whether the player may offer friend `id` a seat now.
  bool can_offer(int64_t id) const;
  // The snapshot's "ride" object: the open seat offer.
  void update_ride(const engine::Json& offer);
  // A figure in `outfit` seated in `parent` at `offset`; a passenger's arms rest loose.
  walker* seated(engine::Node& parent, int outfit, const engine::vec3& offset, bool passenger = false);
  void clear_seats();
  // Looks beside the standing car for a spot to get out (`last_stop`).
  void check_stop(engine::Node& car);
  // Out of the friend's car.
  void dismount();
  // Each physics step while the player drives his car: the seated friends lean with it.
  void carry(double dt, float lateral);

  // The friend's figure, made at `point` facing his angle, and the point he is drawn at.
  actor spawn(const person& p, const engine::vec3& point);
  engine::vec3 point_for(const person& p);
  // The pose line as it would go out now.
  std::string pose_text(bool join);
  // The selected friend's record, or null.
  const person* selected() const;

 private:
  friend class visit;
  friend class competition;
  friend class concert;
  void send(const std::string& line);
  void apply(room_lines::snapshot snapshot);
  void countdown(double dt);
  void send_pose();
  bool may_rest(const std::string& line) const;
  void draw_friends(double dt);
  void follow(double dt);
  void route();
  void free_actor(int64_t id);
  void free_actors();
  void redraw();
  void place_note();
  // Ride sharing (friends/party_ride.cpp).
  void ride_key(const std::string& key);
  void ride_snapshot(const room_lines::snapshot& snapshot);
  void board_seat(int64_t seat);
  void ride_along(actor& a, const person& p, double dt);
  // The passenger camera behind the carrying car, and the weather above its eye.
  void passenger_camera(double dt);
  void seat_player(actor& a, const person& p);

  drive* game_ = nullptr;
};

}  // namespace city
