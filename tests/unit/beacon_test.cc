/*
 * Runs send_beacon over a faked system and compares both the ordered log of sends and pauses and
 * the console output with exact text.
 */
#include "beacon/beacon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/socket.h"
#include "test_support.h"

namespace {

TEST(SendBeacon, UnprotoLineThenTextLineOneSecondApart) {
  // Only upper-case NULL drops the " v " part; an empty digi still leaves "v " with nothing after
  // it.
  const struct {
    const char* digi;
    const char* command;
  } cases[] = {
      {"NULL", "unproto 1 ID\r"},
      {"WIDE1-1", "unproto 1 ID v WIDE1-1\r"},
      {"", "unproto 1 ID v \r"},
      {"null", "unproto 1 ID v null\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digi);
    test::FakeSystem system;
    test::ConsoleCapture capture;
    {
      Socket link(system);
      send_beacon("G4ABC G4DEF ", test::node_settings(8010, c.digi), link, capture.console);
    }
    // The command ends in CR alone, the text in CR LF with its trailing blank kept.
    const std::vector<std::string> expected = {std::string("send ") + c.command, "pause 1",
                                               "send G4ABC G4DEF \r\n"};
    EXPECT_EQ(system.log, expected);
    // Each line as sent, then a line end: the text line leaves an empty console line.
    EXPECT_EQ(capture.out(), std::string(c.command) + "\nG4ABC G4DEF \r\n\n");
  }
}

}  // namespace
