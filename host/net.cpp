/*
 * Moves lines between client sockets and the hub through asio callbacks. A browser arrives over
 * HTTP, receives a token with the page or from /session, upgrades at /room and must present the
 * token in its first message before the hub attaches it. A desktop game sends a one-time key to a
 * loopback port instead and is then attached directly or bridged to another host's /room. Outgoing
 * text waits in a queue per connection with one write in flight. Pending callbacks keep the
 * connection objects alive, and nothing here locks, so one thread should run the io_context.
 */
#include "host/net.h"

#include "host/boost_net.h"

#include <array>
#include <chrono>
#include <deque>
#include <map>

#include "engine/data/file.h"
#include "host/account_gate.h"
#include "host/host_text.h"

namespace city_host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Milliseconds from an arbitrary starting point that do not jump when the wall clock is set. The
// values can be compared within this process but mean nothing as a date or to another machine.
int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

std::string peer_of(const tcp::socket& s) {
  // The error_code form is needed because a peer can be gone before it is asked about, and the
  // plain form would throw. The connection classes ask once in their constructors, since a closed
  // socket can no longer name its peer and the log lines come late.
  beast::error_code ec;
  const tcp::endpoint e = s.remote_endpoint(ec);
  return ec ? std::string("an unknown address") : e.address().to_string();
}

// A WebSocket message that equals this text is a toggle and not a line. The bridge sends it and
// page_socket compares against it, so both ends must change together.
constexpr std::string_view TOGGLE_TEXT = "T";

// The host's replies to a claim on a WebSocket (net.h).
// (Built by appending: gcc 12 warns falsely about a literal + std::string at -O3.)
std::string reply_line(std::string_view key, std::string_view value) {
  // Nothing is escaped, so key and value must hold no quote, backslash or control character. For
  // example "refused" and "store" give {"refused":"store"}, which the bridge recognises by its
  // opening brace.
  std::string out = "{\"";
  out.append(key).append("\":\"").append(value).append("\"}");
  return out;
}
std::string secret_line(std::string_view secret) { return reply_line("secret", secret); }
std::string refused_line(std::string_view reason) { return reply_line("refused", reason); }

// The lines a connection has still to write, their bytes counted with `extra` framing bytes each.
struct outbox {
  std::deque<Text> lines;
  // Equals the sum of size plus `extra` over `lines`. The `extra` given to push() and to written()
  // must therefore agree for a connection: the pipe uses 1 for its line feed, so a text of 5 bytes
  // adds 6 and later takes off 6, and the WebSocket uses 0.
  size_t bytes = 0;
  bool writing = false;
  // False once more than QUEUE_MAX_BYTES wait.
  bool push(const Text& t, size_t extra) {
    // The text is queued even when the result is false, so the caller has to end the connection
    // and not retry. A queue of exactly QUEUE_MAX_BYTES still passes.
    bytes += t.size() + extra;
    lines.push_back(t);
    return bytes <= QUEUE_MAX_BYTES;
  }
  void clear() {
    lines.clear();
    bytes = 0;
    writing = false;
  }
};

// After one write of `c`'s first queued line: the next one, or the end of a broken or closed
// connection. `c` has out_, closed_, write_next(), end(why) and closed_down().
template <class Connection>
void written(Connection& c, beast::error_code ec, size_t extra) {
  // The queue can be empty here although a write just finished, because end() clears it while a
  // write is in flight. Without the test the subtraction and pop would run on nothing.
  if (!c.out_.lines.empty()) {
    c.out_.bytes -= c.out_.lines.front().size() + extra;
    c.out_.lines.pop_front();
  }
  if (!ec) {
    c.write_next();
    return;
  }
  // The rest of the queue cannot be delivered after a failed write. If close() had already been
  // called, only the socket is left to shut; otherwise this is the first sign of the loss, and
  // end("") also tells the owner, without a log line.
  c.out_.clear();
  if (c.closed_) {
    c.closed_down();
  } else {
    c.end("");
  }
}
constexpr uint64_t PAGE_MAX_BYTES = 1u << 20;

// ---- the desktop pipe ---------------------------------------------------------------------------

class pipe_connection final : public pipe_session, public std::enable_shared_from_this<pipe_connection> {
 public:
  using keyed = std::function<bool(std::string_view key, const std::shared_ptr<pipe_connection>&)>;

