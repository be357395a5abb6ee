#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/report/report.h"
#include "check/session/answer_framing.h"
#include "node/exchange.h"

struct SettingsRecord;
struct Recording;

// The connect and the login steps of the session report: the greeting, the user name and the
// password, each read from the console's framing of the recording; and how the node may end a
// session, which every later step meets too.
// Long enough for a pelmirad cycle that holds a session to end.
inline constexpr long long kRetryMs = kLongestCycleMs;

// "the node closed the connection WHEN: it stopped or restarted, ...", for every step, with its
// last words where it said any.
std::string node_closed(std::string_view when, std::string_view last = "");

class LoginStep {
 public:
  // `may_retry`: a node with no free session is only noted, for the caller to try again.
  LoginStep(const SettingsRecord& settings, Report& report, bool may_retry);

  void connecting(std::uint32_t address, std::uint16_t port);
  // False where the connect failed, which is reported.
  bool connected(const Recording& r);
  // False where the login did not reach the node's console, which is reported.
  bool login(const Recording& r, const AnswerFraming& f);
  // True when the node ended the session, which is then reported. Its own conditions are named
  // as the node's; only the refusal after too many logins is the login's, at `where`.
  bool ended(Took took, std::string_view text, bool closed, const Where& where, const char* when) {
    return ended(took, text, closed, where, when, Basis::own);
  }

  // The node turned the session away for want of a free session.
  bool busy() const { return busy_; }
  // This machine could not make the connection at all (no file descriptor or memory left): the
  // system's error, or 0. The check then checked nothing, and says so.
  int shortage() const { return shortage_; }
  // "TELNETIP (line 4), TELNETPORT (line 5)".
  Where node() const;
  // Node text as the report shows it: quoted, cut short, and never with the password in it.
  std::string shown_text(std::string_view text) const;

 private:
  // The login's steps are read from the transcript of pelmirad's own exchange.
  void tell(OnAir on_air, const Where& where, std::string text, Basis basis);
  bool ended(Took took, std::string_view text, bool closed, const Where& where, const char* when,
             Basis basis);
  bool greeting(const Recording& r, const AnswerFraming& f);
  bool user(const Recording& r, const AnswerFraming& f);
  bool password(const Recording& r, const AnswerFraming& f);
  void connect_failed(const Recording& r);
  void prompt_time(const Recording& r, long long came, const std::string& what, int line,
                   const Where& where);
  std::string user_entry() const;

  const SettingsRecord& c_;
  Report& report_;
  bool may_retry_;
  bool busy_ = false;
  int shortage_ = 0;
  std::string name_;  // the node's address and port, as pelmirad connects
};
