/*
 * Runs the TCP client against a small server in the same process, over the loopback interface. The
 * client does not block: connecting, sending queued bytes and noticing failures advance through
 * repeated poll and read calls, so the helpers here repeat those calls with short sleeps and a
 * limit on tries. The server side uses blocking calls, which is why the large transfer reads on a
 * second thread. Tests connect first and accept second, which works because the server is already
 * listening.
 */
#include "engine/data/tcp_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace engine {
namespace {

// A listening socket on 127.0.0.1 with a free port, accepting one connection.
class LoopbackServer {
 public:
  LoopbackServer() {
    // The zeroed address leaves the port at 0, which asks the system for a free one; getsockname
    // then reads back the port chosen. Listening starts before the port is handed out, so a client
    // can connect before accept_one runs.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(listen_fd_, 1);
    socklen_t len = sizeof(addr);
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~LoopbackServer() {
    close_peer();
    if (listen_fd_ >= 0) ::close(listen_fd_);
  }
  int port() const { return port_; }
  bool accept_one() {
    pollfd p{listen_fd_, POLLIN, 0};
    // Waits up to two seconds for a connection, so a client that never arrives gives false where
    // accept alone would block for good.
    if (::poll(&p, 1, 2000) != 1) return false;
    peer_ = ::accept(listen_fd_, nullptr, nullptr);
    return peer_ >= 0;
  }
  // ASSERT_EQ returns from this helper alone; the calling test goes on.
  void send(const std::string& s) { ASSERT_EQ(::send(peer_, s.data(), s.size(), 0), ssize_t(s.size())); }
  // Blocks until n bytes have arrived and takes none beyond them. If the client closes or an error
  // occurs first, the result is shorter, so callers compare it with what they expect.
  std::string receive(size_t n) {
    std::string out;
    while (out.size() < n) {
      char buf[65536];
      const ssize_t got = ::recv(peer_, buf, std::min(sizeof(buf), n - out.size()), 0);
      if (got <= 0) break;
      out.append(buf, size_t(got));
    }
    return out;
  }
  void close_peer() {
    if (peer_ >= 0) ::close(peer_);
    // Forgetting the descriptor lets the destructor call this again without closing a number the
    // system may have given to something else.
    peer_ = -1;
  }
  void close_listener() {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }

 private:
  int listen_fd_ = -1;
  int peer_ = -1;
  int port_ = 0;
};

// Polls while the client stays in the state `leave`, for at least 2000 sleeps of a millisecond. On
// a timeout it returns that same state, which the caller's comparison then reports.
TcpClient::Status poll_until(TcpClient& c, TcpClient::Status leave) {
  for (int i = 0; i < 2000 && c.poll() == leave; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return c.status();
}

std::string read_until(TcpClient& c, size_t n, size_t limit) {
  std::string out;
  for (int i = 0; i < 2000 && out.size() < n; ++i) {
    const std::vector<uint8_t> got = c.read(limit);
    EXPECT_LE(got.size(), limit);
    out.append(got.begin(), got.end());
    // Sleeps when nothing has arrived; otherwise it reads again at once.
    if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return out;
}

TEST(TcpClient, ExchangesBytesWithALoopbackServer) {
  LoopbackServer server;
  TcpClient client;
  EXPECT_EQ(client.status(), TcpClient::Status::idle);
  EXPECT_FALSE(client.write(std::vector<uint8_t>{'x'}));  // not connected yet
  ASSERT_TRUE(client.connect(server.port()));
  ASSERT_TRUE(server.accept_one());
  ASSERT_EQ(poll_until(client, TcpClient::Status::connecting), TcpClient::Status::connected);
  EXPECT_TRUE(client.read(100).empty());  // nothing sent yet: no block, no failure
  EXPECT_EQ(client.status(), TcpClient::Status::connected);

  // Reads are capped: a 10-byte line arrives 4 bytes at a time.
  server.send("[0,[]]\n@{}");
  EXPECT_EQ(read_until(client, 4, 4), "[0,[");
  EXPECT_EQ(read_until(client, 6, 4), "]]\n@{}");

  const std::string key(48, 'a');
  ASSERT_TRUE(client.write(std::vector<uint8_t>(key.begin(), key.end())));
  EXPECT_EQ(server.receive(48), key);
}

TEST(TcpClient, LargeWritesAreQueuedAndFinishedByPoll) {
  LoopbackServer server;
  TcpClient client;
  ASSERT_TRUE(client.connect(server.port()));
  ASSERT_TRUE(server.accept_one());
  ASSERT_EQ(poll_until(client, TcpClient::Status::connecting), TcpClient::Status::connected);
  std::vector<uint8_t> big(16u << 20);
  // Since 31 is odd, the pattern runs through all 256 byte values before repeating, so misplaced
  // bytes show up unless they are shifted by a multiple of 256.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
  ASSERT_TRUE(client.write(big));
  EXPECT_GT(client.queued(), 0u);  // the socket buffers cannot take 16 MiB while nobody reads

  std::string received;
  // The server has to drain the socket while this thread polls; on one thread, its blocking
  // receive would wait for bytes still in the client's queue.
  std::thread reader([&] { received = server.receive(big.size()); });
  for (int i = 0; i < 20000 && client.queued() > 0; ++i) {
    client.poll();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // An empty queue means the bytes were handed to the socket, not that they arrived. Joining waits
  // for the receiver and makes `received` readable here.
  reader.join();
  EXPECT_EQ(client.queued(), 0u);
  ASSERT_EQ(received.size(), big.size());
  EXPECT_TRUE(std::equal(big.begin(), big.end(), received.begin(),
                         [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
}

TEST(TcpClient, DisconnectDeliversTheLastBytesThenFails) {
  LoopbackServer server;
  TcpClient client;
  ASSERT_TRUE(client.connect(server.port()));
  ASSERT_TRUE(server.accept_one());
  ASSERT_EQ(poll_until(client, TcpClient::Status::connecting), TcpClient::Status::connected);
  server.send("bye\n");
  server.close_peer();
  std::string got;
  // The end of the connection arrives after the data, so the client must deliver "bye\n" before
  // its status leaves connected.
  for (int i = 0; i < 2000 && client.status() == TcpClient::Status::connected; ++i) {
    const std::vector<uint8_t> b = client.read(65536);
    got.append(b.begin(), b.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got, "bye\n");
  EXPECT_EQ(client.status(), TcpClient::Status::failed);
  EXPECT_FALSE(client.write(std::vector<uint8_t>{'T'}));
  EXPECT_TRUE(client.read(10).empty());
}

TEST(TcpClient, RefusedAndInvalidPortsFail) {
  int port = 0;
  {
    LoopbackServer server;
    port = server.port();
    server.close_listener();  // nobody listens there any more
  }
  TcpClient client;
  // A refusal may be known at once or after polling, depending on the system, so both paths are
  // accepted.
  if (client.connect(port)) {
    EXPECT_EQ(poll_until(client, TcpClient::Status::connecting), TcpClient::Status::failed);
  } else {
    EXPECT_EQ(client.status(), TcpClient::Status::failed);
  }
  // Valid ports run from 1 to 65535; 65536 cut to 16 bits would turn into 0.
  for (int bad : {0, -1, 65536}) {
    EXPECT_FALSE(client.connect(bad)) << bad;
    EXPECT_EQ(client.status(), TcpClient::Status::failed);
  }
  client.close();
  EXPECT_EQ(client.status(), TcpClient::Status::idle);
}

}  // namespace
}  // namespace engine
