#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The check's connection to the node, every wait bounded, and the clock its times are read from:
// the check runs pelmirad's exchange over it and ends pelmirad's pauses by what it reads. Tests
// play the node behind this seam.
class NodeLink {
 public:
  enum class Read { data, quiet, ended, reset };

  // Address and port in network byte order. Opens a new connection, closing any before it.
  // Returns 0, the system's error number, or ETIMEDOUT when `timeout_ms` has passed.
  virtual int connect(std::uint32_t address, std::uint16_t port, int timeout_ms) = 0;
  virtual void send(std::string_view bytes) = 0;
  // Waits up to `wait_ms` for bytes; `got` holds how many arrived when the result is data.
  virtual Read read(char* buffer, std::size_t capacity, std::size_t& got, int wait_ms) = 0;
  // Sends FIN: the node's end stays open until it closes it.
  virtual void shut_down() = 0;
  // Ends the connection in order.
  virtual void close() = 0;
  // True when ::1 takes a connection on `port` (network byte order) within `timeout_ms`: a node
  // whose telnet port listens on IPv6 alone refuses 127.0.0.1.
  virtual bool ipv6_loopback_takes(std::uint16_t port, int timeout_ms) = 0;
  // Milliseconds of a clock that never jumps, and a pause on it.
  virtual long long now_ms() = 0;
  virtual void sleep_ms(long long ms) = 0;

 protected:
  ~NodeLink() = default;
};

// The link over TCP. Closed in order on every path: what is left is read first, then FIN is sent,
// so the node never sees a reset.
class TcpClient final : public NodeLink {
 public:
  TcpClient() = default;
  ~TcpClient() { close(); }
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  int connect(std::uint32_t address, std::uint16_t port, int timeout_ms) override;
  void send(std::string_view bytes) override;
  Read read(char* buffer, std::size_t capacity, std::size_t& got, int wait_ms) override;
  void shut_down() override;
  // Drains, sends FIN, waits a little for the node's own end, and closes.
  void close() override;
  bool ipv6_loopback_takes(std::uint16_t port, int timeout_ms) override;
  long long now_ms() override;
  void sleep_ms(long long ms) override;

 private:
  int fd_ = -1;
};