  pipe_connection(tcp::socket socket, keyed check, hub::logger log)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), check_(std::move(check)), log_(std::move(log)),
        from_(peer_of(socket_)) {}

  void start() {
    // One deadline covers the wait for the key; a keyed connection cancels it and may then stay
    // silent for as long as it likes. The timer's callback also runs on cancellation, with an
    // error, which the `!ec` test filters out.
    timer_.expires_after(std::chrono::milliseconds(GREETING_MS));
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec && !self->keyed_ && !self->closed_) self->end("closed a silent game connection from " + self->from_);
    });
    read();
  }

  void set_handlers(pipe_handlers handlers) override { handlers_ = std::move(handlers); }

  void send(const Text& text) override {
    if (closed_) return;
    if (!out_.push(text, 1)) {
      // Never end inside the caller's walk over its clients: later, from the loop.
      asio::post(socket_.get_executor(), [self = shared_from_this()] { self->end("closed a game that does not read"); });
      return;
    }
    // Two overlapping async_write calls on one socket could mix their bytes, so a write is started
    // only when none runs. Otherwise written() reaches this text when its turn comes.
    if (!out_.writing) write_next();
  }

  // The handlers stay (a handler may be what called this) but are not called again.
  void close() override {
    // Unlike end(), this does not call `ended`, so a caller that needs cleanup must do it itself.
    // Text already queued still goes out: closed_ stops new sends, and write_next() shuts the
    // socket once the queue is empty.
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    if (!out_.writing) shut();
  }

 private:
  template <class Connection>
  friend void written(Connection& c, beast::error_code ec, size_t extra);

  void read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->on_read(ec, n);
    });
  }

  void on_read(beast::error_code ec, size_t n) {
    if (closed_) return;
    if (ec) {
      end(keyed_ ? "" : "closed a game connection from " + from_ + " before its key");
      return;
    }
    // One read may carry the key and several lines together. The key check runs the waiting
    // callback at once, and that callback may install the handlers, so lines later in the same
    // batch already find them.
    for (pipe_reader::Event& e : reader_.feed(std::string_view(buffer_.data(), n))) {
      // A handler or the key callback may have closed this connection during the previous event,
      // in which case the rest of the batch is dropped.
      if (closed_) return;
      switch (e.kind) {
        case pipe_reader::Event::Kind::key: {
          // True means that the key matched, not that the player was admitted. The callback may
          // have closed the connection after a refused claim, and the next closed_ test then ends
          // the reading without a "wrong key" log line.
          const bool ok = check_(e.text, shared_from_this());
          scrub(e.text);
          if (!ok) {
            end("refused a game connection from " + from_ + ": wrong key");
            return;
          }
          keyed_ = true;
          timer_.cancel();
          break;
        }
        case pipe_reader::Event::Kind::line:
          if (handlers_.line) handlers_.line(e.text);
          break;
        case pipe_reader::Event::Kind::toggle:
          if (handlers_.toggle) handlers_.toggle();
          break;
        case pipe_reader::Event::Kind::too_long:
          end("closed a game that sent a line over " + std::to_string(pipe_reader::LINE_CAP) + " bytes");
          return;
      }
    }
    if (!closed_) read();
  }

  void write_next() {
    // The end of the write chain. Clearing `writing` lets the next send() start a new chain, and a
    // connection that close() left draining is shut here.
    if (out_.lines.empty()) {
      out_.writing = false;
      if (closed_) shut();
      return;
    }
    out_.writing = true;
    // Static because the write keeps a pointer to it after this function returns. The head and
    // tail stay valid for the same reason: their Text remains at the front of the queue until
    // written() pops it.
    static constexpr char LF = '\n';
    const Text& t = out_.lines.front();
    const std::array<asio::const_buffer, 3> parts{asio::buffer(t.head().data(), t.head().size()),
                                                  asio::buffer(t.tail().data(), t.tail().size()), asio::buffer(&LF, 1)};
    asio::async_write(socket_, parts,
                      [self = shared_from_this()](beast::error_code ec, size_t) { written(*self, ec, 1); });
  }

  void closed_down() { shut(); }

  // Ended here: one log line (unless `why` is empty), then the owner hears of it.
  void end(const std::string& why) {
    if (closed_) return;
    if (!why.empty() && log_) log_(why);
    // The handlers are moved out first, so no line or toggle can reach the owner after the end,
    // and whatever they capture is released when this call returns. `ended` runs last, when
    // closed_ already turns a send() or close() made from inside it into a no-op.
    pipe_handlers handlers = std::move(handlers_);
    handlers_ = {};
    closed_ = true;
    out_.clear();
    timer_.cancel();
    shut();
    if (handlers.ended) handlers.ended();
  }

  void shut() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  keyed check_;
  hub::logger log_;
  std::string from_;
  pipe_reader reader_;
  pipe_handlers handlers_;
  std::array<char, 16384> buffer_{};
  outbox out_;
  bool keyed_ = false;
  bool closed_ = false;
};

}  // namespace

// Shared so that the pending accept can hold it. The connections refer back weakly, so an open
// game does not keep a stopped listener alive, and a key that arrives after the listener has gone
// is refused.
struct pipe_listener::impl : std::enable_shared_from_this<pipe_listener::impl> {
  impl(asio::io_context& io, hub::logger l) : acceptor(io), log(std::move(l)) {}

  void accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
      if (ec) return;  // stopped
      const std::weak_ptr<impl> weak = self;
      auto connection = std::make_shared<pipe_connection>(
          std::move(socket),
          [weak](std::string_view key, const std::shared_ptr<pipe_connection>& c) {
            const std::shared_ptr<impl> me = weak.lock();
            if (!me) return false;
            for (auto it = me->waiting.begin(); it != me->waiting.end(); ++it) {
              if (!same_secret(it->first, key)) continue;
              // The callback is taken out and its entry erased before the call. This makes the key
              // work once, and it lets the callback change `waiting` through expect() or stop()
              // without invalidating an iterator still in use.
              on_game game = std::move(it->second);
              std::string used = it->first;
              scrub(used);
              me->waiting.erase(it);
              game(c);
              return true;
            }
            return false;
          },
          self->log);
      connection->start();
      self->accept();
    });
  }

  tcp::acceptor acceptor;
  hub::logger log;
  std::vector<std::pair<std::string, on_game>> waiting;
};

pipe_listener::pipe_listener(asio::io_context& io, hub::logger log) : impl_(std::make_shared<impl>(io, std::move(log))) {}

pipe_listener::~pipe_listener() { stop(); }

