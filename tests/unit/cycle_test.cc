/*
 * Runs beacon_cycle twice on one fake system for each case and compares the console text, the
 * socket and close counts and the last logged pause, so that anything the first run left behind
 * would show in the second.
 */
#include "app/cycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

TEST(BeaconCycle, EveryCycleEndsWithSleepingAndThePause) {
  const struct {
    const char* name;
    int connect_error;
    int sleep;
    std::string out;
    // Equals sleep except where a failed connect meets a sleep of 0: 8 is expected there, while a
    // successful connect with 0 keeps 0.
    unsigned pause;
  } cases[] = {
      {"node down", ECONNREFUSED, 60, "Socket createdSleeping...\n", 60},
      // A failed cycle never comes round again without a pause.
      {"node down, no pause between cycles", ECONNREFUSED, 0, "Socket createdSleeping...\n", 8},
      {"node up, no heard list", 0, 900, "Socket created - Connected to SWITCH\n\nSleeping...\n",
       900},
      {"node up, no pause between cycles", 0, 0,
       "Socket created - Connected to SWITCH\n\nSleeping...\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeSystem system;
    system.connect_error = c.connect_error;
    system.reply = "PEL:NODE} ";
    station_settings s = test::node_settings(8010);
    s.SLEEPPERIOD = c.sleep;
    test::ConsoleCapture capture;
    beacon_cycle(s, system, capture.console);
    beacon_cycle(s, system, capture.console);
    // The next cycle starts again from nothing.
    EXPECT_EQ(capture.out(), c.out + c.out);
    // One socket per cycle, closed again even when the connect failed.
    EXPECT_EQ(system.sockets, 2);
    EXPECT_EQ(system.closes, 2);
    EXPECT_EQ(system.log.back(), "pause " + std::to_string(c.pause));
  }
}

}  // namespace
