#pragma once

// The stand-in's console played in this process, with no socket and a clock that moves only when
// the one who talks to it waits: pelmirad's own system seam and the check's link to the node, both
// over the same console, so that a whole cycle and a whole check run in microseconds. The node is
// found at 127.0.0.1:8010 alone; anything else refuses the connection.

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "node_console.h"
#include "node_standin.h"
#include "system/system.h"
#include "system/tcp_client.h"

namespace test {

// One session with the played console: the lines sent, split as the node's Telnet driver splits
// them, and what it sends, each piece with the time it comes.
class PlayedSession {
 public:
  static constexpr std::uint16_t kPort = 8010;
  // How long the node takes to answer a line: a turn of its loop.
  static constexpr long long kTurnMs = 100;

  // `cut`, when not 0, seeds the cutting of every answer into pieces of 1 to 8 bytes, each 0 to 4
  // ms after the one before, as a slow link delivers them.
  explicit PlayedSession(const standin::Script& script, unsigned cut = 0)
      : script_(script), cut_(cut) {}

  int connect(std::uint32_t address, std::uint16_t port, long long now) {
    if (address != htonl(INADDR_LOOPBACK) || port != htons(kPort)) return ECONNREFUSED;
    console_ = std::make_unique<standin::NodeConsole>(script_);
    ended_ = false;
    take(console_->accept(), now);
    return 0;
  }

  // One send: a line ends at LF, a CR before it dropped; a lone CR ends one only as its last byte.
  void send(std::string_view bytes, long long now) {
    if (!console_ || ended_at_ >= 0) return;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c != '\n' && !(c == '\r' && i + 1 == bytes.size())) {
        line_ += c;
        continue;
      }
      if (c == '\n' && !line_.empty() && line_.back() == '\r') line_.pop_back();
      const bool user_line = console_->asks_user();
      take(console_->line(line_), now + kTurnMs);
      line_.clear();
      // Whatever else came in the same read as the user name is thrown away.
      if (user_line) break;
    }
  }

  // What has come by `now`, at most `capacity` bytes, into `buffer`; or when the next piece comes.
  std::size_t read(char* buffer, std::size_t capacity, long long now) {
    std::size_t got = 0;
    while (!pieces_.empty() && pieces_.front().at <= now && got < capacity) {
      std::string& bytes = pieces_.front().bytes;
      const std::size_t n = std::min(capacity - got, bytes.size());
      std::memcpy(buffer + got, bytes.data(), n);
      got += n;
      bytes.erase(0, n);
      if (bytes.empty()) pieces_.erase(pieces_.begin());
    }
    return got;
  }
  long long next_piece_at() const { return pieces_.empty() ? -1 : pieces_.front().at; }
  // The node closed the connection by `now`.
  bool ended(long long now) const { return ended_at_ >= 0 && ended_at_ <= now && pieces_.empty(); }
  void hang_up(long long now) {
    if (ended_at_ < 0) ended_at_ = now + kTurnMs;
  }

  const std::vector<standin::Frame>& frames() const {
    static const std::vector<standin::Frame> none;
    return console_ ? console_->frames() : none;
  }

 private:
  struct Piece {
    long long at;
    std::string bytes;
  };
  void take(const standin::Answer& answer, long long at) {
    at += answer.delay_ms;
    for (const standin::Send& part : standin::sends_of(answer)) {
      at = add(at + part.after_ms, part.bytes);
    }
    if (answer.end != standin::Answer::End::stays) ended_at_ = at;
  }
  // Queues `text` from `at` on, never before what is queued already; returns when its last piece
  // comes.
  long long add(long long at, const std::string& text) {
    if (!pieces_.empty()) at = std::max(at, pieces_.back().at);
    if (cut_ == 0) {
      pieces_.push_back({at, text});
      return at;
    }
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = std::min<std::size_t>(1 + next() % 8, text.size() - i);
      pieces_.push_back({at, text.substr(i, n)});
      i += n;
      if (i < text.size()) at += next() % 5;
    }
    return at;
  }
  unsigned next() {
    cut_ = cut_ * 1103515245u + 12345u;
    return cut_ >> 16;
  }

  const standin::Script& script_;
  unsigned cut_;
  std::unique_ptr<standin::NodeConsole> console_;
  std::vector<Piece> pieces_;
  std::string line_;
  long long ended_at_ = -1;
  bool ended_ = false;
};

// pelmirad's system seam over the played console: its pauses move the clock.
class PlayedSystem final : public SystemInterface {
 public:
  explicit PlayedSystem(const standin::Script& script, unsigned cut = 0) : session(script, cut) {}
  void pause(unsigned seconds) override { now += seconds * 1000LL; }
  int open_socket() override { return 3; }
  int connect(int, std::uint32_t address, std::uint16_t port) override {
    return session.connect(address, port, now);
  }
  void set_nonblocking(int) override {}
  void send(int, std::string_view bytes) override { session.send(bytes, now); }
  std::size_t receive(int, char* buffer, std::size_t capacity, int wait_ms) override {
    std::size_t got = session.read(buffer, capacity, now);
    const long long next = session.next_piece_at();
    if (got == 0 && next >= 0 && next <= now + wait_ms) {
      now = next;
      got = session.read(buffer, capacity, now);
    }
    return got;
  }
  void close(int) override { session.hang_up(now); }

  PlayedSession session;
  long long now = 0;
};

// The check's link over the played console.
class PlayedLink final : public NodeLink {
 public:
  explicit PlayedLink(const standin::Script& script, unsigned cut = 0)
      : script_(script), cut_(cut) {}
  int connect(std::uint32_t address, std::uint16_t port, int) override {
    session_ = std::make_unique<PlayedSession>(script_, cut_ == 0 ? 0 : cut_++);
    return session_->connect(address, port, now);
  }
  void send(std::string_view bytes) override {
    if (session_) session_->send(bytes, now);
  }
  Read read(char* buffer, std::size_t capacity, std::size_t& got, int wait_ms) override {
    got = 0;
    if (!session_) return Read::ended;
    got = session_->read(buffer, capacity, now);
    if (got > 0) return Read::data;
    const long long next = session_->next_piece_at();
    if (next >= 0 && next <= now + wait_ms) {
      now = next;
      got = session_->read(buffer, capacity, now);
      return Read::data;
    }
    now += wait_ms;
    return session_->ended(now) ? Read::ended : Read::quiet;
  }
  void shut_down() override {
    if (session_) session_->hang_up(now);
  }
  void close() override { shut_down(); }
  bool ipv6_loopback_takes(std::uint16_t, int) override { return false; }
  long long now_ms() override { return now; }
  void sleep_ms(long long ms) override { now += ms; }

  // The frames the check's sessions put on air: there must never be one.
  std::size_t frames() const { return session_ ? session_->frames().size() : 0; }
  long long now = 0;

 private:
  const standin::Script& script_;
  unsigned cut_;
  std::unique_ptr<PlayedSession> session_;
};

}  // namespace test