bool pipe_listener::start(std::string& error) {
  beast::error_code ec;
  // Bound to IPv4 loopback, so other machines cannot reach it, and to port 0, so the system picks
  // a free port that port() reports afterwards. The steps below run only while ec is clear, which
  // preserves the first error for the message.
  const tcp::endpoint at(asio::ip::address_v4::loopback(), 0);
  impl_->acceptor.open(at.protocol(), ec);
  if (!ec) impl_->acceptor.bind(at, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "the loopback port for games could not be opened: " + ec.message();
    return false;
  }
  impl_->accept();
  return true;
}

uint16_t pipe_listener::port() const {
  beast::error_code ec;
  const tcp::endpoint e = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : e.port();
}

std::string pipe_listener::expect(on_game game) {
  std::string key = random_hex(pipe_reader::KEY_BYTES);
  // An empty key means that no random bytes were to be had. Nothing is registered then, and
  // callers must treat "" as failure and not hand it to a game.
  if (!key.empty()) impl_->waiting.emplace_back(key, std::move(game));
  return key;
}

void pipe_listener::stop() {
  // Closing the acceptor makes the pending accept return with an error, which ends the accept
  // loop. Games that connected earlier stay open; those still expected lose their entry, so their
  // keys stop working. A second call does no harm, and the destructor relies on that.
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  for (auto& [key, game] : impl_->waiting) scrub(key);
  impl_->waiting.clear();
}

// ---- pages: HTTP and the WebSocket -----------------------------------------------------------------

namespace {

// What became of a WebSocket's greeting: its client id, or 0 with why ("" for no valid token).
struct admission {
  int64_t id = 0;
  std::string refusal;
};

// A client on a WebSocket. While id_ is 0 the next message is taken as the greeting; after
// admission id_ is the hub's client id, and messages go to the handlers as toggles or lines. The
// queue, close() and end() follow pipe_connection, except that an orderly close here also performs
// the WebSocket closing handshake.
class page_socket final : public link, public std::enable_shared_from_this<page_socket> {
 public:
  using admit = std::function<admission(std::string_view greeting, page_socket& self)>;
  struct handlers {
    std::function<void(int64_t id, std::string_view line)> line;
    std::function<void(int64_t id)> toggle;
    std::function<void(int64_t id)> ended;
  };

  page_socket(tcp::socket socket, admit check, handlers h, hub::logger log)
      : ws_(std::move(socket)), timer_(ws_.get_executor()), check_(std::move(check)), handlers_(std::move(h)),
        log_(std::move(log)) {
    from_ = peer_of(beast::get_lowest_layer(ws_).socket());
  }

  void run(http::request<http::empty_body> request) {
    // The WebSocket stream runs its own timeouts, set just below, and the deadline of the TCP
    // layer under it must be off or the two would interfere.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout limits = websocket::stream_base::timeout::suggested(beast::role_type::server);
    limits.handshake_timeout = std::chrono::milliseconds(GREETING_MS);
    limits.idle_timeout = std::chrono::seconds(30);
    // A quiet but living page answers the pings, which counts as activity, so the idle limit of 30
    // seconds only ends a page whose other side has gone.
    limits.keep_alive_pings = true;
    ws_.set_option(limits);
    ws_.read_message_max(hub::LINE_CAP);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "city-host"); }));
    // The stream's own handshake limit covers the upgrade alone, and answered pings would keep a
    // page without a token open indefinitely. This timer starts before the upgrade, so upgrade and
    // greeting share GREETING_MS between them.
    timer_.expires_after(std::chrono::milliseconds(GREETING_MS));
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec && self->id_ == 0 && !self->closed_) self->end("closed a page from " + self->from_ + " that sent no token");
    });
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) {
        self->end("closed a page connection from " + self->from_ + ": " + ec.message());
        return;
      }
      self->read();
    });
  }

  void send(const Text& text) override {
    if (closed_) return;
    if (!out_.push(text, 0)) {
      asio::post(ws_.get_executor(), [self = shared_from_this()] { self->end("closed a page that does not read"); });
      return;
    }
    if (!out_.writing) write_next();
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    // With a write in flight the shutdown waits for the queue to drain: write_next() calls shut()
    // when it finds nothing left.
    if (!out_.writing) shut();
  }

  const std::string& from() const { return from_; }

 private:
  template <class Connection>
  friend void written(Connection& c, beast::error_code ec, size_t extra);

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (closed_) return;
    if (ec) {
      if (ec == websocket::error::message_too_big) {
        end("closed a page that sent a line over " + std::to_string(hub::LINE_CAP) + " bytes");
      } else if (ec == beast::error::timeout) {
        end("closed a page from " + from_ + " that stopped answering");
      } else {
        // A page that had been admitted leaves without a log line here; its `ended` handler still
        // runs.
        end(id_ == 0 ? "closed a page connection from " + from_ + " before its token" : "");
      }
      return;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    // The read appends to buffer_, so without this the next message would arrive joined to the
    // current one.
    buffer_.consume(buffer_.size());
    // The greeting goes to check_ and not to the line handler, and its text is wiped because it
    // may carry the account's secret. Three results follow: id 0 without a reason is logged and
    // dropped, id 0 with a reason is told to the client, and another id opens the connection for
    // lines.
    if (id_ == 0) {
      const admission a = check_(text, *this);
      scrub(text);
      if (a.id == 0 && a.refusal.empty()) {
        end("refused a page from " + from_ + ": no valid token");
        return;
      }
      if (a.id == 0) {
        // The gate has said why in the log; the client hears it, then the connection closes.
        send(Text::of(refused_line(a.refusal)));
        // send() has just started the write, so close() finds it in flight and leaves the shutdown
        // until the refusal is out. Calling end() here would clear the queue and could lose it.
        close();
        return;
      }
      id_ = a.id;
      timer_.cancel();
    } else if (text == TOGGLE_TEXT) {
      if (handlers_.toggle) handlers_.toggle(id_);
    } else if (handlers_.line) {
      handlers_.line(id_, text);
    }
    if (!closed_) read();
  }

  void write_next() {
    if (out_.lines.empty()) {
      out_.writing = false;
      if (closed_) shut();
      return;
    }
    out_.writing = true;
    ws_.text(true);
    const Text& t = out_.lines.front();
    const std::array<asio::const_buffer, 2> parts{asio::buffer(t.head().data(), t.head().size()),
                                                  asio::buffer(t.tail().data(), t.tail().size())};
    ws_.async_write(parts, [self = shared_from_this()](beast::error_code ec, size_t) { written(*self, ec, 0); });
  }

  // After a failed write the closing handshake cannot be expected to succeed, so the socket is
  // closed directly.
  void closed_down() { hard_close(); }

  void end(const std::string& why) {
    if (closed_) return;
    if (!why.empty() && log_) log_(why);
    handlers h = std::move(handlers_);
    handlers_ = {};
    closed_ = true;
    out_.clear();
    timer_.cancel();
    hard_close();
    // The owner hears of the end only if the page was admitted, since before that the hub has no
    // client to detach.
    if (id_ != 0 && h.ended) h.ended(id_);
  }

  // A clean close once what was queued has gone, bounded by a timer.
  void shut() {
    // A stream whose upgrade is not complete, or which is already closed, has no WebSocket session
    // to close politely.
    if (!ws_.is_open()) {
      hard_close();
      return;
    }
    // timer_ served the greeting until now and is free for this use. It limits the wait for a
    // client that does not answer the close frame to two seconds; whichever callback comes second
    // just closes a closed socket, and its errors are ignored.
    timer_.expires_after(std::chrono::seconds(2));
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->hard_close();
    });
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) { self->hard_close(); });
  }

  void hard_close() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer timer_;
  admit check_;
  handlers handlers_;
  hub::logger log_;
  std::string from_;
  beast::flat_buffer buffer_;
  outbox out_;
  bool closed_ = false;
  int64_t id_ = 0;
};

}  // namespace

