// The program against LinBPQ itself, and the stand-in held to LinBPQ. Everything here runs inside
// the test process's private network, which holds only lo; a test is skipped where that network
// cannot be made, and the node is never started outside it.

#include "real_node.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ax25.h"
#include "loopback.h"
#include "node_standin.h"
#include "private_network.h"
#include "process.h"
#include "report_lines.h"
#include "secret_pieces.h"
#include "station.h"
#include "tcp_relay.h"

namespace {

constexpr char kUser[] = "sysop";
constexpr char kPassword[] = "Qx7-rn-pw";  // a test fixture, not a real secret
constexpr char kUserCall[] = "M0AAA";      // the USER entry's callsign, and MYCALL
constexpr std::size_t kReadSize = 2000;    // the program's one read

using test::RealNode;
using test::TcpRelay;
using test::UiFrame;

// How long the node is given to take the frames it hears into its list: it does so in its own
// time, and on a loaded machine one second was seen not to be enough.
constexpr auto kHearing = std::chrono::seconds(3);
// How long a test that expects a frame waits for it: a loaded machine delays the node.
constexpr int kFirstFrameMs = 10000;

class RealNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::in_private_network()) {
      GTEST_SKIP() << "no private network for the node: " << test::why_no_private_network();
    }
  }

  // Starts `node`, failing the test when it does not start.
  static void start(RealNode& node) {
    std::string why;
    ASSERT_TRUE(node.start(why)) << why;
  }
};

test::NodeSetup sysop_node() {
  test::NodeSetup setup;
  setup.users = {{kUser, kPassword, kUserCall, ""}};
  return setup;
}

UiFrame heard_frame(const std::string& source, std::vector<test::Ax25Address> via = {}) {
  UiFrame frame;
  frame.destination.call = "ID";
  frame.source.call = source;
  frame.via = std::move(via);
  frame.info = "heard\r";
  return frame;
}

// The stand-in scripted as the node `setup` sets up: the same users, prompts, names and ports,
// with `heard` as port 1's list. The node runs no application, so a user who has one finds it not
// running.
standin::Script standin_like_node(std::vector<standin::Heard> heard,
                                  const test::NodeSetup& setup = sysop_node()) {
  standin::Script script;
  script.users = setup.users;
  for (standin::User& user : script.users) user.application_running = false;
  script.node_call = setup.call;
  script.alias = setup.alias;
  // The node's one application with a call of its own, which its table of nodes lists.
  script.nodes = {"BBS:" + std::string(test::kNodeCall) + "-1"};
  // Port 3 keeps no heard list (MHEARD=N); port 4 has heard nobody.
  script.ports = {{1, ""}, {2, "", false}, {3, "", true, false}, {4, "", true, true, false}};
  if (!setup.login_prompt.empty()) script.login_prompt = setup.login_prompt;
  if (!setup.password_prompt.empty()) script.password_prompt = setup.password_prompt;
  script.heard = std::move(heard);
  return script;
}

std::string settings(std::uint16_t port, const std::string& digi = "NULL",
                     const std::string& password = kPassword, const std::string& user = kUser,
                     const std::string& mhport = "1") {
  return test::Station()
      .set(Setting::MYCALL, kUserCall)
      .set(Setting::USERNAME, user)
      .set(Setting::PASSWD, password)
      .port(port)
      .set(Setting::MHPORT, mhport)
      .set(Setting::SLEEPPERIOD, "3600")
      .set(Setting::DIGI, digi)
      .file("");
}

// One cycle of the built program against `node`, through a relay that records both directions
// and how each side ended the session.
struct Cycle {
  std::string console;
  std::string from_node;  // what the node sent, of which the program read the first 2000 bytes
  std::string from_program;
  TcpRelay::End program_end = TcpRelay::End::open, node_end = TcpRelay::End::open;
};

Cycle run_cycle(RealNode& node, const std::string& digi = "NULL",
                const std::string& password = kPassword, const std::string& user = kUser,
                const std::string& mhport = "1") {
  Cycle cycle;
  TcpRelay relay(node.telnet_port());
  EXPECT_TRUE(relay.listening());
  test::ScratchDir dir;
  dir.write("pelmirad.ini", settings(relay.port(), digi, password, user, mhport));
  test::Process program(test::program_path(), dir.path());
  EXPECT_TRUE(program.wait_for("Sleeping...\n", 1, 60000)) << program.out << program.err;
  program.terminate();
  cycle.console = program.out;
  EXPECT_TRUE(relay.wait_ended(15000)) << "the session did not end";
  cycle.from_node = relay.from_server;
  cycle.from_program = relay.from_client;
  cycle.program_end = relay.client_end;
  cycle.node_end = relay.server_end;
  return cycle;
}

