#include "check/session/check_system.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "check/linbpq/node_answers.h"
#include "check/linbpq/node_rules.h"
#include "check/session/answer_framing.h"
#include "node/exchange.h"
#include "system/tcp_client.h"
#include "text/ascii.h"

namespace {

// The most the check waits for the node's end of the connection once it has sent its own.
constexpr long long kCloseMs = 2000;

// How long the node must have been quiet after what has come of the answer to line `awaited`
// (-1: the greeting) for the wait to end: 0 at once, -1 while more must come. The one rule: a wait
// ends once the framing shows the answer complete, or, where its bytes cannot tell, once the node
// has been quiet for kQuietMs. `read_full_ends`: a heard list that fills pelmirad's one read is
// complete for pelmirad.
long long quiet_needed(const Recording& r, const AnswerFraming& f, int awaited,
                       bool read_full_ends) {
  if (r.ended()) return 0;
  const Framed& a = f.answer(awaited);
  if (read_full_ends && a.to >= kReplySize) return 0;
  switch (a.ending) {
    case Ending::whole:
      return 0;
    case Ending::quiet:
      // An application the session landed in may never answer: its quiet is the end, once the
      // node's console would have answered the line, had the words been a connect text's.
      if (a.length() == 0 && a.took == Took::not_console) return kConsoleAnswersMs;
      return a.length() > 0 ? kQuietMs : -1;
    case Ending::more:
      break;
  }
  return -1;
}

// The kind of pelmirad's next line: its script's, in the script's order, then each beacon's
// unproto line and calls line.
LineKind pelmirad_kind(const Recording& r, std::string_view line) {
  if (r.lines.size() < kScriptLines) return line_kind(kScript[r.lines.size()].line);
  return starts_with(line, kUnprotoCommand) ? LineKind::unproto : LineKind::calls;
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
      reframe();
      break;
    case NodeLink::Read::quiet:
      break;
    case NodeLink::Read::ended:
    case NodeLink::Read::reset:
      if (r_.ended_ms < 0) {
        r_.ended_ms = elapsed();
        reframe();
      }
      break;
  }
}

int CheckSystem::pelmirads_last_line() const {
  for (int i = last_line(); i >= 0; --i) {
    if (r_.lines[static_cast<std::size_t>(i)].by_pelmirad) return i;
  }
  return -1;
}

void CheckSystem::wait_until(int awaited, long long until_ms) {
  for (;;) {
    // The heard list has begun: the check's request for the sessions may go at once.
    if (awaited >= 0 && awaited == last_line() &&
        r_.lines[static_cast<std::size_t>(awaited)].kind == LineKind::heard_request &&
        framing_.answer(awaited).took == Took::command && r_.read_ms < 0 &&
        listener_.ask_ahead(r_, framing_)) {
      ask_sessions_ahead();
    }
    const long long quiet = quiet_needed(r_, framing_, awaited, r_.read_ms < 0);
    const long long now = elapsed();
    long long wait = until_ms - now;
    if (quiet >= 0) {
      long long since = r_.arrivals.empty() ? r_.connected_ms : r_.arrivals.back().second;
      // An answer not begun is awaited from its line.
      if (awaited >= 0 && framing_.answer(awaited).length() == 0) {
        since = std::max(since, r_.lines[static_cast<std::size_t>(awaited)].at_ms);
      }
      if (since + quiet <= now) {
        // The answer's bytes told no end: the transcript says so.
        const bool told = std::any_of(r_.quiet.begin(), r_.quiet.end(),
                                      [&](const auto& q) { return q.first == awaited; });
        if (quiet > 0 && !told) r_.quiet.emplace_back(awaited, now - since);
        break;
      }
      wait = std::min(wait, since + quiet - now);
    }
    if (wait <= 0) break;
    take(wait);
  }
  tell_answers();
}

void CheckSystem::pause(unsigned seconds) {
  wait_until(pelmirads_last_line(), elapsed() + seconds * 1000LL);
}