// State shared by the connections of one host. The hub and the io_context are held by reference
// and must outlive it. Members are built in declaration order, so `room` and `log` have to stay
// above `games` and `gate`, which are constructed from them.
struct host_server::impl : std::enable_shared_from_this<host_server::impl> {
  impl(asio::io_context& io_, hub& h, server_options o, hub::logger l)
      : io(io_), room(h), options(std::move(o)), log(std::move(l)), acceptor(io_), ticker(io_), games(io_, log) {}

  void accept();
  void tick() {
    ticker.expires_after(std::chrono::milliseconds(100));
    // Holding itself weakly, the timer does not keep the server alive. The next tick is armed only
    // after room.tick() returns, so ticks cannot overlap, and a slow one delays those after it.
    ticker.async_wait([weak = std::weak_ptr<impl>(shared_from_this())](beast::error_code ec) {
      const std::shared_ptr<impl> self = weak.lock();
      if (ec || !self || self->stopped) return;
      self->room.tick(steady_ms());
      self->tick();
    });
  }
  // Lets a WebSocket into the hub once its token is good and its claim admitted: "TOKEN" or
  // "TOKEN SECRET". A registered account's fresh secret goes out ahead of the first state frame.
  admission admit(std::string_view text, page_socket& page) {
    // The first space divides the greeting: "abc def" gives token "abc" and secret "def". Without
    // a space the whole text is the token and the secret stays empty.
    const size_t space = text.find(' ');
    const std::string_view secret = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    bool map_tab = false;
    const std::optional<std::string> player = tokens.take(text.substr(0, space), steady_ms(), &map_tab);
    // An empty reason tells page_socket that the token was no good; it then logs and drops the
    // page without an answer.
    if (!player) return {};
    Claim claim = gate.claim(*player, secret, "a client at " + page.from(), steady_ms());
    if (claim.outcome == Claim::Outcome::refused) return {0, claim.refusal};
    if (claim.outcome == Claim::Outcome::registered) {
      std::string line = secret_line(claim.secret);
      page.send(Text::of(line));
      scrub(line);
      scrub(claim.secret);
    }
    // Attaching comes after the claim, so a refused player never becomes a client of the hub. A
    // result of 0 is passed on as "store", one of the reasons refusal_message() puts into words.
    const int64_t id = room.attach(page, *player, steady_ms(), map_tab);
    if (id == 0) return {0, "store"};
    return {id, ""};
  }

  asio::io_context& io;
  hub& room;
  server_options options;
  hub::logger log;
  tcp::acceptor acceptor;
  asio::steady_timer ticker;
  pipe_listener games;
  token_book tokens;
  account_gate gate{room.store(), log};
  bool stopped = false;
};

namespace {

// One browser connection, alternating between read() and write() while keep-alive lasts. It holds
// the server strongly, but its reads and writes have deadlines. An upgrade at /room hands the
// socket to a page_socket, after which no callback holds this object and it goes away.
class http_connection final : public std::enable_shared_from_this<http_connection> {
 public:
  http_connection(tcp::socket socket, std::shared_ptr<host_server::impl> server)
      : stream_(std::move(socket)), server_(std::move(server)) {
    from_ = peer_of(stream_.socket());
  }