// The node of the first cycle: three stations heard on air just now, one of them the station's
// own beacon repeated back by the digipeater, and two kept from an earlier run.
class FirstCycle : public RealNodeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FirstCycle, PutsTheCallsLineOnAirUnderTheUsersCall) {
  test::NodeSetup setup = sysop_node();
  setup.heard_save = "Port:1\n" + test::heard_save_line(2 * 3600, 3, "G3NEAR") +
                     test::heard_save_line(2 * 86400, 12, "G4OLD");
  RealNode node(setup);
  start(node);
  node.hear(heard_frame("G4ABC"));
  node.hear(heard_frame("M0AAA-2", {{test::kDigipeater, true}}));
  node.hear(heard_frame("M0XYZ-3", {{test::kDigipeater, true}}));
  std::this_thread::sleep_for(kHearing);

  const std::string digi = GetParam();
  const Cycle cycle = run_cycle(node, digi);
  const std::vector<UiFrame> air = node.on_air(2000, kFirstFrameMs);

  ASSERT_EQ(air.size(), 1u) << cycle.console << "\nthe node sent:\n"
                            << cycle.from_node << "\nthe program sent:\n"
                            << cycle.from_program;
  const UiFrame& frame = air[0];
  EXPECT_TRUE(frame.fcs_good);
  EXPECT_EQ(frame.source.call, kUserCall);
  EXPECT_EQ(frame.destination.call, "ID");
  EXPECT_EQ(frame.control, 0x03u);
  EXPECT_EQ(frame.pid, 0xf0u);
  EXPECT_EQ(frame.info, "M0XYZ-3 G4ABC G3NEAR \r");
  if (digi == "NULL") {
    EXPECT_TRUE(frame.via.empty());
  } else {
    ASSERT_EQ(frame.via.size(), 1u);
    EXPECT_EQ(frame.via[0].call, digi);
    EXPECT_FALSE(frame.via[0].repeated);
  }
  // The program closes with nothing unread, the node answers the FIN with its own.
  EXPECT_EQ(cycle.program_end, TcpRelay::End::fin);
  EXPECT_EQ(cycle.node_end, TcpRelay::End::fin);
}

INSTANTIATE_TEST_SUITE_P(RealNode, FirstCycle, ::testing::Values("NULL", "MB7DIG"),
                         [](const auto& info) {
                           return std::string(info.param) == "NULL" ? "Direct" : "ViaDigipeater";
                         });

TEST_F(RealNodeTest, AWrongPasswordPutsNothingOnAir) {
  test::NodeSetup setup = sysop_node();
  RealNode node(setup);
  start(node);
  node.hear(heard_frame("G4ABC"));
  std::this_thread::sleep_for(kHearing);

  const Cycle cycle = run_cycle(node, "NULL", "not-the-password");
  EXPECT_TRUE(node.on_air(2000).empty());
  EXPECT_EQ(cycle.console.find("unproto"), std::string::npos) << cycle.console;
  // The node asked for the password again, the heard-list request taken as the next try.
  EXPECT_NE(cycle.from_node.find("password:\r\npassword:\r\npassword:"), std::string::npos)
      << cycle.from_node;
}

