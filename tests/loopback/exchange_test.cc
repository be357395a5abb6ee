#include "node/exchange.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Newest first, as the node keeps them; its own beacon came back through a digipeater.
const std::vector<standin::Heard> kHeard = {
    {"G4ABC", "00:01:10:00", 37, ""}, {"G0MYC", "00:00:12:00", 3, "MB7UZ*"},
    {"G4DEF", "01:00:12:00", 5, ""},  {"M0XYZ-3", "00:02:59:00", 12, "G4KLM-1,MB7UZ*"},
    {"2E0AAA", "00:03:00:00", 1, ""},
};

standin::Script script(std::vector<standin::Heard> heard = kHeard) {
  return test::node_script(std::move(heard));
}

// One cycle against a stand-in in this process, pauses recorded, not waited.
struct Cycle {
  explicit Cycle(const standin::Script& node_script, std::string_view digi = "NULL")
      : node(node_script), system(&node) {
    EXPECT_TRUE(node.listen());
    node.start();
    station_settings s = test::node_settings(node.port(), digi);
    // MYCALL follows the script's first user, so a test that changes that call changes both sides
    // together.
    test::set_text(s.MYCALL, node_script.users[0].call);
    result = send_heard(s, system, capture.console);
    EXPECT_TRUE(node.wait_sessions(1, 5000));
    node.stop();
    out = capture.out();
    err = capture.err();
    sessions = node.sessions();
  }
  // With no session recorded, at() throws and the test fails instead of reading past an empty
  // vector.
  const standin::Session& session() const { return sessions.at(0); }

  // Must stay declared before system, which is built from its address; members are initialised in
  // declaration order.
  standin::NodeStandin node;
  test::PausedSystem system;
  test::ConsoleCapture capture;
  int result = -1;
  std::string out, err;
  std::vector<standin::Session> sessions;
};

// Of the five stations in kHeard, G0MYC is the station's own call, G4DEF was heard over a day ago
// and 2E0AAA exactly three hours ago, so all three are left out. M0XYZ-3 at 2:59 is still in.
TEST(SendHeard, OneCycleFromLoginToBeacon) {
  const Cycle cycle(script(), "WIDE1-1");
  EXPECT_EQ(cycle.result, 0);
  EXPECT_EQ(cycle.session().received,
            "G0USR\r\nfixture-pw\r\nmhv 1\r\nunproto 1 ID v WIDE1-1\rG4ABC M0XYZ-3 \r\n");
  // The last 1 belongs to the beacon; a connected cycle that sends none stops after 1, 1, 1, 5.
  EXPECT_EQ(cycle.system.pauses, (std::vector<unsigned>{1, 1, 1, 5, 1}));
  // The echo adds a newline to each line sent, so the command's lone CR shows as CR LF and the
  // text's CR LF is followed by a blank line.
  EXPECT_EQ(cycle.out,
            "Socket created - Connected to SWITCH\n\n"
            "unproto 1 ID v WIDE1-1\r\nG4ABC M0XYZ-3 \r\n\n");
  EXPECT_EQ(cycle.err, "");
  ASSERT_EQ(cycle.session().frames.size(), 1u);
  const standin::Frame& frame = cycle.session().frames[0];
  EXPECT_EQ(frame.port + "|" + frame.source + ">" + frame.destination + "|" + frame.via.at(0) +
                "|" + frame.text,
            "1|G0MYC>ID|WIDE1-1|G4ABC M0XYZ-3 \r");
  EXPECT_EQ(cycle.system.closes, 1);
  // The node's answer to the unproto line is never read; the close is an orderly one all the same.
  EXPECT_FALSE(cycle.session().reset);
}

TEST(SendHeard, ABusyNodeCutByTheOneReadAnnouncesOnlyWholeLines) {
  // The demo's node: a full list of 30 on a port with a frequency, and a connect text of the
  // sysop's. The one read of 2000 bytes ends two columns into the hours of G2XM, heard 11 hours
  // ago, after three fresh stations and the station's own call.
  standin::Script node = test::busy_node();
  ASSERT_EQ(node.heard.size(), standin::kMaxHeard);
  const std::string sent =
      standin::logged_in_text(node) + standin::heard_answer(node, node.ports[0]);
  // Start of the line the read cuts: one past the last newline within the first kReplySize bytes.
  // The 14 characters expected below put it at 1986, and a fixture that shifts the cut fails here
  // first.
  const std::size_t cut_line = sent.rfind('\n', kReplySize - 1) + 1;
  ASSERT_EQ(sent.substr(cut_line, kReplySize - cut_line), "G2XM       00:");

  node.users[0].call = "G0DEM";  // MYCALL, as the node's USER entry gives it
  const Cycle cycle(node);
  EXPECT_EQ(cycle.result, 0);
  ASSERT_EQ(cycle.session().frames.size(), 1u);
  EXPECT_EQ(cycle.session().frames[0].text, test::busy_node_beacon());
}

