// Nodes that misbehave: every cycle still ends by itself, closes its connection and is followed by
// the next one on time.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "app/cycle.h"
#include "node/exchange.h"
#include "reply_oracle.h"
#include "test_support.h"

namespace {

using standin::Fault;

const std::vector<standin::Heard> kHeard = {{"G4ABC", "00:01:10:00", 1, ""},
                                            {"M0XYZ-3", "00:02:59:00", 1, ""}};
const char kConnected[] = "Socket created - Connected to SWITCH\n\n";
const char kBeacon[] = "unproto 1 ID\r\nG4ABC M0XYZ-3 \r\n\n";

standin::Script script(Fault fault) {
  standin::Script s = test::node_script(kHeard);
  s.fault = fault;
  return s;
}

// The heard list as the stand-in answers it.
std::string heard_answer() {
  const standin::Script s = script(Fault::none);
  return standin::heard_answer(s, s.ports[0]);
}

// Two full turns of the endless loop against one stand-in.
struct TwoCycles {
  explicit TwoCycles(standin::Script node_script) : node(std::move(node_script)), system(&node) {
    EXPECT_TRUE(node.listen());
    node.start();
    const station_settings s = test::node_settings(node.port());
    beacon_cycle(s, system, capture.console);
    beacon_cycle(s, system, capture.console);
    EXPECT_TRUE(node.wait_sessions(2, 5000));
    node.stop();
    out = capture.out();
    sessions = node.sessions();
  }
  standin::NodeStandin node;
  test::PausedSystem system;
  test::ConsoleCapture capture;
  std::string out;
  std::vector<standin::Session> sessions;
};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(HostileNode, ClosesAndResetsAtEveryStage) {
  const struct {
    Fault fault;
    const char* name;
    bool beacon_echoed;  // the beacon lines were sent, into a closed connection or not
  } cases[] = {
      {Fault::close_at_accept, "close at accept", false},
      {Fault::reset_at_accept, "reset at accept", false},
      {Fault::close_after_login, "close after login", false},
      {Fault::reset_after_login, "reset after login", false},
      {Fault::close_after_reply, "close after reply", true},
      {Fault::close_after_unproto, "close between the beacon lines", true},
      {Fault::reset_after_unproto, "reset between the beacon lines", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TwoCycles run(script(c.fault));
    const std::string cycle =
        std::string(kConnected) + (c.beacon_echoed ? kBeacon : "") + "Sleeping...\n";
    EXPECT_EQ(run.out, cycle + cycle);
    const std::vector<unsigned> pauses =
        c.beacon_echoed ? std::vector<unsigned>{1, 1, 1, 5, 1, 60, 1, 1, 1, 5, 1, 60}
                        : std::vector<unsigned>{1, 1, 1, 5, 60, 1, 1, 1, 5, 60};
    EXPECT_EQ(run.system.pauses, pauses);
    EXPECT_EQ(run.system.closes, 2);
    for (const standin::Session& session : run.sessions) EXPECT_TRUE(session.frames.empty());
  }
}

TEST(HostileNode, AResetRightAfterTheReplyStillEndsTheCycle) {
  // Whether the reply is read before the reset is the kernel's race; either way the cycle ends.
  const TwoCycles run(script(Fault::reset_after_reply));
  EXPECT_EQ(run.out.substr(0, sizeof kConnected - 1), kConnected);
  EXPECT_EQ(run.system.closes, 2);
  EXPECT_EQ(run.system.sockets, 2);
}

TEST(HostileNode, ASilentNodeIsGivenUpWithinTheBoundWithoutSpinning) {
  standin::NodeStandin node(script(Fault::silent));
  ASSERT_TRUE(node.listen());
  node.start();
  test::PausedSystem system(&node);
  test::ConsoleCapture capture;
  const double cpu_before = cpu_seconds();
  beacon_cycle(test::node_settings(node.port()), system, capture.console);
  const double cpu_used = cpu_seconds() - cpu_before;
  ASSERT_TRUE(node.wait_sessions(1, 5000));  // the program closed its end
  node.stop();
  EXPECT_EQ(capture.out(), std::string(kConnected) + "Sleeping...\n");
  EXPECT_EQ(system.closes, 1);
  // Waiting out kReplyWaitMs in a loop would burn seconds of CPU.
  EXPECT_LT(cpu_used, 0.5 * kReplyWaitMs / 1000);
}

TEST(HostileNode, UnreachableNodesAreTriedAgainNextCycle) {
  const struct {
    const char* name;
    const char* ip;
    std::string report;
  } cases[] = {
      {"refused", "127.0.0.1", " - connect failed. Error: Connection refused\n"},
      {"host name", "node.local", " - connect failed. Error: Network is unreachable\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    station_settings s = test::node_settings(test::closed_port());
    test::set_text(s.TELNETIP, c.ip);
    test::PausedSystem system;
    test::ConsoleCapture capture;
    beacon_cycle(s, system, capture.console);
    beacon_cycle(s, system, capture.console);
    EXPECT_EQ(capture.out(), "Socket createdSleeping...\nSocket createdSleeping...\n");
    EXPECT_EQ(capture.err(), c.report + c.report);
    EXPECT_EQ(system.pauses, (std::vector<unsigned>{60, 60}));
    EXPECT_EQ(system.closes, 2);
  }
  test::FakeSystem unreachable;
  unreachable.connect_error = EHOSTUNREACH;
  test::ConsoleCapture capture;
  beacon_cycle(test::node_settings(8010), unreachable, capture.console);
  EXPECT_EQ(capture.err(), " - connect failed. Error: No route to host\n");
  EXPECT_EQ(capture.out(), "Socket createdSleeping...\n");
}

// Deterministic rubbish: bytes from a linear congruential generator.
std::string rubbish(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 16);
  }
  return bytes;
}

TEST(HostileNode, RubbishRepliesGiveOneBeaconWhereTheReaderSeesASeparator) {
  std::string with_lists;
  for (unsigned i = 0; i < 12; ++i) {
    std::string noise = rubbish(150, i);
    for (char& byte : noise) {
      if (byte == '\0') byte = 'x';
    }
    with_lists += noise + "\n---------  --\r\n" + "G4ABC      00:00\r\n";
  }
  std::string no_zero = rubbish(3000, 7);
  for (char& byte : no_zero) {
    if (byte == '\0') byte = '\n';
  }
  const struct {
    const char* name;
    std::string reply;
    int beacons;  // one where the reply shows a separator the reader can see
  } cases[] = {
      {"telnet negotiation first", "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18" + heard_answer(), 1},
      {"binary without separators", rubbish(1500, 1), 0},
      {"binary without zero bytes, over 2000", no_zero, 0},
      // Twelve lists: the first is the beacon, and the others are lines of it.
      {"binary with separators, over 2000", with_lists, 1},
      {"a zero byte before the list", std::string("PEL}\0", 5) + heard_answer(), 0},
      {"4000 bytes of line ends", std::string(4000, '\n'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standin::NodeStandin node(test::node_replying(c.reply));
    ASSERT_TRUE(node.listen());
    node.start();
    test::PausedSystem system(&node);
    test::ConsoleCapture capture;
    const int result =
        send_heard(test::node_settings(node.port(), "NULL", 100), system, capture.console);
    ASSERT_TRUE(node.wait_sessions(1, 5000));
    node.stop();
    // Only a separator followed by too short a list gives 1; none of these replies holds one.
    EXPECT_EQ(result, 0);
    // The node stays in unproto mode, so beacons are counted by their command lines.
    EXPECT_EQ(test::beacon_commands(node.sessions()[0].received), c.beacons);
    EXPECT_EQ(system.closes, 1);
  }
}

TEST(HostileNode, BytesLeftUnreadDoNotCostTheBeacon) {
  // The node talks on past what the one receive takes; closing on unread bytes would reset the
  // connection and could make the node drop the beacon lines before reading them.
  standin::NodeStandin node(test::node_replying(heard_answer() + std::string(3000, '\n')));
  ASSERT_TRUE(node.listen());
  node.start();
  test::PausedSystem system(&node);
  test::ConsoleCapture capture;
  EXPECT_EQ(send_heard(test::node_settings(node.port()), system, capture.console), 0);
  ASSERT_TRUE(node.wait_sessions(1, 5000));
  node.stop();
  ASSERT_EQ(node.sessions()[0].frames.size(), 1u);
  EXPECT_EQ(node.sessions()[0].frames[0].text, "G4ABC M0XYZ-3 \r");
  EXPECT_FALSE(node.sessions()[0].reset);
}

}  // namespace
