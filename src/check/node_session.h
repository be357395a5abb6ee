#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SecretGuard;
class TcpClient;

// What the node said to one line of the check, and when.
struct Answer {
  std::string text;
  long long first_ms = -1;  // after the question, or -1 when nothing came
  long long last_ms = -1;
  bool ended = false;  // the node closed the connection
};

// The node's side of the session as the check sees it: every byte with the time it came, read
// answer by answer, the session as a whole bounded.
class NodeSession {
 public:
  NodeSession(TcpClient& link, const SecretGuard& guard);

  // Times the next answer from now, as from a question.
  void mark();
  void send(std::string_view line);
  long long asked() const { return asked_; }

  // Until `done`, when given, holds for the answer so far, or the node has been quiet for a while
  // after its first byte; at most 10 s after the question and within the session's bound.
  Answer await(bool (*done)(std::string_view, std::string_view) = nullptr,
               std::string_view want = {});
  // Waits until `ms` after the question, as pelmirad's pause does.
  void pause_until(long long ms) const;

  // Everything the node had sent by `ms` on the monotonic clock.
  std::string_view received_by(long long ms) const;
  const std::string& bytes() const { return bytes_; }

  // Node text as the report shows it: quoted, cut short, and never with the password in it.
  std::string shown_text(std::string_view text) const;

 private:
  TcpClient& link_;
  const SecretGuard& guard_;
  long long deadline_;
  long long asked_ = 0;
  std::string bytes_;
  std::vector<std::pair<std::size_t, long long>> arrivals_;  // end of each read, and its time
};
