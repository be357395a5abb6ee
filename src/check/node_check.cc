#include "check/node_check.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "beacon/beacon.h"
#include "beacon/heard_list.h"
#include "check/node_answers.h"
#include "check/node_session.h"
#include "check/report.h"
#include "check/settings_check.h"
#include "node/exchange.h"
#include "system/system.h"
#include "system/tcp_client.h"
#include "text/ascii.h"

namespace {

constexpr int kConnectMs = 5000;
// Long enough for a pelmirad cycle that holds a session to end: its time script, two beacon lines
// and the close.
constexpr long long kRetryMs = (kScriptSeconds + 3) * 1000LL;
// pelmirad's pauses: between the login lines, and from the heard-list request to its one read.
constexpr long long kLoginPauseMs = kLoginPause * 1000LL;
constexpr long long kHeardPauseMs = kHeardPause * 1000LL;
// LinBPQ's telnet console opens every session with WILL SUPPRESS-GO-AHEAD and WILL ECHO, whatever
// login prompt its sysop has set; other services of the node do not.
constexpr std::string_view kNegotiation = "\xff\xfb\x03\xff\xfb\x01";
constexpr std::string_view kUserPrompt = "user:";
constexpr std::string_view kPasswordPrompt = "password:";
constexpr std::string_view kNoFreeSessions = "No Free Sessions";
constexpr std::string_view kTooManyAttempts = "Too many attempts - Disconnected";
constexpr char kTelnetConsole[] =
    "set TELNETPORT to the port that TCPPORT names in the node's telnet port";

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool ends_with(std::string_view text, std::string_view end) {
  return !end.empty() && text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The node refuses the session for good with one of these.
bool refused(std::string_view text) {
  return contains(text, kTooManyAttempts) || contains(text, kNoFreeSessions);
}

bool greeted(std::string_view text, std::string_view) {
  return ends_with(text, kUserPrompt) || refused(text);
}

// The password prompt, or the login prompt `want` again.
bool user_answered(std::string_view text, std::string_view want) {
  return ends_with(text, kPasswordPrompt) || ends_with(text, want) || refused(text);
}

bool prompted(std::string_view text, std::string_view want) {
  return ends_with(text, want) || refused(text);
}

// The last line of a greeting or an answer: the prompt that waits for the next line.
std::string last_line(std::string_view text) {
  if (starts_with(text, kNegotiation)) text.remove_prefix(kNegotiation.size());
  const std::size_t end = text.find_last_of("\r\n");
  return std::string(end == std::string_view::npos ? text : text.substr(end + 1));
}

// The greeting without the notices of an earlier session that reached it: "user:" followed by them
// is still the node's own prompt.
std::string_view without_stale_notices(std::string_view text) {
  for (;;) {
    const std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string_view::npos) return text;
    const std::size_t line_break = text.find_last_of("\r\n", end);
    const std::size_t start = line_break == std::string_view::npos ? 0 : line_break + 1;
    const std::string_view line = text.substr(start, end + 1 - start);
    std::size_t notice = 0;
    while (notice < line.size() && !is_stale_notice(line.substr(notice))) ++notice;
    if (notice == line.size()) return text;
    text = text.substr(0, start + notice);
  }
}

// A line the check or pelmirad sends, quoted, unless a value in it may show the password.
std::string shown_line(const CheckedSettings& c, std::string_view line,
                       std::initializer_list<Setting> settings) {
  for (const Setting setting : settings) {
    if (c.hidden(setting)) {
      return "(a line with " + std::string(field_of(setting).name) + " in it, not shown)";
    }
  }
  return quoted(c.guard.redact(line));
}

std::string ms(long long value) {
  return std::to_string(value) + " ms";
}

const char* verdict_text(Verdict verdict) {
  switch (verdict) {
    case Verdict::picked:
      return "picked";
    case Verdict::own_call:
      return "own call";
    case Verdict::days_ago:
      return "heard days ago";
    case Verdict::too_old:
      return "too old";
    case Verdict::not_a_station:
      return "not a station line";
    case Verdict::after_five:
      return "after the first five";
  }
  return "";
}

// One line of the heard list after its verdict, its trailing blanks cut.
std::string verdict_row(const char* verdict, std::string_view line) {
  line = trimmed_end(line);
  char row[32];
  std::snprintf(row, sizeof row, "    %-21s ", verdict);
  return row + shown(line);
}

// Prints what pelmirad's reader makes of the one read, with pelmirad's own selection.
class Verdicts : public HeardListener {
 public:
  Verdicts(const CheckedSettings& c, Report& report, bool empty)
      : c_(c), report_(report), empty_(empty) {}
  void line(std::string_view text, Verdict verdict) override {
    report_.line(verdict_row(verdict_text(verdict), text));
  }
  void too_short() override {
    // An empty list is the node's state, not a setting's; the caller says what it means.
    if (empty_) return;
    report_.error(c_.where(Setting::MHPORT),
                  "pelmirad's one read ends fewer than 10 characters after the separator line, "
                  "so it prints \"no mh calls!\" and sends nothing");
  }
  void picked(const char* list, int count) override {
    if (count == 0) {
      report_.warning(c_.where(Setting::MHHOURS),
                      "no station qualifies: pelmirad prints \"No Calls older than " +
                          (c_.hidden(Setting::MHHOURS) ? std::string("(MHHOURS, not shown)")
                                                       : std::to_string(c_.values.MHHOURS)) +
                          "hrs\" and sends nothing");
      return;
    }
    beacons.push_back(list);
  }
  // The two lines pelmirad sends for each list with stations.
  void show_beacons() {
    for (const std::string& list : beacons) {
      report_.line("  pelmirad would send:");
      report_.line("    " + shown_line(c_, unproto_line(c_.values).view(),
                                       {Setting::MHPORT, Setting::UI, Setting::DIGI}));
      report_.line("    " + shown_line(c_, text_line(list).view(), {}));
    }
  }
  std::vector<std::string> beacons;

