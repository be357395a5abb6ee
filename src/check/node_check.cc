#include "check/node_check.h"

#include "check/node_dialogue.h"
#include "check/node_heard.h"
#include "check/node_login.h"
#include "check/node_unproto.h"
#include "system/system.h"

namespace {

// One session: the login, the heard list, and the unproto line, always tried, since it transmits
// nothing and only the node knows whether the port takes unproto frames. True when the node had
// no free session.
bool run(const CheckedSettings& settings, Report& report, bool may_retry) {
  NodeDialogue d(settings, report, may_retry);
  if (log_in(d) && check_heard_list(d) && try_unproto(d)) check_session_call(d);
  return d.busy;
}

}  // namespace

void check_node(const CheckedSettings& settings, Report& report) {
  if (!run(settings, report, true)) return;
  pause_ms(kRetryMs);
  run(settings, report, false);
}
