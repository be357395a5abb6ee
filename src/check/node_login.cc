/*
 * Logs in to the node as pelmirad would and reports what stops it. log_in builds one Login on the
 * dialogue, and its run goes through connecting, the greeting, the user name and the password; a
 * step that fails reports the reason and ends the chain. After the connect, each step awaits an
 * answer and compares its end with the prompts, which tells a repeated question from progress. The
 * prompts found in one step serve the next, and once one of them is not the usual one, the
 * remaining lines are sent by time.
 */
#include "check/node_login.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "check/node_answers.h"
#include "check/node_dialogue.h"
#include "check/report.h"
#include "check/settings_check.h"
#include "node/exchange.h"
#include "system/system.h"
#include "system/tcp_client.h"
#include "text/ascii.h"

namespace {

// The timeout message in connect() spells this out as 5 s, so the two must change together.
constexpr int kConnectMs = 5000;
constexpr char kTelnetConsole[] =
    "set TELNETPORT to the port that TCPPORT names in the node's telnet port";

// An answer that ends in the node's prompt; an empty prompt is none.
bool ends_in(std::string_view text, std::string_view prompt) {
  // Any text ends in an empty string, and last_line() gives an empty prompt where a greeting ends
  // in a line break. Without the first test user() would then take whatever the node answers for
  // the login prompt again and report an unknown user.
  return !prompt.empty() && ends_with(text, prompt);
}

// The node refuses the session for good with one of these.
bool refused(std::string_view text) {
  // Part of the three predicates below, so that await() returns as soon as the refusal is in,
  // without waiting for the node to fall quiet.
  return contains(text, kTooManyAttempts) || contains(text, kNoFreeSessions);
}

// The second parameter is there only to fit await(). A custom login prompt does not satisfy this
// predicate, so such a greeting ends by await()'s quiet time.
bool greeted(std::string_view text, std::string_view) {
  return ends_in(text, kUserPrompt) || refused(text);
}

// The password prompt, or the login prompt `want` again.
bool user_answered(std::string_view text, std::string_view want) {
  return ends_in(text, kPasswordPrompt) || ends_in(text, want) || refused(text);
}

bool prompted(std::string_view text, std::string_view want) {
  return ends_in(text, want) || refused(text);
}

// The last line of a greeting or an answer: the prompt that waits for the next line.
std::string last_line(std::string_view text) {
  if (starts_with(text, kNegotiation)) text.remove_prefix(kNegotiation.size());
  // A text that ends in a line break has an empty last line: "Hello\r\nName:" gives "Name:", but
  // "Hello\r\n" gives nothing.
  const std::size_t end = text.find_last_of("\r\n");
  return std::string(end == std::string_view::npos ? text : text.substr(end + 1));
}

// The greeting without the notices of an earlier session that reached it: "user:" followed by them
// is still the node's own prompt.
std::string_view without_stale_notices(std::string_view text) {
  // Each pass cuts the last line that has text at the earliest place from which the rest of it is
  // a notice. With N for a notice, "user:N\r\nN\r\n" becomes "user:N\r\n", then "user:", which
  // holds none and is returned.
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

class Login : public DialogueStep {
 public:
  explicit Login(NodeDialogue& d) : DialogueStep(d) {}

  // The order is fixed: && stops at the first false, and each step relies on the connection or the
  // prompt that the one before it left.
  bool run() { return connect() && greeting() && user() && password(); }

 private:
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
    // The address is in network byte order already, while the port is in host order and needs
    // htons() at each use on the wire.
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
      report_.error(d_.node(), "no socket: " + std::string(std::strerror(errno)));
      return false;
    }
    const long long start = monotonic_ms();
    const int error = link_.connect(address, htons(port), kConnectMs);
    if (error == ETIMEDOUT) {
      report_.error(d_.node(), "no answer from " + name + " within 5 s");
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
      report_.error(d_.node(), std::string(std::strerror(error)) + " at " + name);
      return false;
    }
    report_.line("  connected after " + ms(monotonic_ms() - start));
    // The greeting answers no question, so its times count from here. asked_ starts at 0, and
    // without this mark await() would set its limit 10 s after the clock's zero.
    session_.mark();
    return true;
  }

  // A prompt that took longer than pelmirad's pause lets two login lines reach the node in one
  // read, and the node then drops the second.
  void prompt_time(const Answer& answer, const std::string& what, const std::string& where) {
    // The line shows when the first byte came, but the warning looks at the last one, since a
    // prompt stands at the end of its text: with bytes from 200 ms to 1300 ms it reports 200 and
    // still warns.
    report_.line("  " + what + " after " + ms(answer.first_ms));
    if (answer.last_ms > kLoginPauseMs) {
      report_.warning(where, what + " took " + ms(answer.last_ms) +
                                 ", longer than the 1 s pelmirad waits before its next line: "
                                 "two lines can then arrive in one read, and the node drops "
                                 "the second");
    }
  }