 private:
  const CheckedSettings& c_;
  Report& report_;
  bool empty_;
};

class NodeCheck {
 public:
  NodeCheck(const CheckedSettings& c, Report& report)
      : c_(c), report_(report), session_(link_, c.guard) {}

  // `may_retry`: a node with no free session is only noted, for the caller to try again.
  NodeCheck(const CheckedSettings& c, Report& report, bool may_retry) : NodeCheck(c, report) {
    may_retry_ = may_retry;
  }

  // The unproto line is always tried: it transmits nothing, and only the node knows whether the
  // port takes unproto frames.
  void run() {
    if (!connect() || !greeting() || !user() || !password()) return;
    if (heard_list() && unproto_mode()) session_call();
  }
  bool busy() const { return busy_; }

 private:
  std::string node() const {
    return c_.where(Setting::TELNETIP) + ", " + c_.where(Setting::TELNETPORT);
  }

  // A value as the node needs it in its configuration, or its name where it may show the
  // password.
  std::string value_or_name(Setting setting) const {
    const std::string value = text_field(c_.values, field_of(setting));
    return value.empty() || c_.hidden(setting) ? "(" + std::string(field_of(setting).name) + ")"
                                               : value;
  }

  // The node's USER line that takes pelmirad's login.
  std::string user_entry() const {
    // The login is never quoted: nothing in the file tells a user name from a password.
    return "the node's telnet port needs the line USER=(USERNAME),(PASSWD)," +
           value_or_name(Setting::MYCALL) + ", in its CONFIG: the user name of " +
           c_.where(Setting::USERNAME) + " in place of (USERNAME), the password of " +
           c_.where(Setting::PASSWD) + " in place of (PASSWD), and an empty application field";
  }

