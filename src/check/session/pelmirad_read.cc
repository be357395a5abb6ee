/*
 * Runs pelmirad's reader once over the text, with a listener that stores each step it is told, so
 * that later questions are answered from the stored steps.
 */
#include "check/session/pelmirad_read.h"

#include "text/ascii.h"

namespace {

class Steps final : public HeardListener {
 public:
  explicit Steps(PelmiradRead& read) : read_(read) {}
  void line(std::string_view text, Verdict verdict) override {
    read_.steps.push_back({HeardStep::Kind::line, std::string(text), verdict, 0});
  }
  void too_short() override { read_.steps.push_back({HeardStep::Kind::too_short, "", {}, 0}); }
  void picked(const char*, int count) override {
    read_.steps.push_back({HeardStep::Kind::picked, "", {}, count});
    // The counts add up over the lists in one read: 2 and then 1 give 3.
    read_.picks += count;
  }

 private:
  PelmiradRead& read_;
};

}  // namespace

std::vector<std::string> PelmiradRead::picked_calls() const {
  std::vector<std::string> calls;
  for (const HeardStep& step : steps) {
    // Lines with another verdict stay in `steps` but give no callsign.
    if (step.kind == HeardStep::Kind::line && step.verdict == Verdict::picked) {
      calls.emplace_back(trimmed(call_field(step.text)));
    }
  }
  return calls;
}

PelmiradRead read_as_pelmirad(std::string_view read, const station_settings& settings) {
  PelmiradRead result;
  // The listener writes straight into `result`, which must therefore outlive the scan.
  Steps steps(result);
  scan_heard(read, settings, steps);
  return result;
}
