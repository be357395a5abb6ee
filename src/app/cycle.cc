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
  send_heard(settings, system, console);  // a failed cycle is simply tried again next time
  console.sleeping();
  // Start-up refuses a negative period, so the count is never a wrapped one.
  system.pause(static_cast<unsigned>(settings.SLEEPPERIOD));
}
