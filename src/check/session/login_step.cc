/*
 * Judges the recorded connect, greeting, user name and password, reports what failed and tells the
 * caller whether the session can go on. connecting() builds the address text that connected() and
 * its findings quote, so it runs first. login() then takes the greeting, user name and password in
 * that order, each step working on one framed part of the recording. A step that fails leaves its
 * message in the report and stops the rest. Two outcomes make no finding and are left to the
 * caller instead: busy_, where another try may help, and shortage_, where this machine could not
 * connect.
 */
#include "check/session/login_step.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

#include "check/linbpq/node_answers.h"
#include "check/linbpq/node_rules.h"
#include "check/report/report.h"
#include "check/report/settings_record.h"
#include "check/session/answer_framing.h"
#include "check/session/check_system.h"
#include "check/session/recording.h"
#include "node/exchange.h"
#include "text/ascii.h"

namespace {

// The pause is in seconds and the recording's times are in milliseconds, so this is the form the
// two are compared in.
constexpr long long kLoginPauseMs = kLoginPause * 1000LL;
constexpr char kTelnetConsole[] =
    "set TELNETPORT to the port that TCPPORT names in the node's telnet port";

// The node closed the connection before pelmirad's line `i` went, or before now.
bool closed_before(const Recording& r, std::size_t i) {
  // Where line `i` never went there is no send to compare with, so any close counts. A close in
  // the same millisecond as the send counts as before it: an end at 400 ms is before a line sent
  // at 400 ms, but not before one sent at 399 ms.
  return r.ended() && (i >= r.lines.size() || r.ended_ms <= r.lines[i].at_ms);
}

// The answer to line `i`, or an empty one where the line never went.
Framed answer_to(const AnswerFraming& f, std::size_t i) {
  // Answers stand in the order of the lines sent: 0 is the user name's, 1 the password's and 2 the
  // heard request's.
  return i < f.answers.size() ? f.answers[i] : Framed{};
}

}  // namespace

// The last words are put in as they come, so a caller passes them through shown_text() first, as
// ended() does.
std::string node_closed(std::string_view when, std::string_view last) {
  return "the node closed the connection " + std::string(when) +
         ": it stopped or restarted, and pelmirad's cycle would end the same way" +
         (last.empty() ? "" : "; its last words were " + std::string(last));
}

// The settings and the report are held by reference, so both must outlive this object.
LoginStep::LoginStep(const SettingsRecord& settings, Report& report, bool may_retry)
    : c_(settings), report_(report), may_retry_(may_retry) {}

Where LoginStep::node() const {
  return together(c_.where(Setting::TELNETIP), c_.where(Setting::TELNETPORT));
}

std::string LoginStep::shown_text(std::string_view text) const {
  return c_.guard.shown_node_text(text);
}

void LoginStep::tell(OnAir on_air, const Where& where, std::string text, Basis basis) {
  report_.finding(Finding{on_air, where, std::move(text), {}, basis});
}

// What the node said goes before the mere fact of a close: an ending it put in words is told in
// those words, even if `closed` is true as well. The result is also true for a session that is
// only busy, so the step stops there, and the caller learns of the retry from busy().
bool LoginStep::ended(Took took, std::string_view text, bool closed, const Where& where,
                      const char* when, Basis basis) {
  // A refusal for want of a session is also framed as ended, so its words are tested before the
  // general case below.
  if (took == Took::ended && contains(text, kNoFreeSessions)) {
    if (may_retry_) {
      busy_ = true;
      report_.line("  the node has no free session: " + shown_text(text) +
                   "; a pelmirad cycle may hold one for some " + std::to_string(kRetryMs / 1000) +
                   " s, so the check tries again once it could have ended");
    } else {
      tell(OnAir::no_beacon, c_.node(),
           "the node still has no free session: " + shown_text(text) +
               "; longer than a pelmirad cycle holds one, every telnet session "
               "it allows (MAXSESSIONS in its telnet port) is in use, and "
               "pelmirad is turned away the same way",
           basis);
    }
  } else if (took == Took::ended) {
    tell(OnAir::no_beacon, where, "the node ended the session: " + shown_text(text), basis);
  } else if (closed) {
    // The framing saw no ending here, only the connection going, so whatever text had come is
    // given as the node's last words.
    tell(OnAir::no_beacon, c_.node(), node_closed(when, text.empty() ? "" : shown_text(text)),
         basis);
  } else {
    // Nothing was reported: the caller must still judge whether the answer is the one it expects.
    return false;
  }
  return true;
}

// The && stops at the first step that fails, so each step can count on the ones before it having
// passed.
bool LoginStep::login(const Recording& r, const AnswerFraming& f) {
  return greeting(r, f) && user(r, f) && password(r, f);
}

