// Thousands of cycles in a row, over the paths that beacon, abandon and fail to connect: the
// program's descriptors and heap stay as they were.

#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <string>

#include "app/cycle.h"
#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime, which replaces malloc and so mallinfo2 too.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

int open_descriptors() {
  DIR* dir = opendir("/proc/self/fd");
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

standin::Script script(standin::Script s) {
  s.keep_sessions = 2;  // the stand-in's own memory stays flat too
  return s;
}

TEST(Soak, DescriptorsAndHeapStayFlatOverThousandsOfCycles) {
  standin::NodeStandin beaconing(script(test::node_script(
      {{"G4ABC", "00:01:10:00", 1, ""}, {"M0XYZ-3", "00:02:59:00", 1, "MB7UZ*"}})));
  standin::NodeStandin abandoning(
      script(test::node_replying("PEL:GB7PEL} \r\n---------  --\r\nG4A\r\n")));
  ASSERT_TRUE(beaconing.listen());
  ASSERT_TRUE(abandoning.listen());
  beaconing.start();
  abandoning.start();
  const station_settings settings[] = {test::node_settings(beaconing.port()),
                                       test::node_settings(abandoning.port()),
                                       test::node_settings(test::closed_port())};
  test::PausedSystem to_beaconing(&beaconing), to_abandoning(&abandoning), to_nothing;
  test::PausedSystem* systems[] = {&to_beaconing, &to_abandoning, &to_nothing};
  for (test::PausedSystem* system : systems) system->record = false;
  std::FILE* sink = std::fopen("/dev/null", "w");
  Console console{sink, sink};

  auto run = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      for (int kind = 0; kind < 3; ++kind) beacon_cycle(settings[kind], *systems[kind], console);
    }
  };
  run(50);  // let the stand-ins and stdio reach their working size
  ASSERT_TRUE(beaconing.wait_sessions(50, 5000));
  ASSERT_TRUE(abandoning.wait_sessions(50, 5000));
  const int descriptors = open_descriptors();
  const std::size_t heap = heap_in_use();

  run(1000);
  ASSERT_TRUE(beaconing.wait_sessions(1050, 5000));
  ASSERT_TRUE(abandoning.wait_sessions(1050, 5000));
  EXPECT_EQ(open_descriptors(), descriptors);
  // A leak of even a few bytes a cycle would show as kilobytes here.
  EXPECT_LT(heap_in_use(), heap + 1024);
  for (test::PausedSystem* system : systems) EXPECT_EQ(system->closes, system->sockets);
  beaconing.stop();
  abandoning.stop();
  std::fclose(sink);
}

}  // namespace
