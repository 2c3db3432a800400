/*
 * Drives the link between the game and its host, over a local pipe on the desktop and over page
 * values and calls on the web, by stepping frames by hand and comparing the game's state
 * afterwards. A rig builds the main object without start-up and sets a manual clock, so time moves
 * when a test moves it; piped adds a fake host that has already received the key. Input goes in
 * through the host, the recorded page or a direct call, a frame processes it, and the test then
 * looks at the handset, radar, map, album and power level. Tests of scene switches also run the
 * after-frame callbacks, because the reload waits for a drawn frame.
 */
#include "core/city_feed.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drive.h"
#include "engine/core/app_args.h"
#include "engine/core/clock.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/data/json.h"
#include "engine/data/utf8.h"
#include "engine/physics/physics_world.h"
#include "support/fake_host.h"
#include "tests/core/drive_fixture.h"
#include "tests/support/ticking_clock.h"

#include <set>

namespace city {
namespace {

using engine::Json;
using engine::PageValue;
using Route = city_feed::Route;
using Entry = city_feed::Entry;

// 48 hex digits in both letter cases, so a reader that changed the case or lost a digit would fail
// the comparisons with it.
constexpr const char* KEY = "0123456789abcdef0123456789ABCDEF0123456789abcdef";
// Polls are expected on every 2nd or every 4th frame, so a delay lying between two multiples of
// this step keeps rounding in the summed frame times from moving a poll by one frame.
constexpr double DT = 0.05;  // no poll delay is a whole multiple of it

// Text that does not parse becomes a default Json, so a mistyped entry shows up as a failed
// expectation instead of an access to an empty optional.
Json parse(const std::string& text) {
  return engine::json_parse(text).value_or(Json());
}

// Builds the option in its well-formed shape, port, dash, key; the port is not checked here, so
// tests can also ask for 0 or 65536.
std::string feed_option(int port, const std::string& key = KEY) {
  return "--feed=" + std::to_string(port) + "-" + key;
}

// A main object that never enters a tree (so start-up never runs) with its link, phone, minimap and
// map screen wired as start-up wires them.
struct rig {
  // Both page bridges exist in either kind of rig; the flag picks which one the game talks to and
  // is also passed on as the game's own web setting.
  explicit rig(bool web, std::vector<std::string> arguments = {})
      : loop(backend, tree),
        game(std::make_unique<drive>(drive_services{
            loop,
            physics,
            web ? static_cast<engine::PageBridge&>(page) : static_cast<engine::PageBridge&>(desktop),
            std::move(arguments),
            "data",
            web,
            {}})),
        feed(*game->feed) {
    // The back pointer and the map's setup stand in for the part of start-up that the link depends
    // on when it delivers lines and start descriptions.
    game->handset->game = game.get();
    game->vista->setup(*game, false);
    engine::set_clock(&clock);
  }
  // The destructor body runs before the members are destroyed, so the global clock pointer is
  // cleared while the clock it refers to still exists.
  ~rig() { engine::set_clock(nullptr); }

  // Kept apart from the constructor so that a test can fill in page values or start a host before
  // the link reads its options.
  void setup(const std::vector<std::string>& options = {}) {
    feed.setup(options, *game->radar, *game->handset);
  }
  // One step of the link alone; the main loop does not run, so nothing else in the game advances.
  void frame(double dt = DT) { feed.process(dt); }
  // The main loop's drawing step as far as the link sees it.
  void drawn() { tree.run_after_frame_callbacks(); }