  bool connect() {
    const std::uint32_t address = node_address(c_.values);
    const std::uint16_t port = node_port(c_.values);
    in_addr shown_address{};
    shown_address.s_addr = address;
    const std::string name =
        (c_.hidden(Setting::TELNETIP) ? std::string("(TELNETIP)")
                                      : std::string(inet_ntoa(shown_address))) +
        ":" + (c_.hidden(Setting::TELNETPORT) ? std::string("(TELNETPORT)") : std::to_string(port));
    report_.line("node " + name + ":");
    if (!link_.is_open()) {
      report_.error(node(), "no socket: " + std::string(std::strerror(errno)));
      return false;
    }
    const long long start = monotonic_ms();
    const int error = link_.connect(address, htons(port), kConnectMs);
    if (error == ETIMEDOUT) {
      report_.error(node(), "no answer from " + name + " within 5 s");
      return false;
    }
    // On loopback, a node that listens on IPv6 alone refuses the IPv4 connection pelmirad makes.
    if (error == ECONNREFUSED && (ntohl(address) >> 24) == 127 &&
        ipv6_loopback_takes(htons(port), kConnectMs)) {
      report_.error("node",
                    "the node's telnet port takes connections on ::1, the IPv6 "
                    "loopback, but refuses " +
                        name +
                        ": it listens on IPv6 alone, and pelmirad connects over IPv4; "
                        "set IPV4=1 in the node's telnet port");
      return false;
    }
    if (error == ECONNREFUSED || error == ECONNRESET) {
      report_.error("node", std::string(std::strerror(error)) + " at " + name +
                                ": the node is not running, or this is not its telnet "
                                "console; if it runs, " +
                                kTelnetConsole + " (" + c_.where(Setting::TELNETPORT) + ")");
      return false;
    }
    if (error != 0) {
      report_.error(node(), std::string(std::strerror(error)) + " at " + name);
      return false;
    }
    report_.line("  connected after " + ms(monotonic_ms() - start));
    session_.mark();
    return true;
  }

  // A prompt that took longer than pelmirad's pause lets two login lines reach the node in one
  // read, and the node then drops the second.
  void prompt_time(const Answer& answer, const std::string& what, const std::string& where) {
    report_.line("  " + what + " after " + ms(answer.first_ms));
    if (answer.last_ms > kLoginPauseMs) {
      report_.warning(where, what + " took " + ms(answer.last_ms) +
                                 ", longer than the 1 s pelmirad waits before its next line: "
                                 "two lines can then arrive in one read, and the node drops "
                                 "the second");
    }
  }

  // The node ended the session. Its own conditions are named as the node's; only the refusal
  // after too many logins is the login's.
  bool ended(const Answer& answer, const std::string& where, const char* when) {
    if (contains(answer.text, kNoFreeSessions)) {
      if (may_retry_) {
        busy_ = true;
        report_.line("  the node has no free session: " + session_.shown_text(answer.text) +
                     "; a pelmirad cycle may hold one for some " + std::to_string(kRetryMs / 1000) +
                     " s, so the check tries again once it could have ended");
        return true;
      }
      report_.error("node",
                    "the node still has no free session: " + session_.shown_text(answer.text) +
                        "; longer than a pelmirad cycle holds one, every telnet session "
                        "it allows (MAXSESSIONS in its telnet port) is in use, and "
                        "pelmirad is turned away the same way");
      return true;
    }
    if (contains(answer.text, kTooManyAttempts)) {
      report_.error(where, "the node ended the session: " + session_.shown_text(answer.text));
      return true;
    }
    if (answer.ended) {
      report_.error("node",
                    std::string("the node closed the connection ") + when +
                        (answer.text.empty() ? "" : ", after " + session_.shown_text(answer.text)) +
                        ": it stopped or restarted, and pelmirad's cycle would end the "
                        "same way");
      return true;
    }
    return false;
  }

  // In front of each login line: where the prompts are the node's own, the check cannot tell
  // an answer's end by its words, so it sends each line when pelmirad would, a second after the
  // last.
  void login_pause() {
    if (custom_) session_.pause_until(kLoginPauseMs);
  }

