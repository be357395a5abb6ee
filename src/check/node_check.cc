#include "check/node_check.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "beacon/beacon.h"
#include "beacon/heard_list.h"
#include "check/node_answers.h"
#include "check/report.h"
#include "check/settings_check.h"
#include "node/exchange.h"
#include "system/system.h"
#include "system/tcp_client.h"
#include "text/ascii.h"

namespace {

constexpr int kConnectMs = 5000;
constexpr long long kAnswerMs = 10000;
constexpr long long kSessionMs = 30000;
// An answer with no prompt after it is over once the node has been quiet this long.
constexpr long long kQuietMs = 800;
// pelmirad's pauses: between the login lines, and from the heard-list request to its one read.
constexpr long long kLoginPauseMs = 1000;
constexpr long long kHeardPauseMs = 5000;
// The most of a connect text or a strange answer shown.
constexpr std::size_t kShownBytes = 300;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The node refuses the session for good with one of these.
bool refused(std::string_view text) {
  return contains(text, "Too many attempts - Disconnected") || contains(text, "No Free Sessions");
}

struct Answer {
  std::string text;
  long long first_ms = -1;  // after the question, or -1 when nothing came
  long long last_ms = -1;
  bool ended = false;     // the node closed the connection
  bool complete = false;  // the answer the question waited for came
};

// The node's side of the session as the check sees it: every byte with the time it came, read
// answer by answer, the session as a whole bounded.
class Session {
 public:
  Session(TcpClient& link, std::string_view password)
      : link_(link), password_(password), deadline_(monotonic_ms() + kSessionMs) {}

  // Times the next answer from now, as from a question.
  void mark() { asked_ = monotonic_ms(); }
  void send(std::string_view line) {
    mark();
    link_.send(line);
  }
  long long asked() const { return asked_; }

  // Until `done` holds for the answer so far, or, when `quiet_ends`, the node has been quiet for
  // a while after its first byte; at most kAnswerMs after the question and within the session's
  // bound.
  Answer await(bool (*done)(std::string_view), bool quiet_ends) {
    Answer answer;
    const long long give_up = std::min(asked_ + kAnswerMs, deadline_);
    while (!answer.ended) {
      const long long now = monotonic_ms();
      long long wait = give_up - now;
      if (quiet_ends && answer.first_ms >= 0)
        wait = std::min(wait, asked_ + answer.last_ms + kQuietMs - now);
      if (wait <= 0) break;
      char buffer[2048];
      std::size_t got = 0;
      const TcpClient::Read read = link_.read(buffer, sizeof buffer, got, static_cast<int>(wait));
      if (read == TcpClient::Read::quiet) continue;
      if (read != TcpClient::Read::data) {
        answer.ended = true;
        ended_ = true;
        break;
      }
      const long long at = monotonic_ms() - asked_;
      if (answer.first_ms < 0) answer.first_ms = at;
      answer.last_ms = at;
      answer.text.append(buffer, got);
      bytes_.append(buffer, got);
      arrivals_.push_back({bytes_.size(), monotonic_ms()});
      if (done && done(answer.text)) {
        answer.complete = true;
        break;
      }
    }
    if (quiet_ends && answer.first_ms >= 0) answer.complete = true;
    return answer;
  }

  // Everything the node had sent by `ms` on the monotonic clock.
  std::string_view received_by(long long ms) const {
    std::size_t size = 0;
    for (const auto& [end, at] : arrivals_) {
      if (at <= ms) size = end;
    }
    return std::string_view(bytes_).substr(0, size);
  }
  const std::string& bytes() const { return bytes_; }
  bool ended() const { return ended_; }

  // Node text as the report shows it: quoted, cut short, and never with the password in it.
  std::string shown_text(std::string_view text) const {
    std::string safe(part(text, 0, kShownBytes));
    if (!password_.empty()) {
      for (std::size_t at = safe.find(password_); at != std::string::npos;
           at = safe.find(password_, at)) {
        safe.replace(at, password_.size(), "(password)");
      }
    }
    return quoted(safe) + (text.size() > kShownBytes ? "..." : "");
  }

 private:
  TcpClient& link_;
  std::string password_;
  long long deadline_;
  long long asked_ = 0;
  std::string bytes_;
  std::vector<std::pair<std::size_t, long long>> arrivals_;  // end of each read, and its time
  bool ended_ = false;
};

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
  while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
  char row[32];
  std::snprintf(row, sizeof row, "    %-21s ", verdict);
  return row + shown(line);
}

