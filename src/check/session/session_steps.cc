#include "check/session/session_steps.h"

#include <vector>

#include "beacon/beacon.h"
#include "beacon/heard_list.h"
#include "beacon/reply_header.h"
#include "check/linbpq/node_answers.h"
#include "check/linbpq/node_rules.h"
#include "check/report/pelmirad_words.h"
#include "check/report/report.h"
#include "check/report/settings_record.h"
#include "check/session/answer_framing.h"
#include "check/session/heard_step.h"
#include "check/session/login_step.h"
#include "check/session/pelmirad_read.h"
#include "node/exchange.h"
#include "settings/settings.h"
#include "text/ascii.h"

namespace {

// "answered after 250 ms", with the quiet the check waited where the answer's bytes told no end.
std::string answered_after(const Recording& r, const AnswerFraming& f, int i) {
  const Framed& answer = f.answer(i);
  if (answer.length() == 0) return "no answer";
  return "answered after " + ms(r.came_ms(answer.from, i)) + quiet_told(r, i);
}

}  // namespace

SessionSteps::SessionSteps(const SettingsRecord& settings, Report& report, bool may_retry)
    : c_(settings), report_(report), login_(settings, report, may_retry) {}

void SessionSteps::connecting(std::uint32_t address, std::uint16_t port) {
  login_.connecting(address, port);
}

void SessionSteps::connected(const Recording& r) {
  if (!login_.connected(r)) stage_ = Stage::stopped;
}

std::string SessionSteps::shown_text(std::string_view text) const {
  return c_.guard.shown_node_text(text);
}

void SessionSteps::answered(const Recording& r, const AnswerFraming& f, int i) {
  if (i >= 0 && (!r.lines[static_cast<std::size_t>(i)].by_pelmirad ||
                 r.lines[static_cast<std::size_t>(i)].kind == LineKind::calls)) {
    probe_answered(r, f, i);
    return;
  }
  // The login is told once the node's bytes show its answer to the password whole, or the session
  // ended; otherwise at the read, when the answer to "mhv" has framed the connect text.
  if (i != 1) return;
  if (r.ended() || (f.answers.size() > 1 && f.answers[1].ending == Ending::whole)) login(r, f);
}

void SessionSteps::probe_answered(const Recording& r, const AnswerFraming& f, int i) {
  switch (r.lines[static_cast<std::size_t>(i)].kind) {
    case LineKind::users:
      users_asked_ = true;
      users_answered(r, f, i);
      break;
    case LineKind::links:
      links_answered(r, f, i);
      break;
    case LineKind::unproto:
      unproto_taken_ = unproto_answered(r, f, i);
      break;
    case LineKind::calls:
    case LineKind::leave_unproto:
      left_unproto(r, f, i);
      break;
    default:
      break;
  }
}

bool SessionSteps::read(const Recording& r, const AnswerFraming& f) {
  // The verdict is pelmirad's own: where its reader finds the list in its read and picks a
  // station, it composes its beacon, and no reading of the transcript calls the session an error.
  read_ = read_as_pelmirad(reply_text(part(r.received, 0, r.read_size)), c_.values);
  // Where pelmirad's reader picked a station from its read, its beacon is composed.
  report_.set_beacon_composed(read_.picks > 0);
  login(r, f);
  if (stage_ == Stage::heard) {
    // Told now where the answer is complete; otherwise once pelmirad's exchange is over and the
    // rest of the answer has been awaited.
    const int request = r.line_of(LineKind::heard_request);
    const Framed answer = request == kNoLine ? Framed{} : f.answer(request);
    const std::string_view text = framed_text(r, answer);
    if (r.read_size >= kReplySize || answer.ending == Ending::whole ||
        (answer.took == Took::command && ends_with(text, "\n") &&
         classify_heard_answer(text) == HeardAnswer::list)) {
      heard(r, f);
    }
  }
  return at_prompt();
}

bool SessionSteps::ask_ahead(const Recording& r, const AnswerFraming& f) {
  // Only where the answer's first line, whole, is a heard list's: the session is at the node's
  // prompt, and pelmirad's read finds its list there.
  if (stage_ == Stage::stopped) return false;
  const int request = r.line_of(LineKind::heard_request);
  if (request == kNoLine) return false;
  const std::string_view text = framed_text(r, f.answer(request));
  const std::string_view first = console_answer(text);
  return text.find('\n', reply_header_length(text) + first.size()) != std::string_view::npos &&
         contains(first, kHeardHeader);
}

