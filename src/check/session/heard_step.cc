#include "check/session/heard_step.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "beacon/heard_list.h"
#include "beacon/reply_header.h"
#include "check/linbpq/node_answers.h"
#include "check/linbpq/node_rules.h"
#include "check/report/pelmirad_words.h"
#include "check/report/report.h"
#include "check/report/settings_record.h"
#include "check/session/answer_framing.h"
#include "check/session/check_system.h"
#include "check/session/login_step.h"
#include "check/session/pelmirad_read.h"
#include "check/session/recording.h"
#include "node/exchange.h"
#include "text/ascii.h"

namespace {

constexpr long long kHeardPauseMs = kHeardPause * 1000LL;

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

// One line of the heard list after its verdict, its trailing blanks cut: node text, shown as the
// node sent it, but where it repeats the password.
// The calls pelmirad's reader would cut from lines of its read that repeat the password: each may
// be a piece of it, which no mark of the whole password covers.
std::vector<std::string> calls_cut_from_the_password(std::string_view read,
                                                     const SecretGuard& guard) {
  std::vector<std::string> calls;
  for (std::size_t at = 0; at < read.size();) {
    const std::size_t end = std::min(read.find('\n', at), read.size());
    const std::string_view line = read.substr(at, end - at);
    at = end + 1;
    const std::string_view call = trimmed(call_field(line));
    if (!call.empty() && guard.withholds(line)) calls.emplace_back(call);
  }
  return calls;
}

// `text` with each of `calls` in it put as the mark.
std::string without_calls(std::string text, const std::vector<std::string>& calls) {
  for (const std::string& call : calls) {
    for (std::size_t at = text.find(call); at != std::string::npos;
         at = text.find(call, at + kMark.size())) {
      text.replace(at, call.size(), kMark);
    }
  }
  return text;
}

std::string verdict_row(const char* verdict, std::string_view line, const SecretGuard& guard) {
  line = trimmed_end(line);
  char row[32];
  std::snprintf(row, sizeof row, "    %-21s ", verdict);
  return row + guard.shown_node_line(line);
}

// The heard-list step's findings, each read from the transcript of pelmirad's own exchange.
class Transcript {
 public:
  explicit Transcript(Report& report) : report_(report) {}
  void line(std::string_view text) const { report_.line(text); }
  bool verbose() const { return report_.verbose(); }
  void finding(OnAir on_air, const Where& where, std::string text) const {
    report_.finding(Finding{on_air, where, std::move(text), {}, Basis::transcript});
  }

 private:
  Report& report_;
};

// Prints what pelmirad's reader made of the one read, with pelmirad's own selection.
class Verdicts {
 public:
  // The rows are `shown` where they tell why no beacon goes out, or with --verbose.
  Verdicts(const SettingsRecord& c, const Transcript& report, bool empty,
           std::string_view node_call, bool shown)
      : c_(c), report_(report), empty_(empty), node_call_(node_call), shown_(shown) {}
  void tell(const HeardStep& step) {
    switch (step.kind) {
      case HeardStep::Kind::line:
        line(step.text, step.verdict);
        break;
      case HeardStep::Kind::too_short:
        too_short();
        break;
      case HeardStep::Kind::picked:
        picked(step.count);
        break;
    }
  }