// Both numbers come in network byte order: the address goes into s_addr unchanged, while the port
// is turned round for printing.
void LoginStep::connecting(std::uint32_t address, std::uint16_t port) {
  in_addr shown_address{};
  shown_address.s_addr = address;
  // Where pelmirad connects, as it connects: numbers the file's text cannot hide.
  name_ = std::string(inet_ntoa(shown_address)) + ":" + std::to_string(ntohs(port));
  // A session tried again is the same node's: its header stands once.
  if (may_retry_) report_.line("node " + name_ + ":");
}

bool LoginStep::connected(const Recording& r) {
  if (r.connect_error == 0) {
    report_.detail("  connected after " + ms(r.connected_ms));
    return true;
  }
  const int error = r.connect_error;
  // These errors mean that this machine ran out of descriptors, buffers or memory. They say
  // nothing about the node, so the number is kept for shortage() and no finding is made.
  if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
    shortage_ = error;
    return false;
  }
  // An address inet_addr refuses is the settings' finding, and the failed connect follows from
  // it: the report weighs it so.
  connect_failed(r);
  return false;
}

// The order of the cases matters, since ECONNREFUSED fits three of them. The one with ipv6_only
// and the one where the report already holds a cause for the address or port must come before the
// general refusal, or their more exact advice would never be given.
void LoginStep::connect_failed(const Recording& r) {
  const int error = r.connect_error;
  if (error == ETIMEDOUT) {
    tell(OnAir::no_beacon, node(),
         "no answer from " + name_ + " within " + std::to_string(kConnectMs / 1000) + " s",
         Basis::own);
  } else if (error == ECONNREFUSED && r.ipv6_only) {
    tell(OnAir::no_beacon, c_.node(),
         "the node's telnet port refuses " + name_ +
             " but takes ::1: it listens on IPv6 alone, the IPv6 loopback taking the "
             "connection, and pelmirad connects over IPv4; set IPV4=1 in the node's telnet port",
         Basis::own);
  } else if ((error == ECONNREFUSED || error == ECONNRESET) &&
             report_.follows_a_cause(c_.node().places)) {
    // The address or the port is the cause told above: this is what pelmirad meets there.
    tell(OnAir::no_beacon, c_.node(),
         std::string(std::strerror(error)) + " at " + name_ +
             ": pelmirad connects where TELNETIP and TELNETPORT, as read, point",
         Basis::own);
  } else if (error == ECONNREFUSED || error == ECONNRESET) {
    tell(OnAir::no_beacon, c_.node(),
         std::string(std::strerror(error)) + " at " + name_ +
             ": the node is not running, or this is not its telnet console; if "
             "it runs, " +
             kTelnetConsole,
         Basis::own);
  } else {
    tell(OnAir::no_beacon, node(),
         std::string(std::strerror(error)) + ": the connect to " + name_ + " fails", Basis::own);
  }
}

// A prompt slower than pelmirad's pause lets two login lines reach the node in one read, and the
// node then drops the second.
void LoginStep::prompt_time(const Recording& r, long long came, const std::string& what, int line,
                            const Where& where) {
  report_.detail("  " + what + " after " + ms(came) + quiet_told(r, line));
  // A prompt that takes exactly the pause is still in time. A slow one is only doubtful and does
  // not stop the login: the steps go on to return true after this call.
  if (came > kLoginPauseMs) {
    tell(OnAir::doubtful, where,
         what + " took " + ms(came) + ": pelmirad waits " + std::to_string(kLoginPause) +
             " s before its next line, so two lines can then arrive in one read, and the node "
             "drops the second",
         Basis::transcript);
  }
}

// The node's USER line that takes pelmirad's login. The login is never quoted: nothing in the
// file tells a user name from a password.
std::string LoginStep::user_entry() const {
  // A MYCALL that is empty or may not be shown is replaced by a placeholder, so that the advice
  // still reads as a full USER line.
  const ValueRow& mycall = c_.row(Setting::MYCALL);
  const std::string call =
      mycall.stored.empty() || !mycall.shown() ? std::string("(MYCALL)") : mycall.stored;
  return "the node's telnet port needs the line USER=(USERNAME),(PASSWD)," + call +
         ", in its CONFIG: the user name of line " +
         std::to_string(c_.row(Setting::USERNAME).line) +
         " in place of (USERNAME), the password of line " +
         std::to_string(c_.row(Setting::PASSWD).line) +
         " in place of (PASSWD), and an empty application field";
}