void SessionSteps::exchange_done(const Recording& r, const AnswerFraming& f) {
  login(r, f);
  if (stage_ == Stage::heard) heard(r, f);
  if (f.unasked.length() > 0) {
    // A node command there is harmless: its answer comes before the heard list, which pelmirad
    // finds after it.
    report_.detail(
        "  the node ran the command of the USER entry's application field (its 4th "
        "field) after the login: " +
        shown_text(framed_text(r, f.unasked)));
  }
  if (f.application.length() > 0) {
    report_.finding(OnAir::doubtful, c_.where(Setting::USERNAME),
                    "the USER entry's application is not running: the node answers " +
                        shown_text(console_answer(framed_text(r, f.application))) +
                        "; once it runs, pelmirad's session lands in it and never sees \"mhv\", "
                        "so leave the entry's 4th field empty");
  }
  if (stage_ != Stage::stopped) {
    path_through_the_node(f);
    report_sent(r, c_, report_);
  }
}

// A beacon the node sends to its own call, or via itself, which no sysop means: listeners take
// the destination for the sender, and the node repeats nothing it sent itself.
void SessionSteps::path_through_the_node(const AnswerFraming& f) {
  const std::string_view call = reply_header_call(f.header);
  if (call.empty()) return;
  // The header is "ALIAS:CALL} ", or "CALL} " where the node has no alias.
  const std::string_view header = f.header;
  const std::string_view alias = header.size() > call.size() + 2
                                     ? part(header, 0, header.size() - call.size() - 3)
                                     : std::string_view();
  const auto is_node = [&](std::string_view on_air) {
    return base_call(on_air) == base_call(call) || (!alias.empty() && on_air == alias);
  };
  const UnprotoPath path = read_unproto_path(unproto_path(c_.values).view());
  if (!path.taken) return;
  const std::string node = shown_text(call);
  if (c_.row(Setting::UI).shown() && is_node(call_on_air(path.destination))) {
    report_.finding(OnAir::no_beacon, c_.where(Setting::UI),
                    "the beacon goes to the node's own call " + node +
                        ": listeners take the destination for the sender; UI is the beacon's "
                        "destination, such as ID or BEACON");
  }
  if (has_digi(c_.values) && c_.row(Setting::DIGI).shown()) {
    for (const std::string& digi : path.digis) {
      if (!is_node(call_on_air(digi))) continue;
      report_.finding(OnAir::no_beacon, c_.where(Setting::DIGI),
                      "the beacon goes via the node itself, " + node +
                          ": the node repeats nothing it sent; DIGI is another station's "
                          "digipeater, or NULL for none");
      break;
    }
  }
}

void SessionSteps::heard(const Recording& r, const AnswerFraming& f) {
  const HeardOutcome outcome = report_heard(r, f, read_, c_, report_);
  stage_ = outcome.console ? Stage::probes : Stage::stopped;
  list_empty_ = outcome.empty;
}

void SessionSteps::login(const Recording& r, const AnswerFraming& f) {
  if (stage_ != Stage::login) return;
  stage_ = login_.login(r, f) ? Stage::heard : Stage::stopped;
}

bool SessionSteps::unproto_answered(const Recording& r, const AnswerFraming& f, int i) {
  const SentLine& sent = r.lines[static_cast<std::size_t>(i)];
  const std::string_view answer = framed_text(r, f.answer(i));
  report_.detail("  " + c_.shown_unproto_line(sent.line) + ": " + shown_text(answer) + ", " +
                 answered_after(r, f, i));
  const Where mhport = c_.where(Setting::MHPORT);
  const UnprotoAnswer kind = classify_unproto_answer(answer);
  // The node's own answer to the line stands above the check's model of how it reads one.
  if (!answer.empty() && f.answer(i).took == Took::command) {
    report_.node_answered(Places(Setting::UI) | Setting::DIGI | Setting::MHPORT);
  }
  if (kind == UnprotoAnswer::unproto_mode) return true;
  stage_ = Stage::stopped;
  if (login_.ended(f.answer(i).took, answer, r.ended(), mhport, "after the unproto line")) {
    return false;
  }
  switch (kind) {
    case UnprotoAnswer::invalid_call:
      report_.finding(OnAir::other_value, together(c_.where(Setting::UI), c_.where(Setting::DIGI)),
                      "the node takes the destination or the digipeater for no callsign: it "
                      "answers \"Invalid Call\" and sends nothing");
      break;
    case UnprotoAnswer::no_destination:
      report_.finding(OnAir::other_value, c_.where(Setting::UI),
                      "the node finds no destination callsign: it sends nothing");
      break;
    case UnprotoAnswer::invalid_port:
      report_.finding(OnAir::other_value, mhport,
                      "the node has no port " + c_.quote(Setting::MHPORT) +
                          ": it answers \"Invalid Port\"; MHPORT is the number of a PORT in the "
                          "node's configuration");
      break;
    case UnprotoAnswer::no_frames:
      report_.finding(
          OnAir::no_beacon, mhport,
          "the node sends no unproto frames on this port: " + shown_text(console_answer(answer)));
      break;
    case UnprotoAnswer::unproto_mode:
    case UnprotoAnswer::other:
      report_.finding(OnAir::no_beacon, mhport,
                      "the node does not take the unproto line: " + shown_text(answer));
      break;
  }
  return false;
}