 private:
  void line(std::string_view text, Verdict verdict) {
    if (shown_) report_.line(verdict_row(verdict_text(verdict), text, c_.guard));
    // pelmirad keeps out every call that begins with MYCALL: a longer call is another station's,
    // which is never announced. (An empty MYCALL keeps out every call, and its own finding says
    // so.) The call is cut from the line as shown, so that no piece of a password stands alone.
    const std::string_view heard = trimmed(call_field(text));
    const ValueRow& mycall = c_.row(Setting::MYCALL);
    if (verdict == Verdict::own_call && mycall.shown() && !mycall.stored.empty() &&
        base_call(heard) != std::string_view(mycall.stored) && !longer_named_) {
      longer_named_ = true;
      const std::string shown_call =
          c_.guard.withholds(text) ? std::string(kMark) : c_.guard.shown_node_line(heard);
      report_.finding(OnAir::doubtful, c_.where(Setting::MYCALL),
                      "pelmirad never announces " + quoted(base_call(shown_call)) +
                          ", another station: it keeps out every call that begins with MYCALL " +
                          c_.quote(Setting::MYCALL) + " as the station's own");
    }
    // A release that sends the beacon under the node's own call (6.0.17.1 does) hears a
    // digipeater's copy of it back under that call, which MYCALL then has to keep out.
    const std::string_view call = trimmed(call_field(text));
    if (verdict == Verdict::picked && !node_call_.empty() && !own_call_named_ &&
        base_call(call) == base_call(node_call_)) {
      own_call_named_ = true;
      report_.finding(OnAir::doubtful, c_.where(Setting::MYCALL),
                      "pelmirad would announce " + quoted(call) +
                          ", the node's own call: a release that sends the beacon under the "
                          "node's call (NODECALL) hears its own beacon back so; on such a node, "
                          "set MYCALL to the node's call");
    }
  }
  void too_short() {
    // An empty list is the node's state, not a setting's; the caller says what it means.
    if (empty_) return;
    report_.finding(OnAir::no_beacon, c_.where(Setting::MHPORT),
                    "pelmirad's one read ends too soon after the separator line: fewer than " +
                        std::to_string(kShortestList) + " characters follow it, so it prints " +
                        quoted(console_line([](Console& c) { c.no_mh_calls(); })) +
                        " and sends nothing");
  }
  void picked(int count) {
    if (count > 0) return;
    const int hours = c_.values.MHHOURS;
    const std::string said = console_line([hours](Console& c) { c.no_calls_older(hours); });
    report_.finding(OnAir::doubtful, c_.where(Setting::MHHOURS),
                    "no station qualifies: pelmirad prints \"" + said + "\" and sends nothing");
  }

