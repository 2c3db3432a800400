// What a hostile game or page sends the host: the bytes of one pipe as city-host splits them (key,
// lines, toggles), each line handed to the hub as a client of a room of three, with the room's
// snapshots, marks and beats made between lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host_text.h"
#include "host/hub.h"

namespace {

struct quiet_link : city_host::link {
  size_t bytes = 0;
  bool closed = false;
  void send(const city_host::Text& text) override { bytes += text.size(); }
  void close() override { closed = true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  city_host::hub room(nullptr, nullptr);
  quiet_link links[3];
  int64_t ids[3];
  int64_t now = 1000;
  for (int i = 0; i < 3; ++i) ids[i] = room.attach(links[i], "Игрок", now);
  room.receive(ids[1], R"({"op":"join","pose":{"east":1,"south":2,"angle":0,"speed":0,"car":true,"tint":1},"kit":1,"details":960})",
               now);
  city_host::pipe_reader reader;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The same bytes as one pipe, then line by line as a page's messages from another client.
  for (const city_host::pipe_reader::Event& e : reader.feed(bytes)) {
    now += 37;
    if (e.kind == city_host::pipe_reader::Event::Kind::line) room.receive(ids[0], e.text, now);
    if (e.kind == city_host::pipe_reader::Event::Kind::toggle) room.toggle(ids[0], now);
    room.tick(now);
  }
  size_t start = 0;
  for (size_t lf = bytes.find('\n'); start < bytes.size(); lf = bytes.find('\n', start)) {
    const size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    now += 211;
    room.receive(ids[2], bytes.substr(start, end - start), now);
    room.tick(now);
    start = end + 1;
  }
  room.shut_down();
  return 0;
}
