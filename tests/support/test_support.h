#pragma once

// Shared fixtures: a console that is read back, settings built in code, and two stand-ins for the
// operating system seam.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "fake_system.h"
#include "file_text.h"
#include "loopback.h"
#include "node_standin.h"
#include "settings/settings.h"
#include "station.h"
#include "system/system.h"

namespace test {

// Console output caught in temporary files.
class ConsoleCapture {
 public:
  ConsoleCapture() : console{std::tmpfile(), std::tmpfile()} {}
  ~ConsoleCapture() {
    std::fclose(console.out);
    std::fclose(console.err);
  }
  std::string out() { return file_text(console.out); }
  std::string err() { return file_text(console.err); }

  Console console;
};

template <std::size_t N>
void set_text(std::array<char, N>& field, std::string_view text) {
  field.fill('\0');
  std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

// The usual station's settings, for a node stand-in on loopback.
inline station_settings node_settings(std::uint16_t port, std::string_view digi = "NULL",
                                      int hours = 3) {
  return Station()
      .port(port)
      .set(Setting::DIGI, std::string(digi))
      .set(Setting::MHHOURS, std::to_string(hours))
      .settings();
}

// A node whose USER entry is the program's login as node_settings gives it, with MYCALL as its
// callsign, and whose heard list of port 1 is `heard`.
inline standin::Script node_script(std::vector<standin::Heard> heard = {}) {
  standin::Script s;
  s.users = {{kUser, kPassword, "G0MYC"}};
  s.node_call = "GB7PEL";
  s.alias = "PEL";
  s.heard = std::move(heard);
  return s;
}

// The busy node's definition (tests/standin/busy-node.txt): its KEY=VALUE lines, in order.
inline std::vector<std::pair<std::string, std::string>> busy_node_definition() {
  std::ifstream in(PELMIRAD_SOURCE_DIR "/tests/standin/busy-node.txt");
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return entries;
}

// The busy node: the usual node's login, the names, frequency, connect text and 30 stations of
// the busy node's definition.
inline standin::Script busy_node() {
  standin::Script s = node_script();
  std::string error;
  if (!standin::read_heard_file(PELMIRAD_SOURCE_DIR "/tests/standin/busy-heard.txt", s.heard,
                                error)) {
    ADD_FAILURE() << error;
  }
  s.ports = {{1, ""}};
  for (const auto& [key, value] : busy_node_definition()) {
    if (key == "node_call") s.node_call = value;
    if (key == "alias") s.alias = value;
    if (key == "frequency") s.ports[0].frequency = value;
    if (key == "connect_line") s.connect_lines.push_back(value);
  }
  return s;
}

// The calls line a beacon from the busy node carries for the station G0DEM.
inline std::string busy_node_beacon() {
  for (const auto& [key, value] : busy_node_definition()) {
    if (key == "beacon") return value + " \r";
  }
  return "";
}

// The same node answering "MHV" with `reply` alone, whatever it holds.
inline standin::Script node_replying(std::string reply) {
  standin::Script s = node_script();
  s.reply = std::move(reply);
  return s;
}

// A loopback port with nothing listening on it.
inline std::uint16_t closed_port() {
  return free_port(SOCK_STREAM);
}

// The real sockets with the pauses recorded instead of waited. A pause waits instead until the
// stand-in has read and answered everything sent so far and its answers have arrived, so that each
// line reaches the node in a read of its own and the one receive sees what it would after a real
// pause.
class PausedSystem : public SystemInterface {
 public:
  explicit PausedSystem(standin::NodeStandin* node = nullptr) : node_(node) {}

  int open_socket() override {
    fd_ = real_.open_socket();
    ++sockets;
    sent_ = received_ = 0;
    return fd_;
  }
  int connect(int fd, std::uint32_t address, std::uint16_t port) override {
    return real_.connect(fd, address, port);
  }
  void set_nonblocking(int fd) override { real_.set_nonblocking(fd); }
  void send(int fd, std::string_view bytes) override {
    real_.send(fd, bytes);
    sent_ += bytes.size();
  }
  std::size_t receive(int fd, char* buffer, std::size_t capacity, int wait_ms) override {
    const std::size_t got = real_.receive(fd, buffer, capacity, wait_ms);
    received_ += got;
    return got;
  }
  void close(int fd) override {
    ++closes;
    real_.close(fd);
    fd_ = -1;
  }
  void pause(unsigned seconds) override {
    if (record) pauses.push_back(seconds);
    if (node_ == nullptr || fd_ < 0) return;  // the pause between cycles has no peer to wait for
    node_->wait_caught_up(static_cast<std::size_t>(sockets - 1), sent_, 5000);
    const std::size_t answered = node_->sent_in_current();
    for (int i = 0; i < 500 && received_ + waiting() < answered; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  bool record = true;
  std::vector<unsigned> pauses;
  int sockets = 0;
  int closes = 0;

 private:
  std::size_t waiting() const {
    int bytes = 0;
    ioctl(fd_, FIONREAD, &bytes);
    return static_cast<std::size_t>(bytes);
  }

  RealSystem real_;
  standin::NodeStandin* node_;
  int fd_ = -1;
  std::size_t sent_ = 0;
  std::size_t received_ = 0;
};

}  // namespace test