TEST_F(RealNodeTest, ABusyNodeCutByTheOneReadPutsOnlyWholeLinesOnAir) {
  // 30 stations, newest first, each line 82 bytes with its frequency and locator. The top 16 are
  // the station's own callsigns, so that only four stations qualify before the line that the one
  // read cuts; every station after it qualifies too.
  std::vector<std::string> calls;
  for (int ssid = 0; ssid < 16; ++ssid) {
    calls.push_back(ssid == 0 ? kUserCall : std::string(kUserCall) + "-" + std::to_string(ssid));
  }
  for (const char* call : {"G4ABC-1", "M0XYZ", "2E0KLM-9", "G8BPQ-7", "G2XM", "EI7QRS-9", "G3WVU",
                           "M7ABC-2", "G4NOP", "G1STU-5", "G6HIJ", "2E0PQR", "M0DEF-1", "G7LMN"}) {
    calls.push_back(call);
  }
  ASSERT_EQ(calls.size(), 30u);
  test::NodeSetup setup = sysop_node();
  setup.heard_save = "Port:1\n";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const bool repeated = i % 3 == 1;
    setup.heard_save +=
        test::heard_save_line(static_cast<long>(300 + 240 * i), static_cast<int>(i + 1), calls[i],
                              repeated ? "MB7DIG*" : "", "144.800", "IO91WM");
  }
  // The sysop's connect text, of a length that makes the read end in G2XM's days column.
  setup.connect_text =
      "Welcome to MB7NAA, the AANODE packet node at Pelmira.\\nType ? for the commands, INFO "
      "for ports, BYE to leave.\\nBBS on MB7NAA-1, chat on MB7NAA-4.\\n";
  RealNode node(setup);
  start(node);

  const Cycle cycle = run_cycle(node);
  const std::vector<UiFrame> air = node.on_air(2000, kFirstFrameMs);

  ASSERT_GT(cycle.from_node.size(), kReadSize);
  const std::size_t cut_line = cycle.from_node.rfind('\n', kReadSize - 1) + 1;
  ASSERT_EQ(cycle.from_node.substr(cut_line, kReadSize - cut_line), "G2XM       0")
      << "the fixture no longer cuts where it means to";
  ASSERT_EQ(air.size(), 1u) << cycle.console << "\nthe node sent:\n"
                            << cycle.from_node << "\nthe program sent:\n"
                            << cycle.from_program;
  EXPECT_TRUE(air[0].fcs_good);
  EXPECT_EQ(air[0].info, "G4ABC-1 M0XYZ 2E0KLM-9 G8BPQ-7 \r");
  EXPECT_EQ(cycle.program_end, TcpRelay::End::fin);
  EXPECT_EQ(cycle.node_end, TcpRelay::End::fin);
}

// A console client that records, step by step, what a peer answers: the greeting, then the answer
// to each line sent, each gathered until the peer has been quiet for a while. A peer that closes
// adds "<closed>" to the step it closed in.
std::vector<std::string> converse(std::uint16_t port, const std::vector<std::string>& lines) {
  const int fd = test::connected_socket(port);
  if (fd < 0) return {"<no connection>"};
  std::vector<std::string> steps;
  bool open = true;
  const auto gather = [&](int quiet_ms) {
    std::string text;
    pollfd ready{fd, POLLIN, 0};
    while (open && poll(&ready, 1, quiet_ms) == 1) {
      char buffer[4096];
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        text += "<closed>";
        open = false;
      } else {
        text.append(buffer, static_cast<std::size_t>(got));
      }
    }
    return text;
  };
  steps.push_back(gather(600));
  for (const std::string& line : lines) {
    if (!open) break;
    (void)!send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    steps.push_back(gather(600));
  }
  // A node that means to close takes its time over it.
  steps.back() += gather(2500);
  close(fd);
  return steps;
}

// The age and the packet count of every heard-list line, blanked: they are the only fields whose
// values the two peers cannot share.
std::string blank_ages_and_counts(const std::string& answer) {
  std::string out;
  bool in_list = false;
  std::size_t start = 0;
  while (start < answer.size()) {
    std::size_t end = answer.find('\n', start);
    end = end == std::string::npos ? answer.size() : end + 1;
    std::string line = answer.substr(start, end - start);
    if (in_list && line.size() > 22 && line[13] == ':' && line[16] == ':' && line[19] == ':') {
      for (std::size_t i = 11; i < 22; ++i) {
        if (line[i] != ':') line[i] = '#';
      }
      std::size_t at = line.find_first_not_of(' ', 22);
      // A frequency, when the entry has one, stands before the count.
      if (at != std::string::npos && line.find('.', at) < line.find(' ', at)) {
        at = line.find_first_not_of(' ', line.find(' ', at));
      }
      while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
        line[at++] = '#';
      }
    }
    if (line.compare(0, 13, "---------  --") == 0) in_list = true;
    out += line;
    start = end;
  }
  return out;
}