// Prints what pelmirad's reader makes of the one read, with pelmirad's own selection.
class Verdicts : public HeardListener {
 public:
  Verdicts(const CheckedSettings& c, Report& report) : c_(c), report_(report) {}
  void line(std::string_view text, Verdict verdict) override {
    report_.line(verdict_row(verdict_text(verdict), text));
  }
  void too_short() override {
    report_.error(c_.where("MHPORT"),
                  "the list is shorter than 10 characters: pelmirad prints "
                  "\"no mh calls!\" and sends nothing");
  }
  void picked(const char* list, int count) override {
    ++lists;
    if (count == 0) {
      report_.warning(c_.where("MHHOURS"),
                      "no station qualifies: pelmirad prints \"No Calls older than " +
                          std::to_string(c_.values.MHHOURS) + "hrs\" and sends nothing");
      return;
    }
    beacons.push_back(list);
  }
  // The two lines pelmirad sends for each list with stations.
  void show_beacons() {
    for (const std::string& list : beacons) {
      report_.line("  pelmirad would send:");
      report_.line("    " + quoted(unproto_line(c_.values).view()));
      report_.line("    " + quoted(text_line(list).view()));
    }
  }
  int lists = 0;
  std::vector<std::string> beacons;

 private:
  const CheckedSettings& c_;
  Report& report_;
};

class NodeCheck {
 public:
  NodeCheck(const CheckedSettings& c, Report& report)
      : c_(c), report_(report), session_(link_, text_of(c.values.PASSWD)) {}

  void run(bool unproto) {
    if (!connect() || !greeting() || !user() || !password()) return;
    if (!heard_list()) return;
    if (unproto) unproto_mode();
  }

 private:
  std::string node() const { return c_.where("TELNETIP") + ", " + c_.where("TELNETPORT"); }

