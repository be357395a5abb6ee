#pragma once

// The check's link to the node with a scripted node behind it and a clock that only moves when
// the check waits: whole sessions run in microseconds.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "system/tcp_client.h"

namespace test {

class ScriptedLink final : public NodeLink {
 public:
  // Bytes the node sends `after_ms` after the line it answers (or the connect).
  struct Piece {
    long long after_ms;
    std::string bytes;
  };
  // answers[0] follows the connect, answers[i] the i-th line the check sends; a line beyond them
  // is answered with nothing.
  std::vector<std::vector<Piece>> answers;
  int connect_error = 0;
  bool closes_after_answers = false;  // the node ends the connection once it has said all

  std::vector<std::string> sent;
  std::vector<long long> sent_at;
  long long now = 0;
  bool shut = false;

  int connect(std::uint32_t, std::uint16_t, int) override {
    if (connect_error == 0) schedule(0);
    return connect_error;
  }
  void send(std::string_view bytes) override {
    sent.emplace_back(bytes);
    sent_at.push_back(now);
    schedule(sent.size());
  }
  Read read(char* buffer, std::size_t capacity, std::size_t& got, int wait_ms) override {
    got = 0;
    if (!pending_.empty() && pending_.front().after_ms <= now + wait_ms) {
      now = std::max(now, pending_.front().after_ms);
      std::string& bytes = pending_.front().bytes;
      got = std::min(capacity, bytes.size());
      std::memcpy(buffer, bytes.data(), got);
      bytes.erase(0, got);
      if (bytes.empty()) pending_.pop_front();
      return Read::data;
    }
    now += wait_ms;
    const bool said_all = pending_.empty() && sent.size() + 1 >= answers.size();
    return (closes_after_answers && said_all) || shut ? Read::ended : Read::quiet;
  }
  void shut_down() override { shut = true; }
  void close() override { shut = true; }
  bool ipv6_loopback_takes(std::uint16_t, int) override { return false; }
  long long now_ms() override { return now; }
  void sleep_ms(long long ms) override { now += ms; }

 private:
  void schedule(std::size_t i) {
    if (i >= answers.size()) return;
    for (const Piece& piece : answers[i]) pending_.push_back({now + piece.after_ms, piece.bytes});
  }
  std::deque<Piece> pending_;
};

}  // namespace test
