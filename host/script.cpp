/*
 * Runs a list of text commands against a host, over a loopback pipe or a WebSocket, and turns the
 * outcome into an exit code. For a page `run_script` first fetches the token and secret; `start`
 * then connects, queues the greeting and sets two chains going on one io_context: the reads, which
 * feed `on_line`, and `step`, which takes one command at a time. They meet in `received_` and
 * `waiting_`: a waiting command parks `step` until a line, a close or the timer leads to `resume`
 * or `fail`. `finish` stops the io_context, and with it the run.
 */
#include "host/script.h"

#include "host/boost_net.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <regex>

#include "engine/data/number_text.h"
#include "host/host_text.h"
#include "host/net.h"
#include "host/player_secrets.h"

namespace city_host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Also the limit for `sync`, and for `closed` when its number is missing.
constexpr int64_t EXPECT_MS = 10000;

// "\n", "\\" and "\xHH" in a script's text.
std::string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and stays.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    if (c == 'n') {
      out.push_back('\n');
    } else if (c == 'x' && i + 2 < text.size()) {
      int v = 0;
      for (const char h : text.substr(i + 1, 2)) {
        // A character that is not a hex digit counts as 0.
        v = v * 16 + (h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : 0);
      }
      out.push_back(static_cast<char>(v));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Must be owned by a shared_ptr before `start` runs: the pending handlers hold
// `shared_from_this()`, which keeps the runner alive for them.
class runner : public std::enable_shared_from_this<runner> {
 public:
  runner(asio::io_context& io, script_target target, std::vector<std::string> commands)
      : io_(io), target_(std::move(target)), commands_(std::move(commands)), socket_(io), ws_(io), timer_(io) {}

  void start() {
    // The greeting: the first command may replace it.
    std::string greeting;
    bool greet = true;
    if (!commands_.empty()) {
      // A greeting command is used up here by moving `next_` to 1. Any other first command is left
      // to `step`, where these greeting words are unknown and fail.
      const auto [verb, rest] = split(commands_[0]);
      if (verb == "key" || verb == "token") {
        greeting = rest;
        next_ = 1;
      } else if (verb == "nokey" || verb == "notoken") {
        greet = false;
        next_ = 1;
      } else if (verb == "secret") {
        scrub(secret_);
        secret_ = rest;
        next_ = 1;
      }
    }
    // An empty text after `key` or `token` counts as none given, so the normal greeting goes out.
    if (greet && greeting.empty()) greeting = pipe() ? target_.feed_key : city_host::greeting(token_, secret_);
    scrub(target_.feed_key);
    scrub(secret_);
    const auto self = shared_from_this();
    if (pipe()) {
      const tcp::endpoint at(asio::ip::address_v4::loopback(), static_cast<uint16_t>(target_.feed_port));
      socket_.async_connect(at, [self, greeting, greet](beast::error_code ec) mutable {
        if (ec) return self->fail("no game pipe at port " + std::to_string(self->target_.feed_port));
        // `open_` is set before the write because `write_next` sends nothing while it is false.
        // The greeting is queued before `step` runs, so it goes ahead of the script's own lines.
        self->open_ = true;
        if (greet) self->write_raw(greeting);
        scrub(greeting);
        self->read_pipe();
        self->step();
      });
      return;
    }
    tcp::resolver resolver(io_);
    beast::error_code ec;
    const auto results = resolver.resolve(target_.host, target_.port, ec);
    if (ec) return fail("the host " + target_.host + " was not found");
    beast::get_lowest_layer(ws_).async_connect(results, [self, greeting, greet](beast::error_code ec2,
                                                                                  const tcp::endpoint&) mutable {
      if (ec2) return self->fail("no host answers at " + self->target_.host + ":" + self->target_.port);
      self->ws_.async_handshake(self->target_.host + ":" + self->target_.port, "/room",
                                [self, greeting, greet](beast::error_code ec3) mutable {
                                  if (ec3) return self->fail("the host refused the WebSocket: " + ec3.message());
                                  self->open_ = true;
                                  if (greet) self->write_raw(greeting);
                                  scrub(greeting);
                                  self->read_ws();
                                  self->step();
                                });
    });
  }

  void set_token(std::string token) { token_ = std::move(token); }
  void set_secret(std::string secret) { secret_ = std::move(secret); }
  ~runner() {
    scrub(token_);
    scrub(secret_);
  }
  int code() const { return code_; }

 private:
  bool pipe() const { return target_.feed_port != 0; }

  // Cuts at the first space only: "flood 3 a b" gives "flood" and "3 a b", and a second split
  // gives "3" and "a b".
  static std::pair<std::string, std::string> split(const std::string& line) {
    const size_t sp = line.find(' ');
    if (sp == std::string::npos) return {line, ""};
    return {line.substr(0, sp), line.substr(sp + 1)};
  }

  std::string substitute(std::string text) const {
    // The search goes on behind the inserted text, so a group that itself contains "$1" is not
    // expanded again. With the group "7", "a $1 $1" becomes "a 7 7".
    for (size_t at = text.find("$1"); at != std::string::npos; at = text.find("$1", at + group_.size())) {
      text.replace(at, 2, group_);
    }
    return text;
  }

  void fail(const std::string& why) {
    if (finished_) return;
    // `step` raises `next_` as it takes a command, so this is the 1-based number of the command
    // that failed. A failed connection shows 0, or 1 after a greeting command.
    std::printf("SCRIPT FAIL line %zu: %s\n", next_, why.c_str());
    std::fflush(stdout);
    code_ = 1;
    finish();
  }

  void finish() {
    finished_ = true;
    timer_.cancel();
    beast::error_code ignored;
    socket_.close(ignored);
    // Closes the TCP socket directly, without a WebSocket closing handshake.
    beast::get_lowest_layer(ws_).socket().close(ignored);
    io_.stop();
  }

  // ---- transport ----
  void write_raw(const std::string& bytes) {
    // The outbox holds its own copy, since the caller's text may be gone before the write ends.
    // Writes go out one by one: a Beast stream allows a single write at a time.
    outbox_.push_back(bytes);
    if (!writing_) write_next();
  }

  void write_next() {
    if (outbox_.empty() || !open_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    const auto self = shared_from_this();
    const auto done = [self](beast::error_code ec, size_t) {
      // The running write reads from the front string, so it may go only now. Adding to the back
      // of a deque leaves that string where it is.
      if (!self->outbox_.empty()) self->outbox_.pop_front();
      if (ec) {
        self->writing_ = false;
        self->outbox_.clear();
        return;  // a closed connection shows in the reads
      }
      self->write_next();
    };
    if (pipe()) {
      asio::async_write(socket_, asio::buffer(outbox_.front()), done);
    } else {
      ws_.text(true);
      ws_.async_write(asio::buffer(outbox_.front()), done);
    }
  }

  // One line as the transport frames it.
  void send_line(const std::string& line) { write_raw(pipe() ? line + "\n" : line); }

  void read_pipe() {
    socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      if (ec) return self->on_closed();
      self->pending_.append(self->chunk_.data(), n);
      // A read may end inside a line: "ab\ncd" hands over "ab" and keeps "cd" until its line feed
      // arrives.
      for (size_t lf = self->pending_.find('\n'); lf != std::string::npos; lf = self->pending_.find('\n')) {
        self->on_line(self->pending_.substr(0, lf));
        self->pending_.erase(0, lf + 1);
      }
      self->read_pipe();
    });
  }

  void read_ws() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->on_closed();
      self->on_line(beast::buffers_to_string(self->buffer_.data()));
      // Without this the next message would be appended to this one.
      self->buffer_.consume(self->buffer_.size());
      self->read_ws();
    });
  }

  void on_line(std::string line) {
    // Comes before the printing and storing below because it rewrites `line`, so that the secret
    // reaches neither.
    if (!pipe() && !line.empty() && line[0] == '{') keep_secret(line);
    std::printf("SCRIPT < %s\n", line.c_str());
    std::fflush(stdout);
    received_.push_back(line);
    if (waiting_ != Wait::none) check_wait();
  }

  // A registration's secret goes to the secrets file, and only "(kept)" to the output.
  void keep_secret(std::string& line) {
    const std::optional<engine::Json> reply = engine::json_parse(line);
    // Other objects, such as a refusal, are left alone and printed as they came.
    if (!reply || !reply->is_object() || !reply->contains("secret") || !(*reply)["secret"].is_string()) return;
    std::string secret = (*reply)["secret"].get<std::string>();
    std::string error;
    if (!player_secrets(user_data_folder())
             .keep(player_secrets::remote(target_.host, target_.port), target_.player, secret, error)) {
      // A secret that cannot be stored is reported but does not fail the script.
      std::printf("SCRIPT could not keep the secret: %s\n", error.c_str());
    }
    scrub(secret);
    scrub(line);
    line = "{\"secret\":\"(kept)\"}";
  }

  void on_closed() {
    if (finished_) return;
    closed_ = true;
    // If no command is waiting, `closed_` just records it, and a later `expect` or `closed` finds
    // it through the check in `after`.
    if (waiting_ != Wait::none) check_wait();
  }

  // ---- commands ----
  enum class Wait { none, expect, absent, closed, sleep };

  void step() {
    if (finished_) return;
    if (next_ >= commands_.size()) {
      std::printf("SCRIPT done\n");
      std::fflush(stdout);
      finish();
      return;
    }
    const auto [verb, raw_rest] = split(commands_[next_++]);
    const std::string rest = substitute(raw_rest);
    // Starts the timer, then checks at once, because the line may already be in `received_` or the
    // connection closed.
    const auto after = [this](int64_t ms, Wait what) {
      waiting_ = what;
      timer_.expires_after(std::chrono::milliseconds(ms));
      timer_.async_wait([self = shared_from_this(), what](beast::error_code ec) {
        if (ec || self->waiting_ != what) return;
        self->timed_out();
      });
      check_wait();
    };
    if (verb == "send") {
      send_line(rest);
    } else if (verb == "raw") {
      write_raw(unescape(rest));
    } else if (verb == "flood" || verb == "long") {
      const auto [count_text, line] = split(rest);
      // For `long 5` the count is the whole rest; for `flood 3 hi` it is the part before the next
      // space.
      const std::optional<int64_t> n = engine::parse_int(verb == "long" ? rest : count_text);
      if (!n || *n < 0 || *n > 10000000) return fail("a count is missing");
      if (verb == "long") {
        send_line(std::string(static_cast<size_t>(*n), 'x'));
      } else if (pipe()) {
        // `flood 3 hi` becomes the single write "hi\nhi\nhi\n" on a pipe; a page gets three
        // messages, as each message is one line there.
        std::string all;
        for (int64_t i = 0; i < *n; ++i) all += line + "\n";
        write_raw(all);
      } else {
        for (int64_t i = 0; i < *n; ++i) write_raw(line);
      }
    } else if (verb == "toggle") {
      write_raw("T");
    } else if (verb == "sync") {
      // The rising number keeps the answer to an earlier sync from matching this one.
      ++syncs_;
      send_line(R"({"op":"sync","n":)" + std::to_string(syncs_) + "}");
      pattern_ = std::regex(R"(^@\{"n":)" + std::to_string(syncs_) + R"(,"op":"sync"\}$)");
      return after(EXPECT_MS, Wait::expect);
    } else if (verb == "sleep") {
      const std::optional<int64_t> ms = engine::parse_int(rest);
      if (!ms || *ms < 0) return fail("sleep needs milliseconds");
      return after(*ms, Wait::sleep);
    } else if (verb == "expect" || verb == "absent") {
      std::string regex = rest;
      int64_t ms = EXPECT_MS;
      if (verb == "absent") {
        const auto [ms_text, r] = split(rest);
        const std::optional<int64_t> v = engine::parse_int(ms_text);
        if (!v || *v < 0) return fail("absent needs milliseconds");
        ms = *v;
        regex = r;
        seen_ = received_.size();  // only what arrives from now on
      }
      try {
        pattern_ = std::regex(regex);
      } catch (const std::regex_error&) {
        return fail("not a regular expression: " + regex);
      }
      return after(ms, verb == "expect" ? Wait::expect : Wait::absent);
    } else if (verb == "closed") {
      const std::optional<int64_t> ms = engine::parse_int(rest);
      return after(ms.value_or(EXPECT_MS), Wait::closed);
    } else if (!verb.empty() && verb[0] != '#') {
      return fail("unknown command " + verb);
    }
    // Posting instead of calling lets reads be handled between commands and keeps a long script
    // from nesting calls. Commands that wait have returned above and continue through `resume`.
    asio::post(io_, [self = shared_from_this()] { self->step(); });
  }

  void check_wait() {
    switch (waiting_) {
      case Wait::expect:
        // Lines passed over are used up: with a, b, c received, `expect b` leaves `seen_` at 2,
        // and a later `expect a` needs a new a.
        for (; seen_ < received_.size(); ++seen_) {
          std::smatch m;
          if (std::regex_search(received_[seen_], m, pattern_)) {
            // A pattern without a group empties $1 instead of keeping the older value.
            group_ = m.size() > 1 ? m[1].str() : std::string();
            ++seen_;
            return resume();
          }
        }
        // Tested after the loop, so lines that came before the close can still match.
        if (closed_) fail("the host closed the connection before a line matched");
        return;
      case Wait::absent:
        for (; seen_ < received_.size(); ++seen_) {
          if (std::regex_search(received_[seen_], pattern_)) return fail("a line matched: " + received_[seen_]);
        }
        return;
      case Wait::closed:
        if (closed_) resume();
        return;
      case Wait::sleep:
      case Wait::none:
        return;
    }
  }

  void timed_out() {
    switch (waiting_) {
      case Wait::expect:
        return fail("no line matched in time");
      case Wait::closed:
        return fail("the host kept the connection open");
      case Wait::absent:
      case Wait::sleep:
      case Wait::none:
        // For `absent` and `sleep`, running out of time is the success.
        return resume();
    }
  }

  void resume() {
    // Cleared now, so lines that arrive before the posted `step` are not checked against the old
    // pattern.
    waiting_ = Wait::none;
    timer_.cancel();
    asio::post(io_, [self = shared_from_this()] { self->step(); });
  }

  asio::io_context& io_;
  script_target target_;
  std::vector<std::string> commands_;
  size_t next_ = 0;
  tcp::socket socket_;
  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer timer_;
  std::string token_, secret_;
  std::array<char, 65536> chunk_{};
  std::string pending_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  bool writing_ = false, open_ = false, closed_ = false, finished_ = false;
  std::vector<std::string> received_;
  // Index of the first received line that no `expect`, `sync` or `absent` has looked at or
  // skipped.
  size_t seen_ = 0;
  Wait waiting_ = Wait::none;
  std::regex pattern_;
  std::string group_;
  int syncs_ = 0;
  int code_ = 0;
};

}  // namespace

int run_script(const script_target& target, const std::vector<std::string>& commands) {
  asio::io_context io;
  auto r = std::make_shared<runner>(io, target, commands);
  if (target.feed_port == 0) {
    std::string error;
    const std::optional<std::string> token = fetch_token(target.host, target.port, target.player, error);
    if (!token) {
      std::printf("SCRIPT FAIL line 0: %s\n", error.c_str());
      return 1;
    }
    r->set_token(*token);
    r->set_secret(player_secrets(user_data_folder()).find(player_secrets::remote(target.host, target.port), target.player));
  }
  r->start();
  io.run();
  return r->code();
}

}  // namespace city_host