struct Dialogue {
  const char* name;
  std::vector<std::string> lines;
  bool own_prompts = false;  // the telnet port sets LOGINPROMPT and PASSWORDPROMPT
  // The telnet port's CTEXT, as its configuration writes it and as the stand-in's lines.
  const char* connect_text = "";
  std::vector<std::string> connect_lines = {};
  // The USER entry's application field, which the node runs as a command after the login.
  const char* application = "";
  // NODECALL and NODEALIAS, where they are not the usual ones.
  const char* node_call = test::kNodeCall;
  const char* alias = test::kNodeAlias;
};

void PrintTo(const Dialogue& dialogue, std::ostream* out) {
  *out << dialogue.name;
}

const std::string kLogin[] = {std::string(kUser) + "\r\n", std::string(kPassword) + "\r\n"};

const Dialogue kDialogues[] = {
    {"EveryCommand",
     {kLogin[0], kLogin[1], "mhv 1\r\n", "MHV 2\r\n", "mhv 7\r\n", "mhv\r\n", "links\r\n",
      "unproto 1 ID\r\n", "\x1a\r", "unproto 2 ID\r\n", "unproto 7 ID\r\n", "unproto 1\r\n",
      "UNPROTO 1 ID V MB7DIG\r\n", "/ex\r\n", "whatever\r\n"}},
    {"WrongPasswords",
     {kLogin[0], "wrong\r\n", "wrong\r\n", "wrong\r\n", "wrong\r\n", "wrong\r\n"}},
    {"UnknownUsers",
     {"nobody\r\n", "SYSOP\r\n", kLogin[0], kPassword + std::string("x\r\n"), kLogin[1]}},
    {"UnknownUsersUntilClosed",
     {"nobody\r\n", "nobody\r\n", "nobody\r\n", "nobody\r\n", "nobody\r\n"}},
    {"PromptsOfTheSysopsOwn", {"nobody\r\n", kLogin[0], "wrong\r\n", kLogin[1], "mhv 1\r\n"}, true},
    {"AConnectTextOfTheSysopsOwn",
     {kLogin[0], kLogin[1], "mhv 1\r\n"},
     false,
     "Welcome to the Anytown packet node!\\nEnter ? for commands\\n\\n",
     {"Welcome to the Anytown packet node!", "Enter ? for commands", ""}},
    {"AUserEntryThatRunsANodeCommand", {kLogin[0], kLogin[1], "mhv 1\r\n"}, false, "", {}, "NODE"},
    {"ANodeCallWithoutADigitAndNoAlias",
     {kLogin[0], kLogin[1], "mhv 1\r\n", "unproto 1 ID\r\n", "\x1a\r"},
     false,
     "",
     {},
     "",
     "MYNODE",
     ""},
};

class StandinHoldsToTheNode : public RealNodeTest,
                              public ::testing::WithParamInterface<Dialogue> {};

TEST_P(StandinHoldsToTheNode, ByteForByte) {
  // Port 1 heard three stations on air, one through a digipeater and one through two; port 2 is
  // the telnet port, which hears nothing.
  test::NodeSetup setup = sysop_node();
  if (GetParam().own_prompts) {
    setup.login_prompt = "Callsign:";
    setup.password_prompt = "Password :";
  }
  setup.connect_text = GetParam().connect_text;
  setup.users[0].application = GetParam().application;
  setup.call = GetParam().node_call;
  setup.alias = GetParam().alias;
  RealNode node(setup);
  start(node);
  node.hear(heard_frame("G4ABC"));
  node.hear(heard_frame("G4ABC"));
  node.hear(heard_frame("M0XYZ-3", {{test::kDigipeater, true}}));
  node.hear(heard_frame("G3NEAR-7", {{"MB7UZ", true}, {test::kDigipeater, true}}));
  std::this_thread::sleep_for(kHearing);

  standin::Script script = standin_like_node({{"G3NEAR-7", "00:00:00:01", 1, "MB7UZ,MB7DIG*"},
                                              {"M0XYZ-3", "00:00:00:01", 1, "MB7DIG*"},
                                              {"G4ABC", "00:00:00:01", 2, ""}},
                                             setup);
  if (GetParam().own_prompts) {
    script.login_prompt = setup.login_prompt;
    script.password_prompt = setup.password_prompt;
  }
  script.connect_lines = GetParam().connect_lines;
  standin::NodeStandin standin(script);
  ASSERT_TRUE(standin.listen());
  standin.start();

  // Both peers at once, so that the node's ages do not grow while the stand-in is asked.
  std::vector<std::string> from_node;
  std::thread asking([&] { from_node = converse(node.telnet_port(), GetParam().lines); });
  std::vector<std::string> from_standin = converse(standin.port(), GetParam().lines);
  asking.join();
  standin.stop();

  ASSERT_EQ(from_standin.size(), from_node.size());
  for (std::size_t i = 0; i < from_node.size(); ++i) {
    SCOPED_TRACE(i == 0 ? std::string("the greeting") : "after " + GetParam().lines[i - 1]);
    EXPECT_EQ(blank_ages_and_counts(from_standin[i]), blank_ages_and_counts(from_node[i]));
  }
  // Nothing of it went on air: no line was sent in unproto mode.
  EXPECT_TRUE(node.on_air(500).empty());
}

