/*
 * Times and records what the node sends. A question sets asked_, await() then collects reads until
 * the answer counts as complete, and each read also goes into a record of the whole session. Times
 * in an Answer count from the question, those in arrivals_ are on the monotonic clock.
 */
#include "check/node_session.h"

#include <algorithm>

#include "check/report.h"
#include "check/secret_guard.h"
#include "system/system.h"
#include "system/tcp_client.h"
#include "text/ascii.h"

namespace {

constexpr long long kAnswerMs = 10000;
constexpr long long kSessionMs = 30000;
// An answer with no prompt after it is over once the node has been quiet this long.
constexpr long long kQuietMs = 800;
// The most of a connect text or a strange answer shown.
constexpr std::size_t kShownBytes = 300;

}  // namespace

NodeSession::NodeSession(TcpClient& link, const SecretGuard& guard)
    : link_(link), guard_(guard), deadline_(monotonic_ms() + kSessionMs) {}

void NodeSession::mark() {
  asked_ = monotonic_ms();
}

void NodeSession::send(std::string_view line) {
  mark();
  link_.send(line);
}

Answer NodeSession::await(bool (*done)(std::string_view, std::string_view), std::string_view want) {
  Answer answer;
  // The session's deadline was fixed in the constructor, so late questions may get less than the
  // full 10 s.
  const long long give_up = std::min(asked_ + kAnswerMs, deadline_);
  while (!answer.ended) {
    const long long now = monotonic_ms();
    long long wait = give_up - now;
    if (answer.first_ms >= 0) {
      // Each read moves this on: a last byte at 1200 ms ends the answer at 2000 ms.
      const long long quiet_at = asked_ + answer.last_ms + kQuietMs;
      if (quiet_at <= now) break;
      wait = std::min(wait, quiet_at - now);
    }
    if (wait <= 0) break;
    char buffer[2048];
    std::size_t got = 0;
    const TcpClient::Read read = link_.read(buffer, sizeof buffer, got, static_cast<int>(wait));
    if (read == TcpClient::Read::quiet) continue;
    if (read != TcpClient::Read::data) {
      answer.ended = true;
      break;
    }
    const long long at = monotonic_ms() - asked_;
    if (answer.first_ms < 0) answer.first_ms = at;
    answer.last_ms = at;
    answer.text.append(buffer, got);
    bytes_.append(buffer, got);
    arrivals_.push_back({bytes_.size(), monotonic_ms()});
    if (done && done(answer.text, want)) break;
  }
  return answer;
}

void NodeSession::pause_until(long long ms) const {
  pause_ms(asked_ + ms - monotonic_ms());
}

std::string_view NodeSession::received_by(long long ms) const {
  std::size_t size = 0;
  // Reads are stored in order of time, so the last match has the longest prefix. The view points
  // into bytes_, and a later await() may invalidate it.
  for (const auto& [end, at] : arrivals_) {
    if (at <= ms) size = end;
  }
  return std::string_view(bytes_).substr(0, size);
}

std::string NodeSession::shown_text(std::string_view text) const {
  // Redacted before it is cut, or a password across the 300-byte limit would be shown in part.
  const std::string safe = guard_.redact(text);
  return quoted(part(safe, 0, kShownBytes)) + (safe.size() > kShownBytes ? "..." : "");
}
