#include "check/check_system.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "check/node_answers.h"
#include "check/node_rules.h"
#include "node/exchange.h"
#include "system/tcp_client.h"
#include "text/ascii.h"

namespace {

constexpr int kConnectMs = 5000;
// The most the check waits for the answer to a line of its own, and for the node's end of the
// connection once it has sent its own.
constexpr long long kAnswerMs = 10000;
constexpr long long kCloseMs = 2000;
// An answer whose words cannot tell its end is over once the node has been quiet this long.
constexpr long long kQuietMs = 800;
// The node's Telnet driver sends a command's answer in one poll, a send for each of its buffers,
// unless more than 1500 bytes wait in its socket; then the rest goes a poll, 100 ms, later.
constexpr long long kSettleMs = 50;
constexpr long long kLongSettleMs = 150;
constexpr std::size_t kOnePoll = 1500;

constexpr std::size_t npos = std::string_view::npos;

// Where the first `prompt` at or after `from` ends in `text`, or npos.
std::size_t after(std::string_view text, std::size_t from, std::string_view prompt) {
  const std::size_t at = text.find(prompt, from);
  return at == npos ? at : at + prompt.size();
}

bool ends_line(std::string_view text) {
  return !text.empty() && text.back() == '\n';
}

// An answer in command mode: the node's prompt first, and whole lines.
bool whole_command_answer(std::string_view a) {
  return prompt_length(a) > 0 && ends_line(a);
}

long long settle(std::string_view a) {
  return a.size() > kOnePoll ? kLongSettleMs : kSettleMs;
}

long long heard_quiet(const Recording& r, std::string_view a, bool read_full_ends) {
  // Once the one read is full, nothing later changes what pelmirad reads.
  if (read_full_ends && r.received.size() >= kReplySize) return 0;
  if (!whole_command_answer(a)) return -1;
  switch (classify_heard_answer(a)) {
    case HeardAnswer::invalid_port:
    case HeardAnswer::mheard_off:
    case HeardAnswer::no_port_number:
      return 0;
    case HeardAnswer::list:
      return settle(a);
    case HeardAnswer::not_console:
    case HeardAnswer::no_separator:
      break;
  }
  return -1;
}

// How long the node must have been quiet after its answer so far to the last line for the answer
// to be complete: 0 at once, -1 while its words do not tell that it is. `read_full_ends`: a heard
// list that fills pelmirad's one read is complete for pelmirad.
long long quiet_needed(const Recording& r, bool read_full_ends) {
  if (r.ended()) return 0;
  const int last = static_cast<int>(r.lines.size()) - 1;
  const std::string_view a = r.answer(last);
  if (contains(a, kNoFreeSessions) || contains(a, kTooManyAttempts)) return 0;
  // The login's answers are known by the node's prompts, wherever they came: a slow node's prompt
  // may come only after pelmirad's next line.
  const std::string_view all = r.received;
  const std::size_t greeted = after(all, 0, kUserPrompt);
  if (last < 0) return greeted != npos ? 0 : -1;
  switch (r.lines[static_cast<std::size_t>(last)].kind) {
    case LineKind::user:
      if (greeted == npos) return -1;
      return ends_with(all, kPasswordPrompt) || after(all, greeted, kUserPrompt) != npos ? 0 : -1;
    case LineKind::password: {
      // The node echoes the line end as soon as it has taken the password, and only then sends its
      // connect text or asks again: the next line reaches it in a read of its own. The notices of
      // an earlier session may come between.
      const std::size_t asked = greeted == npos ? npos : after(all, greeted, kPasswordPrompt);
      if (asked == npos) return -1;
      return starts_with(without_stale_notices(all.substr(asked)), "\r\n") ? 0 : -1;
    }
    case LineKind::heard_request:
      return heard_quiet(r, r.command_answer(last), read_full_ends);
    case LineKind::unproto:
      return whole_command_answer(a) && classify_unproto_answer(a) != UnprotoAnswer::other ? 0 : -1;
    case LineKind::calls:
    case LineKind::leave_unproto:
      return whole_command_answer(a) && console_answer(a) == kOk ? 0 : -1;
    case LineKind::users:
      return whole_command_answer(a) ? settle(a) : -1;
  }
  return -1;
}

// The kind of pelmirad's next line: the login, the heard-list request, then each beacon's unproto
// line and calls line.
LineKind pelmirad_kind(const Recording& r, std::string_view line) {
  switch (r.lines.size()) {
    case 0:
      return LineKind::user;
    case 1:
      return LineKind::password;
    case 2:
      return LineKind::heard_request;
    default:
      return starts_with(line, "unproto ") ? LineKind::unproto : LineKind::calls;
  }
}

}  // namespace

CheckSystem::CheckSystem(NodeLink& link, SessionListener& listener)
    : link_(link), listener_(listener) {}

long long CheckSystem::elapsed() {
  return link_.now_ms() - start_;
}

void CheckSystem::take(long long wait_ms) {
  char buffer[4096];
  std::size_t got = 0;
  const int wait = static_cast<int>(std::max(0LL, wait_ms));
  switch (link_.read(buffer, sizeof buffer, got, wait)) {
    case NodeLink::Read::data:
      r_.received.append(buffer, got);
      r_.arrivals.emplace_back(r_.received.size(), elapsed());
      break;
    case NodeLink::Read::quiet:
      break;
    case NodeLink::Read::ended:
    case NodeLink::Read::reset:
      if (r_.ended_ms < 0) r_.ended_ms = elapsed();
      break;
  }
}