INSTANTIATE_TEST_SUITE_P(RealNode, StandinHoldsToTheNode, ::testing::ValuesIn(kDialogues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealNodeTest, StandinLaysOutAListWithAFrequencyAsTheNodeDoes) {
  // Stations kept from an earlier run, heard on 144.800 hours and days ago.
  test::NodeSetup setup = sysop_node();
  setup.heard_save = "Port:1\n" + test::heard_save_line(4000, 3, "G3NEAR", "", "144.800") +
                     test::heard_save_line(90000, 12, "M0XYZ-3", "MB7DIG*", "144.800") +
                     test::heard_save_line(400000, 140, "G4OLD", "", "144.800");
  RealNode node(setup);
  start(node);

  standin::Script script = standin_like_node({{"G3NEAR", "00:01:06:40", 3, ""},
                                              {"M0XYZ-3", "01:01:00:00", 12, "MB7DIG*"},
                                              {"G4OLD", "04:15:06:40", 140, ""}});
  script.ports[0].frequency = "144.800";
  standin::NodeStandin standin(script);
  ASSERT_TRUE(standin.listen());
  standin.start();

  const std::vector<std::string> lines = {kLogin[0], kLogin[1], "mhv 1\r\n"};
  const std::vector<std::string> from_node = converse(node.telnet_port(), lines);
  const std::vector<std::string> from_standin = converse(standin.port(), lines);
  standin.stop();
  ASSERT_EQ(from_node.size(), 4u);
  ASSERT_EQ(from_standin.size(), 4u);
  EXPECT_EQ(blank_ages_and_counts(from_standin[3]), blank_ages_and_counts(from_node[3]));
}

// pelmirad-check against the node and against the stand-in set up as the node is: both must give
// the same findings and the same exit status, and the finding each case is about.
struct CheckCase {
  const char* name;
  std::string user, password, mhport;
  std::vector<std::string> args;
  int status;
  std::string finding;  // the start of a line of the output
  enum class Node { usual, own_prompts, no_free_session, web_port } node = Node::usual;
};

void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.name;
}

const CheckCase kCheckCases[] = {
    {"AGoodLogin", kUser, kPassword, "1", {}, 0, "  pelmirad would send:"},
    {"AWrongPassword",
     kUser,
     "not-it",
     "1",
     {},
     1,
     ":3: error: PASSWD: the node refused the password"},
    {"AnUnknownUser",
     "nobody",
     kPassword,
     "1",
     {},
     1,
     ":2: error: USERNAME: the node has no such user\n    it asks for the user again"},
    {"NoSuchPort", kUser, kPassword, "7", {}, 1, ":6: error: MHPORT: the node has no port \"7\""},
    {"NoHeardListKept",
     kUser,
     kPassword,
     "3",
     {},
     1,
     ":6: error: MHPORT: the node keeps no heard list on port \"3\""},
    {"TheTelnetPort",
     kUser,
     kPassword,
     "2",
     {},
     1,
     ":6: error: MHPORT: the node sends no unproto frames on this port"},
    {"ARadioPortThatHeardNobody",
     kUser,
     kPassword,
     "4",
     {},
     0,
     ":6: warning: MHPORT: port \"4\" lists no station\n    the node has heard nobody on it yet"},
    {"PromptsOfTheSysopsOwn",
     kUser,
     kPassword,
     "1",
     {},
     0,
     "  the node's own password prompt (PASSWORDPROMPT in its telnet port), which is fine",
     CheckCase::Node::own_prompts},
    {"PromptsOfTheSysopsOwnAndAnUnknownUser",
     "nobody",
     kPassword,
     "1",
     {},
     1,
     ":2: error: USERNAME: the node has no such user\n    it asks for the user again",
     CheckCase::Node::own_prompts},
    {"NoFreeSession",
     kUser,
     kPassword,
     "1",
     {},
     1,
     ": error: node: the node still has no free session",
     CheckCase::Node::no_free_session},
    {"TheWebPort",
     kUser,
     kPassword,
     "1",
     {},
     1,
     ":4: error: TELNETIP, TELNETPORT: this is no telnet console\n    the port said nothing for "
     "11 s",
     CheckCase::Node::web_port},
    {"AnApplicationNotRunning",
     "bbsuser",
     kPassword,
     "1",
     {},
     0,
     ":2: warning: USERNAME: the USER entry's application is not running\n"},
    {"UnprotoAndOut",
     kUser,
     kPassword,
     "1",
     {"--unproto"},
     0,
     "  left unproto mode with Ctrl-Z: \"AANODE:MB7NAA} Ok\\r\\n\""},
    {"UnprotoOnTheTelnetPort",
     kUser,
     kPassword,
     "2",
     {"--unproto"},
     1,
     ":6: error: MHPORT: the node sends no unproto frames on this port"},
};

