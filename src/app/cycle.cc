#include "app/cycle.h"

#include "console/console.h"
#include "node/exchange.h"
#include "settings/settings.h"
#include "system/system.h"

int start_up(station_settings& settings, Console& console) {
  console.banner();
  return readcfg(settings, console);
}

void beacon_cycle(const station_settings& settings, SystemInterface& system, Console& console) {
  // A failed cycle is simply tried again next time.
  const int result = send_heard(settings, system, console);
  console.sleeping();
  // Start-up refuses a negative period, so the count is never a wrapped one.
  unsigned seconds = static_cast<unsigned>(settings.SLEEPPERIOD);
  // A cycle that fails at once (no socket, a refused connect) takes no time of its own: with no
  // pause it would come round thousands of times a second. It waits as long as a cycle that
  // logs in takes.
  if (result != 0 && seconds == 0) seconds = kScriptSeconds;
  system.pause(seconds);
}