  const SettingsRecord& c_;
  const Transcript& report_;
  bool empty_;
  std::string_view node_call_;  // as the node's prompt shows it
  bool shown_;
  bool own_call_named_ = false;
  bool longer_named_ = false;
};

// What is wrong with the node's answer to "mhv", or nothing when it holds a list.
bool answer_holds_list(std::string_view answer, std::string_view landed, const SettingsRecord& c,
                       const Transcript& report) {
  const Where where = c.where(Setting::MHPORT);
  if (!landed.empty()) {
    report.finding(OnAir::no_beacon, c.where(Setting::USERNAME),
                   "the login lands in an application, not the node's console: it greets with " +
                       c.guard.shown_node_text(landed) +
                       "; pelmirad's \"mhv\" goes to it, and no heard list ever comes, so leave "
                       "the 4th field of the node's USER entry empty");
    return false;
  }
  switch (classify_heard_answer(answer)) {
    case HeardAnswer::not_console:
      report.finding(OnAir::no_beacon, c.where(Setting::USERNAME),
                     "the answer to \"mhv\" is no answer of the node's console: " +
                         c.guard.shown_node_text(answer) +
                         "; an application the USER entry names in its 4th field may have "
                         "taken the session");
      return false;
    case HeardAnswer::invalid_port:
      report.finding(OnAir::other_value, where,
                     "the node has no port " + c.quote(Setting::MHPORT) +
                         ": it answers \"Invalid Port\"; MHPORT is the number of a PORT in the "
                         "node's configuration");
      return false;
    case HeardAnswer::mheard_off:
      report.finding(OnAir::other_value, where,
                     "the node keeps no heard list on port " + c.quote(Setting::MHPORT) +
                         ": its PORT section says MHEARD=N");
      return false;
    case HeardAnswer::no_port_number:
      report.finding(OnAir::no_beacon, where,
                     "the node asks for a port number: \"mhv\" went without one");
      return false;
    case HeardAnswer::no_separator: {
      const std::string_view first = console_answer(answer);
      report.finding(OnAir::no_beacon, where,
                     contains(first, kHeardHeader)
                         ? "the node's heard list has no separator line: pelmirad finds no list "
                           "in it; LinBPQ releases before 2018 write none"
                         : "pelmirad finds no heard list in the answer to \"mhv\": the node "
                           "answers " +
                               c.guard.shown_node_text(first));
      return false;
    }
    case HeardAnswer::list:
      break;
  }
  return true;
}

// Where the one read ends in what the node sent.
void cut(std::string_view read, std::string_view all, const Transcript& report) {
  if (read.size() >= all.size()) {
    report.line("  pelmirad's one read: all " + std::to_string(all.size()) +
                " bytes the node sent");
    return;
  }
  const std::size_t line_start = read.rfind('\n') + 1;
  report.line("  pelmirad's one read: " + std::to_string(read.size()) + " of the " +
              std::to_string(all.size()) + " bytes the node sent, ending " +
              (line_start < read.size() ? "inside the line " + quoted(read.substr(line_start))
                                        : "at a line end"));
}

// The read holds no list: the list came after it, or lies beyond its 2000 bytes.
void no_list_in_read(std::size_t pelmirads, long long last_ms, const Where& where,
                     const Transcript& report) {
  if (pelmirads >= kReplySize) {
    report.finding(OnAir::no_beacon, where,
                   "the heard list lies beyond pelmirad's one read of " +
                       std::to_string(kReplySize) +
                       " bytes: the greeting, the connect text and the list's header take more; "
                       "a shorter connect text makes room");
  } else {
    report.finding(OnAir::no_beacon, where,
                   "the heard list came too late for pelmirad's one read: it came " + ms(last_ms) +
                       " after the request, and pelmirad reads once, after " +
                       std::to_string(kHeardPause) + " s");
  }
}

// pelmirad's reader takes the first ruled line of its one read for the list, wherever it
// stands: where that is before the node's answer to "mhv", in the connect text, say, the calls it
// announces are not the node's heard stations.
void calls_from_elsewhere(const Recording& r, const AnswerFraming& f, const PelmiradRead& pelmirad,
                          std::string_view read, const SettingsRecord& c,
                          const Transcript& report) {
  const int request = r.line_of(LineKind::heard_request);
  const Framed& answer = f.answer(request);
  // `read` is the reply text pelmirad's reader sees, which starts where the bytes do.
  const std::size_t list =
      list_start(read) + static_cast<std::size_t>(read.data() - r.received.data());
  if (pelmirad.picks == 0 || list >= answer.from) return;
  const std::string_view heard = framed_text(r, answer);
  const std::vector<std::string> cut = calls_cut_from_the_password(read, c.guard);
  std::string calls;
  for (const std::string& call : pelmirad.picked_calls()) {
    if (contains(heard, call)) continue;
    calls += (calls.empty() ? "" : ", ") + c.guard.shown_node_text(without_calls(call, cut));
  }
  if (calls.empty()) return;
  const bool connect_text = list >= f.connect_text.from && list < f.connect_text.to;
  report.finding(
      OnAir::doubtful, c.node(),
      "pelmirad would announce " + calls +
          ", which the node's answer to \"mhv\" does not list: its reader takes the "
          "first ruled line of its one read for the heard list, and that stands in " +
          (connect_text ? "the node's connect text" : "what the node sent before that answer") +
          "; a connect text without a line of dashes keeps it out");
}

}  // namespace