  void read() {
    // A parser takes a single message, so each request gets a new one. buffer_ is kept between
    // requests because it may already hold the start of the next.
    parser_.emplace();
    parser_->header_limit(8192);
    // No body is accepted. A POST that carries one fails in the parser and is dropped as a broken
    // request, while a POST without one gets as far as the 405 reply.
    parser_->body_limit(0);
    stream_.expires_after(std::chrono::milliseconds(GREETING_MS));
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      self->on_read(ec);
    });
  }

 private:
  void on_read(beast::error_code ec) {
    if (ec == http::error::end_of_stream) {
      close();
      return;
    }
    if (ec == beast::error::timeout) {
      // Running out of time is normal for a kept-alive connection between requests, so it is
      // logged only if no request ever came.
      if (requests_ == 0) log("closed a silent connection from " + from_);
      close();
      return;
    }
    if (ec) {
      log("refused a broken request from " + from_ + ": " + ec.message());
      close();
      return;
    }
    ++requests_;
    const http::request<http::empty_body>& req = parser_->get();
    const std::string target(req.target());
    // The routes compare the path alone: "/city.html?player=ann" becomes "/city.html". The full
    // target is kept for query_value().
    const std::string path = target.substr(0, target.find_first_of("?#"));
    if (websocket::is_upgrade(req)) {
      if (path != "/room") {
        reply(http::status::not_found, "text/plain; charset=utf-8", "Нет такой страницы.\n", req);
        return;
      }
      if (!same_site(req)) {
        log("refused a page from another site (" + std::string(req[http::field::origin]) + ")");
        reply(http::status::forbidden, "text/plain; charset=utf-8", "Чужая страница.\n", req);
        return;
      }
      std::shared_ptr<host_server::impl> server = server_;
      // The page's handlers hold the server weakly, so a page that outlives it finds nothing to
      // call and does not keep it in memory.
      const std::weak_ptr<host_server::impl> weak = server;
      page_socket::handlers handlers{
          [weak](int64_t id, std::string_view line) {
            if (const auto s = weak.lock()) s->room.receive(id, line, steady_ms());
          },
          [weak](int64_t id) {
            if (const auto s = weak.lock()) s->room.toggle(id, steady_ms());
          },
          [weak](int64_t id) {
            if (const auto s = weak.lock()) s->room.detach(id);
          }};
      auto page = std::make_shared<page_socket>(
          stream_.release_socket(),
          [weak](std::string_view greeting, page_socket& self) -> admission {
            const auto s = weak.lock();
            if (!s) return {};
            return s->admit(greeting, self);
          },
          std::move(handlers), server->log);
      page->run(parser_->release());
      return;
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      reply(http::status::method_not_allowed, "text/plain; charset=utf-8", "Только GET.\n", req);
      return;
    }
    const std::string player = clean_name(query_value(target, "player").value_or(""));
    if (path == "/session") {
      const std::string token = server_->tokens.issue(player, steady_ms());
      reply(token.empty() ? http::status::service_unavailable : http::status::ok, "text/plain; charset=utf-8", token,
            req);
      return;
    }
    if (path == "/" || path == "/city.html") {
      // "tab=1": the page opens as the host's map tab.
      page(req, player, query_value(target, "tab").value_or("") == "1");
      return;
    }
    const std::optional<std::string> file = web_file(server_->options.web_dir, path);
    if (!file) {
      reply(http::status::not_found, "text/plain; charset=utf-8", "Нет такой страницы.\n", req);
      return;
    }
    send_file(req, *file);
  }

  // A WebSocket from a page that another site served is refused; a client with no Origin (a
  // bridged game, a scripted client) is judged by its token alone.
  static bool same_site(const http::request<http::empty_body>& req) {
    const beast::string_view origin = req[http::field::origin];
    if (origin.empty()) return true;
    const beast::string_view host = req[http::field::host];
    const size_t scheme = origin.find("://");
    if (scheme == beast::string_view::npos || host.empty()) return false;
    return origin.substr(scheme + 3) == host;
  }

  void page(const http::request<http::empty_body>& req, const std::string& player, bool map_tab) {
    const std::string dir = server_->options.web_dir;
    const std::optional<std::vector<uint8_t>> html =
        dir.empty() ? std::nullopt : engine::read_whole_file(dir + "/city.html", PAGE_MAX_BYTES);
    if (!html) {
      reply(http::status::not_found, "text/plain; charset=utf-8",
            "Веб-сборки нет: соберите её (scripts/web) и запустите city-host с --web.\n", req);
      return;
    }
    // The rate stays 0 when the hub has no store or the player has no account yet.
    int rate = 0;
    if (account_store* store = server_->room.store()) {
      if (const std::optional<Account> a = store->find(player)) rate = a->rate;
    }
    // The token records whether the page is a map tab, and admit() reads it back from there, so
    // the page cannot choose its role in the greeting. It is issued after the file has been read,
    // so a missing web build costs no token.
    const std::string token = server_->tokens.issue(player, steady_ms(), map_tab);
    if (token.empty()) {
      reply(http::status::service_unavailable, "text/plain; charset=utf-8", "Попробуйте ещё раз.\n", req);
      return;
    }
    const std::string_view text(reinterpret_cast<const char*>(html->data()), html->size());
    reply(http::status::ok, "text/html; charset=utf-8", page_with(text, token, player, rate, map_tab), req);
  }

  void send_file(const http::request<http::empty_body>& req, const std::string& path) {
    http::file_body::value_type body;
    beast::error_code ec;
    body.open(path.c_str(), beast::file_mode::scan, ec);
    if (ec) {
      reply(http::status::not_found, "text/plain; charset=utf-8", "Нет такой страницы.\n", req);
      return;
    }
    // The size has to be read before the body is moved into the response on the next statement.
    const uint64_t size = body.size();
    auto res = std::make_shared<http::response<http::file_body>>(std::piecewise_construct, std::make_tuple(std::move(body)),
                                                                 std::make_tuple(http::status::ok, req.version()));
    res->set(http::field::server, "city-host");
    res->set(http::field::content_type, content_type(path));
    res->set(http::field::cache_control, "no-store");
    res->set("X-Content-Type-Options", "nosniff");
    res->content_length(size);
    res->keep_alive(req.keep_alive());
    // A HEAD reply announces the file's length but sends no content, so the file can be closed at
    // once.
    if (req.method() == http::verb::head) res->body().close();
    write(res, req.method() == http::verb::head);
  }

  void reply(http::status status, std::string_view type, std::string body, const http::request<http::empty_body>& req) {
    auto res = std::make_shared<http::response<http::string_body>>(status, req.version());
    res->set(http::field::server, "city-host");
    res->set(http::field::content_type, type);
    res->set(http::field::cache_control, "no-store");
    res->set("X-Content-Type-Options", "nosniff");
    res->set("Referrer-Policy", "no-referrer");
    res->keep_alive(req.keep_alive());
    res->body() = std::move(body);
    res->prepare_payload();
    write(res, req.method() == http::verb::head);
  }

  template <class Response>
  void write(const std::shared_ptr<Response>& res, bool head_only) {
    // One deadline for the whole response, however large the file. When the connection is kept,
    // read() replaces it with the shorter one for the next request.
    stream_.expires_after(std::chrono::seconds(60));
    const bool keep = res->keep_alive();
    // The callback holds the response because the asynchronous write reads from it until it
    // completes. For the same reason the serializer of a header-only write is captured as well.
    const auto done = [self = shared_from_this(), res, keep](beast::error_code ec, size_t) {
      if (ec || !keep) {
        self->close();
        return;
      }
      self->read();
    };
    if (head_only) {
      auto serializer = std::make_shared<http::response_serializer<typename Response::body_type>>(*res);
      http::async_write_header(stream_, *serializer, [done, serializer](beast::error_code ec, size_t n) { done(ec, n); });
    } else {
      http::async_write(stream_, *res, done);
    }
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  void log(const std::string& line) const {
    if (server_->log) server_->log(line);
  }

  beast::tcp_stream stream_;
  std::shared_ptr<host_server::impl> server_;
  std::string from_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  int requests_ = 0;
};

}  // namespace