struct CheckRun {
  int status = -1;
  std::string out;
  std::vector<std::string> findings;
};

CheckRun run_check(const CheckCase& c, std::uint16_t port) {
  test::ScratchDir dir;
  dir.write("pelmirad.ini", settings(port, "NULL", c.password, c.user, c.mhport));
  chmod((dir.path() + "/pelmirad.ini").c_str(), 0600);
  std::vector<std::string> args = c.args;
  args.push_back("--verbose");
  args.push_back(dir.path());
  test::Process check(test::check_path(), dir.path(), args);
  CheckRun run;
  run.status = check.wait_exit(40000);
  run.out = check.out;
  run.findings = test::findings(run.out);
  return run;
}

class CheckMeetsTheNode : public RealNodeTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckMeetsTheNode, AsItMeetsTheStandin) {
  const CheckCase& c = GetParam();
  using Node = CheckCase::Node;
  test::NodeSetup setup = sysop_node();
  setup.users.push_back({"bbsuser", kPassword, kUserCall, "BBS"});
  if (c.node == Node::own_prompts) {
    setup.login_prompt = "Callsign:";
    setup.password_prompt = "Password :";
  }
  if (c.node == Node::no_free_session) setup.max_sessions = 1;
  RealNode node(setup);
  start(node);
  node.hear(heard_frame("G4ABC"));
  node.hear(heard_frame("M0XYZ-3", {{test::kDigipeater, true}}));
  std::this_thread::sleep_for(kHearing);

  standin::Script script = standin_like_node(
      {{"M0XYZ-3", "00:00:00:01", 1, "MB7DIG*"}, {"G4ABC", "00:00:00:01", 1, ""}}, setup);
  if (c.node == Node::no_free_session) script.fault = standin::Fault::no_free_sessions;
  if (c.node == Node::web_port) script.fault = standin::Fault::silent;
  standin::NodeStandin standin(script);
  ASSERT_TRUE(standin.listen());
  standin.start();