  bool greeting() {
    const Answer answer = session_.await(greeted, {});
    if (ended(answer, node(), "at once")) return false;
    const std::string_view text = without_stale_notices(answer.text);
    if (text.empty()) {
      report_.error(node(), std::string("the node accepted the connection and said nothing for "
                                        "10 s; LinBPQ's telnet console greets at once, so this "
                                        "is another service (the node's HTTPPORT or FBBPORT, "
                                        "say): ") +
                                kTelnetConsole);
      return false;
    }
    if (starts_with(text, "HTTP/")) {
      report_.error(node(), "this port answers in HTTP, as the node's web port (HTTPPORT) does: " +
                                std::string(kTelnetConsole));
      return false;
    }
    if (!starts_with(text, kNegotiation) && !ends_with(text, kUserPrompt)) {
      report_.error(node(),
                    "no telnet negotiation and no \"user:\" prompt, so this is no LinBPQ "
                    "telnet console: " +
                        session_.shown_text(text) + "; " + kTelnetConsole);
      return false;
    }
    login_prompt_ = last_line(text);
    custom_ = login_prompt_ != kUserPrompt;
    if (!custom_) {
      prompt_time(answer, "greeting and \"user:\"", node());
      return true;
    }
    prompt_time(answer, "greeting and the login prompt " + quoted(login_prompt_), node());
    report_.line(
        "  the node's own login prompt (LOGINPROMPT in its telnet port), which is fine: "
        "pelmirad waits for no prompt, and the check sends each line a second after "
        "the last, as pelmirad does");
    return true;
  }

  bool user() {
    login_pause();
    session_.send(login_line(text_of(c_.values.USERNAME)).view());
    const Answer answer = session_.await(user_answered, login_prompt_);
    const std::string where = c_.where(Setting::USERNAME);
    if (ends_with(answer.text, login_prompt_)) {
      report_.error(where, "the node has no user " + c_.quote(Setting::USERNAME) +
                               " and asks for the user again (user names are compared "
                               "exactly, case included); " +
                               user_entry());
      return false;
    }
    if (ended(answer, where, "after the user name")) return false;
    if (answer.first_ms < 0) {
      report_.error(where, "no password prompt within 10 s");
      return false;
    }
    password_prompt_ = ends_with(answer.text, kPasswordPrompt) ? std::string(kPasswordPrompt)
                                                               : last_line(answer.text);
    if (password_prompt_ == kPasswordPrompt) {
      prompt_time(answer, "\"password:\"", where);
      return true;
    }
    custom_ = true;
    prompt_time(answer, "the password prompt " + quoted(password_prompt_), where);
    report_.line(
        "  the node's own password prompt (PASSWORDPROMPT in its telnet port), which is "
        "fine");
    return true;
  }

  bool password() {
    login_pause();
    session_.send(login_line(text_of(c_.values.PASSWD)).view());
    const Answer answer = session_.await(prompted, password_prompt_);
    const std::string where = c_.where(Setting::PASSWD);
    if (ends_with(answer.text, password_prompt_)) {
      report_.error(where, "the node refused the password for " + c_.quote(Setting::USERNAME) +
                               " and asks for it again (passwords are compared exactly); " +
                               user_entry());
      return false;
    }
    if (ended(answer, where, "after the login")) return false;
    if (answer.first_ms < 0) {
      report_.error("node", "no answer to the password within 10 s");
      return false;
    }
    prompt_time(answer, "connect text", where);
    const std::string_view text = part(answer.text, answer.text.compare(0, 2, "\r\n") ? 0 : 2);
    report_.line("  connect text: " + session_.shown_text(text));
    const std::size_t sorry = text.find("Sorry, Application ");
    if (sorry != std::string_view::npos) {
      report_.warning(c_.where(Setting::USERNAME),
                      "the node's USER entry for this user has an application (its 4th field): " +
                          session_.shown_text(part(text, sorry, text.find('\r', sorry) - sorry)) +
                          "; once it runs, pelmirad's session lands in it and never sees "
                          "\"mhv\": leave the 4th field empty");
    }
    return true;
  }