  // In front of each login line: where the prompts are the node's own, the check cannot tell
  // an answer's end by its words, so it sends each line when pelmirad would, a second after the
  // last.
  void login_pause() {
    // The pause counts from the last mark: from the connect for the user name, and from the
    // sending of the user name for the password.
    if (custom_) session_.pause_until(kLoginPauseMs);
  }

  bool greeting() {
    const Answer answer = session_.await(greeted, {});
    if (d_.ended(answer, d_.node(), "at once")) return false;
    const std::string_view text = without_stale_notices(answer.text);
    if (text.empty()) {
      report_.error(d_.node(), std::string("the node accepted the connection and said nothing for "
                                           "10 s; LinBPQ's telnet console greets at once, so this "
                                           "is another service (the node's HTTPPORT or FBBPORT, "
                                           "say): ") +
                                   kTelnetConsole);
      return false;
    }
    if (starts_with(text, kHttp)) {
      report_.error(d_.node(),
                    "this port answers in HTTP, as the node's web port (HTTPPORT) does: " +
                        std::string(kTelnetConsole));
      return false;
    }
    // Either sign is enough: a custom prompt can pass only by the negotiation in front, and the
    // usual prompt passes without it.
    if (!starts_with(text, kNegotiation) && !ends_in(text, kUserPrompt)) {
      report_.error(d_.node(),
                    "no telnet negotiation and no \"user:\" prompt, so this is no LinBPQ "
                    "telnet console: " +
                        session_.shown_text(text) + "; " + kTelnetConsole);
      return false;
    }
    login_prompt_ = last_line(text);
    custom_ = login_prompt_ != kUserPrompt;
    if (!custom_) {
      prompt_time(answer, "greeting and \"user:\"", d_.node());
      return true;
    }
    prompt_time(answer, "greeting and the login prompt " + quoted(login_prompt_), d_.node());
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
    if (ends_in(answer.text, login_prompt_)) {
      report_.error(where, "the node has no user " + c_.quote(Setting::USERNAME) +
                               " and asks for the user again (user names are compared "
                               "exactly, case included); " +
                               user_entry());
      return false;
    }
    if (d_.ended(answer, where, "after the user name")) return false;
    if (answer.first_ms < 0) {
      report_.error(where, "no password prompt within 10 s");
      return false;
    }
    // A custom prompt is not known beforehand, so the last line of whatever came is taken for it;
    // password() then recognises a refusal by that text coming back.
    password_prompt_ = ends_in(answer.text, kPasswordPrompt) ? std::string(kPasswordPrompt)
                                                             : last_line(answer.text);
    if (password_prompt_ == kPasswordPrompt) {
      prompt_time(answer, "\"password:\"", where);
      return true;
    }
    // Needed where the login prompt was the usual one and this one is not: password() must then
    // pause as well.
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
    // A successful login has no prompt to wait for: a repeated password prompt or a refusal ends
    // this early, while a connect text ends when the node falls quiet.
    const Answer answer = session_.await(prompted, password_prompt_);
    const std::string where = c_.where(Setting::PASSWD);
    if (ends_in(answer.text, password_prompt_)) {
      report_.error(where, "the node refused the password for " + c_.quote(Setting::USERNAME) +
                               " and asks for it again (passwords are compared exactly); " +
                               user_entry());
      return false;
    }
    if (d_.ended(answer, where, "after the login")) return false;
    if (answer.first_ms < 0) {
      report_.error("node", "no answer to the password within 10 s");
      return false;
    }
    prompt_time(answer, "connect text", where);
    // compare() gives 0 for a match, so a leading CR LF is skipped and any other start is kept
    // whole.
    const std::string_view text = part(answer.text, answer.text.compare(0, 2, "\r\n") ? 0 : 2);
    report_.line("  connect text: " + session_.shown_text(text));
    const std::size_t sorry = text.find(kApplicationDown);
    // Only a warning, since the login itself worked: the method still returns true.
    if (sorry != std::string_view::npos) {
      report_.warning(c_.where(Setting::USERNAME),
                      "the node's USER entry for this user has an application (its 4th field): " +
                          session_.shown_text(part(text, sorry, text.find('\r', sorry) - sorry)) +
                          "; once it runs, pelmirad's session lands in it and never sees "
                          "\"mhv\": leave the 4th field empty");
    }
    return true;
  }

  // Both start as the usual prompts; greeting() and user() replace them with what the node shows,
  // and the next step looks for that text to recognise a refused line.
  std::string login_prompt_ = std::string(kUserPrompt);
  std::string password_prompt_ = std::string(kPasswordPrompt);
  bool custom_ = false;  // the node's prompts are its sysop's own
};

}  // namespace

bool log_in(NodeDialogue& d) {
  return Login(d).run();
}
