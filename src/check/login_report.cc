#include "check/login_report.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

#include "check/node_answers.h"
#include "check/node_rules.h"
#include "check/recording.h"
#include "check/report.h"
#include "check/settings_check.h"
#include "node/exchange.h"
#include "text/ascii.h"

namespace {

constexpr long long kLoginPauseMs = kLoginPause * 1000LL;
constexpr std::size_t npos = std::string_view::npos;
// Advice shared by several findings. It is worded to follow a colon, a semicolon or a comma in the
// middle of a sentence, so it has no capital and no full stop.
constexpr char kTelnetConsole[] =
    "set TELNETPORT to the port that TCPPORT names in the node's telnet port";

// Where the first `prompt` at or after `from` ends in `text`, or npos.
std::size_t after_prompt(std::string_view text, std::size_t from, std::string_view prompt) {
  if (prompt.empty()) return npos;
  const std::size_t at = text.find(prompt, from);
  return at == npos ? at : at + prompt.size();
}

// The last line of a greeting or an answer: the prompt that waits for the next line.
std::string last_line(std::string_view text) {
  if (starts_with(text, kNegotiation)) text.remove_prefix(kNegotiation.size());
  const std::size_t end = text.find_last_of("\r\n");
  return std::string(end == npos ? text : text.substr(end + 1));
}

// Where the answer to pelmirad's line `i` ends as pelmirad met it: where its next line's begins.
std::size_t met_until(const Recording& r, std::size_t i) {
  return i + 1 < r.lines.size() ? r.lines[i + 1].answer_from : r.received.size();
}

// The node closed the connection before pelmirad's line `i` went, or before now.
bool closed_before(const Recording& r, std::size_t i) {
  // An end at the very millisecond of the line counts as before it: with ended_ms 400, a line at
  // 400 gives true and one at 399 gives false. An index past the last line means the line never
  // went, so an end at whatever time counts.
  return r.ended() && (i >= r.lines.size() || r.ended_ms <= r.lines[i].at_ms);
}

// When byte `end - 1` came, from pelmirad's line `i` (-1: the connect).
long long came_ms(const Recording& r, std::size_t end, int i) {
  const long long from = i < 0 ? r.connected_ms : r.lines[static_cast<std::size_t>(i)].at_ms;
  return r.arrived_ms(end - 1) - from;
}

// Where the answer to the password ends: where the node's answer to "mhv" begins, or at the end of
// what came.
std::size_t password_answer_end(const Recording& r) {
  const int request = r.line_of(LineKind::heard_request);
  if (request == kNoLine) return r.received.size();
  const std::string_view heard = r.command_answer(request);
  if (prompt_length(heard) == 0) return r.received.size();
  return static_cast<std::size_t>(heard.data() - r.received.data());
}

}  // namespace

// may_retry decides what a node without a free session means: a reason to try once more, or a
// finding.
LoginReport::LoginReport(const CheckedSettings& settings, Report& report, bool may_retry)
    : c_(settings), report_(report), may_retry_(may_retry) {}

std::string LoginReport::node() const {
  // Names both settings, for failures where either the address or the port may be the wrong one.
  return c_.where(Setting::TELNETIP) + ", " + c_.where(Setting::TELNETPORT);
}

std::string LoginReport::shown_text(std::string_view text) const {
  return c_.guard.shown_node_text(text);
}

bool LoginReport::ended(std::string_view text, bool closed, const std::string& where,
                        const char* when) {
  if (contains(text, kNoFreeSessions)) {
    if (may_retry_) {
      busy_ = true;
      report_.line("  the node has no free session: " + shown_text(text) +
                   "; a pelmirad cycle may hold one for some " + std::to_string(kRetryMs / 1000) +
                   " s, so the check tries again once it could have ended");
    } else {
      report_.error("node", "the node still has no free session: " + shown_text(text) +
                                "; longer than a pelmirad cycle holds one, every telnet session "
                                "it allows (MAXSESSIONS in its telnet port) is in use, and "
                                "pelmirad is turned away the same way");
    }
  } else if (contains(text, kTooManyAttempts)) {
    report_.error(where, "the node ended the session: " + shown_text(text));
  } else if (closed) {
    report_.error("node", std::string("the node closed the connection ") + when +
                              (text.empty() ? "" : ", after " + shown_text(text)) +
                              ": it stopped or restarted, and pelmirad's cycle would end the "
                              "same way");
  } else {
    return false;
  }
  return true;
}

