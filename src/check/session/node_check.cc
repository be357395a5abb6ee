#include "check/session/node_check.h"

#include <cerrno>
#include <cstdio>

#include "beacon/beacon.h"
#include "check/linbpq/node_answers.h"
#include "check/report/report.h"
#include "check/report/settings_record.h"
#include "check/session/check_system.h"
#include "check/session/recording.h"
#include "check/session/session_steps.h"
#include "console/console.h"
#include "node/exchange.h"
#include "system/memory_stream.h"
#include "system/tcp_client.h"

namespace {

// The rest of the session once pelmirad's exchange is over. Where pelmirad sent its beacon lines,
// its calls line went as Ctrl-Z, whose answer comes with the close. Where it sent none, the check
// tries the unproto line, since only the node knows whether the port takes unproto frames, and
// leaves unproto mode at once with Ctrl-Z, its last line. Nothing goes after an unproto line but
// Ctrl-Z.
void finish(const SettingsRecord& c, CheckSystem& system, SessionSteps& report, Report& out) {
  const Recording& r = system.recording();
  if (!report.at_prompt()) {
    system.hang_up();
    return;
  }
  const int pelmirads = r.line_of(LineKind::unproto);
  if (pelmirads != kNoLine) {
    system.tell_probes();
    if (report.unproto_answered(r, system.framing(), pelmirads)) system.await_answer();
    system.hang_up();
    return;
  }
  // The unproto line follows at once: its answer's header ends the list of links.
  system.ask_sessions_ahead();
  if (report.list_empty()) {
    out.line("  the list is empty; the unproto line tells whether this port can beacon:");
  }
  system.ask(LineKind::unproto, unproto_line(c.values).view());
  if (report.unproto_taken()) system.ask(LineKind::leave_unproto, kLeaveUnproto);
  system.hang_up();
}

// One session: pelmirad's own exchange through the check's seam, then the probes. True when the
// node had no free session; `shortage` is the system's error where this machine could not connect.
bool run(const SettingsRecord& c, Report& out, NodeLink& link, std::FILE* nowhere, bool may_retry,
         Recording* kept, int& shortage) {
  SessionSteps report(c, out, may_retry);
  CheckSystem system(link, report);
  // pelmirad's own console lines are not the check's to show.
  Console console{nowhere, nowhere};
  send_heard(c.values, system, console);
  const Recording& r = system.recording();
  if (kept != nullptr) *kept = r;
  shortage = report.shortage();
  if (r.connect_error != 0) return false;
  // A list that came late, or an answer whose words tell no end, is given its time.
  if (r.lines.back().kind == LineKind::heard_request) system.await_answer();
  report.exchange_done(r, system.framing());
  finish(c, system, report, out);
  if (kept != nullptr) *kept = r;
  return report.busy();
}

}  // namespace

bool check_node(const SettingsRecord& settings, Report& report, NodeLink& link, Recording* kept) {
  std::FILE* nowhere = discarding_stream();
  if (nowhere == nullptr) return false;
  int shortage = 0;
  if (run(settings, report, link, nowhere, true, kept, shortage)) {
    link.sleep_ms(kRetryMs);
    run(settings, report, link, nowhere, false, kept, shortage);
  }
  std::fclose(nowhere);
  errno = shortage;
  return shortage == 0;
}