void host_server::impl::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (ec || self->stopped) return;
    std::make_shared<http_connection>(std::move(socket), self)->read();
    self->accept();
  });
}

host_server::host_server(asio::io_context& io, hub& h, server_options options, hub::logger log)
    : impl_(std::make_shared<impl>(io, h, std::move(options), std::move(log))) {}

host_server::~host_server() { stop(); }

// The page port is opened first, then the loopback port for games, and accepting and ticking begin
// only when both are open. After false nothing is being served, and `error` says which step
// failed.
bool host_server::start(std::string& error) {
  beast::error_code ec;
  const asio::ip::address address = asio::ip::make_address(impl_->options.listen, ec);
  if (ec) {
    error = "--listen " + impl_->options.listen + " is not an address";
    return false;
  }
  const tcp::endpoint at(address, impl_->options.port);
  impl_->acceptor.open(at.protocol(), ec);
  // Lets a restarted host take its port again while old connections on it are still in the
  // TIME_WAIT state.
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(at, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "port " + std::to_string(impl_->options.port) + " on " + impl_->options.listen +
            " could not be opened: " + ec.message();
    return false;
  }
  if (!impl_->games.start(error)) return false;
  impl_->accept();
  impl_->tick();
  return true;
}

// The port actually bound, which matters when the options asked for port 0. It is 0 when the
// acceptor is not open.
uint16_t host_server::port() const {
  beast::error_code ec;
  const tcp::endpoint e = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : e.port();
}

