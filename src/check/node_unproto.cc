#include "check/node_unproto.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "beacon/beacon.h"
#include "check/node_answers.h"
#include "check/node_dialogue.h"
#include "check/report.h"
#include "check/settings_check.h"
#include "text/ascii.h"

namespace {

class Unproto : public DialogueStep {
 public:
  explicit Unproto(NodeDialogue& d) : DialogueStep(d) {}
  // The call the node sends the beacon under is the session's, as its "users" list names it;
  // MYCALL must keep that call's repeated beacon out of the next one.
  void session_call() {
    session_.send(kUsersRequest);
    const Answer answer = session_.await();
    const std::vector<std::string_view> calls = session_calls(answer.text);
    // With sessions of other users beside it, this one is not told apart.
    if (calls.empty() || std::any_of(calls.begin(), calls.end(),
                                     [&](std::string_view call) { return call != calls[0]; })) {
      return;
    }
    const std::string_view call = calls[0];
    report_.line("  the node lists this session under " + session_.shown_text(call) +
                 ", the call the beacon goes out under");
    const std::string_view mycall = text_of(c_.values.MYCALL);
    if (mycall.empty() || starts_with(call, mycall)) return;
    const std::string_view base = part(call, 0, call.find('-'));
    report_.warning(c_.where(Setting::MYCALL),
                    c_.quote(Setting::MYCALL) + " does not keep out " + session_.shown_text(call) +
                        ", the call the node sends the beacon under: a digipeater's copy of the "
                        "beacon comes back into the heard list under it and is announced with "
                        "the next beacon; set MYCALL to " +
                        session_.shown_text(base));
  }

  // Sends the unproto line and leaves unproto mode at once; true when the node took the line.
  bool unproto_mode() {
    const WireLine line = unproto_line(c_.values);
    session_.send(line.view());
    const Answer answer = session_.await();
    report_.line("  " + shown_line(c_, line.view(), {Setting::MHPORT, Setting::UI, Setting::DIGI}) +
                 ": " + session_.shown_text(answer.text));
    const std::string mhport = c_.where(Setting::MHPORT);
    const UnprotoAnswer kind = classify_unproto_answer(answer.text);
    if (kind == UnprotoAnswer::unproto_mode) {
      // Leave at once: nothing is sent in unproto mode but the line that ends it.
      session_.send(kLeaveUnproto);
      const Answer ok = session_.await();
      report_.line("  left unproto mode with Ctrl-Z: " + session_.shown_text(ok.text));
      if (console_answer(ok.text) != kOk) {
        report_.error(mhport, "the node did not answer Ctrl-Z with \"Ok\"");
      }
      return true;
    }
    if (d_.ended(answer, mhport, "after the unproto line")) return false;
    switch (kind) {
      case UnprotoAnswer::invalid_call:
        report_.error(c_.where(Setting::UI) + ", " + c_.where(Setting::DIGI),
                      "the node takes the destination or the digipeater for no callsign");
        break;
      case UnprotoAnswer::no_destination:
        report_.error(c_.where(Setting::UI), "the node finds no destination callsign");
        break;
      case UnprotoAnswer::invalid_port:
        report_.error(mhport, "the node has no port " + c_.quote(Setting::MHPORT));
        break;
      case UnprotoAnswer::no_frames:
        report_.error(mhport, "the node sends no unproto frames on this port: " +
                                  session_.shown_text(console_answer(answer.text)));
        break;
      case UnprotoAnswer::unproto_mode:
      case UnprotoAnswer::other:
        report_.error(
            mhport, "the node does not take the unproto line: " + session_.shown_text(answer.text));
        break;
    }
    return false;
  }
};

}  // namespace

bool try_unproto(NodeDialogue& d) {
  return Unproto(d).unproto_mode();
}

void check_session_call(NodeDialogue& d) {
  Unproto(d).session_call();
}
