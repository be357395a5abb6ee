#pragma once

// A relay on loopback that cuts the node's bytes into pieces of a few bytes, each sent a few
// milliseconds after the one before, as a slow link or a busy node may deliver them: for the
// check's framing, which must read the same answers whatever their pieces. What the client sends
// goes on whole. It relays every connection it is given, until it is destroyed.

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace test {

class CuttingRelay {
 public:
  // Listens on a free loopback port for clients of the server at `server_port`.
  explicit CuttingRelay(std::uint16_t server_port);
  ~CuttingRelay();
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  void accept_all();

  std::uint16_t server_port_;
  std::uint16_t port_ = 0;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> pumps_;
};

}  // namespace test
