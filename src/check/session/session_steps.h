#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "check/session/check_system.h"
#include "check/session/login_step.h"
#include "check/session/pelmirad_read.h"

struct SettingsRecord;
struct AnswerFraming;
class Report;

// What the check says of one session with the node, told step by step as the recording grows: the
// connect, the login, the heard list and pelmirad's one read, the lines pelmirad sent, and the
// answers to the check's probes. A step that ends what pelmirad's cycle can do ends the telling.

class SessionSteps final : public SessionListener {
 public:
  // `may_retry`: a node with no free session is only noted, for the caller to try again.
  SessionSteps(const SettingsRecord& settings, Report& report, bool may_retry);

  void connecting(std::uint32_t address, std::uint16_t port) override;
  void connected(const Recording& r) override;
  void answered(const Recording& r, const AnswerFraming& f, int i) override;
  bool read(const Recording& r, const AnswerFraming& f) override;
  bool ask_ahead(const Recording& r, const AnswerFraming& f) override;
  void closed(const Recording& r) override;

  // pelmirad's exchange is over, and the answers it left open awaited: the heard list, where it
  // was not told at the read, and the lines pelmirad sent.
  void exchange_done(const Recording& r, const AnswerFraming& f);
  // The answer to the unproto line, pelmirad's or the check's; true when the node took it.
  bool unproto_answered(const Recording& r, const AnswerFraming& f, int i);
  // The answer to Ctrl-Z, which left unproto mode.
  void left_unproto(const Recording& r, const AnswerFraming& f, int i);
  // The answer to the check's request for the node's sessions.
  void users_answered(const Recording& r, const AnswerFraming& f, int i);
  // The answer to the check's request for the node's links.
  void links_answered(const Recording& r, const AnswerFraming& f, int i);

  // The session reached the node's command prompt and nothing ended it: the probes may follow.
  bool at_prompt() const { return stage_ == Stage::probes; }
  bool users_asked() const { return users_asked_; }
  // The node took the check's unproto line.
  bool unproto_taken() const { return unproto_taken_; }
  // The node turned the session away for want of a free session.
  bool busy() const { return login_.busy(); }
  // This machine could not make the connection: the system's error, or 0.
  int shortage() const { return login_.shortage(); }
  // The heard list lists no station: the unproto line tells whether the port can beacon at all.
  bool list_empty() const { return list_empty_; }

 private:
  std::string shown_text(std::string_view text) const;
  void probe_answered(const Recording& r, const AnswerFraming& f, int i);
  void login(const Recording& r, const AnswerFraming& f);
  void heard(const Recording& r, const AnswerFraming& f);
  std::string announced_under(std::string_view base) const;
  void path_through_the_node(const AnswerFraming& f);

  const SettingsRecord& c_;
  Report& report_;
  LoginStep login_;
  // The step to be told next; each is told once. A step that ends what pelmirad's cycle can do
  // stops the telling.
  enum class Stage { login, heard, probes, stopped };
  Stage stage_ = Stage::login;
  bool list_empty_ = false;
  bool users_asked_ = false;
  std::string session_call_;  // as the node's "users" list names this session, where it tells
  bool unproto_taken_ = false;
  PelmiradRead read_;  // pelmirad's reader's steps through its one read
};