  bool connect() {
    const std::uint32_t address = inet_addr(c_.values.TELNETIP.data());
    const std::uint16_t port = node_port(c_.values);
    in_addr shown_address{};
    shown_address.s_addr = address;
    const std::string name = std::string(inet_ntoa(shown_address)) + ":" + std::to_string(port);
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
    if (error != 0) {
      report_.error(node(), std::string(std::strerror(error)) + " at " + name +
                                (error == ECONNREFUSED ? ": is the node running, and is this "
                                                         "its telnet port (TCPPORT)?"
                                                       : ""));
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

  bool ended(const Answer& answer, const std::string& where) {
    if (refused(answer.text)) {
      report_.error(where, "the node ended the session: " + session_.shown_text(answer.text));
      return true;
    }
    if (answer.ended) {
      report_.error(where,
                    "the node closed the connection after " + session_.shown_text(answer.text));
      return true;
    }
    return false;
  }

  bool greeting() {
    const Answer answer = session_.await(
        [](std::string_view t) { return ends_with(t, "user:") || refused(t); }, false);
    if (ended(answer, node())) return false;
    if (!answer.complete) {
      report_.error(node(), answer.text.empty()
                                ? "the node accepted the connection and said nothing for 10 s"
                                : "no \"user:\" prompt, so this is no LinBPQ telnet console: " +
                                      session_.shown_text(answer.text));
      return false;
    }
    prompt_time(answer, "greeting and \"user:\"", node());
    return true;
  }

  bool user() {
    session_.send(login_line(text_of(c_.values.USERNAME)).view());
    const Answer answer = session_.await(
        [](std::string_view t) {
          return ends_with(t, "password:") || ends_with(t, "user:") || refused(t);
        },
        false);
    const std::string where = c_.where("USERNAME");
    if (ends_with(answer.text, "user:")) {
      report_.error(where, "the node has no user " + quoted(text_of(c_.values.USERNAME)) +
                               " and asks for the user again (user names are compared "
                               "exactly, case included)");
      return false;
    }
    if (ended(answer, where)) return false;
    if (!answer.complete) {
      report_.error(where,
                    "no \"password:\" prompt within 10 s: " + session_.shown_text(answer.text));
      return false;
    }
    prompt_time(answer, "\"password:\"", where);
    return true;
  }

  bool password() {
    session_.send(login_line(text_of(c_.values.PASSWD)).view());
    const Answer answer = session_.await(
        [](std::string_view t) { return ends_with(t, "password:") || refused(t); }, true);
    const std::string where = c_.where("PASSWD");
    if (ends_with(answer.text, "password:")) {
      report_.error(where, "the node refused the password for " +
                               quoted(text_of(c_.values.USERNAME)) +
                               " and asks for it again (passwords are compared exactly)");
      return false;
    }
    if (ended(answer, where)) return false;
    if (answer.first_ms < 0) {
      report_.error(where, "no answer to the password within 10 s");
      return false;
    }
    prompt_time(answer, "connect text", where);
    const std::string_view text = part(answer.text, answer.text.compare(0, 2, "\r\n") ? 0 : 2);
    report_.line("  connect text: " + session_.shown_text(text));
    const std::size_t sorry = text.find("Sorry, Application ");
    if (sorry != std::string_view::npos) {
      report_.warning(c_.where("USERNAME"),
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
    const Answer answer = session_.await(nullptr, true);
    const std::string where = c_.where("MHPORT");
    report_.line("  " + shown(part(request.view(), 0, request.view().size() - 2)) +
                 (answer.first_ms < 0 ? ": no answer" : ": answered after " + ms(answer.first_ms)));
    if (answer.first_ms < 0) {
      report_.error(where, answer.ended ? "the node closed the connection"
                                        : "no answer to \"mhv\" within 10 s");
      return false;
    }
    switch (classify_heard_answer(answer.text)) {
      case HeardAnswer::not_console:
        report_.error(c_.where("USERNAME"),
                      "the answer to \"mhv\" is no answer of the node's console: " +
                          session_.shown_text(answer.text) +
                          "; does the node's USER entry have an application (its 4th field)?");
        return false;
      case HeardAnswer::invalid_port:
        report_.error(where, "the node has no port " + quoted(text_of(c_.values.MHPORT)));
        return false;
      case HeardAnswer::mheard_off:
        report_.error(where, "the node keeps no heard list on port " +
                                 quoted(text_of(c_.values.MHPORT)) + " (MHEARD=N in its PORT)");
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
    if (lists_no_station(answer.text)) {
      report_.warning(where, "port " + quoted(text_of(c_.values.MHPORT)) +
                                 " lists no station: it has heard none yet, or it is no radio "
                                 "port (the telnet port lists none); --unproto tells");
    }
    cut(read);
    Verdicts verdicts(c_, report_);
    report_.line("  the heard list, as pelmirad's reader judges it:");
    scan_heard(read, c_.values, verdicts);
    beyond(read);
    verdicts.show_beacons();
    return true;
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

  void unproto_mode() {
    const WireLine line = unproto_line(c_.values);
    session_.send(line.view());
    const Answer answer = session_.await(nullptr, true);
    const std::string_view first = console_answer(answer.text);
    report_.line("  " + quoted(line.view()) + ": " + session_.shown_text(answer.text));
    const std::string mhport = c_.where("MHPORT");
    if (first == "Unproto Mode - enter ctrl/z or /ex to exit") {
      // Leave at once: nothing is sent in unproto mode but the line that ends it.
      session_.send("\x1a\r");
      const Answer ok = session_.await(nullptr, true);
      report_.line("  left unproto mode with Ctrl-Z: " + session_.shown_text(ok.text));
      if (console_answer(ok.text) != "Ok") {
        report_.error(mhport, "the node did not answer Ctrl-Z with \"Ok\"");
      }
      return;
    }
    if (first == "Invalid Call") {
      report_.error(c_.where("UI") + ", " + c_.where("DIGI"),
                    "the node takes the destination or the digipeater for no callsign");
    } else if (first == "Destination missing") {
      report_.error(c_.where("UI"), "the node finds no destination callsign");
    } else if (first == "Invalid Port") {
      report_.error(mhport, "the node has no port " + quoted(text_of(c_.values.MHPORT)));
    } else if (contains(first, "not an ax.25 port") || contains(first, "internode traffic only")) {
      report_.error(mhport,
                    "the node sends no unproto frames on this port: " + session_.shown_text(first));
    } else {
      report_.error(mhport,
                    "the node does not take the unproto line: " + session_.shown_text(answer.text));
    }
  }

  const CheckedSettings& c_;
  Report& report_;
  TcpClient link_;
  Session session_;
};

}  // namespace

void check_node(const CheckedSettings& settings, bool unproto, Report& report) {
  NodeCheck check(settings, report);
  check.run(unproto);
}
