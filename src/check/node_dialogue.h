#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "check/node_session.h"
#include "node/exchange.h"
#include "settings/settings.h"
#include "system/tcp_client.h"

struct CheckedSettings;
class Report;

// pelmirad's pauses: between the login lines, and from the heard-list request to its one read.
inline constexpr long long kLoginPauseMs = kLoginPause * 1000LL;
inline constexpr long long kHeardPauseMs = kHeardPause * 1000LL;
// Long enough for a pelmirad cycle that holds a session to end: its time script, two beacon lines
// and the close.
inline constexpr long long kRetryMs = (kScriptSeconds + 3) * 1000LL;

// One session of the check with the node, shared by the steps of its dialogue: the login, the
// heard list and the unproto line.
struct NodeDialogue {
  // `may_retry`: a node with no free session is only noted, for the caller to try again.
  NodeDialogue(const CheckedSettings& settings, Report& out, bool retry);

  // "TELNETIP (line 4), TELNETPORT (line 5)".
  std::string node() const;
  // True when the node ended the session, which is then reported. Its own conditions are named
  // as the node's; only the refusal after too many logins is the login's, at `where`.
  bool ended(const Answer& answer, const std::string& where, const char* when);

  const CheckedSettings& c;
  Report& report;
  TcpClient link;
  NodeSession session;
  bool may_retry;
  bool busy = false;  // turned away for want of a free session
};

// A step of the dialogue, with the parts of the session it uses under short names.
class DialogueStep {
 protected:
  explicit DialogueStep(NodeDialogue& d)
      : d_(d), c_(d.c), report_(d.report), link_(d.link), session_(d.session) {}

  NodeDialogue& d_;
  const CheckedSettings& c_;
  Report& report_;
  TcpClient& link_;
  NodeSession& session_;
};

// A line the check or pelmirad sends, quoted, unless a value of `settings` in it is withheld.
std::string shown_line(const CheckedSettings& c, std::string_view line,
                       std::initializer_list<Setting> settings);

std::string ms(long long value);
