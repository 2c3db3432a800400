// A TCP client to the IPv4 loopback address 127.0.0.1, polled once a frame and never blocking.
// The web build has no sockets: there every connection reports failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

class TcpClient {
 public:
  enum class Status { idle, connecting, connected, failed };

  TcpClient() = default;
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // Starts connecting to 127.0.0.1:port (1 to 65535); false, and failed, when that cannot start.
  bool connect(int port);
  // Advances connecting -> connected or failed, and sends what is queued.
  Status poll();
  Status status() const { return status_; }
  // Up to `limit` bytes that have arrived. When the peer has closed the connection (or it broke),
  // the bytes before that are still answered and the status becomes failed.
  std::vector<uint8_t> read(size_t limit);
  // Queues the bytes and sends what the socket takes now; the rest goes on the next poll or write.
  // False (nothing queued) unless connected.
  bool write(std::span<const uint8_t> bytes);
  size_t queued() const { return outbox_.size(); }
  // Closes the connection; the client is idle again.
  void close();

 private:
  void flush();
  void fail();

  int fd_ = -1;
  Status status_ = Status::idle;
  std::vector<uint8_t> outbox_;
};

}  // namespace engine