TEST(SendHeard, NothingIsSentWhenTheReplyHoldsNoUsableList) {
  const standin::Script node = script();
  const std::string answer = standin::heard_answer(node, node.ports[0]);
  // The padding subtracts the login text so that offsets count from the start of the whole reply.
  // In `oversized`, login and padding fill 1990 bytes and CR LF two more, leaving 8 of the 2000
  // for the answer.
  const std::size_t login = standin::logged_in_text(node).size();
  std::string with_zero = answer;
  with_zero[5] = '\0';
  // The separator line ends past the 2000th byte.
  const std::string oversized = std::string(kReplySize - 10 - login, 'x') + "\r\n" + answer;
  standin::Script refused = script();
  refused.users[0].password = "other";
  const struct {
    const char* name;
    standin::Script script;
    // 1 needs a separator that was read with too short a list after it. In the last case 1975
    // bytes, CR LF and the 15-byte separator line leave room for just "G4ABC 00".
    int result;
    std::string out_after_connect;
  } cases[] = {
      {"login refused", refused, 0, ""},
      {"a zero byte ends the reply", test::node_replying(with_zero), 0, ""},
      {"only the first 2000 bytes are read", test::node_replying(oversized), 0, ""},
      {"a list cut at 2000 bytes is too short",
       test::node_replying(std::string(kReplySize - 25 - login, 'x') +
                           "\r\n---------  --\r\nG4ABC 00:00:00:01\r\n"),
       1, "no mh calls!\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Cycle cycle(c.script);
    EXPECT_EQ(cycle.result, c.result);
    EXPECT_EQ(cycle.out, "Socket created - Connected to SWITCH\n\n" + c.out_after_connect);
    EXPECT_EQ(cycle.session().frames.size(), 0u);
    // No frames alone would not rule out a command sent without its text.
    EXPECT_EQ(cycle.session().received.find("unproto"), std::string::npos);
    EXPECT_EQ(cycle.system.closes, 1);
  }
}

TEST(SendHeard, ALateAnswerIsNotSeenThisCycle) {
  standin::Script late = script();
  late.fault = standin::Fault::late;
  late.late_ms = 1500;
  standin::NodeStandin node(late);
  ASSERT_TRUE(node.listen());
  node.start();
  test::PausedSystem system;  // does not wait for the answer
  test::ConsoleCapture capture;
  // A missing answer is not an error: the cycle returns 0 and prints nothing after the connect
  // line.
  EXPECT_EQ(send_heard(test::node_settings(node.port()), system, capture.console), 0);
  EXPECT_EQ(capture.out(), "Socket created - Connected to SWITCH\n\n");
  ASSERT_TRUE(node.wait_sessions(1, 5000));
  node.stop();
  EXPECT_TRUE(node.sessions()[0].frames.empty());
}

TEST(SendHeard, ConnectFailureIsReportedOnStandardError) {
  test::PausedSystem system;
  test::ConsoleCapture capture;
  EXPECT_EQ(send_heard(test::node_settings(test::closed_port()), system, capture.console), 1);
  EXPECT_EQ(capture.out(), "Socket created");
  EXPECT_EQ(capture.err(), " - connect failed. Error: Connection refused\n");
  // The pauses start only once connected, but the socket already opened must still be closed.
  EXPECT_TRUE(system.pauses.empty());
  EXPECT_EQ(system.closes, 1);
}

TEST(SendHeard, NoSocketMeansNoConnect) {
  test::FakeSystem system;
  system.socket_result = -1;
  test::ConsoleCapture capture;
  EXPECT_EQ(send_heard(test::node_settings(8010), system, capture.console), 1);
  EXPECT_EQ(capture.out(), "Could not create socket");
  // The settings name port 8010, so a connect attempt would show here; with no descriptor there is
  // nothing to close.
  EXPECT_EQ(system.connected_port, 0);
  EXPECT_EQ(system.closes, 0);
}

// Addresses follow the classic inet_addr forms: in "127.1" the last part fills three bytes, and
// parts may be hex or octal. Port 73546 becomes 73546 - 65536 = 8010, and text without a number
// gives 0.
TEST(SendHeard, AddressAndPortAreTakenAsTheNodeConsoleDoes) {
  const struct {
    const char* ip;
    const char* port;
    std::uint32_t address;  // host order
    std::uint16_t port_number;
  } cases[] = {
      {"127.0.0.1", "8010", 0x7f000001, 8010},
      {"127.1", "73546", 0x7f000001, 8010},  // above 65535: taken modulo 65536
      {"0x7f.0.0.01", "-1", 0x7f000001, 65535},
      {"node.local", "", 0xffffffff, 0},  // no name look-up: the all-ones address
      {"127.0.0.1", "abc", 0x7f000001, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ip) + ":" + c.port);
    station_settings s = test::node_settings(0);
    test::set_text(s.TELNETIP, c.ip);
    test::set_text(s.TELNETPORT, c.port);
    test::FakeSystem system;
    // Refusing the connection ends the cycle once the address has been recorded, so no reply is
    // needed.
    system.connect_error = ECONNREFUSED;
    test::ConsoleCapture capture;
    send_heard(s, system, capture.console);
    EXPECT_EQ(ntohl(system.connected_address), c.address);
    EXPECT_EQ(ntohs(system.connected_port), c.port_number);
    EXPECT_EQ(system.closes, 1);
  }
}

}  // namespace