HeardOutcome report_heard(const Recording& r, const AnswerFraming& f, const PelmiradRead& pelmirad,
                          const SettingsRecord& c, Report& out) {
  const Transcript report(out);
  HeardOutcome outcome;
  const int request = r.line_of(LineKind::heard_request);
  if (request == kNoLine) return outcome;
  const Where where = c.where(Setting::MHPORT);
  const Framed& framed = f.answer(request);
  const std::string_view answer = framed_text(r, framed);
  const std::string_view line = r.lines[static_cast<std::size_t>(request)].line;
  const WireLine shown_request = heard_request(c.shown_values());
  const std::string_view asked_line = c.row(Setting::MHPORT).shown() ? line : shown_request.view();
  const std::string asked = shown(part(asked_line, 0, asked_line.size() - 2));
  const long long first = answer.empty() ? -1 : r.came_ms(framed.from, request);
  const long long last = answer.empty() ? -1 : r.came_ms(framed.to - 1, request);
  report.line("  " + asked +
              (first < 0 ? ": no answer"
                         : ": answered after " + ms(first) +
                               (report.verbose() ? quiet_told(r, request) : std::string())));
  if (first < 0 && f.landed.length() > 0) {
    answer_holds_list(answer, framed_text(r, f.landed), c, report);
    return outcome;
  }
  if (first < 0) {
    if (r.ended()) {
      report.finding(OnAir::no_beacon, c.node(), node_closed("after \"mhv\""));
    } else {
      report.finding(OnAir::no_beacon, c.node(),
                     "no answer to \"mhv\" within " + std::to_string(kAnswerMs / 1000) +
                         " s: pelmirad's one read finds nothing to beacon");
    }
    return outcome;
  }
  // pelmirad's reader takes the first separator line in its read, wherever it stands: where one
  // before the answer, in a connect text, gives it stations, it beacons them all the same.
  if (framed.took == Took::command) out.node_answered(Setting::MHPORT);
  if (!answer_holds_list(answer, framed_text(r, f.landed), c, report) && pelmirad.picks == 0) {
    return outcome;
  }
  outcome.console = true;
  const std::string_view read = reply_text(part(r.received, 0, r.read_size));
  // All the node sent for pelmirad's lines, before any answer to the check's own.
  const std::string_view sent = part(r.received, 0, pelmirads_part(r, f));
  if (list_start(read) == std::string_view::npos) {
    no_list_in_read(sent.size(), last, where, report);
    return outcome;
  }
  if (last > kHeardPauseMs) {
    report.finding(OnAir::doubtful, where,
                   "the heard list was still arriving " + ms(last) +
                       " after the request: pelmirad reads once, after " +
                       std::to_string(kHeardPause) + " s, and a busier cycle may miss it");
  }
  outcome.empty = lists_no_station(answer);
  cut(read, sent, report);
  calls_from_elsewhere(r, f, pelmirad, read, c, report);
  const bool rows = report.verbose() || pelmirad.picks == 0;
  Verdicts verdicts(c, report, outcome.empty, reply_header_call(answer), rows);
  if (rows) report.line("  the heard list, as pelmirad's reader judges it:");
  // The table whole, then what pelmirad made of it.
  for (const HeardStep& step : pelmirad.steps) {
    if (step.kind != HeardStep::Kind::picked) verdicts.tell(step);
  }
  for (const std::string_view beyond : lines_beyond(sent, read.size())) {
    if (rows) report.line(verdict_row("beyond the read", beyond, c.guard));
  }
  for (const HeardStep& step : pelmirad.steps) {
    if (step.kind == HeardStep::Kind::picked) verdicts.tell(step);
  }
  return outcome;
}

void report_sent(const Recording& r, const SettingsRecord& c, Report& report) {
  const std::vector<std::string> cut =
      calls_cut_from_the_password(reply_text(part(r.received, 0, r.read_size)), c.guard);
  for (const SentLine& sent : r.lines) {
    if (!sent.by_pelmirad) continue;
    if (sent.kind == LineKind::unproto) {
      report.line("  pelmirad would send:");
      report.line("    " + c.shown_unproto_line(sent.line));
    } else if (sent.kind == LineKind::calls) {
      // The calls the node lists, as pelmirad sends them; where the list repeats the password,
      // pelmirad would send it, or a call cut from it, on air.
      const std::string calls = without_calls(sent.line, cut);
      report.line("    " + c.guard.shown_node_text(calls));
      if (c.guard.withholds(sent.line) || calls != sent.line) {
        report.finding(OnAir::password_out, c.node(),
                       "the calls pelmirad would send hold the password: the node lists it, or a "
                       "line that repeats it, as a station, and pelmirad would send it on air in "
                       "clear");
      }
    }
  }
}
