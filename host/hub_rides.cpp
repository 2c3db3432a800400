// Rides and home visits in the room. A ride is paired only from the passenger's own line: his
// "takeRide" of a seat the driver offered (with the ticket the host issued for it), or the
// driver's "accept" of a lift the passenger himself asked for with "request". A car carries at
// most CREW_MAX friends. An invitation home waits INVITATION_MS for the guest's "visitHome"; the
// visit then stays open until either of them sends "exitHome" or leaves. Every ride and visit
// field of a snapshot is built here from this state, never taken from a line.
#include <algorithm>
#include <cmath>

#include "host/hub.h"

namespace city_host {

namespace {

using engine::Json;

std::optional<int64_t> peer_of(const Json& line, std::string_view key = "peer") {
  const std::optional<double> v = engine::json_number_at(line, key);
  if (!v || std::floor(*v) != *v || *v < 1.0 || *v > 9.0e15) return std::nullopt;
  return static_cast<int64_t>(*v);
}

// The other joined client a line names, not the sender.
Client* other(hub& h, const Client& sender, const Json& line) {
  const std::optional<int64_t> id = peer_of(line);
  if (!sender.joined || !id || *id == sender.id) return nullptr;
  Client* c = h.find(*id);
  return c != nullptr && c->joined ? c : nullptr;
}

bool in_visit(const hub& h, const Client& c) {
  if (c.guest != 0) return true;
  return std::any_of(h.clients().begin(), h.clients().end(),
                     [&c](const auto& entry) { return entry.second.guest == c.id; });
}

// "request" {peer}: a walker asks a driver for a lift.
void request(hub& h, Client& sender, const Json& line) {
  Client* car = other(h, sender, line);
  if (car == nullptr || sender.driver != 0 || !sender.crew.empty() || !car->pose.car || car->driver != 0)
    return;
  sender.asked = car->id;
  h.room_changed();
}

// "accept" / "decline" {peer}: the driver answers a friend who asked him.
void answer(hub& h, Client& sender, const Json& line, bool accepted) {
  Client* walker = other(h, sender, line);
  if (walker == nullptr || walker->asked != sender.id) return;
  walker->asked = 0;
  if (accepted && walker->driver == 0 && sender.driver == 0 && sender.pose.car &&
      sender.crew.size() < hub::CREW_MAX) {
    h.pair(sender, *walker);
  }
  h.room_changed();
}
void accept(hub& h, Client& sender, const Json& line) {
  answer(h, sender, line, true);
}
void decline(hub& h, Client& sender, const Json& line) {
  answer(h, sender, line, false);
}

// "offerRide" {peer}: a driver offers a walking friend a seat; the host issues its ticket.
void offer_ride(hub& h, Client& sender, const Json& line) {
  Client* walker = other(h, sender, line);
  if (walker == nullptr || walker->driver != 0 || sender.driver != 0 || !sender.pose.car ||
      sender.crew.size() >= hub::CREW_MAX) {
    return;
  }
  sender.offered = walker->id;
  sender.ticket = ++h.tickets;
  h.room_changed();
}

// "takeRide" / "skipRide" {peer, ticket}: the offered friend takes or declines the seat; the
// driver withdraws his offer with "skipRide".
void ticket_line(hub& h, Client& sender, const Json& line, bool take) {
  Client* peer = other(h, sender, line);
  const std::optional<int64_t> ticket = peer_of(line, "ticket");
  if (peer == nullptr || !ticket) return;
  if (peer->offered == sender.id && peer->ticket == *ticket) {
    peer->offered = 0;
    peer->ticket = 0;
    if (take && sender.driver == 0 && sender.crew.empty() && peer->driver == 0 &&
        peer->crew.size() < hub::CREW_MAX) {
      h.pair(*peer, sender);
    }
    h.room_changed();
  } else if (!take && sender.offered == peer->id && sender.ticket == *ticket) {
    sender.offered = 0;
    sender.ticket = 0;
    h.room_changed();
  }
}
void take_ride(hub& h, Client& sender, const Json& line) {
  ticket_line(h, sender, line, true);
}
void skip_ride(hub& h, Client& sender, const Json& line) {
  ticket_line(h, sender, line, false);
}

// "detach": the passenger gets out, or the driver sets his crew down.
void detach(hub& h, Client& sender, const Json&) {
  if (sender.driver != 0) h.set_down(sender);
  const std::vector<int64_t> crew = sender.crew;
  for (int64_t id : crew) {
    if (Client* c = h.find(id)) h.set_down(*c);
  }
  sender.crew.clear();
  h.room_changed();
}

// "inviteHome" / "inviteCollection" {peer}: the sender invites a friend into his loft, with the
// decor and design of his device wallet or of his profile wallet.
void invite(hub& h, Client& sender, const Json& line, std::string_view store) {
  Client* guest = other(h, sender, line);
  if (guest == nullptr || in_visit(h, sender) || in_visit(h, *guest)) return;
  sender.guest = guest->id;
  sender.invited_ms = h.now_ms();
  sender.visit_open = false;
  sender.home_decor = 0;
  sender.home_design = 0;
  if (h.store() != nullptr) {
    if (const std::optional<Wallet> wallet = h.store()->wallet(sender.account, store)) {
      sender.home_decor = std::clamp<int64_t>(wallet->decor, 0, 7);
      sender.home_design = std::clamp<int64_t>(wallet->design, 0, 8);
    }
  }
  sender.inside.reset();
  guest->inside.reset();
  h.room_changed();
}
void invite_home(hub& h, Client& sender, const Json& line) {
  invite(h, sender, line, "device");
}
void invite_collection(hub& h, Client& sender, const Json& line) {
  invite(h, sender, line, "profile");
}

// "visitHome" {peer}: the guest accepts the friend's invitation while it waits.
void visit_home(hub& h, Client& sender, const Json& line) {
  Client* host = other(h, sender, line);
  if (host == nullptr || host->guest != sender.id || host->visit_open) return;
  host->visit_open = true;
  h.room_changed();
}

// "exitHome": declines, withdraws or leaves the visit the sender takes part in.
void exit_home(hub& h, Client& sender, const Json&) {
  std::vector<int64_t> ids;
  for (const auto& [id, c] : h.clients()) ids.push_back(id);
  for (int64_t id : ids) {
    Client& c = *h.find(id);
    if (id == sender.id ? c.guest != 0 : c.guest == sender.id) {
      c.guest = 0;
      c.visit_open = false;
      h.room_changed();
    }
  }
}

constexpr std::array<Op, 11> TABLE{{
    {"request", request},
    {"accept", accept},
    {"decline", decline},
    {"offerRide", offer_ride},
    {"takeRide", take_ride},
    {"skipRide", skip_ride},
    {"detach", detach},
    {"inviteHome", invite_home},
    {"inviteCollection", invite_collection},
    {"visitHome", visit_home},
    {"exitHome", exit_home},
}};

std::string home_text(const Client& inviter, const Client* partner, bool hosting) {
  Json home{{"active", inviter.visit_open},
            {"decor", inviter.home_decor},
            {"design", inviter.home_design},
            {"host", hosting},
            {"peer", hosting ? inviter.guest : inviter.id}};
  if (inviter.visit_open && partner != nullptr && partner->inside) {
    const std::array<double, 4>& v = *partner->inside;
    home["inside"] = Json::array({v[0], v[1], v[2], v[3]});
  }
  return engine::json_write(home);
}

}  // namespace

const std::span<const Op> RIDE_OPS{TABLE};

void keep_inside(Client& c, const Json& line) {
  c.inside.reset();
  const auto it = line.find("inside");
  const Json::array_t* values = it != line.end() ? it->get_ptr<const Json::array_t*>() : nullptr;
  if (values == nullptr || values->size() != 4) return;
  std::array<double, 4> v{};
  size_t i = 0;
  for (const Json& value : *values) {
    const std::optional<double> n = engine::json_number(value);
    if (!n || std::fabs(*n) > 100.0) return;
    v[i++] = std::round(*n * 100.0) / 100.0;
  }
  c.inside = v;
}

void hub::pair(Client& car, Client& passenger) {
  passenger.driver = car.id;
  passenger.asked = 0;
  passenger.offered = 0;
  passenger.ticket = 0;
  if (std::find(car.crew.begin(), car.crew.end(), passenger.id) == car.crew.end())
    car.crew.push_back(passenger.id);
  for (auto& [id, c] : clients_) {
    if (c.offered == passenger.id) c.offered = c.ticket = 0;
  }
  rebuild_record(passenger);
  room_changed();
}

void hub::set_down(Client& passenger) {
  if (Client* car = find(passenger.driver)) std::erase(car->crew, passenger.id);
  passenger.driver = 0;
  rebuild_record(passenger);
  room_changed();
}

void hub::end_rides(Client& c) {
  if (c.driver != 0) set_down(c);
  for (int64_t id : c.crew) {
    if (Client* p = find(id); p != nullptr && p->driver == c.id) {
      p->driver = 0;
      rebuild_record(*p);
    }
  }
  c.crew.clear();
  c.asked = c.offered = c.ticket = 0;
  c.guest = 0;
  c.visit_open = false;
  for (auto& [id, o] : clients_) {
    if (o.asked == c.id) o.asked = 0;
    if (o.offered == c.id) o.offered = o.ticket = 0;
    if (o.guest == c.id) {
      o.guest = 0;
      o.visit_open = false;
    }
  }
  room_changed();
}

void hub::expire_invitations(int64_t now_ms) {
  for (auto& [id, c] : clients_) {
    if (c.guest != 0 && !c.visit_open && now_ms - c.invited_ms > INVITATION_MS) {
      c.guest = 0;
      room_changed();
    }
  }
}

bool hub::plain(const Client& c) const {
  if (c.driver != 0 || !c.crew.empty() || c.offered != 0 || c.guest != 0) return false;
  return std::none_of(clients_.begin(), clients_.end(), [&c](const auto& entry) {
    const Client& o = entry.second;
    return o.joined && (o.asked == c.id || o.offered == c.id || o.guest == c.id);
  });
}

std::vector<int64_t> hub::car_mates(const Client& c) const {
  const Client* car = &c;
  if (c.driver != 0) {
    const auto found = clients_.find(c.driver);
    if (found == clients_.end()) return {c.id};
    car = &found->second;
  }
  std::vector<int64_t> out{car->id};
  out.insert(out.end(), car->crew.begin(), car->crew.end());
  if (std::find(out.begin(), out.end(), c.id) == out.end()) out.push_back(c.id);
  return out;
}

std::string hub::snapshot_head(const Client& c) const {
  std::string out = R"(@{"crew":[)";
  bool first = true;
  for (int64_t id : c.crew) {
    if (!first) out.push_back(',');
    first = false;
    out += std::to_string(id);
  }
  out += R"(],"driver":)";
  out += std::to_string(c.driver);
  const auto guest = clients_.find(c.guest);
  const Client* invited = c.guest != 0 && guest != clients_.end() ? &guest->second : nullptr;
  if (invited != nullptr) {
    out += R"(,"home":)";
    out += home_text(c, invited, true);
  } else {
    for (const auto& [id, o] : clients_) {
      if (o.joined && o.guest == c.id) {
        out += R"(,"home":)";
        out += home_text(o, &o, false);
        break;
      }
    }
  }
  out += R"(,"op":"state","people":[)";
  return out;
}

std::string hub::snapshot_tail(const Client& c) const {
  int64_t asking = 0;
  const Client* offering = nullptr;
  for (const auto& [id, o] : clients_) {
    if (!o.joined) continue;
    if (asking == 0 && o.asked == c.id && o.driver == 0) asking = o.id;
    if (offering == nullptr && o.offered == c.id) offering = &o;
  }
  std::string out = R"(],"request":)";
  out += std::to_string(asking);
  if (c.offered != 0) {
    out += R"(,"ride":)";
    out += engine::json_write(Json{{"host", true}, {"peer", c.offered}, {"ticket", c.ticket}});
  } else if (offering != nullptr) {
    out += R"(,"ride":)";
    out += engine::json_write(Json{{"host", false}, {"peer", offering->id}, {"ticket", offering->ticket}});
  }
  out += R"(,"venue":{"metres":0,"status":""}})";
  return out;
}

}  // namespace city_host
