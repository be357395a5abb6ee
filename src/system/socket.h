#pragma once

#include <cstdint>
#include <string_view>

#include "system/system.h"

// One cycle's connection to the node. Owns the descriptor and closes it on every path that ends
// the cycle; everything goes through the system seam, the pauses of the time script included.
class Socket {
 public:
  explicit Socket(SystemInterface& system) : system_(system), fd_(system.open_socket()) {}
  ~Socket() {
    if (fd_ >= 0) system_.close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int connect(std::uint32_t address, std::uint16_t port) {
    return system_.connect(fd_, address, port);
  }
  void set_nonblocking() { system_.set_nonblocking(fd_); }
  void send(std::string_view bytes) { system_.send(fd_, bytes); }
  std::size_t receive(char* buffer, std::size_t capacity, int wait_ms) {
    return system_.receive(fd_, buffer, capacity, wait_ms);
  }
  void pause(unsigned seconds) { system_.pause(seconds); }

 private:
  SystemInterface& system_;
  int fd_;
};