std::optional<std::pair<uint16_t, std::string>> host_server::expect_game(const std::string& player, std::string secret,
                                                                        std::function<void(const std::string&)> keep,
                                                                        std::function<void()> gone) {
  // The callback below runs when the game presents the key, which may be long after this call or
  // not at all. It is mutable so that it can wipe its own copy of the secret after the claim.
  const std::weak_ptr<impl> weak = impl_;
  std::string key = impl_->games.expect([weak, player, secret, keep, gone](const std::shared_ptr<pipe_session>& game) mutable {
    const std::shared_ptr<impl> self = weak.lock();
    if (!self) return;
    Claim claim = self->gate.claim(player, secret, "the game on the loopback pipe", steady_ms());
    scrub(secret);
    if (claim.outcome == Claim::Outcome::refused) {
      // The gate has logged the refusal; the player beside it also hears what to do.
      self->log("the game goes on without the host: " + refusal_message(claim.refusal));
      // close() does not report an end, so `gone` has to be called by hand here and after a failed
      // attach. On an admitted game the `ended` handler calls it. A game that never presents its
      // key causes no call.
      game->close();
      if (gone) gone();
      return;
    }
    if (claim.outcome == Claim::Outcome::registered && keep) keep(claim.secret);
    scrub(claim.secret);
    const int64_t id = self->room.attach(*game, player, steady_ms());
    if (id == 0) {
      game->close();
      if (gone) gone();
      return;
    }
    // The handlers need the client id, so they can be set only after attaching. Both happen within
    // the key event, before the connection looks at the next line.
    game->set_handlers(pipe_handlers{
        [weak, id](std::string_view line) {
          if (const auto s = weak.lock()) s->room.receive(id, line, steady_ms());
        },
        [weak, id] {
          if (const auto s = weak.lock()) s->room.toggle(id, steady_ms());
        },
        [weak, id, gone] {
          if (const auto s = weak.lock()) s->room.detach(id);
          if (gone) gone();
        }});
  });
  scrub(secret);
  if (key.empty()) return std::nullopt;
  return std::make_pair(impl_->games.port(), std::move(key));
}

// The flag is set first, so callbacks that still run see it and do not accept or tick again, and a
// second call, as from the destructor, returns at once. The io_context is not stopped here: queued
// output and closing handshakes need it to run on.
void host_server::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->room.shut_down();
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->ticker.cancel();
  impl_->games.stop();
}

// ---- a game carried to a running host ---------------------------------------------------------------

std::optional<std::string> fetch_token(const std::string& host, const std::string& port, const std::string& player,
                                       std::string& error) {
  // A private io_context turns the asynchronous steps into one blocking call. The nested callbacks
  // refer to locals, which is sound because run() returns only when no step is left. The stream's
  // deadline covers connecting, writing and reading but not the name lookup.
  asio::io_context io;
  beast::tcp_stream stream(io);
  std::optional<std::string> token;
  tcp::resolver resolver(io);
  stream.expires_after(std::chrono::milliseconds(GREETING_MS));
  http::response<http::string_body> res;
  beast::flat_buffer buffer;
  std::string target = "/session?player=";
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (const char c : player) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_' || b == '.') {
      target.push_back(c);
    } else {
      // Percent-encodes a byte from its two halves: a space, 0x20, gives HEX[2] and HEX[0], so
      // "%20". A name in UTF-8 is encoded byte by byte.
      target += {'%', HEX[b >> 4], HEX[b & 15]};
    }
  }
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, host + ":" + port);
  req.set(http::field::user_agent, "city-host");
  resolver.async_resolve(host, port, [&](beast::error_code ec, tcp::resolver::results_type results) {
    if (ec) {
      error = "the host " + host + ":" + port + " was not found: " + ec.message();
      return;
    }
    stream.async_connect(results, [&](beast::error_code ec2, const tcp::endpoint&) {
      if (ec2) {
        error = "no host answers at " + host + ":" + port + ": " + ec2.message();
        return;
      }
      http::async_write(stream, req, [&](beast::error_code ec3, size_t) {
        if (ec3) {
          error = "the host at " + host + ":" + port + " broke off: " + ec3.message();
          return;
        }
        http::async_read(stream, buffer, res, [&](beast::error_code ec4, size_t) {
          // The length test rejects a successful reply from some other web server, whose page
          // would otherwise be taken for a token.
          if (ec4 || res.result() != http::status::ok || res.body().size() != token_book::DIGITS) {
            error = "the host at " + host + ":" + port + " gave no session";
            return;
          }
          token = res.body();
        });
      });
    });
  });
  io.run();
  return token;
}

namespace {

// Joins a local game to a remote host: lines from the pipe go out as WebSocket messages, and
// messages from the host come back as lines. It stays alive through its pending operations and has
// no other owner. finish() is the one way out, whichever side ends first.
class bridge final : public std::enable_shared_from_this<bridge> {
 public:
  bridge(asio::io_context& io, std::shared_ptr<pipe_session> game, std::string host, std::string port,
         std::string token, std::string secret, hub::logger log, std::function<void(const std::string&)> keep,
         std::function<void()> gone)
      : resolver_(io), ws_(io), game_(std::move(game)), host_(std::move(host)), port_(std::move(port)),
        token_(std::move(token)), secret_(std::move(secret)), log_(std::move(log)), keep_(std::move(keep)),
        gone_(std::move(gone)) {}
  ~bridge() {
    scrub(token_);
    scrub(secret_);
  }

