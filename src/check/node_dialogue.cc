/*
 * Holds what the steps of one session share: the settings, the report, the connection, and the
 * judgement whether the node has ended the session. A step passes its answer to ended() and stops
 * when that returns true, because the reason is then already in the report. The settings and the
 * report are held by reference and must outlive the dialogue.
 */
#include "check/node_dialogue.h"

#include "check/node_answers.h"
#include "check/report.h"
#include "check/settings_check.h"
#include "text/ascii.h"

// The session is built on `link`, so `link` has to stay declared before it.
NodeDialogue::NodeDialogue(const CheckedSettings& settings, Report& out, bool retry)
    : c(settings), report(out), session(link, settings.guard), may_retry(retry) {}

std::string NodeDialogue::node() const {
  return c.where(Setting::TELNETIP) + ", " + c.where(Setting::TELNETPORT);
}

// The node's own words are tested before the closed connection, so that a refusal followed by a
// close is not reported as a stop or restart.
bool NodeDialogue::ended(const Answer& answer, const std::string& where, const char* when) {
  if (contains(answer.text, kNoFreeSessions)) {
    if (may_retry) {
      busy = true;
      report.line("  the node has no free session: " + session.shown_text(answer.text) +
                  "; a pelmirad cycle may hold one for some " + std::to_string(kRetryMs / 1000) +
                  " s, so the check tries again once it could have ended");
      return true;
    }
    report.error("node", "the node still has no free session: " + session.shown_text(answer.text) +
                             "; longer than a pelmirad cycle holds one, every telnet session "
                             "it allows (MAXSESSIONS in its telnet port) is in use, and "
                             "pelmirad is turned away the same way");
    return true;
  }
  if (contains(answer.text, kTooManyAttempts)) {
    report.error(where, "the node ended the session: " + session.shown_text(answer.text));
    return true;
  }
  if (answer.ended) {
    report.error("node",
                 std::string("the node closed the connection ") + when +
                     (answer.text.empty() ? "" : ", after " + session.shown_text(answer.text)) +
                     ": it stopped or restarted, and pelmirad's cycle would end the "
                     "same way");
    return true;
  }
  return false;
}

std::string shown_line(const CheckedSettings& c, std::string_view line,
                       std::initializer_list<Setting> settings) {
  for (const Setting setting : settings) {
    // One hidden setting withholds the whole line; with an empty list only the guard's redaction
    // applies.
    if (c.hidden(setting)) {
      return "(a line with " + std::string(field_of(setting).name) + " in it, not shown)";
    }
  }
  return quoted(c.guard.redact(line));
}

std::string ms(long long value) {
  return std::to_string(value) + " ms";
}
