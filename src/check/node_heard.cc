/*
 * Asks the node for its heard list and reports what pelmirad's single, timed read would make of
 * it. The session waits for the full answer, which is classified first; then the part that had
 * arrived by the time of pelmirad's read is cut out and run through pelmirad's own scanner. The
 * scanner calls back into a listener that prints a row for each line judged and collects the
 * beacons, which are shown last. Comparing the full answer with the read tells a node without a
 * list from a list that came too late or too far back.
 */
#include "check/node_heard.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "beacon/beacon.h"
#include "beacon/heard_list.h"
#include "check/node_answers.h"
#include "check/node_dialogue.h"
#include "check/node_unproto.h"
#include "check/report.h"
#include "check/settings_check.h"
#include "node/exchange.h"
#include "text/ascii.h"

namespace {

// The words have to fit the 21-character column of verdict_row; the longest, "after the first
// five", takes 20.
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
  // Four blanks, the padded column and one blank make 26 characters, which with the closing null
  // fit the 32 of `row`. "picked" is followed by 15 blanks of padding, so the station lines stand
  // under each other.
  std::snprintf(row, sizeof row, "    %-21s ", verdict);
  return row + shown(line);
}

// Prints what pelmirad's reader makes of the one read, with pelmirad's own selection.
class Verdicts : public HeardListener {
 public:
  // `node_call` is kept as a view, so the answer it was cut from must outlive this object. `empty`
  // is judged from the full answer, not from the read.
  Verdicts(const CheckedSettings& c, Report& report, bool empty, std::string_view node_call)
      : c_(c), report_(report), empty_(empty), node_call_(node_call) {}
  void line(std::string_view text, Verdict verdict) override {
    report_.line(verdict_row(verdict_text(verdict), text));
    // A release that sends the beacon under the node's own call (6.0.17.1 does) hears a
    // digipeater's copy of it back under that call, which MYCALL then has to keep out.
    const std::string_view call = trimmed(part(text, 0, 10));
    // Calls are compared without their suffix: M0AAA-7 in the list matches a node M0AAA-1. Only a
    // picked line counts, since one already kept out is not announced, and the flag limits the
    // warning to one for the list.
    if (verdict == Verdict::picked && !node_call_.empty() && !own_call_named_ &&
        part(call, 0, call.find('-')) == part(node_call_, 0, node_call_.find('-'))) {
      own_call_named_ = true;
      report_.warning(c_.where(Setting::MYCALL),
                      "the heard list holds " + quoted(call) +
                          ", the node's own call, and pelmirad would announce it: a release that "
                          "sends the beacon under the node's call (NODECALL) hears its own beacon "
                          "back so; on such a node, set MYCALL to the node's call");
    }
  }
  void too_short() override {
    // An empty list is the node's state, not a setting's; the caller says what it means.
    if (empty_) return;
    // Reached when the node did send more after the separator line, but pelmirad's read ended too
    // soon to hold it.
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
    // Copied into a string, because the beacons are printed only after the scan has returned.
    beacons.push_back(list);
  }
  // The two lines pelmirad sends for each list with stations.
  void show_beacons() {
    for (const std::string& list : beacons) {
      report_.line("  pelmirad would send:");
      // A hidden MHPORT, UI or DIGI withholds this whole line, as each may stand in it.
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
  std::string_view node_call_;  // as the node's prompt shows it
  bool own_call_named_ = false;
};

class HeardList : public DialogueStep {
 public:
  explicit HeardList(NodeDialogue& d) : DialogueStep(d) {}
  // True only where the read reached the separator line and the full answer has something after
  // it; warnings do not change that. An empty list gives false even when the port can beacon.
  bool heard_list() {
    const WireLine request = heard_request(c_.values);
    session_.send(request.view());
    // Counted from the request, not from the end of the wait: a request at 1200 ms with a pause of
    // 5 s puts pelmirad's read at 6200 ms, however long the answer goes on.
    const long long read_at = session_.asked() + kHeardPauseMs;
    const Answer answer = session_.await();
    const std::string where = c_.where(Setting::MHPORT);
    const std::string asked = c_.hidden(Setting::MHPORT)
                                  ? "mhv (MHPORT not shown)"
                                  : shown(part(request.view(), 0, request.view().size() - 2));
    report_.line("  " + asked +
                 (answer.first_ms < 0 ? ": no answer" : ": answered after " + ms(answer.first_ms)));
    // A negative first_ms means that nothing came. ended() reports a session the node closed or
    // refused, so the plain timeout is reported only when it returns false.
    if (answer.first_ms < 0) {
      if (!d_.ended(answer, where, "after \"mhv\"")) {
        report_.error("node", "no answer to \"mhv\" within 10 s");
      }
      return false;
    }
    // Judged on the full answer, so that a refusal or a foreign answer is not mistaken for a list
    // that merely came late.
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
        report_.error(where, contains(first, kHeardHeader)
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
    // The full answer does have a separator line, so the read missed it for one of two reasons. If
    // at least kReplySize bytes had arrived, the size of the read was the limit; with fewer, the
    // time was.
    if (next_list(read) == std::string_view::npos) {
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
    // Only a warning, since the separator line came in time; what the read missed is listed by
    // beyond().
    if (answer.last_ms > kHeardPauseMs) {
      report_.warning(where, "the answer was still arriving " + ms(answer.last_ms) +
                                 " after the request; pelmirad reads once, after 5 s");
    }
    // Taken from the full answer, because a read that happens to end right after the separator
    // line would look like an empty list.
    const bool empty = lists_no_station(answer.text);
    cut(read);
    Verdicts verdicts(c_, report_, empty, prompt_call(answer.text));
    report_.line("  the heard list, as pelmirad's reader judges it:");
    // The verdict rows are printed during this call, through the listener, so the heading has to
    // go out before it and the lines beyond the read after it.
    scan_heard(read, c_.values, verdicts);
    beyond(read);
    verdicts.show_beacons();
    if (!empty) return true;

    // Nobody heard yet is no fault of the settings, unless the port cannot beacon at all: the
    // unproto line tells, and nothing goes on air.
    report_.line("  the list is empty; the unproto line tells whether this port can beacon:");
    // The warning is given only where try_unproto returns true.
    if (try_unproto(d_)) {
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
    // Without a line end in the read, rfind gives npos and adding 1 wraps to 0, so the whole read
    // counts as the cut line. For "ab\r\ncd" the start is 4, below the size of 6, and "cd" is
    // quoted; a read that ends in a line end gives a start equal to its size.
    const std::size_t line_start = read.rfind('\n') + 1;
    report_.line("  pelmirad's one read takes " + std::to_string(read.size()) + " of the " +
                 std::to_string(all.size()) + " bytes the node sent" +
                 (line_start < read.size()
                      ? ", and ends inside the line " + quoted(read.substr(line_start))
                      : ", and ends at a line end"));
  }

  // The lines the node sent that the one read never sees.
  void beyond(std::string_view read) {
    // The size of the read serves as an offset into all the bytes, which holds only while the read
    // is their beginning. A line the read cuts in two is not repeated here; cut() has quoted its
    // first part.
    for (const std::string_view line : lines_beyond(session_.bytes(), read.size())) {
      report_.line(verdict_row("beyond the read", line));
    }
  }
};

}  // namespace

// The step object lives for this one call; what later steps need stays in `d`.
bool check_heard_list(NodeDialogue& d) {
  return HeardList(d).heard_list();
}
