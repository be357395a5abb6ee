#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// One TCP connection to the node with every wait bounded, for the check, which follows the
// node's prompts where pelmirad follows its time script. Closed in order on every path: what is
// left is read first, then FIN is sent, so the node never sees a reset.
class TcpClient {
 public:
  enum class Read { data, quiet, ended, reset };

  TcpClient();
  ~TcpClient() { close(); }
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Address and port in network byte order. Returns 0, the system's error number, or ETIMEDOUT
  // when `timeout_ms` has passed.
  int connect(std::uint32_t address, std::uint16_t port, int timeout_ms);
  void send(std::string_view bytes);
  // Waits up to `wait_ms` for bytes; `got` holds how many arrived when the result is data.
  Read read(char* buffer, std::size_t capacity, std::size_t& got, int wait_ms);
  // Drains, sends FIN, waits a little for the node's own end, and closes.
  void close();

 private:
  int fd_;
};

// True when ::1 takes a connection on `port` (network byte order) within `timeout_ms`: a node
// whose telnet port listens on IPv6 alone refuses 127.0.0.1.
bool ipv6_loopback_takes(std::uint16_t port, int timeout_ms);
