#pragma once

// The system seam with no operating system behind it, for the unit tests and the fuzz targets.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "system/system.h"

namespace test {

// No operating system at all: a scripted reply, every send and pause recorded in one log.
class FakeSystem : public SystemInterface {
 public:
  void pause(unsigned seconds) override { log.push_back("pause " + std::to_string(seconds)); }
  int open_socket() override {
    ++sockets;
    return socket_result;
  }
  int connect(int, std::uint32_t address, std::uint16_t port) override {
    connected_address = address;
    connected_port = port;
    return connect_error;
  }
  void set_nonblocking(int) override {}
  void send(int, std::string_view bytes) override { log.push_back("send " + std::string(bytes)); }
  std::size_t receive(int, char* buffer, std::size_t capacity, int) override {
    const std::size_t n = std::min(capacity, reply.size());
    std::memcpy(buffer, reply.data(), n);
    return n;
  }
  void close(int) override { ++closes; }

  std::vector<std::string> sends() const {
    std::vector<std::string> only;
    for (const std::string& entry : log) {
      if (entry.rfind("send ", 0) == 0) only.push_back(entry.substr(5));
    }
    return only;
  }

  std::string reply;
  int socket_result = 7;
  int connect_error = 0;
  std::uint32_t connected_address = 0;
  std::uint16_t connected_port = 0;
  int sockets = 0;
  int closes = 0;
  std::vector<std::string> log;
};

}  // namespace test