void SessionSteps::left_unproto(const Recording& r, const AnswerFraming& f, int i) {
  const std::string_view answer = framed_text(r, f.answer(i));
  report_.detail("  left unproto mode with Ctrl-Z: " + shown_text(answer) + ", " +
                 answered_after(r, f, i));
  if (console_answer(answer) != kOk) {
    report_.finding(OnAir::no_beacon, c_.where(Setting::MHPORT),
                    "the node did not answer Ctrl-Z with \"Ok\": it may still be in unproto mode");
  }
  if (list_empty_) {
    // Nobody heard yet is no fault of the settings, since the port can beacon.
    report_.finding(OnAir::doubtful, c_.where(Setting::MHPORT),
                    "port " + c_.quote(Setting::MHPORT) +
                        " lists no station: the node has heard nobody on it yet, so pelmirad "
                        "prints " +
                        quoted(console_line([](Console& c) { c.no_mh_calls(); })) +
                        " and sends nothing; a station heard later is announced");
  }
}

void SessionSteps::closed(const Recording& r) {
  if (stage_ == Stage::login || r.shut_ms < 0) return;
  report_.detail(r.ended() && r.ended_ms >= r.shut_ms
                     ? "  the node closed its end " + ms(r.ended_ms - r.shut_ms) +
                           " after the check's"
                 : r.ended() ? "  the node had closed its end first"
                             : "  the node kept its end open after the check's; the check "
                               "closed the connection");
}

// The call the node sends the beacon under is the session's, as its "users" list names it;
// MYCALL must keep that call's repeated beacon out of the next one.
void SessionSteps::users_answered(const Recording& r, const AnswerFraming& f, int i) {
  report_.detail("  users: " + answered_after(r, f, i));
  const std::vector<std::string_view> calls = session_calls(framed_text(r, f.answer(i)));
  // With sessions of other users beside it, this one is not told apart.
  for (const std::string_view call : calls) {
    if (call != calls[0]) return;
  }
  if (calls.empty()) return;
  const std::string_view call = calls[0];
  session_call_ = std::string(call);
  report_.detail("  the node lists this session under " + shown_text(call) +
                 ", the call the beacon goes out under");
  // Where MYCALL may not be shown, its finding says so already, and no call is told apart from it.
  const ValueRow& mycall = c_.row(Setting::MYCALL);
  const std::string_view base = base_call(call);
  if (base == mycall.stored || !mycall.shown()) return;
  // The station transmits under the call the node gives the session: that is the node's USER
  // line's to change, never MYCALL's, which names the station.
  const std::string announced = announced_under(base);
  report_.finding(
      OnAir::no_beacon, Where{mycall.line, Places(Setting::MYCALL) | Places::node()},
      "the node sends the beacon under " + shown_text(call) + ", which is not the station's call " +
          c_.quote(Setting::MYCALL) +
          ": the node's USER line for this login gives the session that call in its third "
          "field, so the station transmits under another call" +
          (announced.empty() ? std::string()
                             : ", and a digipeater's copy of the beacon comes back under it and "
                               "is announced with the next beacon, as " +
                                   shown_text(announced) + " is now") +
          "; write " + mycall.stored + " in that third field");
}

// A USER entry's application may be a connect command ("C 1 GB7XYZ"), which the node runs at every
// login and says nothing of on its console: the link it sets up under the session's call, still
// being made or closed, tells. pelmirad's first line cancels the connect, but its request and its
// end are on air by then, at every cycle.
void SessionSteps::links_answered(const Recording& r, const AnswerFraming& f, int i) {
  report_.detail("  links: " + answered_after(r, f, i));
  if (session_call_.empty()) return;
  for (const ListedLink& link : listed_links(framed_text(r, f.answer(i)))) {
    if (link.state == kLinkConnected || base_call(link.near) != base_call(session_call_)) continue;
    report_.finding(OnAir::unmeant_frames, c_.where(Setting::USERNAME),
                    "the login makes the node connect out: it lists a link from " +
                        shown_text(link.near) + " to " + shown_text(link.far) + " on port " +
                        std::to_string(link.port) +
                        ", being set up or closed as this session begins, so each of pelmirad's "
                        "cycles, and each check, puts frames on air that no beacon needs; leave "
                        "the 4th field of the node's USER entry empty");
    return;
  }
}

// The first station pelmirad's one read picks that is heard under `base`, the session's call:
// the station's own beacon, repeated back.
std::string SessionSteps::announced_under(std::string_view base) const {
  for (const std::string& call : read_.picked_calls()) {
    if (base_call(call) == base) return call;
  }
  return "";
}