  bool heard_list() {
    const WireLine request = heard_request(c_.values);
    session_.send(request.view());
    const long long read_at = session_.asked() + kHeardPauseMs;
    const Answer answer = session_.await();
    const std::string where = c_.where(Setting::MHPORT);
    const std::string asked = c_.hidden(Setting::MHPORT)
                                  ? "mhv (MHPORT not shown)"
                                  : shown(part(request.view(), 0, request.view().size() - 2));
    report_.line("  " + asked +
                 (answer.first_ms < 0 ? ": no answer" : ": answered after " + ms(answer.first_ms)));
    if (answer.first_ms < 0) {
      if (!ended(answer, where, "after \"mhv\"")) {
        report_.error("node", "no answer to \"mhv\" within 10 s");
      }
      return false;
    }
    switch (classify_heard_answer(answer.text)) {
      case HeardAnswer::not_console:
        report_.error(c_.where(Setting::USERNAME),
                      "the answer to \"mhv\" is no answer of the node's console: " +
                          session_.shown_text(answer.text) +
                          "; does the node's USER entry have an application (its 4th field)?");
        return false;
      case HeardAnswer::invalid_port:
        report_.error(where, "the node has no port " + c_.quote(Setting::MHPORT));
        return false;
      case HeardAnswer::mheard_off:
        report_.error(where, "the node keeps no heard list on port " + c_.quote(Setting::MHPORT) +
                                 " (MHEARD=N in its PORT)");
        return false;
      case HeardAnswer::no_port_number:
        report_.error(where, "no port number: the node asks for one");
        return false;
      case HeardAnswer::no_separator: {
        const std::string_view first = console_answer(answer.text);
        report_.error(where, contains(first, "MHeard List")
                                 ? "the node's heard list has no separator line (a LinBPQ "
                                   "release before 2018), so pelmirad finds no list in it"
                                 : "the node answers " + session_.shown_text(first) +
                                       ", and pelmirad finds no heard list in it");
        return false;
      }
      case HeardAnswer::list:
        break;
    }
    // When each byte came decides what the one read sees.
    const std::string_view arrived = session_.received_by(read_at);
    const std::string_view read = reply_text(arrived);
    const std::size_t in_read = read.find("\n" + std::string(kSeparator));
    if (in_read == std::string_view::npos ||
        read.find('\n', in_read + 1) == std::string_view::npos) {
      if (arrived.size() >= kReplySize) {
        report_.error(where, "the separator line lies beyond pelmirad's one read of " +
                                 std::to_string(kReplySize) +
                                 " bytes: greeting, connect text and list header take more");
      } else {
        report_.error(where, "the heard list came " + ms(answer.last_ms) +
                                 " after the request, later than the 5 s pelmirad waits: its "
                                 "one read sees none of it");
      }
      return false;
    }
    if (answer.last_ms > kHeardPauseMs) {
      report_.warning(where, "the answer was still arriving " + ms(answer.last_ms) +
                                 " after the request; pelmirad reads once, after 5 s");
    }
    const bool empty = lists_no_station(answer.text);
    cut(read);
    Verdicts verdicts(c_, report_, empty);
    report_.line("  the heard list, as pelmirad's reader judges it:");
    scan_heard(read, c_.values, verdicts);
    beyond(read);
    verdicts.show_beacons();
    if (!empty) return true;

    // Nobody heard yet is no fault of the settings, unless the port cannot beacon at all: the
    // unproto line tells, and nothing goes on air.
    report_.line("  the list is empty; the unproto line tells whether this port can beacon:");
    if (unproto_mode()) {
      report_.warning(where, "port " + c_.quote(Setting::MHPORT) +
                                 " lists no station: the node has heard nobody on it yet, so "
                                 "pelmirad prints \"no mh calls!\" and sends nothing; a "
                                 "station heard later is announced");
    }
    return false;
  }

  // Where the one read of 2000 bytes ends.
  void cut(std::string_view read) {
    const std::string& all = session_.bytes();
    if (read.size() >= all.size()) {
      report_.line("  pelmirad's one read takes all " + std::to_string(all.size()) +
                   " bytes the node sent");
      return;
    }
    const std::size_t line_start = read.rfind('\n') + 1;
    report_.line("  pelmirad's one read takes " + std::to_string(read.size()) + " of the " +
                 std::to_string(all.size()) + " bytes the node sent" +
                 (line_start < read.size()
                      ? ", and ends inside the line " + quoted(read.substr(line_start))
                      : ", and ends at a line end"));
  }