bool LoginReport::login(const Recording& r) {
  std::size_t at = 0;
  return greeting(r, at) && user(r, at) && password(r, at);
}

// Both values are in network byte order, as s_addr holds it, hence ntohs for the text: port 8010
// is stored as the bytes 1F 4A, which a little-endian machine would print as 18975.
void LoginReport::connecting(std::uint32_t address, std::uint16_t port) {
  in_addr shown_address{};
  shown_address.s_addr = address;
  name_ =
      (c_.hidden(Setting::TELNETIP) ? std::string("(TELNETIP)")
                                    : std::string(inet_ntoa(shown_address))) +
      ":" +
      (c_.hidden(Setting::TELNETPORT) ? std::string("(TELNETPORT)") : std::to_string(ntohs(port)));
  report_.line("node " + name_ + ":");
}

bool LoginReport::connected(const Recording& r) {
  if (r.connect_error == 0) {
    report_.line("  connected after " + ms(r.connected_ms));
    return true;
  }
  // An address inet_addr refuses is the settings' finding; the failed connect follows from it.
  const bool refused_address = !read_address(text_of(c_.values.TELNETIP)).valid;
  report_.consequences(refused_address);
  connect_failed(r);
  // The mark is state in the report, so it has to be taken back, or later findings would count as
  // consequences too.
  report_.consequences(false);
  return false;
}

void LoginReport::connect_failed(const Recording& r) {
  const int error = r.connect_error;
  if (error == ETIMEDOUT) {
    report_.error(node(), "no answer from " + name_ + " within 5 s");
  } else if (error == ECONNREFUSED && r.ipv6_only) {
    report_.error("node",
                  "the node's telnet port takes connections on ::1, the IPv6 loopback, "
                  "but refuses " +
                      name_ +
                      ": it listens on IPv6 alone, and pelmirad connects over IPv4; set "
                      "IPV4=1 in the node's telnet port");
  } else if (error == ECONNREFUSED || error == ECONNRESET) {
    report_.error("node", std::string(std::strerror(error)) + " at " + name_ +
                              ": the node is not running, or this is not its telnet console; if "
                              "it runs, " +
                              kTelnetConsole + " (" + c_.where(Setting::TELNETPORT) + ")");
  } else {
    report_.error(node(), std::string(std::strerror(error)) + " at " + name_);
  }
}

// A prompt slower than pelmirad's pause lets two login lines reach the node in one read, and the
// node then drops the second.
void LoginReport::prompt_time(long long came, const std::string& what, const std::string& where) {
  report_.line("  " + what + " after " + ms(came));
  if (came > kLoginPauseMs) {
    report_.warning(where, what + " took " + ms(came) +
                               ", longer than the 1 s pelmirad waits before its next line: two "
                               "lines can then arrive in one read, and the node drops the second");
  }
}

// The node's USER line that takes pelmirad's login. The login is never quoted: nothing in the
// file tells a user name from a password.
std::string LoginReport::user_entry() const {
  // The call is filled in unless it is empty or hidden; then its placeholder stays. With MYCALL
  // set to N0CALL the line reads USER=(USERNAME),(PASSWD),N0CALL, where the closing comma leaves
  // the fourth field, the application, empty.
  const std::string call = text_of(c_.values.MYCALL).empty() || c_.hidden(Setting::MYCALL)
                               ? std::string("(MYCALL)")
                               : std::string(text_of(c_.values.MYCALL));
  return "the node's telnet port needs the line USER=(USERNAME),(PASSWD)," + call +
         ", in its CONFIG: the user name of " + c_.where(Setting::USERNAME) +
         " in place of (USERNAME), the password of " + c_.where(Setting::PASSWD) +
         " in place of (PASSWD), and an empty application field";
}

