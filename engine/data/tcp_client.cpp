/*
 * Keeps one non-blocking loopback socket and a queue of outgoing bytes, both moved on only when
 * the caller calls in. Connecting is started once and its outcome found by later polls; once
 * connected, writes join the queue and each flush sends what the socket accepts. A broken
 * connection closes the socket, drops the queue and leaves the status failed until the next
 * connect or close.
 */
#include "engine/data/tcp_client.h"

#ifndef __EMSCRIPTEN__
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace engine {

TcpClient::~TcpClient() { close(); }

void TcpClient::close() {
#ifndef __EMSCRIPTEN__
  if (fd_ >= 0) ::close(fd_);
#endif
  fd_ = -1;
  outbox_.clear();
  status_ = Status::idle;
}

void TcpClient::fail() {
  close();
  // Set after close(), which would otherwise reset the status to idle.
  status_ = Status::failed;
}

#ifdef __EMSCRIPTEN__

bool TcpClient::connect(int) {
  fail();
  return false;
}
TcpClient::Status TcpClient::poll() { return status_; }
std::vector<uint8_t> TcpClient::read(size_t) { return {}; }
bool TcpClient::write(std::span<const uint8_t>) { return false; }
void TcpClient::flush() {}

#else

bool TcpClient::connect(int port) {
  close();
  if (port < 1 || port > 65535) {
    fail();
    return false;
  }
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    fail();
    return false;
  }
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));  // lines are small and go at once
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
    status_ = Status::connected;
    return true;
  }
  // In both cases the attempt continues in the background, and poll() picks up its result.
  if (errno == EINPROGRESS || errno == EINTR) {
    status_ = Status::connecting;
    return true;
  }
  fail();
  return false;
}

TcpClient::Status TcpClient::poll() {
  if (status_ == Status::connecting) {
    pollfd p{fd_, POLLOUT, 0};
    const int n = ::poll(&p, 1, 0);
    if (n < 0 && errno != EINTR) {
      fail();
    } else if (n > 0) {
      int err = 0;
      socklen_t len = sizeof(err);
      // Writable means only that the attempt has finished; SO_ERROR says whether it succeeded.
      if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) fail();
      else status_ = Status::connected;
    }
  }
  if (status_ == Status::connected) flush();
  return status_;
}

std::vector<uint8_t> TcpClient::read(size_t limit) {
  std::vector<uint8_t> out;
  if (status_ != Status::connected) return out;
  out.resize(limit);
  size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::recv(fd_, out.data() + got, limit - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The bytes gathered so far are in `out`, which fail() does not touch, so they are still
    // returned.
    fail();  // 0: the peer closed; anything else: the connection broke
    break;
  }
  out.resize(got);
  return out;
}

bool TcpClient::write(std::span<const uint8_t> bytes) {
  if (status_ != Status::connected) return false;
  outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
  flush();
  return true;
}

void TcpClient::flush() {
  size_t sent = 0;
  while (sent < outbox_.size()) {
    // MSG_NOSIGNAL: a closed peer answers EPIPE instead of killing the process.
    const ssize_t n = ::send(fd_, outbox_.data() + sent, outbox_.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    fail();
    // fail() has emptied the queue, so going on to the erase would reach past its end.
    return;
  }
  // Only the sent front goes: with 5 bytes queued and 3 taken, the last 2 wait for the next flush.
  outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(sent));
}

#endif

}  // namespace engine