void CheckSystem::wait_until(long long until_ms, bool quiet_ends_unknown) {
  for (;;) {
    const int last = static_cast<int>(r_.lines.size()) - 1;
    long long quiet = quiet_needed(r_, !quiet_ends_unknown && r_.read_ms < 0);
    if (quiet < 0 && quiet_ends_unknown && !r_.answer(last).empty()) quiet = kQuietMs;
    const long long now = elapsed();
    long long wait = until_ms - now;
    if (quiet >= 0) {
      const long long since = r_.answer(last).empty()
                                  ? (last < 0 ? r_.connected_ms : r_.lines.back().at_ms)
                                  : r_.arrived_ms(r_.received.size() - 1);
      if (since + quiet <= now) return;
      wait = std::min(wait, since + quiet - now);
    }
    if (wait <= 0) return;
    take(wait);
  }
}

void CheckSystem::pause(unsigned seconds) {
  wait_until(elapsed() + seconds * 1000LL, false);
}

int CheckSystem::open_socket() {
  // One connection a session, opened by the connect.
  return 0;
}

int CheckSystem::connect(int, std::uint32_t address, std::uint16_t port) {
  listener_.connecting(address, port);
  start_ = link_.now_ms();
  r_.connect_error = link_.connect(address, port, kConnectMs);
  r_.connected_ms = elapsed();
  // On loopback, a node that listens on IPv6 alone refuses the IPv4 connection pelmirad makes.
  if (r_.connect_error == ECONNREFUSED && (ntohl(address) >> 24) == 127) {
    r_.ipv6_only = link_.ipv6_loopback_takes(port, kConnectMs);
  }
  listener_.connected(r_);
  return r_.connect_error;
}

namespace {

// What of `line` may reach the node. The one guard against transmitting: while unproto mode may
// be on, any line but Ctrl-Z would go on air, so Ctrl-Z goes in its place; and of a command line,
// only its first command goes, since what follows a ';' is a line of its own to the node, and a
// frame on air once the first has turned unproto mode on.
std::string guarded(LineKind kind, std::string_view line, bool unproto_mode) {
  if (unproto_mode && kind != LineKind::leave_unproto) return std::string(kLeaveUnproto);
  const bool command =
      kind == LineKind::heard_request || kind == LineKind::unproto || kind == LineKind::users;
  const std::size_t length = first_command_length(line);
  if (!command || length == line.size()) return std::string(line);
  return std::string(line.substr(0, length)) + "\r";
}

}  // namespace

void CheckSystem::send_line(LineKind kind, std::string_view line, bool by_pelmirad) {
  std::string sent = guarded(kind, line, unproto_mode_);
  r_.lines.push_back({kind, std::string(line), sent, by_pelmirad, elapsed(), r_.received.size()});
  unproto_mode_ = kind == LineKind::unproto;
  link_.send(sent);
}

void CheckSystem::send(int, std::string_view bytes) {
  // The answer to pelmirad's last line, or the greeting, is what pelmirad met; a probe's answer
  // was told when it was complete.
  if (r_.lines.empty() || r_.lines.back().by_pelmirad) {
    listener_.answered(r_, static_cast<int>(r_.lines.size()) - 1);
  }
  send_line(pelmirad_kind(r_, bytes), bytes, true);
}

std::size_t CheckSystem::receive(int, char* buffer, std::size_t capacity, int wait_ms) {
  // What has come is in the socket; pelmirad's receive waits only for the first bytes.
  const long long until = elapsed() + wait_ms;
  take(0);
  while (r_.received.empty() && !r_.ended() && elapsed() < until) take(until - elapsed());
  for (std::size_t before = 0; before != r_.received.size() && !r_.ended();) {
    before = r_.received.size();
    take(0);
  }
  const std::size_t n = std::min(capacity, r_.received.size());
  std::memcpy(buffer, r_.received.data(), n);
  r_.read_ms = elapsed();
  r_.read_size = n;
  // The rest of a list that filled the read, for the report: what pelmirad read is settled.
  if (n >= kReplySize) wait_until(r_.read_ms + 1000, false);
  if (listener_.read(r_)) ask(LineKind::users, kUsersRequest);
  return n;
}

void CheckSystem::ask(LineKind kind, std::string_view line) {
  send_line(kind, line, false);
  wait_until(r_.lines.back().at_ms + kAnswerMs, true);
  listener_.answered(r_, static_cast<int>(r_.lines.size()) - 1);
}

void CheckSystem::await_answer() {
  const long long from = r_.lines.empty() ? r_.connected_ms : r_.lines.back().at_ms;
  wait_until(from + kAnswerMs, true);
  // A node that leaves unproto mode says so before anything else goes.
  if (!r_.lines.empty() && r_.lines.back().kind == LineKind::calls) {
    listener_.answered(r_, static_cast<int>(r_.lines.size()) - 1);
  }
}

void CheckSystem::hang_up() {
  // The node's end follows the check's: what it sends until then is recorded.
  link_.shut_down();
  const long long until = elapsed() + kCloseMs;
  while (!r_.ended() && elapsed() < until) take(until - elapsed());
  link_.close();
}
