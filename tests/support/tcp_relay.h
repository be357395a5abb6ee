#pragma once

// A TCP relay on loopback between a client and a server, for one connection: it passes every byte
// on as it comes, passes an orderly end (FIN) on as one and a reset as a reset, and records the
// bytes of both directions and how each side ended.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace test {

class TcpRelay {
 public:
  enum class End { open, fin, reset };

  // Listens on 127.0.0.1 (a free port) for a client to relay to `server_port`; false from
  // listening() when that fails.
  explicit TcpRelay(std::uint16_t server_port);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  bool listening() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }

  // Until both sides have ended, or `timeout_ms`; true when they have. The fields below may be
  // read once it has returned true.
  bool wait_ended(int timeout_ms);

  std::string from_client, from_server;
  End client_end = End::open, server_end = End::open;

 private:
  void relay();

  std::uint16_t server_port_;
  std::uint16_t port_ = 0;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
};

}  // namespace test