bool LoginReport::greeting(const Recording& r, std::size_t& at) {
  // The greeting ends in the node's "user:", however late it came; a prompt of the sysop's own
  // ends with what came before pelmirad's user name.
  const std::string_view all = r.received;
  std::size_t end = after_prompt(all, 0, kUserPrompt);
  if (end == npos) end = r.lines.empty() ? all.size() : r.lines[0].answer_from;
  // A greeting that came only after pelmirad's user name is what came before its password.
  if (end == 0 && !r.lines.empty()) end = met_until(r, 0);
  const std::string_view text = all.substr(0, end);
  if (ended(text, !contains(text, kUserPrompt) && closed_before(r, 0), node(), "at once")) {
    return false;
  }
  if (text.empty()) {
    const long long silent = (r.read_ms >= 0 ? r.read_ms : r.lines.back().at_ms) / 1000;
    report_.error(node(), "the node accepted the connection and said nothing for " +
                              std::to_string(silent) +
                              " s; LinBPQ's telnet console greets at once, so this is another "
                              "service (the node's HTTPPORT or FBBPORT, say): " +
                              kTelnetConsole);
    return false;
  }
  if (starts_with(text, kHttp)) {
    report_.error(node(), "this port answers in HTTP, as the node's web port (HTTPPORT) does: " +
                              std::string(kTelnetConsole));
    return false;
  }
  if (!starts_with(text, kNegotiation) && !contains(text, kUserPrompt)) {
    report_.error(node(),
                  "no telnet negotiation and no \"user:\" prompt, so this is no LinBPQ "
                  "telnet console: " +
                      shown_text(text) + "; " + kTelnetConsole);
    return false;
  }
  at = end;
  if (contains(text, kUserPrompt)) {
    prompt_time(came_ms(r, end, -1), "greeting and \"user:\"", node());
    return true;
  }
  login_prompt_ = last_line(text);
  prompt_time(came_ms(r, end, -1), "greeting and the login prompt " + quoted(login_prompt_),
              node());
  report_.line(
      "  the node's own login prompt (LOGINPROMPT in its telnet port), which is fine: pelmirad "
      "waits for no prompt, and the check waits pelmirad's second before each line");
  return true;
}

bool LoginReport::user(const Recording& r, std::size_t& at) {
  const std::string where = c_.where(Setting::USERNAME);
  const std::string_view all = r.received;
  const std::size_t asked = after_prompt(all, at, kPasswordPrompt);
  const std::size_t again = after_prompt(all, at, login_prompt_);
  std::size_t end = std::min(asked, again);
  if (end == npos) end = std::max(at, met_until(r, 0));
  const std::string_view text = all.substr(at, end - at);
  if (again != npos && again <= end) {
    report_.error(where, "the node has no user " + c_.quote(Setting::USERNAME) +
                             " and asks for the user again (user names are compared exactly, "
                             "case included); " +
                             user_entry());
    return false;
  }
  if (ended(text, asked == npos && closed_before(r, 1), where, "after the user name")) {
    return false;
  }
  if (text.empty()) {
    report_.error(where, "no password prompt came before pelmirad sent the password");
    return false;
  }
  at = end;
  if (asked != npos) {
    prompt_time(came_ms(r, end, 0), "\"password:\"", where);
    return true;
  }
  password_prompt_ = last_line(text);
  prompt_time(came_ms(r, end, 0), "the password prompt " + quoted(password_prompt_), where);
  report_.line(
      "  the node's own password prompt (PASSWORDPROMPT in its telnet port), which is fine");
  return true;
}

bool LoginReport::password(const Recording& r, std::size_t at) {
  const std::string where = c_.where(Setting::PASSWD);
  const std::string_view all = r.received;
  const std::size_t end = std::max(at, password_answer_end(r));
  const std::string answer = without_stale_notices(all.substr(at, end - at));
  const std::string_view text = answer;
  if (after_prompt(text, 0, password_prompt_) != npos) {
    report_.error(where, "the node refused the password for " + c_.quote(Setting::USERNAME) +
                             " and asks for it again (passwords are compared exactly); " +
                             user_entry());
    return false;
  }
  // A node that ends the session once it has echoed the line end of the password closed it after
  // the login, though the check's heard request went before the end came.
  const bool echo_alone = part(text, starts_with(text, "\r\n") ? 2 : 0).empty();
  const bool closed = closed_before(r, 2) || (r.ended() && echo_alone && end >= all.size());
  if (ended(text, closed, where, "after the login")) return false;
  if (text.empty()) {
    report_.error("node", "no answer to the password before pelmirad's next line");
    return false;
  }
  prompt_time(came_ms(r, at + 1, 1), "connect text", where);
  report_.line("  connect text: " + shown_text(part(text, starts_with(text, "\r\n") ? 2 : 0)));
  return true;
}