void CheckSystem::tell_answers(int through) {
  // The probes' answers are told after pelmirad's exchange, whenever they came.
  if (!probes_told_) return;
  told_.resize(r_.lines.size(), false);
  for (int i = 0; i <= last_line(); ++i) {
    const SentLine& line = r_.lines[static_cast<std::size_t>(i)];
    if (line.by_pelmirad || told_[static_cast<std::size_t>(i)]) continue;
    if (i > through && !r_.ended() && framing_.answer(i).ending != Ending::whole) return;
    told_[static_cast<std::size_t>(i)] = true;
    listener_.answered(r_, framing_, i);
  }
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
  reframe();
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
  const std::size_t length = first_command_length(line);
  if (!is_command(kind) || length == line.size()) return std::string(line);
  return std::string(line.substr(0, length)) + "\r";
}

}  // namespace

void CheckSystem::send_line(LineKind kind, std::string_view line, bool by_pelmirad) {
  std::string sent = guarded(kind, line, unproto_mode_);
  r_.lines.push_back({kind, std::string(line), sent, by_pelmirad, elapsed(), r_.received.size()});
  unproto_mode_ = kind == LineKind::unproto;
  reframe();
  link_.send(sent);
}

void CheckSystem::send(int, std::string_view bytes) {
  // The answer to pelmirad's last line, or the greeting, is what pelmirad met; a probe's answer
  // was told when it was complete.
  if (r_.lines.empty() || r_.lines.back().by_pelmirad) {
    listener_.answered(r_, framing_, static_cast<int>(r_.lines.size()) - 1);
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
  // Only what the node sent pelmirad: never the answer to a line the check sent ahead.
  const std::size_t n = std::min(capacity, pelmirads_part(r_, framing_));
  std::memcpy(buffer, r_.received.data(), n);
  r_.read_ms = elapsed();
  r_.read_size = n;
  // The rest of a list that filled the read, for the report: what pelmirad read is settled.
  const int heard = pelmirads_last_line();
  if (n >= kReplySize) wait_until(heard, r_.read_ms + 1000);
  if (listener_.read(r_, framing_)) ask_sessions_ahead();
  return n;
}

void CheckSystem::ask(LineKind kind, std::string_view line) {
  send_line(kind, line, false);
  const int i = last_line();
  wait_until(i, r_.lines.back().at_ms + kAnswerMs);
  // The check asks only once pelmirad's exchange is told.
  probes_told_ = true;
  tell_answers(i);
}

void CheckSystem::ask_ahead(LineKind kind, std::string_view line) {
  send_line(kind, line, false);
}

void CheckSystem::tell_probes() {
  probes_told_ = true;
  int last = -1;
  for (int i = 0; i <= last_line(); ++i) {
    if (!r_.lines[static_cast<std::size_t>(i)].by_pelmirad) last = i;
  }
  if (last < 0) return;
  wait_until(last, r_.lines[static_cast<std::size_t>(last)].at_ms + kAnswerMs);
  tell_answers(last);
}

void CheckSystem::ask_sessions_ahead() {
  for (const SentLine& line : r_.lines) {
    if (line.kind == LineKind::users) return;
  }
  ask_ahead(LineKind::users, kUsersRequest);
  ask_ahead(LineKind::links, kLinksRequest);
}

void CheckSystem::await_answer() {
  const int i = last_line();
  const long long from = r_.lines.empty() ? r_.connected_ms : r_.lines.back().at_ms;
  wait_until(i, from + kAnswerMs);
  // A node that leaves unproto mode says so before anything else goes.
  if (!r_.lines.empty() && r_.lines.back().kind == LineKind::calls) {
    listener_.answered(r_, framing_, i);
  }
}

void CheckSystem::hang_up() {
  // The node's end follows the check's: what it sends until then is recorded.
  r_.shut_ms = elapsed();
  link_.shut_down();
  const long long until = elapsed() + kCloseMs;
  while (!r_.ended() && elapsed() < until) take(until - elapsed());
  link_.close();
  probes_told_ = true;
  tell_answers(last_line());
  listener_.closed(r_);
}