bool LoginStep::greeting(const Recording& r, const AnswerFraming& f) {
  const Framed& g = f.greeting;
  const std::string_view text = framed_text(r, g);
  // A greeting framed whole has done its work, so a close after it is left for the next step to
  // tell. Without one, a close before the first login line ends the login here.
  if (ended(g.took, text, g.ending != Ending::whole && closed_before(r, 0), node(), "at once",
            Basis::transcript)) {
    return false;
  }
  // Nothing but the notices an earlier session left is no greeting either: the telnet console
  // greets with its negotiation at once.
  if (without_stale_notices(text).empty() && g.ending != Ending::whole) {
    // The silence is measured up to pelmirad's read or, without a read, up to the last line sent,
    // so `lines` must not be empty then. The division drops the remainder: 4900 ms is told as 4 s.
    const long long silent = (r.read_ms >= 0 ? r.read_ms : r.lines.back().at_ms) / 1000;
    tell(OnAir::no_beacon, node(),
         "this is no telnet console: the port said " +
             (text.empty() ? std::string("nothing") : "nothing but " + shown_text(text)) + " for " +
             std::to_string(silent) +
             " s, where LinBPQ's telnet console greets at once; it is another service "
             "(the node's HTTPPORT or FBBPORT, say): " +
             kTelnetConsole,
         Basis::transcript);
    return false;
  }
  // HTTP is tested before the general case below, so that a web port gets the finding that names
  // it.
  if (starts_with(text, kHttp)) {
    tell(OnAir::no_beacon, node(),
         "this port answers in HTTP: it is the node's web port (HTTPPORT); " +
             std::string(kTelnetConsole),
         Basis::transcript);
    return false;
  }
  if (g.took == Took::not_console) {
    tell(OnAir::no_beacon, node(),
         "this is no LinBPQ telnet console: no telnet negotiation and no \"user:\" prompt "
         "came, but " +
             shown_text(text) + "; " + kTelnetConsole,
         Basis::transcript);
    return false;
  }
  // `to` is one past the greeting's last byte, so `to - 1` is the byte that completed the prompt,
  // and the -1 counts its time from the connect.
  if (f.own_login_prompt) {
    prompt_time(r, r.came_ms(g.to - 1, -1), "greeting and \"user:\"", -1, node());
    return true;
  }
  prompt_time(r, r.came_ms(g.to - 1, -1), "greeting and the login prompt " + quoted(f.login_prompt),
              -1, node());
  report_.detail(
      "  the node's own login prompt (LOGINPROMPT in its telnet port), which is fine: pelmirad "
      "waits for no prompt, and the check sends its next line once the node has been quiet");
  return true;
}

bool LoginStep::user(const Recording& r, const AnswerFraming& f) {
  const Where where = c_.where(Setting::USERNAME);
  const Framed a = answer_to(f, 0);
  const std::string_view text = framed_text(r, a);
  // Being asked for the user again is an answer in itself, so it is told before any close that
  // followed it.
  if (a.took == Took::login_again) {
    tell(OnAir::other_value, where,
         "the node has no such user: it asks for the user again (user names are "
         "compared exactly, case included); " +
             user_entry(),
         Basis::transcript);
    return false;
  }
  // Once the password prompt has come, a later close belongs to the next step, so it is passed on
  // only while the prompt is missing.
  if (ended(a.took, text, a.took != Took::password_asked && closed_before(r, 1), where,
            "after the user name", Basis::transcript)) {
    return false;
  }
  if (a.took != Took::password_asked) {
    tell(OnAir::no_beacon, where,
         text.empty() ? std::string("no password prompt came")
                      : "the node answered the user name with no password "
                        "prompt: " +
                            shown_text(text),
         Basis::transcript);
    return false;
  }
  if (f.own_password_prompt) {
    prompt_time(r, r.came_ms(a.to - 1, 0), "\"password:\"", 0, where);
    return true;
  }
  prompt_time(r, r.came_ms(a.to - 1, 0), "the password prompt " + quoted(f.password_prompt), 0,
              where);
  report_.detail(
      "  the node's own password prompt (PASSWORDPROMPT in its telnet port), which is fine");
  return true;
}

bool LoginStep::password(const Recording& r, const AnswerFraming& f) {
  const Where where = c_.where(Setting::PASSWD);
  const Framed a = answer_to(f, 1);
  const std::string_view text = framed_text(r, a);
  if (a.took == Took::refused) {
    tell(OnAir::other_value, where,
         "the node refused the password: it asks for it again (passwords are compared "
         "exactly); " +
             user_entry(),
         Basis::transcript);
    return false;
  }
  // A node that ends the session once it has taken the password closed it after the login, though
  // pelmirad's heard request went before the end came.
  const bool answered_later = answer_to(f, 2).length() > 0;
  // Take a password line at 3000 ms, a heard request at 5000 ms and a close at 5200 ms, with no
  // connect text and no answer to the request. closed_before(r, 2) is false, as the request went
  // first, but this is true, so the close is still told as one after the login.
  const bool closed = r.ended() && a.took != Took::logged_in && !answered_later;
  if (ended(a.took, text, closed || (a.took != Took::logged_in && closed_before(r, 2)), where,
            "after the login", Basis::transcript)) {
    return false;
  }
  if (a.took != Took::logged_in) {
    tell(OnAir::no_beacon, c_.node(),
         text.empty() ? "no answer to the password"
                      : "the node's answer to the password is none of its "
                        "console's: " +
                            shown_text(text),
         Basis::transcript);
    return false;
  }
  // The connect text is timed by its first byte, unlike the two prompts, which are timed by their
  // last.
  prompt_time(r, r.came_ms(a.from, 1), "connect text", 1, where);
  report_.detail("  connect text: " + shown_text(framed_text(r, f.connect_text)));
  return true;
}