  // Members are built in this order and destroyed in reverse: the loop refers to the backend and
  // tree, the game refers to the loop, physics and bridge, and the feed reference points into the
  // game. Reordering them would bind references to objects that do not exist yet.
  engine::HeadlessBackend backend;
  engine::SceneTree tree;
  engine::MainLoop loop;
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge desktop;
  engine::RecordingPageBridge page;
  engine::ManualClock clock{1'000'000'000};
  std::unique_ptr<drive> game;
  city_feed& feed;
};

// A desktop rig connected to a fake host, the key received.
struct piped : rig {
  // The base rig and the host are both complete before this body runs, so the host's port is known
  // when the option is built. Frames then run until the 48 bytes of the key have arrived.
  piped() : rig(false) {
    setup({feed_option(host.port())});
    connected = host.run_until([this] { frame(); }, [this] { return host.received().size() >= 48; });
  }
  // Frames until `done`, with the host pumped in between.
  bool until(const std::function<bool()>& done) {
    // Returns whether the condition was met, so a test that depends on it can assert the result
    // instead of going on with a half-finished exchange.
    return host.run_until([this] { frame(); }, done);
  }
  testing::fake_host host;
  // Holds the outcome of the constructor's wait, since a constructor cannot use the fatal test
  // assertions; the tests assert it before anything else.
  bool connected = false;
};

// ---- the `--feed=` option ---------------------------------------------------------------------

TEST(CityFeedOption, ReadsOnlyWellFormedOptions) {
  // An option is well-formed by its shape alone: the lower-case name, decimal digits, one dash and
  // exactly 48 hex digits. The port's range is a separate matter, so 0 and 65536 are still read
  // here.
  const std::string k48 = KEY;
  struct Case {
    std::string option;
    std::optional<int64_t> port;
  };
  // An empty optional means the option must be refused, and -1 is a marker for a port too large to
  // compare exactly. 4294971296 would become the valid port 4000 if it were cut to 32 bits, which
  // is what that row guards against.
  const std::vector<Case> cases = {
      {"--feed=4000-" + k48, 4000},
      {"--feed=0-" + k48, 0},                            // well-formed, out of range
      {"--feed=65536-" + k48, 65536},                    // well-formed, out of range
      {"--feed=99999999999999999999999-" + k48, -1},     // saturated, never wrapped into range
      {"--feed=4294971296-" + k48, -1},                  // 2^32 + 4000
      {"--feed=4000-" + k48.substr(1), std::nullopt},    // 47 digits
      {"--feed=4000-" + k48 + "a", std::nullopt},        // 49 digits
      {"--feed=4000-0x" + k48.substr(2), std::nullopt},  // 0x prefix
      {"--feed=4000" + k48, std::nullopt},               // no dash
      {"--feed=4000-" + k48.substr(0, 20) + "-" + k48.substr(21), std::nullopt},
      {"--feed=-" + k48, std::nullopt},
      {"--feed=+4000-" + k48, std::nullopt},
      {"--feed= 4000-" + k48, std::nullopt},
      {"--feed=4000-" + k48.substr(0, 47) + "g", std::nullopt},
      {"--Feed=4000-" + k48, std::nullopt},
      {"-feed=4000-" + k48, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const std::optional<city_feed::FeedOption> got = city_feed::read_option(c.option);
    // Fatal on purpose: the lines below read through the optional, which must not happen when it
    // is empty against expectation.
    ASSERT_EQ(got.has_value(), c.port.has_value());
    if (!got) continue;
    // For the marker rows it is enough that the result stays above the highest port, whatever
    // value the reader saturates to.
    if (*c.port < 0) {
      EXPECT_GT(got->port, 65535);
    } else {
      EXPECT_EQ(got->port, *c.port);
    }
    EXPECT_EQ(got->key, k48);
  }
}

// Malformed options are passed over, but the first well-formed one settles the matter even if its
// port cannot be used. A later good option then gets no chance.
TEST(CityFeedOption, FirstWellFormedOptionDecidesOnce) {
  const std::string k = KEY;
  struct Case {
    // The options are a function of the port because it is not known until the case's host
    // listens. The lambdas capture nothing, as a plain function pointer requires, and so use the
    // namespace constant instead of the local copy of the key.
    std::vector<std::string> (*options)(const std::string& port);
    bool opens;
  };
  const std::vector<Case> cases = {
      {[](const std::string& p) {
         // 47 digits, so the first option is skipped and the second opens the pipe.
         return std::vector<std::string>{"--feed=" + p + "-" + std::string(KEY).substr(1),
                                         "--feed=" + p + "-" + KEY};
       },
       true},
      {[](const std::string& p) {
         return std::vector<std::string>{"--feed=" + p + "-" + KEY + "0", "--feed=" + p + "-" + KEY};
       },
       true},
      {[](const std::string& p) {
         // The text after the dash is still 48 characters long, so the x has to be refused as a
         // digit and not merely by a length check.
         return std::vector<std::string>{"--feed=" + p + "-0x" + std::string(KEY).substr(2),
                                         "--feed=" + p + "-" + KEY};
       },
       true},
      {[](const std::string& p) {
         return std::vector<std::string>{"--feed=" + p + KEY, "--arrival", "--feed=" + p + "-" + KEY};
       },
       true},
      {[](const std::string& p) {
         // Port 0 is well-formed, so it decides: the pipe stays shut although a usable option
         // follows.
         return std::vector<std::string>{feed_option(0), "--feed=" + p + "-" + KEY};
       },
       false},
      {[](const std::string& p) {
         return std::vector<std::string>{feed_option(65536), "--feed=" + p + "-" + KEY};
       },
       false},
      {[](const std::string&) { return std::vector<std::string>{"--arrival"}; }, false},
  };
  for (const Case& c : cases) {
    // A new host for each case keeps its connection count and received key free of what earlier
    // cases did.
    testing::fake_host host;
    ASSERT_TRUE(host.listening());
    const std::vector<std::string> options = c.options(std::to_string(host.port()));
    SCOPED_TRACE(options.front());
    rig r(false);
    r.setup(options);
    EXPECT_EQ(r.feed.active(), c.opens);
    const int expected = c.opens ? 1 : 0;
    // A case that must not connect cannot meet the condition, so it gets a short wait of 10 where
    // a connecting one may take up to 200.
    host.run_until([&] { r.frame(); }, [&] { return host.key().size() == 48; }, c.opens ? 200 : 10);
    EXPECT_EQ(host.connections(), expected);
    EXPECT_EQ(r.feed.connected, c.opens);
    if (c.opens) {
      EXPECT_EQ(host.key(), k);
    }
    // Further frames must neither open a refused pipe later nor lose one that is open.
    for (int i = 0; i < 5; ++i) r.frame();
    EXPECT_EQ(r.feed.active(), c.opens) << "a closed pipe stays closed";
  }
}

// ---- the pipe ---------------------------------------------------------------------------------

TEST(CityFeedPipe, SendsTheKeyOnceAndNeverPrintsIt) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Declared outside the block so that the game and host are gone before the captured output is
  // read; text printed while they shut down is then checked too.
  std::string sent;
  {
    piped p;
    ASSERT_TRUE(p.connected);
    EXPECT_TRUE(p.feed.connected);
    // Three outputs in a fixed order: the music toggle, which is a bare T without a line feed,
    // then a room line, then a wallet line.
    p.game->handset->toggle_music();
    p.game->party.command(R"({"name":"Вера","op":"phrase"})");
    p.game->handset->pocket.command(R"({"op":"pocket","refresh":true})");
    p.until([&] { return p.host.lines().size() == 2; });
    sent = p.host.received();
    // Ending the connection from the host's side takes the link through its drop path as well, so
    // messages printed there are also searched for the key.
    p.host.hang_up();
    p.until([&] { return !p.feed.active(); });
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_GE(sent.size(), 48u);
  EXPECT_EQ(sent.substr(0, 48), KEY);
  // The toggle byte, then both lines, pure ASCII with the Russian name escaped.
  EXPECT_EQ(sent.substr(48),
            "T{\"name\":\"\\u0412\\u0435\\u0440\\u0430\",\"op\":\"phrase\"}\n"
            "{\"op\":\"pocket\",\"refresh\":true}\n");
  // The search starts at index 1 to pass over the expected copy at the front, so a hit means a
  // second copy.
  EXPECT_EQ(sent.find(KEY, 1), std::string::npos) << "the key goes out once";
  EXPECT_EQ(out.find(KEY), std::string::npos);
  EXPECT_EQ(err.find(KEY), std::string::npos);
  // Half of the key is looked for too, because a shortened print would slip past a search for the
  // whole text.
  EXPECT_EQ(out.find(std::string(KEY).substr(0, 24)), std::string::npos);
  EXPECT_EQ(err.find(std::string(KEY).substr(0, 24)), std::string::npos);
}

TEST(CityFeedPipe, JoinsPartialLinesAndRepairsBadBytes) {
  piped p;
  ASSERT_TRUE(p.connected);
  const std::string frame = "[1,[[100,200,0],\"Порт\"]]";
  // Split inside the two bytes of a Cyrillic letter.
  const size_t cut = frame.find("о") + 1;
  // The letter begins at byte 19, so the cut is at 20 and the first piece ends with its leading
  // byte. Repairing bytes on arrival instead of per whole line would spoil the letter.
  p.host.send(frame.substr(0, cut));
  p.until([&] { return p.feed.pending.size() == cut; });
  EXPECT_EQ(p.game->handset->music, -1) << "nothing is applied before the line feed";
  // One send carries the end of the first frame, a second frame with an invalid byte, and a routed
  // line, marked by its leading @. One read may thus hold the end of one line and several others.
  p.host.send(frame.substr(cut) + "\n[0,[\"\xff\"]]\n@{\"op\":\"cityPressure\",\"level\":3}\n");
  // The pressure line comes last, so reaching level 3 shows that both frames before it have been
  // handled.
  ASSERT_TRUE(p.until([&] { return p.game->power.system_level == 3; }));
  // The first frame set music to 1 and the second to 0, so 0 also shows that they were applied in
  // order.
  EXPECT_EQ(p.game->handset->music, 0);
  // The second frame's invalid byte became U+FFFD rather than losing the frame.
  EXPECT_EQ(p.game->radar->sources, "[\"\\ufffd\"]");
  EXPECT_TRUE(engine::utf8_valid(p.feed.cache));
  EXPECT_TRUE(p.feed.pending.empty());
}

TEST(CityFeedPipe, LongLineWithoutLineFeedDrops) {
  for (const size_t length : {city_feed::LINE_LIMIT, city_feed::LINE_LIMIT + 1}) {
    SCOPED_TRACE(length);
    piped p;
    ASSERT_TRUE(p.connected);
    // Stopping one byte short and waiting for it to be buffered makes the last byte alone decide:
    // at the limit the unfinished line is kept, one byte beyond it the pipe drops.
    p.host.send(std::string(length - 1, 'x'));
    p.until([&] { return p.feed.pending.size() == length - 1; });
    p.host.send("x");
    p.until([&] { return p.feed.pending.size() == length || !p.feed.active(); });
    // Extra frames make sure that the line at the limit is not dropped a little later.
    for (int i = 0; i < 3; ++i) p.frame();
    EXPECT_EQ(p.feed.active(), length == city_feed::LINE_LIMIT);
  }
}

// A state frame of exactly `length` bytes (a marks array holding one long text).
std::string frame_of_length(size_t length) {
  // The empty frame is 8 bytes long, so a length of 10 gets two letters of filling. The length
  // must be at least 8, or the unsigned subtraction wraps round.
  const std::string frame = "[0,[\"\"]]";
  return "[0,[\"" + std::string(length - frame.size(), 'm') + "\"]]";
}

// A line over the limit drops the pipe and one at the limit is taken, whether it comes alone in one
// piece, in pieces over several frames, or behind other lines in the same read.
TEST(CityFeedPipe, ALongLineHasOneOutcomeHoweverItArrives) {
  const size_t lengths[] = {city_feed::LINE_LIMIT, city_feed::LINE_LIMIT + 1, 60000};
  enum class Way { whole, pieces, behind };
  for (const size_t length : lengths) {
    for (const Way way : {Way::whole, Way::pieces, Way::behind}) {
      SCOPED_TRACE(std::to_string(length) + " bytes, arriving " +
                   (way == Way::whole ? "whole" : way == Way::pieces ? "in pieces" : "behind other lines"));
      piped p;
      ASSERT_TRUE(p.connected);
      // The limit applies to the line without its line feed, which is why the sent text is one
      // byte longer than the tested length.
      const std::string line = frame_of_length(length) + "\n";
      ASSERT_EQ(line.size(), length + 1);
      if (way == Way::pieces) {
        // Every piece but the last is read before the next comes.
        size_t at = 0;
        // The strict comparison leaves at least one byte for the last send. With 60000 the text
        // has 60001 bytes: if the pipe stays open, six pieces of 10000 go out here and the line
        // feed follows alone.
        for (; at + 10000 < line.size() && p.feed.active(); at += 10000) {
          ASSERT_TRUE(p.host.send(line.substr(at, 10000)));
          p.until([&] { return p.feed.pending.size() == at + 10000 || !p.feed.active(); });
        }
        // A pipe already dropped by an earlier piece is a valid outcome, so the rest is sent just
        // when the link is still open.
        if (p.feed.active()) p.host.send(line.substr(at));
      } else {
        // The two short frames make the long line start in the middle of what is read, where a
        // check on the buffer's total size would give a different answer.
        const std::string before = way == Way::behind ? std::string("[0,[[1,0,0]]]\n[0,[[2,0,0]]]\n") : "";
        ASSERT_TRUE(p.host.send(before + line));
      }
      // The long frame sets music to 0, so this follow-up with 1 is the sign that the link got
      // past it.
      if (p.feed.active()) p.host.send("[1,[]]\n");
      p.until([&] { return p.game->handset->music == 1 || !p.feed.active(); });
      const bool kept = length <= city_feed::LINE_LIMIT;
      EXPECT_EQ(p.feed.active(), kept);
      // A drop puts music back to -1, even where the short lines in front had already set it to 0.
      EXPECT_EQ(p.game->handset->music, kept ? 1 : -1);
    }
  }
}

// A host that sends far faster than the game reads is paced by the frames: each frame reads at most
// READ_LIMIT bytes and handles lines for its time slice (here the clock moves 0.1 ms at each look),
// so every line arrives in order, the last one soon, and the host is never cut off.
TEST(CityFeedPipe, FloodingHostIsPacedByTheFramesTimeSlice) {
  // The test drains a backlog frame by frame, checking after each frame that the buffer stays
  // bounded, that the time slice limits the lines handled, and that waiting lines make progress.
  piped p;
  ASSERT_TRUE(p.connected);
  constexpr int LINES = 5000;
  std::string flood;
  // Each frame carries its own number, so the cached frame tells how far the link has come.
  for (int k = 1; k <= LINES; ++k) flood += "[0,[[" + std::to_string(k) + ",0,0]]]\n";
  // Together the lines exceed twice the limit for one line, so measuring the whole backlog against
  // that limit would drop the pipe.
  ASSERT_GT(flood.size(), 2 * city_feed::LINE_LIMIT);
  ASSERT_TRUE(p.host.send(flood + "@{\"op\":\"cityPressure\",\"level\":3}\n"));
  constexpr int64_t LOOK_US = 100;
  // Starts from the rig's present time, so that the change of clock does not look like a long
  // silence of the host.
  city_test::ticking_clock ticks(LOOK_US, p.clock.now_usec());
  city_test::clock_scope scope(&ticks);
  int seen = 0;
  int frames = 0;
  // The frame cap of 100000 ends the test when the link stops making progress without dropping.
  while (p.game->power.system_level != 3 && p.feed.active() && frames < 20 * LINES) {
    // Taken before the frame runs: a whole line is already buffered, so the frame has work
    // whatever the socket delivers.
    const bool waiting = p.feed.pending.find('\n') != std::string::npos;
    p.frame();
    ++frames;
    EXPECT_LE(p.feed.pending.size(), city_feed::READ_LIMIT);
    // The number begins at index 5, behind the five characters of the opening brackets, zero and
    // comma; a cached frame of [0,[[37,0,0]]] gives 37.
    const int now = p.feed.cache.empty() ? 0 : std::stoi(p.feed.cache.substr(5));
    // With the clock moving 100 microseconds at each look, a slice has room for at most
    // LINE_SLICE_US / 100 lines if the link looks once per line.
    ASSERT_LE(now - seen, city_feed::LINE_SLICE_US / LOOK_US) << "lines handled in frame " << frames;
    if (waiting && now < LINES) {
      ASSERT_GT(now, seen) << "a frame with lines waiting handles one at least";
    }
    // Without new lines the loop waits briefly for the socket instead of using up its frames while
    // the data is still on the way.
    if (now == seen) p.host.wait_readable(5);
    seen = now;
  }
  EXPECT_TRUE(p.feed.active()) << "a busy host is not cut off";
  EXPECT_EQ(seen, LINES);
  EXPECT_EQ(p.game->power.system_level, 3) << "the line behind the flood arrives";
  // Eight lines a frame would have taken 625 frames.
  EXPECT_LT(frames, LINES / 8);
}

TEST(CityFeedPipe, NoCopyOfTheKeyStaysInTheArgumentLists) {
  testing::fake_host host;
  ASSERT_TRUE(host.listening());
  rig r(false, {"--arrival", feed_option(host.port())});
  // Gives the game a second copy of the arguments, so that both lists have to be cleaned and not
  // just the one handed to the setup.
  r.game->options = r.game->services().arguments;
  r.setup(r.game->services().arguments);
  ASSERT_TRUE(host.run_until([&] { r.frame(); }, [&] { return host.key().size() == 48; }));
  // Cleaning the lists must not damage the key that is sent: the host still receives it whole.
  EXPECT_EQ(host.key(), KEY);
  const std::vector<std::string>* lists[] = {&r.game->options, &r.game->services().arguments};
  for (const std::vector<std::string>* list : lists) {
    // The option keeps its place in the list and loses its key, so the positions of the other
    // arguments do not shift.
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0], "--arrival");
    EXPECT_EQ((*list)[1].find(std::string(KEY).substr(0, 8)), std::string::npos) << (*list)[1];
  }
  // The process's own command line too.
  std::string option = feed_option(host.port());
  // The first entry is null, so the scrubbing has to cope with a missing program name before it
  // reaches the option.
  std::vector<char*> argv = {nullptr, option.data()};
  engine::scrub_secret_arguments(static_cast<int>(argv.size()), argv.data());
  // The text is cut in place while the string keeps its old length, so it is read again as a C
  // string, up to the first NUL. The port is gone along with the key.
  EXPECT_EQ(std::string(option.c_str()), "--feed=");
}

TEST(CityFeedPipe, SilenceOverSixSecondsDrops) {
  // Silence of exactly the limit is still allowed; one millisecond more drops the pipe.
  for (const int64_t silent_ms : {city_feed::SILENCE_MS, city_feed::SILENCE_MS + 1}) {
    SCOPED_TRACE(silent_ms);
    piped p;
    ASSERT_TRUE(p.connected);
    // A line resets the silence.
    p.clock.advance_usec(5000 * 1000);
    // Five seconds have already passed here. If this line did not restart the count, the case at
    // exactly the limit would be dropped as well.
    p.host.send_line("[1,[]]");
    ASSERT_TRUE(p.until([&] { return p.feed.cache == "[1,[]]"; }));
    // Photos and a joined room give the drop something to clear, and in the other case show that
    // nothing is cleared too early.
    p.game->lens->shots.assign(3, std::make_shared<engine::Image>());
    p.game->party.joined = true;
    p.clock.advance_usec(silent_ms * 1000);
    p.frame();
    const bool dropped = silent_ms > city_feed::SILENCE_MS;
    EXPECT_EQ(!p.feed.active(), dropped);
    EXPECT_EQ(p.feed.connected, !dropped);
    EXPECT_EQ(static_cast<int>(p.game->lens->shots.size()), dropped ? 0 : 3);
    EXPECT_EQ(p.game->party.joined, !dropped);
    EXPECT_EQ(p.game->handset->music, dropped ? -1 : 1);
    // The received frame had an empty list too, so this holds in both cases; music is what tells
    // the frame from the drop.
    EXPECT_EQ(p.game->radar->sources, "[]");
    if (dropped) {
      // The empty step function runs no more game frames, so the single frame above must already
      // have closed the connection.
      EXPECT_TRUE(p.host.run_until(
          {}, [&] { return p.host.closed_by_game(); }, 50));
      // Dropped for good: later outbound lines go nowhere.
      p.game->party.command(R"({"op":"leave"})");
      p.frame();
      p.host.pump();
      EXPECT_EQ(p.host.after_key(), "");
    }
  }
}

TEST(CityFeedPipe, HostHangUpDropsForGood) {
  piped p;
  ASSERT_TRUE(p.connected);
  p.host.send_line("[1,[[1,2,0]]]");
  p.host.hang_up();
  ASSERT_TRUE(p.until([&] { return !p.feed.active(); }));
  // A drop goes through the same cached frame as the host's own lines, so handset and radar return
  // to their unconnected state together.
  EXPECT_EQ(p.feed.cache, city_feed::DROPPED_FRAME);
  EXPECT_EQ(p.game->handset->music, -1);
  EXPECT_EQ(p.game->radar->sources, "[]");
  // Still one connection after the drop: the link does not try to connect again.
  EXPECT_EQ(p.host.connections(), 1);
}

// ---- state frames -----------------------------------------------------------------------------

TEST(CityFeedFrame, MalformedFramesAreIgnored) {
  rig r(false);
  // Without options no pipe is opened, and the frames are handed to the link directly.
  r.setup();
  // A good frame comes first so that its music, marks and cached text can be compared after each
  // bad one; a frame that was partly applied would show.
  r.feed.apply("[1,[[5,6,2]]]");
  ASSERT_EQ(r.game->handset->music, 1);
  // The rows break one rule at a time: music has to be the number 0 or 1, the marks have to be a
  // list, the frame has two or three parts, and nothing may follow it.
  for (const char* bad : {"[2,[]]", "[0.5,[]]", "[\"0\",[]]", "[0]", "[0,[],[],1]", "[0,{}]", "{\"music\":0}",
                          "[0,[]", "", "[null,[]]", "[true,[]]", "[0,[]] x"}) {
    SCOPED_TRACE(bad);
    r.feed.apply(bad);
    EXPECT_EQ(r.feed.cache, "[1,[[5,6,2]]]");
    EXPECT_EQ(r.game->handset->music, 1);
    EXPECT_EQ(r.game->radar->sources, "[[5,6,2]]");
  }
  // A NUL byte ends the text for the JSON parser; a frame with one after it is not a frame.
  for (const std::string& bad : {std::string("[0,[]]\0garbage", 14), std::string("[0,[]]\0", 7)}) {
    // The lengths are given because a plain literal would end at the NUL: six bytes of frame, the
    // NUL and seven more make 14, and the frame with its NUL makes 7.
    r.feed.apply(bad);
    EXPECT_EQ(r.feed.cache, "[1,[[5,6,2]]]");
    EXPECT_EQ(r.game->handset->music, 1);
  }
}

TEST(CityFeedFrame, RepeatedFrameChangesNothingAfterRoutedLines) {
  rig r(false);
  r.setup();
  r.game->handset->music = -1;
  r.feed.apply("[0,[[1,2,3]]]");
  EXPECT_EQ(r.game->handset->music, 0);
  EXPECT_TRUE(r.game->handset->redraw_pending());
  // Takes care of the pending redraw, so that one seen later must come from the repeated frame.
  r.game->handset->update(true);
  // Lines marked with @ pass through the same entry point but must not replace the cached frame,
  // or the repeat below would count as new.
  r.feed.apply(R"(@{"op":"pocket"})");
  r.feed.apply(R"(@{"op":"move"})");
  r.game->handset->music = 1;  // moved on by the page side
  // Equal to the cached text, so it is skipped as a whole; applying it again would set music back
  // to 0.
  r.feed.apply("[0,[[1,2,3]]]");
  EXPECT_EQ(r.game->handset->music, 1);
  EXPECT_FALSE(r.game->handset->redraw_pending());
}

TEST(CityFeedFrame, StartDescriptionIsAppliedOnce) {
  rig r(false);
  r.setup();
  r.game->vista->begin(engine::vec2(0.0f));
  r.feed.apply("[1,[],[500,600,\"walk\",-1]]");
  EXPECT_TRUE(r.feed.opened);
  EXPECT_EQ(r.game->vista->focus, engine::vec2(500.0f, 600.0f));
  // The frame's music is still taken, but its start description is ignored because the first one
  // has been used.
  r.feed.apply("[0,[],[700,800,\"walk\",-1]]");
  EXPECT_EQ(r.game->handset->music, 0);
  EXPECT_EQ(r.game->vista->focus, engine::vec2(500.0f, 600.0f));
}

// ---- routed lines -----------------------------------------------------------------------------

TEST(CityFeedRoute, RoutesOnTheTopLevelOp) {
  struct Case {
    const char* line;
    Route::To to;
    bool empty_album;
  };
  // The op counts just at the top level and as text, in whatever order the members come. Lines
  // that do not parse or have another op go to the room, and the album is emptied just for a
  // wallet line whose own clear is the JSON value true.
  const std::vector<Case> cases = {
      {R"({"op":"pocket","clear":true})", Route::To::wallet, true},
      {R"({"clear":true,"op":"pocket"})", Route::To::wallet, true},
      {R"( { "op" : "pocket" , "clear" : true } )", Route::To::wallet, true},
      {R"({"op":"pocket","balance":5})", Route::To::wallet, false},
      {R"({"op":"pocket","item":{"clear":true}})", Route::To::wallet, false},
      {R"({"op":"pocket","clear":"true"})", Route::To::wallet, false},
      {R"({"op":"pocket","clear":false})", Route::To::wallet, false},
      {R"({"op":"cityPressure","level":2})", Route::To::pressure, false},
      {R"({"level":2, "op":"cityPressure"})", Route::To::pressure, false},
      {R"({"op":"state","people":[{"op":"pocket","clear":true}]})", Route::To::room, false},
      {R"({"note":"{\"op\":\"pocket\",\"clear\":true}"})", Route::To::room, false},
      {R"({"op":["pocket"]})", Route::To::room, false},
      {R"(["op","pocket"])", Route::To::room, false},
      {R"({"op":"pocket")", Route::To::room, false},
      {"", Route::To::room, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Route route = city_feed::route_of(c.line);
    EXPECT_EQ(route.to, c.to);
    EXPECT_EQ(route.empty_album, c.empty_album);
  }
  // Text after a NUL byte would be left unread: such a line is no pressure or wallet line.
  for (const std::string& line : {std::string("{\"op\":\"cityPressure\",\"level\":2}\0x", 33),
                                 std::string("{\"op\":\"pocket\",\"clear\":true}\0", 29)}) {
    // Cutting at the NUL would leave a valid wallet or pressure line, so the route has to take
    // account of the full length.
    const Route route = city_feed::route_of(line);
    EXPECT_EQ(route.to, Route::To::room);
    EXPECT_FALSE(route.empty_album);
  }
}

TEST(CityFeedRoute, DeliversToTheAlbumAndTheBudget) {
  rig r(false);
  r.setup();
  struct Case {
    const char* line;
    int album_after;
  };
  // The first clear sits inside another object and leaves the three photos alone; the second is at
  // the top level and empties the album.
  for (const Case& c : std::vector<Case>{{R"({"op":"pocket","photos":{"clear":true}})", 3},
                                         {R"({ "clear":true, "op":"pocket" })", 0}}) {
    SCOPED_TRACE(c.line);
    r.game->lens->shots.assign(3, std::make_shared<engine::Image>());
    r.feed.deliver(c.line);
    EXPECT_EQ(static_cast<int>(r.game->lens->shots.size()), c.album_after);
  }
  // The order ends with 3, the level that the refused values below must leave in place.
  for (const char* level : {"2", "0", "3"}) {
    r.feed.deliver(std::string(R"({"op":"cityPressure","level":)") + level + "}");
    EXPECT_EQ(r.game->power.system_level, level[0] - '0');
  }
  // Numbers outside 0 to 3, a fraction and values of other types are dropped rather than clamped
  // or converted.
  for (const char* bad : {"4", "-1", "1.5", "\"2\"", "null", "true"}) {
    SCOPED_TRACE(bad);
    r.feed.deliver(std::string(R"({"op":"cityPressure","level":)") + bad + "}");
    EXPECT_EQ(r.game->power.system_level, 3);
  }
}

// ---- start descriptions -----------------------------------------------------------------------

TEST(CityFeedEntry, ReadsTheFormsAndRanges) {
  struct Case {
    const char* entry;
    bool map_tab;
    Entry::Form form;
    bool place_in_range = false;
  };
  // Points on the edge of the area are accepted and those just past it refused. A span is read
  // just for the map tab, and a landing with an unusable place stays a landing, marked as out of
  // range, so that the game can still begin.
  const std::vector<Case> cases = {
      {"[100,-200]", false, Entry::Form::reveal},
      {"[-9900,11900]", false, Entry::Form::reveal},
      {"[13900,-19900]", false, Entry::Form::reveal},
      {"[13900.5,0]", false, Entry::Form::invalid},
      {"[0,-19901]", false, Entry::Form::invalid},
      {"[\"1\",0]", false, Entry::Form::invalid},
      {"[0]", false, Entry::Form::invalid},
      {"[0,0,\"walk\",0,[],1]", false, Entry::Form::invalid},
      {"{\"x\":0}", false, Entry::Form::invalid},
      {"[0,0,300]", true, Entry::Form::span},
      {"[0,0,300]", false, Entry::Form::invalid},
      {"[0,0,0.5]", true, Entry::Form::invalid},
      {"[0,0,500001]", true, Entry::Form::invalid},
      {"[0,0,\"walk\",-1]", false, Entry::Form::landing, true},
      {"[0,0,\"home\",4]", false, Entry::Form::landing, true},
      {"[0,0,\"walk\",7]", false, Entry::Form::landing, false},
      {"[0,0,\"walk\",5]", false, Entry::Form::landing, false},
      {"[0,0,\"walk\",-2]", false, Entry::Form::landing, false},
      {"[0,0,\"walk\",1e300]", false, Entry::Form::landing, false},
      {"[0,0,\"walk\",18446744073709551615]", false, Entry::Form::landing, false},  // 2^64 - 1, not -1
      {"[0,0,\"walk\",1.5]", false, Entry::Form::other},
      {"[0,0,\"fly\",0]", false, Entry::Form::other},
      {"[0,0,\"walk\",0]", true, Entry::Form::other},
      {"[0,0,\"drift\",0,[10,20,30]]", false, Entry::Form::landing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // With 5 shore places the usable numbers are 0 to 4, and -1 is accepted as well. That is why
    // 5, 7 and -2 are out of range in the rows above.
    const Entry e = city_feed::read_entry(parse(c.entry), c.map_tab, 5);
    EXPECT_EQ(e.form, c.form);
    // The flag is compared for landings alone; the other rows leave it at its default.
    if (e.form == Entry::Form::landing) {
      EXPECT_EQ(e.place_in_range, c.place_in_range);
    }
  }
  // The snapshot goes to the career as sent, nested lists and all: the career checks it.
  const Entry career = city_feed::read_entry(parse("[0,0,\"drift\",0,[10,\"x\",[30]]]"), false, 5);
  ASSERT_TRUE(career.snapshot.has_value());
  EXPECT_EQ(engine::json_write(*career.snapshot), R"([10,"x",[30]])");
}

TEST(CityFeedEntry, OneApplicationPerGame) {
  rig r(false);
  r.setup();
  r.game->vista->begin(engine::vec2(0.0f));
  // Ignored entries do not use up the one application.
  r.feed.open_once(parse("[10,20,300]"));
  // The span is refused because this is not the map tab, and this point because 99999 lies outside
  // the area.
  r.feed.open_once(parse("[99999,20]"));
  EXPECT_FALSE(r.feed.opened);
  // A landing at a shore place that does not exist still counts and begins the overview.
  r.feed.open_once(parse("[10,20,\"walk\",7]"));
  EXPECT_TRUE(r.feed.opened);
  EXPECT_TRUE(r.game->vista->requested.empty());
  r.feed.open_once(parse("[30,40,\"walk\",-1]"));
  // This description is valid by itself, so a focus at (30, 40) would mean that a second one had
  // been applied.
  EXPECT_NE(r.game->vista->focus, engine::vec2(30.0f, 40.0f));
}

TEST(CityFeedEntry, StreetStartOpensTheMapUnlessArrival) {
  for (const bool arrival : {false, true}) {
    SCOPED_TRACE(arrival);
    rig r(false, arrival ? std::vector<std::string>{"--arrival"} : std::vector<std::string>{});
    r.setup();
    r.feed.apply("[0,[],[150,-250]]");
    EXPECT_TRUE(r.feed.opened);
    // A street game opens its map at the point; the arrival's overview is already open.
    EXPECT_EQ(r.game->vista->visible, !arrival);
    // In the street game the map is also centred on the given point; the arrival's overview is not
    // held to that.
    if (!arrival) {
      EXPECT_EQ(r.game->vista->centre, engine::vec2(150.0f, -250.0f));
    }
  }
  // The career snapshot of a landing entry is taken in a street game too, which only opens its map.
  rig r(false);
  r.setup();
  // The first number of the snapshot is the distance the career takes over, 1200, which is checked
  // below.
  r.feed.apply("[0,[],[-490,-687,\"resumeDrive\",-1,[1200,30,[900]]]]");
  EXPECT_TRUE(r.game->vista->visible);
  EXPECT_TRUE(r.game->career.active);
  EXPECT_EQ(r.game->career.driven, 1200.0);
}

// ---- the web page -----------------------------------------------------------------------------

int polls(const engine::RecordingPageBridge& page) {
  // The tests use reads of the memory warning as their poll counter, as one is expected with each
  // poll.
  int n = 0;
  for (const std::string& member : page.reads) n += member == "cityMemoryWarning";
  return n;
}

TEST(CityFeedWeb, PollsFasterInAFriendsRoom) {
  for (const bool in_room : {false, true}) {
    SCOPED_TRACE(in_room);
    rig r(true);
    r.setup();
    r.game->party.joined = in_room;
    // The first frame polls without waiting, and the delay to the next poll depends on whether the
    // player is in a room.
    r.frame();
    EXPECT_EQ(polls(r.page), 1);
    EXPECT_DOUBLE_EQ(r.feed.web_delay, in_room ? city_feed::ROOM_POLL : city_feed::IDLE_POLL);
    // Together with the frame above this makes 40 frames, so 40 / 2 = 20 polls in a room and 40 /
    // 4 = 10 outside.
    for (int i = 0; i < 39; ++i) r.frame();
    // 2 s of 0.05 s frames: every 2nd frame in the room, every 4th outside.
    EXPECT_EQ(polls(r.page), in_room ? 20 : 10);
  }
}

TEST(CityFeedWeb, TakesAtMostEightRoomLinesAPoll) {
  rig r(true);
  r.setup();
  r.game->lens->shots.assign(2, std::make_shared<engine::Image>());
  // Ten lines are more than one poll may take. The empty answer behind them has to end the second
  // poll, leaving the wallet line for the third.
  for (int i = 0; i < 10; ++i) r.page.answer("cityNextRoom", R"({"op":"move"})");
  r.page.answer("cityNextRoom", std::nullopt);
  r.page.answer("cityNextRoom", R"({"op":"pocket","clear":true})");
  r.frame();
  EXPECT_EQ(r.page.calls_of("cityNextRoom").size(), 8u);
  while (polls(r.page) < 2) r.frame();
  // Two more lines, then the first non-text answer ends the poll.
  EXPECT_EQ(r.page.calls_of("cityNextRoom").size(), 11u);
  // The wallet line was not asked for yet, so both photos are still there; the next poll fetches
  // it and empties the album.
  EXPECT_EQ(static_cast<int>(r.game->lens->shots.size()), 2);
  while (polls(r.page) < 3) r.frame();
  EXPECT_EQ(static_cast<int>(r.game->lens->shots.size()), 0);
}

TEST(CityFeedWeb, MemoryWarningIsWrittenBackFalse) {
  rig r(true);
  r.setup();
  // As far as the warning's handling needs a finished start-up.
  r.game->atlas = std::make_unique<vlad>();
  r.game->started = true;
  r.game->lens->shots.assign(2, std::make_shared<engine::Image>());
  r.page.window["cityMemoryWarning"] = PageValue::of(true);
  r.frame();
  EXPECT_TRUE(r.page.window["cityMemoryWarning"].is_false());
  EXPECT_EQ(r.game->low_memory_seconds, drive::LOW_MEMORY_PERIOD);
  EXPECT_EQ(static_cast<int>(r.game->lens->shots.size()), 0);
  // Set back by hand so that a second handling of the same warning would be visible.
  r.game->low_memory_seconds = 0.0;
  while (polls(r.page) < 2) r.frame();
  EXPECT_EQ(r.game->low_memory_seconds, 0.0);
  // A single write in total: the warning is answered once, and later polls that read false write
  // nothing.
  EXPECT_EQ(r.page.writes.size(), 1u);
}

TEST(CityFeedWeb, PageValuesReachTheGame) {
  rig r(true);
  r.setup();
  r.page.window["cityPressure"] = PageValue::of(2.0);
  r.page.window["cityAudio"] = PageValue::of(1.0);
  r.page.window["cityPreparing"] = PageValue::of(true);
  r.frame();
  EXPECT_EQ(r.game->power.system_level, 2);
  EXPECT_EQ(r.game->handset->music, 1);
  // There is no start description to wait for, so the page is told at once that the preparation is
  // over.
  EXPECT_EQ(r.page.calls_of("cityFinish").size(), 1u);
  // Audio counts just as the numbers 0 and 1: another number, text, a fraction and a missing value
  // leave the music alone, as does a pressure of 7 with the level.
  for (const PageValue& ignored :
       {PageValue::of(2.0), PageValue::of("0"), PageValue::of(0.5), PageValue::none()}) {
    r.page.window["cityAudio"] = ignored;
    r.page.window["cityPressure"] = PageValue::of(7.0);
    // Frames run until the poll count goes up, so the new values have been read before the check.
    const int before = polls(r.page);
    while (polls(r.page) == before) r.frame();
    EXPECT_EQ(r.game->handset->music, 1);
    EXPECT_EQ(r.game->power.system_level, 2);
  }
  // On the web both actions become calls to the page instead of bytes in the pipe, with the name
  // escaped to ASCII in the same way.
  r.game->handset->toggle_music();
  r.game->party.command(R"({"name":"Оля","op":"join"})");
  EXPECT_EQ(r.page.calls_of("cityToggle").size(), 1u);
  EXPECT_EQ(r.page.calls_of("citySendRoom"),
            std::vector<PageValue>{PageValue::of(R"({"name":"\u041e\u043b\u044f","op":"join"})")});
}

TEST(CityFeedWeb, HiddenPagePausesAndIsNotPolled) {
  rig r(true);
  r.setup();
  r.page.window["cityPreparing"] = PageValue::of(true);
  r.page.window["cityVisible"] = PageValue::of(false);
  // A finger held down when the page is hidden must not remain in the list once the game pauses.
  r.game->touches[3] = engine::vec2(1.0f);
  // Ten frames are half a second, long enough for several polls if the page were visible.
  for (int i = 0; i < 10; ++i) r.frame();
  EXPECT_TRUE(r.loop.paused());
  EXPECT_FALSE(r.loop.settings.render_loop);
  EXPECT_TRUE(r.game->touches.empty());
  EXPECT_EQ(polls(r.page), 0);
  EXPECT_TRUE(r.page.calls_of("cityFinish").empty());
  r.page.window["cityVisible"] = PageValue::of(true);  // only exactly false hides
  // One frame is enough to resume, and the finish call that was held back goes out in it.
  r.frame();
  EXPECT_FALSE(r.loop.paused());
  EXPECT_TRUE(r.loop.settings.render_loop);
  EXPECT_EQ(r.page.calls_of("cityFinish").size(), 1u);
}

TEST(CityFeedWeb, StartDescriptionHoldsPollingUntilStreetFramesAreDrawn) {
  rig r(true);
  // Set before the setup, which reads it: the link is already holding back when the first frame
  // runs.
  r.page.window["cityOverview"] = PageValue::of("[120,340]");
  r.page.window["cityPreparing"] = PageValue::of(true);
  r.setup();
  EXPECT_TRUE(r.feed.preparing);
  // Six frames are longer than either poll delay, so the missing polls come from the hold and not
  // from the timer.
  for (int i = 0; i < 6; ++i) r.frame();
  r.drawn();
  for (int i = 0; i < 6; ++i) r.frame();
  EXPECT_EQ(polls(r.page), 0);
  EXPECT_TRUE(r.feed.preparing);
  r.drawn();  // the second street frame
  EXPECT_FALSE(r.feed.preparing);
  EXPECT_EQ(r.feed.street_draws, 2);
  // The hold ended with the second drawn frame, so this frame polls and reports the finish to the
  // page.
  r.frame();
  EXPECT_EQ(polls(r.page), 1);
  EXPECT_EQ(r.page.calls_of("cityFinish").size(), 1u);
  EXPECT_TRUE(r.feed.opened);
  // The in-game map opens at the point.
  EXPECT_TRUE(r.game->vista->visible);
  EXPECT_EQ(r.game->vista->centre, engine::vec2(120.0f, 340.0f));
}

TEST(CityFeedWeb, SceneSwitchHappensOnce) {
  rig r(true);
  r.tree.set_current_scene(std::make_unique<engine::Node>("old world"));
  int built = 0;
  r.setup();
  // The scene factory is replaced by one that counts, so the test can tell when the reload happens
  // and how often.
  r.feed.world = [&] {
    ++built;
    return std::make_unique<engine::Node>("fresh world");
  };
  // Reported without a start description: paused and not drawn, waiting.
  r.page.window["citySwitching"] = PageValue::of(true);
  r.frame();
  EXPECT_TRUE(r.loop.paused());
  EXPECT_FALSE(r.loop.settings.render_loop);
  // The description is what the waiting switch lacked; with it the game resumes so that a frame
  // can be drawn before the reload.
  r.page.window["cityOverview"] = PageValue::of("[0,0]");
  r.game->touches[1] = engine::vec2(2.0f);
  r.frame();
  EXPECT_FALSE(r.loop.paused());
  EXPECT_TRUE(r.loop.settings.render_loop);
  EXPECT_TRUE(r.game->touches.empty());
  EXPECT_EQ(built, 0) << "the reload waits until the frame is drawn";
  r.frame();
  r.drawn();
  r.frame();
  r.drawn();
  // Two rounds of frame and drawing have passed, and the scene must have been built once and not
  // once per drawing.
  EXPECT_EQ(built, 1);
  EXPECT_EQ(r.tree.current_scene()->name(), "fresh world");
  EXPECT_TRUE(r.page.calls_of("cityFailure").empty());

  // The switched-in game: the page has not cleared the switch yet, so it must not reload again.
  rig fresh(true);
  // The new game sees the page as the old one left it, with the switch still true and a
  // description present, which looks just like a request to reload.
  fresh.page.window = r.page.window;
  fresh.setup();
  fresh.feed.world = r.feed.world;
  for (int i = 0; i < 5; ++i) {
    fresh.frame();
    fresh.drawn();
  }
  EXPECT_EQ(built, 1);
  EXPECT_GT(polls(fresh.page), 0) << "the game goes on";
  // The link has to see the switch cleared before a new true counts as another request.
  fresh.page.window["citySwitching"] = PageValue::of(false);
  fresh.frame();
  fresh.page.window["citySwitching"] = PageValue::of(true);
  fresh.frame();
  fresh.drawn();
  EXPECT_EQ(built, 2);
}

TEST(CityFeedWeb, FailedSwitchReportsOnceAndWaitsForANewSwitch) {
  rig r(true);
  r.tree.set_current_scene(std::make_unique<engine::Node>("old world"));
  r.setup();
  int tries = 0;
  r.feed.world = [&] {
    ++tries;
    // An empty scene stands for a world that could not be loaded.
    return std::unique_ptr<engine::Node>();
  };
  r.page.window["citySwitching"] = PageValue::of(true);
  r.page.window["cityOverview"] = PageValue::of("[0,0]");
  // The switch stays true for ten rounds, so a link that retried by itself would raise the count
  // of tries and failure reports.
  for (int i = 0; i < 10; ++i) {
    r.frame();
    r.drawn();
  }
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(r.page.calls_of("cityFailure").size(), 1u);
  // The entry meant for the next scene is taken back on failure; left in the tree, it could reach
  // a later scene that did not ask for it.
  EXPECT_EQ(r.tree.persistent(std::string(city_feed::DISTRICT_ENTRY)), nullptr);
  EXPECT_EQ(r.tree.current_scene()->name(), "old world");
  EXPECT_FALSE(r.loop.paused());
  EXPECT_GT(polls(r.page), 0);
  // A missing value clears the switch as well as false does, so the next true starts a second try.
  r.page.window["citySwitching"] = PageValue::none();
  r.frame();
  r.page.window["citySwitching"] = PageValue::of(true);
  r.frame();
  r.drawn();
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(r.page.calls_of("cityFailure").size(), 2u);
}

// Each switch of the web page reloads the world scene with a fresh main object. The district and
// the textures it has built (the stored atlas, the cloud map) live once per process: a fresh scene
// takes them over instead of building new ones while the old copies stay alive.
TEST(CityFeedWeb, RestartsBuildTheDistrictTexturesOnce) {
  const std::string folder = city_test::textured_folder();
  city_test::World world;
  world.start({}, folder, true);
  // Weak pointers, so that noting a texture does not keep it alive and spoil the count at the end.
  std::vector<std::weak_ptr<engine::Texture>> built;
  // Notes both textures of one game. The fatal checks leave just this lambda when they fail, not
  // the test around it.
  const auto note = [&built, &folder](drive& g) {
    ASSERT_TRUE(g.started);
    ASSERT_NE(g.town.materials(), nullptr);
    ASSERT_NE(g.town.cloud_texture(folder + "/sky_clouds.bin"), nullptr);
    built.push_back(g.town.materials());
    built.push_back(g.town.cloud_texture(folder + "/sky_clouds.bin"));
  };
  note(*world.game);
  for (int restart = 0; restart < 4; ++restart) {
    SCOPED_TRACE(restart);
    const engine::Node* before = world.tree.current_scene();
    world.page.window["citySwitching"] = PageValue::of(true);
    world.page.window["cityOverview"] = PageValue::of("[0,0]");
    // At most 100 frames of 16667 microseconds, about 1.7 seconds, for the switch to put a new
    // scene in place; running out is caught by the comparison with the old pointer below.
    for (int i = 0; i < 100 && world.tree.current_scene() == before; ++i) {
      world.clock.advance_usec(16667);
      world.loop.iterate(world.clock.now_seconds());
    }
    auto* fresh = dynamic_cast<drive*>(world.tree.current_scene());
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, before);
    note(*fresh);
    // The page clears its switch before it asks for the next one.
    world.page.window["citySwitching"] = PageValue::of(false);
    // 20 frames, about a third of a second, let the new game notice the cleared switch; without
    // that the next request would look like the old one.
    for (int i = 0; i < 20; ++i) {
      world.clock.advance_usec(16667);
      world.loop.iterate(world.clock.now_seconds());
    }
  }
  // Five games noted two textures each, ten entries in all. Counting different live addresses
  // gives 2 when they were shared, and more if a restart had built its own copies and these stayed
  // alive.
  std::set<const engine::Texture*> live;
  for (const std::weak_ptr<engine::Texture>& t : built) {
    if (const auto alive = t.lock()) live.insert(alive.get());
  }
  EXPECT_EQ(live.size(), 2u) << "one atlas and one cloud map, however many restarts";
  // The pointer was set for the first game, which the restarts have replaced, so it is cleared
  // before the world is destroyed.
  world.game = nullptr;
}

}  // namespace
}  // namespace city
