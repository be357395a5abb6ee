#include <cstdio>

#include "app/cycle.h"
#include "console/console.h"
#include "settings/settings.h"
#include "system/system.h"

namespace {

station_settings settings;
char out_buffer[BUFSIZ];

}  // namespace

int main() {
  // Line buffering hands each finished line to a pipe or journal at once, as a terminal gets it;
  // a static buffer keeps stdio from allocating one.
  std::setvbuf(stdout, out_buffer, _IOLBF, sizeof out_buffer);
  Console console{stdout, stderr};
  // The program exits only when it cannot start, and that is a failure: a service manager or
  // script must not take it for a good run.
  if (start_up(settings, console) != 0) return 1;
  RealSystem system;
  for (;;) beacon_cycle(settings, system, console);
}
