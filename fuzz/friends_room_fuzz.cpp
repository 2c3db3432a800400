// What a hostile host or friend can put in front of the game's friends room: the bytes as inbound
// room lines, one a line, read by the wire's own readers and applied by a client that has joined
// (with no world, so figures are never made: the drawing has its own tests). Nothing may crash,
// hang or hold more than one snapshot's worth of friends, and a snapshot read straight from the
// text is the one the JSON tree gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "friends/party.h"
#include "friends/room_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  city::party room;
  size_t sent = 0;
  room.command = [&sent](const std::string&) { ++sent; };
  room.action("join");
  city::peer_table table;
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string line(bytes.substr(start, end - start));
    const std::optional<city::room_lines::snapshot> straight = city::room_lines::read_state(line, table);
    const std::optional<engine::Json> parsed = city::room_lines::read_line(line);
    if (straight && !parsed) std::abort();
    if (parsed) {
      std::optional<city::room_lines::snapshot> s = city::room_lines::read_snapshot(*parsed, table);
      if (straight && (!s || s->skipped != straight->skipped || s->people.size() != straight->people.size() ||
                       s->venue_status != straight->venue_status || s->venue_metres != straight->venue_metres)) {
        std::abort();
      }
      for (size_t i = 0; straight && i < s->people.size(); ++i) {
        const city::person &a = s->people[i], &b = straight->people[i];
        if (a.id != b.id || a.name != b.name || a.outfit != b.outfit || a.east != b.east || !(a.key == b.key)) {
          std::abort();
        }
      }
      if (s) {
        if (s->people.size() > city::room_lines::PEOPLE_MAX) std::abort();
        for (city::person& p : s->people) {
          if (p.id == 0 || p.outfit < 0 || p.outfit >= 4500 || p.tint < 0 || p.tint > 5) std::abort();
          table.put(std::move(p));
        }
      }
    }
    room.receive(line);
    room.tick(0.05);
    if (room.peers.size() > city::room_lines::PEOPLE_MAX) std::abort();
    start = end + 1;
  }
  room.stop();
  return 0;
}