  void start() {
    // The bridge owns the game's session, and the session owns these handlers. A strong reference
    // here would close a ring that kept both in memory.
    const std::weak_ptr<bridge> weak = shared_from_this();
    game_->set_handlers(pipe_handlers{
        [weak](std::string_view line) {
          if (const auto self = weak.lock()) self->up(Text::of(std::string(line)));
        },
        [weak] {
          if (const auto self = weak.lock()) self->up(Text::of(std::string(TOGGLE_TEXT)));
        },
        [weak] {
          if (const auto self = weak.lock()) self->finish("", false);
        }});
    resolver_.async_resolve(host_, port_, [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
      if (ec) {
        self->finish("the host " + self->host_ + ":" + self->port_ + " was not found: " + ec.message(), true);
        return;
      }
      beast::get_lowest_layer(self->ws_).expires_after(std::chrono::milliseconds(GREETING_MS));
      beast::get_lowest_layer(self->ws_).async_connect(r, [self](beast::error_code ec2, const tcp::endpoint&) {
        if (ec2) {
          self->finish("no host answers at " + self->host_ + ":" + self->port_ + ": " + ec2.message(), true);
          return;
        }
        // From here on the WebSocket layer applies its own timeouts, so the deadline used for
        // connecting must be lifted.
        beast::get_lowest_layer(self->ws_).expires_never();
        self->ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        self->ws_.read_message_max(hub::LINE_CAP);
        self->ws_.async_handshake(self->host_ + ":" + self->port_, "/room", [self](beast::error_code ec3) {
          if (ec3) {
            self->finish("the host at " + self->host_ + ":" + self->port_ + " refused the game: " + ec3.message(), true);
            return;
          }
          self->open_ = true;
          std::string hello = greeting(self->token_, self->secret_);
          // The game may have sent lines while the connection was being made, and up() has queued
          // them. The greeting goes in front because the host reads the first message as token and
          // secret. No write can be under way yet, since up() starts none before open_ is set.
          self->outbox_.push_front(Text::of(hello));
          scrub(hello);
          scrub(self->token_);
          scrub(self->secret_);
          self->write_next();
          self->read();
        });
      });
    });
  }

 private:
  // A line or toggle of the game toward the host.
  void up(Text text) {
    if (done_) return;
    // The limit counts messages, not bytes, and includes those queued while still connecting.
    // Reaching it ends the bridge and closes the game's connection.
    if (outbox_.size() >= 4096) {
      finish("the host does not take the game's lines", true);
      return;
    }
    outbox_.push_back(std::move(text));
    if (open_ && !writing_) write_next();
  }

  void write_next() {
    if (done_ || outbox_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(outbox_.front().head().data(), outbox_.front().head().size()),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
      // The sent text is removed only now because the write was reading from it.
      if (!self->outbox_.empty()) self->outbox_.pop_front();
      if (ec) {
        self->finish("the host closed the game's connection", true);
        return;
      }
      self->write_next();
    });
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) {
        self->finish("the host closed the game's connection", true);
        return;
      }
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      // The opening brace separates the host's replies about the claim from game traffic, which is
      // passed on unchanged. A line for the game must therefore not begin with a brace, or
      // answered() would consume it.
      if (text.empty() || text[0] != '{') {
        self->game_->send(Text::of(std::move(text)));
      } else if (!self->answered(text)) {
        return;
      }
      self->read();
    });
  }

  // The host's reply to the claim: a fresh secret to keep, or a refusal (then false: the bridge ends).
  bool answered(std::string& text) {
    const std::optional<engine::Json> reply = engine::json_parse(text);
    scrub(text);
    if (!reply || !reply->is_object()) return true;
    if (const auto s = reply->find("secret"); s != reply->end() && s->is_string()) {
      std::string secret = s->get<std::string>();
      // A secret that is not well formed is ignored, so a faulty reply cannot overwrite the one
      // the player has stored.
      if (account_gate::well_formed(secret) && keep_) keep_(secret);
      scrub(secret);
    }
    if (const auto r = reply->find("refused"); r != reply->end() && r->is_string()) {
      finish("the host at " + host_ + ":" + port_ + " refused the player: " + refusal_message(r->get<std::string>()), true);
      return false;
    }
    return true;
  }

  void finish(const std::string& why, bool close_game) {
    if (done_) return;
    // Set before anything else because closing the sockets below makes pending operations fail,
    // and their callbacks call finish() again. The first reason is thus the one logged, and gone_
    // runs once.
    done_ = true;
    if (!why.empty() && log_) log_(why);
    // False when the game itself ended, as its connection is then already closed. When true, lines
    // already queued for the game are still delivered.
    if (close_game) game_->close();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    resolver_.cancel();
    if (gone_) gone_();
  }

  tcp::resolver resolver_;
  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<pipe_session> game_;
  std::string host_, port_, token_, secret_;
  hub::logger log_;
  std::function<void(const std::string&)> keep_;
  std::function<void()> gone_;
  beast::flat_buffer buffer_;
  std::deque<Text> outbox_;
  bool open_ = false, writing_ = false, done_ = false;
};

}  // namespace

// Reasons travel as short words and are put into sentences at the receiving end. An unknown word,
// like "store", falls through to the last message, so a newer reason still yields readable text.
std::string refusal_message(std::string_view reason) {
  if (reason == "secret") {
    return "that name belongs to another player's account, and this client holds no secret for it that the host "
           "takes (choose another name with --player)";
  }
  if (reason == "wait") return "too many wrong secrets for that name just now; try again in half a minute";
  return "the host could not read or make the account";
}

// The counterpart of host_server's admit(): "TOKEN" alone for a player without a stored secret,
// otherwise "TOKEN SECRET". The token must contain no space, since the first one is where admit()
// divides the text.
std::string greeting(std::string_view token, std::string_view secret) {
  std::string out(token);
  if (!secret.empty()) {
    out.push_back(' ');
    out += secret;
  }
  return out;
}

void bridge_game(asio::io_context& io, const std::shared_ptr<pipe_session>& game, const std::string& host,
                 const std::string& port, std::string token, std::string secret, hub::logger log,
                 std::function<void(const std::string&)> keep, std::function<void()> gone) {
  // The temporary pointer may go at the end of this statement: start() has by then launched the
  // lookup, whose callback holds the bridge.
  std::make_shared<bridge>(io, game, host, port, std::move(token), std::move(secret), std::move(log), std::move(keep),
                           std::move(gone))
      ->start();
}

}  // namespace city_host
