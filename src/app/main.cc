#include <cstdio>
#include <cstring>

#include "app/cycle.h"
#include "console/console.h"
#include "settings/settings.h"
#include "system/system.h"

namespace {

station_settings settings;
char out_buffer[BUFSIZ];

// True where an argument asks for the usage or the version, which are printed: a sysop asking for
// help must not put a beacon on air. Every other argument is ignored, as scripts may rely on.
bool answers_option(int argc, char** argv, Console& console) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      console.usage();
      return true;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      console.version();
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering hands each finished line to a pipe or journal at once, as a terminal gets it;
  // a static buffer keeps stdio from allocating one.
  std::setvbuf(stdout, out_buffer, _IOLBF, sizeof out_buffer);
  Console console{stdout, stderr};
  if (answers_option(argc, argv, console)) return 0;
  // The program exits only when it cannot start, and that is a failure: a service manager or
  // script must not take it for a good run.
  if (start_up(settings, console) != 0) return 1;
  RealSystem system;
  for (;;) beacon_cycle(settings, system, console);
}