  // The one session the busy node allows, held by someone else for the whole check.
  const int holder =
      c.node == Node::no_free_session ? test::connected_socket(node.telnet_port()) : -1;
  if (holder >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  CheckRun from_standin;
  std::thread asking([&] { from_standin = run_check(c, standin.port()); });
  const CheckRun from_node =
      run_check(c, c.node == Node::web_port ? node.http_port() : node.telnet_port());
  asking.join();
  standin.stop();
  if (holder >= 0) close(holder);

  EXPECT_EQ(from_node.status, c.status) << from_node.out;
  EXPECT_NE(from_node.out.find(c.finding), std::string::npos) << from_node.out;
  EXPECT_EQ(from_standin.status, from_node.status) << from_standin.out;
  EXPECT_EQ(from_standin.findings, from_node.findings) << from_standin.out << from_node.out;
  EXPECT_TRUE(node.on_air(500).empty()) << "the check put a frame on air";
  // Neither the password nor a piece of it, from either peer.
  EXPECT_EQ(test::shown_piece(from_node.out, c.password), "") << from_node.out;
  EXPECT_EQ(test::shown_piece(from_standin.out, c.password), "") << from_standin.out;
}

INSTANTIATE_TEST_SUITE_P(RealNode, CheckMeetsTheNode, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The releases of LinBPQ that sysops still run, each built from its source in tests/real-node by
// a CTest fixture of its own. Every step below runs once a release, as a test of its own with a
// node of its own, so that a release's steps run side by side. What differs between releases is
// fact, not option: the stand-in plays the newest release alone.
struct ReleaseFacts {
  const char* name;
  bool loads_heard_save;  // reads MHSave.txt at start-up
  bool beacon_as_node;    // sends unproto frames under NODECALL, not the USER entry's call
};

void PrintTo(const ReleaseFacts& facts, std::ostream* out) {
  *out << facts.name;
}

constexpr ReleaseFacts kReleases[] = {
    {"6.0.17.1", false, true},
    {"6.0.21.36", true, false},
    {"6.0.23.59", true, false},
    {"6.0.24.34", true, false},
};

// "6_0_17_1", as a test name may hold it.
std::string release_name(const ReleaseFacts& facts) {
  std::string name = facts.name;
  for (char& c : name) c = c == '.' ? '_' : c;
  return name;
}

// The steps of a release's table; `Param` is the release, or the release and a case of the step.
template <typename Param>
class ReleaseTest : public RealNodeTest, public ::testing::WithParamInterface<Param> {
 protected:
  const ReleaseFacts& facts() const {
    if constexpr (std::is_same_v<Param, ReleaseFacts>) {
      return this->GetParam();
    } else {
      return std::get<0>(this->GetParam());
    }
  }

  // A node that heard, oldest first, a station direct, the station's own beacon repeated back
  // by the digipeater, and a station via the digipeater: heard on air, since a release may load
  // no saved list.
  static void hear_three(RealNode& node) {
    node.hear(heard_frame("G4ABC"));
    node.hear(heard_frame("M0AAA-2", {{test::kDigipeater, true}}));
    node.hear(heard_frame("M0XYZ-3", {{test::kDigipeater, true}}));
    std::this_thread::sleep_for(kHearing);
  }

  std::string source_call() const { return facts().beacon_as_node ? test::kNodeCall : kUserCall; }

  // The sysop's node of this release, stopped at once when done: none of these tests looks at
  // what it saves.
  test::NodeSetup release_node() const {
    test::NodeSetup setup = sysop_node();
    setup.linbpq = test::release_linbpq_path(facts().name);
    setup.quick_stop = true;
    return setup;
  }
};

using ReleaseCycle = ReleaseTest<std::tuple<ReleaseFacts, std::string>>;

TEST_P(ReleaseCycle, PutsTheCallsLineOnAir) {
  const std::string digi = std::get<1>(GetParam());
  RealNode node(release_node());
  start(node);
  hear_three(node);
  const Cycle cycle = run_cycle(node, digi);
  const std::vector<UiFrame> air = node.on_air(2000, kFirstFrameMs);
  ASSERT_EQ(air.size(), 1u) << cycle.console << cycle.from_node;
  EXPECT_TRUE(air[0].fcs_good);
  EXPECT_EQ(air[0].source.call, source_call());
  EXPECT_EQ(air[0].destination.call, "ID");
  EXPECT_EQ(air[0].info, "M0XYZ-3 G4ABC \r");
  ASSERT_EQ(air[0].via.size(), digi == "NULL" ? 0u : 1u);
  if (digi != "NULL") {
    EXPECT_EQ(air[0].via[0].call, digi);
  }
}

INSTANTIATE_TEST_SUITE_P(Release, ReleaseCycle,
                         ::testing::Combine(::testing::ValuesIn(kReleases),
                                            ::testing::Values("NULL", "MB7DIG")),
                         [](const auto& info) {
                           return (std::get<1>(info.param) == "NULL" ? "Direct_"
                                                                     : "ViaADigipeater_") +
                                  release_name(std::get<0>(info.param));
                         });

struct Refusal {
  const char* name;
  const char* password;
  const char* user;
  const char* mhport;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

constexpr Refusal kRefusals[] = {
    {"AWrongPassword", "not-the-password", kUser, "1"},
    {"AnUnknownUser", kPassword, "nobody", "1"},
    {"NoSuchPort", kPassword, kUser, "7"},
};

using ReleaseRefusal = ReleaseTest<std::tuple<ReleaseFacts, Refusal>>;

TEST_P(ReleaseRefusal, PutsNothingOnAir) {
  const Refusal& refusal = std::get<1>(GetParam());
  RealNode node(release_node());
  start(node);
  node.hear(heard_frame("G4ABC"));
  std::this_thread::sleep_for(kHearing);
  const Cycle cycle = run_cycle(node, "NULL", refusal.password, refusal.user, refusal.mhport);
  EXPECT_NE(cycle.console.find("Sleeping..."), std::string::npos);
  EXPECT_TRUE(node.on_air(2000).empty()) << cycle.console;
}

INSTANTIATE_TEST_SUITE_P(Release, ReleaseRefusal,
                         ::testing::Combine(::testing::ValuesIn(kReleases),
                                            ::testing::ValuesIn(kRefusals)),
                         [](const auto& info) {
                           return std::string(std::get<1>(info.param).name) + "_" +
                                  release_name(std::get<0>(info.param));
                         });

using Release = ReleaseTest<ReleaseFacts>;

TEST_P(Release, ABusyNodeCutByTheOneReadPutsOnlyWholeLinesOnAir) {
  // 30 stations, newest first: the station's own 16 callsigns on top, so that the one read of
  // 2000 bytes, which ends inside the list whatever the release's header and line widths, sees
  // the first others only.
  RealNode node(release_node());
  start(node);
  const char* others[] = {"G7LMN", "M0DEF-1",  "2E0PQR", "G6HIJ",   "G1STU-5",  "G4NOP", "M7ABC-2",
                          "G3WVU", "EI7QRS-9", "G2XM",   "G8BPQ-7", "2E0KLM-9", "M0XYZ", "G4ABC-1"};
  for (const char* call : others) node.hear(heard_frame(call));
  for (int ssid = 15; ssid >= 0; --ssid) {
    node.hear(
        heard_frame(ssid == 0 ? kUserCall : std::string(kUserCall) + "-" + std::to_string(ssid)));
  }
  std::this_thread::sleep_for(kHearing);
  const Cycle cycle = run_cycle(node);
  const std::vector<UiFrame> air = node.on_air(2000, kFirstFrameMs);
  ASSERT_GT(cycle.from_node.size(), kReadSize) << "the list no longer outgrows the one read";
  ASSERT_EQ(air.size(), 1u) << cycle.console;
  EXPECT_EQ(air[0].info, "G4ABC-1 M0XYZ 2E0KLM-9 G8BPQ-7 G2XM\r");
}

TEST_P(Release, TheCheckAgreesOnAHealthyAndARefusedLogin) {
  RealNode node(release_node());
  start(node);
  hear_three(node);
  CheckCase healthy{"healthy", kUser, kPassword, "1", {}, 0, "  pelmirad would send:"};
  const CheckRun good = run_check(healthy, node.telnet_port());
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("    \"M0XYZ-3 G4ABC \\r\\n\"\n"), std::string::npos) << good.out;
  CheckCase refused{"refused", kUser, "not-it", "1", {}, 1, ""};
  const CheckRun bad = run_check(refused, node.telnet_port());
  EXPECT_EQ(bad.status, 1) << bad.out;
  EXPECT_NE(bad.out.find(":3: error: PASSWD: the node refused the password"), std::string::npos)
      << bad.out;
  EXPECT_TRUE(node.on_air(500).empty()) << "the check put a frame on air";
}

TEST_P(Release, TheCheckWarnsWhereTheNodesOwnCallComesBack) {
  // A beacon sent under the node's call and repeated by the digipeater comes back under it.
  RealNode node(release_node());
  start(node);
  node.hear(heard_frame("G4ABC"));
  node.hear(heard_frame(test::kNodeCall, {{test::kDigipeater, true}}));
  std::this_thread::sleep_for(kHearing);
  CheckCase healthy{"healthy", kUser, kPassword, "1", {}, 0, ""};
  const CheckRun run = run_check(healthy, node.telnet_port());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(
                ":1: warning: MYCALL: pelmirad would announce \"MB7NAA\", the node's own call\n"),
            std::string::npos)
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(Release, Release, ::testing::ValuesIn(kReleases),
                         [](const auto& info) { return release_name(info.param); });

}  // namespace
