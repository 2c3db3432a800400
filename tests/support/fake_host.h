// A stand-in for the host application on the desktop pipe: a loopback TCP server on a free port that
// takes the game's one connection, collects what the game sends (the key first, then lines) and
// sends scripted lines and raw bytes back. Everything is non-blocking except the short bounded
// waits, so a test drives the game's frames and the host's pumping in one loop.
//
// Header-only: the test suites collect only *_test.cpp files.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace city::testing {

class fake_host {
 public:
  static constexpr size_t KEY_BYTES = 48;

  fake_host() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;  // any free port
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(listener_, 4) != 0) {
      shut(listener_);
      return;
    }
    socklen_t len = sizeof(addr);
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port_ = ntohs(addr.sin_port);
  }
  ~fake_host() {
    shut(client_);
    shut(listener_);
  }
  fake_host(const fake_host&) = delete;
  fake_host& operator=(const fake_host&) = delete;

  // The port the game is told in `--feed=PORT-KEY`; 0 when the server could not start.
  int port() const { return port_; }
  bool listening() const { return listener_ >= 0 && port_ > 0; }

  // Takes a waiting connection (the first one only; later ones are counted and closed).
  bool accept() {
    if (listener_ < 0) return false;
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;
      ++connections_;
      if (client_ < 0 && !hung_up_) {
        client_ = fd;
      } else {
        ::close(fd);
      }
    }
    return client_ >= 0;
  }
  bool connected() const { return client_ >= 0; }
  // Connections that reached the server, the refused extra ones included.
  int connections() const { return connections_; }

  // Collects what has arrived; answers whether anything new came. Notes when the game closed.
  bool pump() {
    accept();
    if (client_ < 0) return false;
    bool any = false;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(client_, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (n > 0) {
        received_.append(buffer, static_cast<size_t>(n));
        any = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        closed_by_game_ = true;
        shut(client_);
      }
      break;
    }
    return any;
  }
  // Whether the game closed its end (seen by `pump`).
  bool closed_by_game() const { return closed_by_game_; }

  // Everything the game has sent so far.
  const std::string& received() const { return received_; }
  // The first 48 bytes (the key), or fewer if not all have come.
  std::string key() const { return received_.substr(0, KEY_BYTES); }
  // The text after the key.
  std::string after_key() const {
    return received_.size() > KEY_BYTES ? received_.substr(KEY_BYTES) : std::string();
  }
  // The complete lines after the key, split at line feeds.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    const std::string rest = after_key();
    size_t start = 0;
    for (size_t lf = rest.find('\n'); lf != std::string::npos; lf = rest.find('\n', start)) {
      out.push_back(rest.substr(start, lf - start));
      start = lf + 1;
    }
    return out;
  }

  // Sends raw bytes (no line feed added); false when there is no connection or it broke.
  bool send(std::string_view bytes) {
    accept();
    size_t sent = 0;
    while (client_ >= 0 && sent < bytes.size()) {
      const ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{client_, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0) return false;
      } else if (!(n < 0 && errno == EINTR)) {
        return false;
      }
    }
    return client_ >= 0 && sent == bytes.size();
  }
  // One line: the text and a line feed.
  bool send_line(std::string_view line) { return send(std::string(line) + "\n"); }
  // Lines in order, each with its line feed.
  bool script(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      if (!send_line(l)) return false;
    }
    return true;
  }

  // The host ends the connection (and takes no other).
  void hang_up() {
    hung_up_ = true;
    shut(client_);
  }

  // Starts the game `program` told to connect here with `key` (its `--feed=PORT-KEY` option after
  // `before` and ahead of `after`), its standard output going into a pipe whose reading end lands
  // in `output`. Answers the child's process id, or -1 when it could not start.
  pid_t start_game(const char* program, const std::vector<std::string>& before, std::string_view key,
                   const std::vector<std::string>& after, int& output) const {
    int out[2];
    if (::pipe(out) != 0) return -1;
    std::vector<std::string> words{program};
    words.insert(words.end(), before.begin(), before.end());
    words.push_back("--feed=" + std::to_string(port_) + "-" + std::string(key));
    words.insert(words.end(), after.begin(), after.end());
    const pid_t child = ::fork();
    if (child < 0) {
      ::close(out[0]);
      ::close(out[1]);
      return -1;
    }
    if (child == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> args;
      for (std::string& w : words) args.push_back(w.data());
      args.push_back(nullptr);
      ::execv(program, args.data());
      std::perror("fake_host: exec");
      std::_Exit(127);
    }
    ::close(out[1]);
    output = out[0];
    return child;
  }

  // Whether the connection takes more bytes now, without waiting.
  bool writable() const {
    if (client_ < 0) return false;
    pollfd p{client_, POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
  }

  // Waits (at most `ms` milliseconds) until the connection has something to read.
  bool wait_readable(int ms) const {
    if (client_ < 0) return false;
    pollfd p{client_, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }

  // Runs `frame` and pumps until `done` holds, at most `rounds` times, waiting a little for data
  // in between so a slow loopback still gets there. Answers whether `done` held.
  bool run_until(const std::function<void()>& frame, const std::function<bool()>& done, int rounds = 200) {
    for (int i = 0; i < rounds; ++i) {
      if (frame) frame();
      pump();
      if (done()) return true;
      if (client_ >= 0) {
        wait_readable(5);
      } else {
        pollfd p{listener_, POLLIN, 0};
        ::poll(&p, 1, 5);
      }
    }
    return done();
  }

 private:
  static void shut(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
  int connections_ = 0;
  bool hung_up_ = false;
  bool closed_by_game_ = false;
  std::string received_;
};

}  // namespace city::testing