  // The lines the node sent that the one read never sees.
  void beyond(std::string_view read) {
    for (const std::string_view line : lines_beyond(session_.bytes(), read.size())) {
      report_.line(verdict_row("beyond the read", line));
    }
  }

  // The call the node sends the beacon under is the session's, as its "users" list names it;
  // MYCALL must keep that call's repeated beacon out of the next one.
  void session_call() {
    session_.send("users\r");
    const Answer answer = session_.await();
    const std::vector<std::string_view> calls = session_calls(answer.text);
    // With sessions of other users beside it, this one is not told apart.
    if (calls.empty() || std::any_of(calls.begin(), calls.end(),
                                     [&](std::string_view call) { return call != calls[0]; })) {
      return;
    }
    const std::string_view call = calls[0];
    report_.line("  the node lists this session under " + session_.shown_text(call) +
                 ", the call the beacon goes out under");
    const std::string_view mycall = text_of(c_.values.MYCALL);
    if (mycall.empty() || starts_with(call, mycall)) return;
    const std::string_view base = part(call, 0, call.find('-'));
    report_.warning(c_.where(Setting::MYCALL),
                    c_.quote(Setting::MYCALL) + " does not keep out " + session_.shown_text(call) +
                        ", the call the node sends the beacon under: a digipeater's copy of the "
                        "beacon comes back into the heard list under it and is announced with "
                        "the next beacon; set MYCALL to " +
                        session_.shown_text(base));
  }

  // Sends the unproto line and leaves unproto mode at once; true when the node took the line.
  bool unproto_mode() {
    const WireLine line = unproto_line(c_.values);
    session_.send(line.view());
    const Answer answer = session_.await();
    const std::string_view first = console_answer(answer.text);
    report_.line("  " + shown_line(c_, line.view(), {Setting::MHPORT, Setting::UI, Setting::DIGI}) +
                 ": " + session_.shown_text(answer.text));
    const std::string mhport = c_.where(Setting::MHPORT);
    if (first == "Unproto Mode - enter ctrl/z or /ex to exit") {
      // Leave at once: nothing is sent in unproto mode but the line that ends it.
      session_.send("\x1a\r");
      const Answer ok = session_.await();
      report_.line("  left unproto mode with Ctrl-Z: " + session_.shown_text(ok.text));
      if (console_answer(ok.text) != "Ok") {
        report_.error(mhport, "the node did not answer Ctrl-Z with \"Ok\"");
      }
      return true;
    }
    if (ended(answer, mhport, "after the unproto line")) return false;
    if (first == "Invalid Call") {
      report_.error(c_.where(Setting::UI) + ", " + c_.where(Setting::DIGI),
                    "the node takes the destination or the digipeater for no callsign");
    } else if (first == "Destination missing") {
      report_.error(c_.where(Setting::UI), "the node finds no destination callsign");
    } else if (first == "Invalid Port") {
      report_.error(mhport, "the node has no port " + c_.quote(Setting::MHPORT));
    } else if (contains(first, "not an ax.25 port") || contains(first, "internode traffic only")) {
      report_.error(mhport,
                    "the node sends no unproto frames on this port: " + session_.shown_text(first));
    } else {
      report_.error(mhport,
                    "the node does not take the unproto line: " + session_.shown_text(answer.text));
    }
    return false;
  }

  const CheckedSettings& c_;
  Report& report_;
  TcpClient link_;
  NodeSession session_;
  std::string login_prompt_ = std::string(kUserPrompt);
  std::string password_prompt_ = std::string(kPasswordPrompt);
  bool custom_ = false;  // the node's prompts are its sysop's own
  bool may_retry_ = false;
  bool busy_ = false;  // turned away for want of a free session
};

}  // namespace

void check_node(const CheckedSettings& settings, Report& report) {
  {
    NodeCheck first(settings, report, true);
    first.run();
    if (!first.busy()) return;
  }
  pause_ms(kRetryMs);
  NodeCheck second(settings, report, false);
  second.run();
}
