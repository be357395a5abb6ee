// The check's seam, with pelmirad's own exchange run through it against a scripted node: what goes
// to the node, when, and what pelmirad's one read takes.

#include "check/session/check_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "check/linbpq/node_answers.h"
#include "check/report/report.h"
#include "check/session/answer_framing.h"
#include "check/session/node_check.h"
#include "check/settings/settings_check.h"
#include "console/console.h"
#include "file_text.h"
#include "node/exchange.h"
#include "node_link_fake.h"
#include "test_support.h"

namespace {

using Piece = test::ScriptedLink::Piece;

constexpr char kPrompt[] = "PEL:GB7PEL} ";
const std::string kList = std::string(kPrompt) +
                          "MHeard List GB7PEL for Port 1\r\n"
                          "Callsign   Last heard     Pkts RX    via Digi ;) \r\n"
                          "---------  -----------    -------    ------------\r\n"
                          "G4ABC      00:01:10:00    12\r\n"
                          "M0XYZ-3    00:02:59:00    7\r\n";

// A healthy node, answering each line as the node does, a tick or two after it.
test::ScriptedLink healthy_node(std::vector<Piece> list = {{250, kList}}) {
  test::ScriptedLink link;
  link.answers = {
      {{80, "\xff\xfb\x03\xff\xfb\x01user:"}},
      {{100, "password:"}},
      {{100, "\r\n"}, {100, "Connected to GB7PEL's Telnet Server\r\n\r\n"}},
      list,
      {{250, std::string(kPrompt) + "Unproto Mode - enter ctrl/z or /ex to exit\r\n"}},
      {{250, std::string(kPrompt) + "Ok\r\n"}},
  };
  return link;
}

// The node's answers to the check's requests for its sessions and its links, each `after_ms` after
// its line: `sessions` the lines of the list of sessions, `links` those of the list of links.
void answer_probes(test::ScriptedLink& node, long long after_ms, const std::string& sessions,
                   const std::string& links = "") {
  node.answers.insert(node.answers.begin() + 4, {{after_ms, std::string(kPrompt) + sessions}});
  node.answers.insert(node.answers.begin() + 5,
                      {{after_ms, std::string(kPrompt) + "Links\r\n" + links}});
}

// The framing the seam keeps is the framing of all it has recorded.
bool same_framing(const AnswerFraming& kept, const Recording& r) {
  const AnswerFraming made = frame_answers(r);
  const auto same = [](const Framed& a, const Framed& b) {
    return a.from == b.from && a.to == b.to && a.ending == b.ending && a.took == b.took;
  };
  if (kept.answers.size() != made.answers.size() || !same(kept.greeting, made.greeting) ||
      !same(kept.connect_text, made.connect_text)) {
    return false;
  }
  for (std::size_t i = 0; i < made.answers.size(); ++i) {
    if (!same(kept.answers[i], made.answers[i])) return false;
  }
  return true;
}

// What the seam tells, without a report.
struct Listener : SessionListener {
  void connecting(std::uint32_t, std::uint16_t) override {}
  void connected(const Recording&) override {}
  void answered(const Recording& r, const AnswerFraming& f, int i) override {
    answered_lines.push_back(i);
    framing_in_step = framing_in_step && same_framing(f, r);
  }
  bool read(const Recording& r, const AnswerFraming& f) override {
    read_size = r.read_size;
    framing_in_step = framing_in_step && same_framing(f, r);
    return false;
  }
  std::vector<int> answered_lines;
  std::size_t read_size = 0;
  bool framing_in_step = true;
};

struct Session {
  explicit Session(test::ScriptedLink node,
                   const station_settings& settings = test::node_settings(8010))
      : link(std::move(node)), system(link, listener) {
    test::ConsoleCapture capture;
    send_heard(settings, system, capture.console);
    console = capture.out();
  }
  test::ScriptedLink link;
  Listener listener;
  CheckSystem system;
  std::string console;
};

TEST(CheckSystem, PelmiradsCallsLineGoesAsCtrlZAndNothingElseDiffers) {
  const Session run(healthy_node());
  EXPECT_EQ(run.link.sent, (std::vector<std::string>{test::kUser + std::string("\r\n"),
                                                     test::kPassword + std::string("\r\n"),
                                                     "mhv 1\r\n", "unproto 1 ID\r", "\x1a\r"}));
  // pelmirad itself sent its calls line, and its console shows it.
  const Recording& r = run.system.recording();
  ASSERT_EQ(r.lines.size(), 5u);
  EXPECT_EQ(r.lines[4].kind, LineKind::calls);
  EXPECT_EQ(r.lines[4].line, "G4ABC M0XYZ-3 \r\n");
  EXPECT_EQ(r.lines[4].sent, kLeaveUnproto);
  EXPECT_NE(run.console.find("G4ABC M0XYZ-3 \r\n"), std::string::npos) << run.console;
  // The read took the list, and nothing of what came after it.
  const std::string read = r.received.substr(0, r.read_size);
  EXPECT_NE(read.find("M0XYZ-3    00:02:59:00"), std::string::npos) << read;
  EXPECT_EQ(read.find("Unproto Mode"), std::string::npos) << read;
  EXPECT_EQ(run.listener.read_size, r.read_size);
  // Every step was handed the framing of all that had come by then.
  EXPECT_TRUE(run.listener.framing_in_step);
  EXPECT_TRUE(same_framing(run.system.framing(), r));
}

TEST(CheckSystem, OfACommandLineOnlyItsFirstCommandReachesTheNode) {
  // The node ends a command line at a ';' and reads the rest as a line of its own: in unproto
  // mode, a frame; here, after the heard list's, a connect.
  const Session run(healthy_node(), test::node_settings(8010, "MB7DIG;C"));
  const Recording& r = run.system.recording();
  ASSERT_EQ(r.lines.size(), 5u);
  EXPECT_EQ(r.lines[3].line, "unproto 1 ID v MB7DIG;C\r");
  EXPECT_EQ(run.link.sent[3], "unproto 1 ID v MB7DIG\r");
  EXPECT_EQ(run.link.sent[4], "\x1a\r");
}

TEST(CheckSystem, EndsEachPauseOnceTheAnswerIsCompleteAndNeverLaterThanPelmirad) {
  // The node's prompts: each line goes as soon as they came. The list is in two pieces, the
  // second 40 ms after the first, which ends at a line end: the read waits for it.
  const std::size_t stations = kList.find("G4ABC");
  const std::string first = kList.substr(0, stations), rest = kList.substr(stations);
  const Session fast(healthy_node({{250, first}, {290, rest}}));
  EXPECT_EQ(fast.link.sent_at[0], 80);
  EXPECT_EQ(fast.link.sent_at[1], 180);
  // The node's default connect text may go on as a sysop's does: it is over once the node is quiet.
  EXPECT_EQ(fast.link.sent_at[2], 280 + kQuietMs);
  const Recording& r = fast.system.recording();
  EXPECT_NE(r.received.substr(0, r.read_size).find("M0XYZ-3    00:02:59:00"), std::string::npos);
  // A list's bytes cannot tell its end: it is over once the node has been quiet.
  EXPECT_EQ(r.read_ms, 280 + kQuietMs + 290 + kQuietMs);

  // Prompts of the sysop's own, and an answer that is no console's: each is over once the node
  // has been quiet, as the connect text is.
  test::ScriptedLink own = healthy_node({{250, "*** BBS\r\n"}});
  own.answers[0] = {{80,
                     "\xff\xfb\x03\xff\xfb\x01"
                     "Callsign:"}};
  own.answers[1] = {{100, "Password :"}};
  const Session slow(own);
  const long long user = 80 + kQuietMs, password = user + 100 + kQuietMs,
                  heard = password + 100 + kQuietMs;
  EXPECT_EQ(slow.link.sent_at, (std::vector<long long>{user, password, heard}));
  EXPECT_EQ(slow.system.recording().read_ms, heard + 250 + kQuietMs);
  EXPECT_TRUE(fast.listener.framing_in_step);
  EXPECT_TRUE(slow.listener.framing_in_step);
}

TEST(CheckSystem, TheNoticesOfAnEarlierSessionAreNoAnswerToTheLogin) {
  // A session closed just before leaves its notices to the next, which may come between the
  // prompts and the node's answer to the password: the heard request waits for that answer.
  test::ScriptedLink node = healthy_node();
  node.answers[0].push_back({150, "*** Disconnected from Stream 1\r\n"});
  node.answers[2] = {{50, "Disconnected from Node - Telnet Session kept\r\n"},
                     {100, "\r\n"},
                     {100, "Connected to GB7PEL's Telnet Server\r\n\r\n"}};
  const Session run(node);
  ASSERT_GE(run.link.sent_at.size(), 3u);
  EXPECT_EQ(run.link.sent_at[2], run.link.sent_at[1] + 100 + kQuietMs);
  EXPECT_EQ(run.link.sent[2], "mhv 1\r\n");
}

// A listener that lets the check's request for the sessions go ahead of pelmirad's read.
struct AskingAhead : Listener {
  bool ask_ahead(const Recording&, const AnswerFraming&) override { return true; }
};

TEST(CheckSystem, TheChecksOwnLineGoesAheadAndItsAnswersHeaderEndsTheList) {
  // The node answers "users" 100 ms after it: its header ends the list, where the list's bytes
  // tell no end, sooner than the node's quiet would.
  test::ScriptedLink node = healthy_node();
  const std::string sessions = "Telnet(sysop) <--> Circuit(GB7PEL)\r\n";
  answer_probes(node, 100, sessions);
  AskingAhead listener;
  CheckSystem system(node, listener);
  test::ConsoleCapture capture;
  send_heard(test::node_settings(8010), system, capture.console);
  ASSERT_GE(node.sent.size(), 5u);
  EXPECT_EQ(node.sent[3], std::string(kUsersRequest));
  EXPECT_EQ(node.sent[4], std::string(kLinksRequest));
  // It went as soon as the list's first line came, 250 ms after "mhv".
  EXPECT_EQ(node.sent_at[3], node.sent_at[2] + 250);
  const Recording& r = system.recording();
  EXPECT_EQ(r.read_ms, node.sent_at[3] + 100);
  // The read took the list whole, and nothing of the answer to the check's own line.
  const std::string read = r.received.substr(0, r.read_size);
  EXPECT_NE(read.find("M0XYZ-3    00:02:59:00"), std::string::npos) << read;
  EXPECT_EQ(read.find("Circuit"), std::string::npos) << read;
  EXPECT_EQ(pelmirads_part(r, system.framing()), r.read_size);
  // pelmirad's unproto line went right after the read. The answer to "users" is told only after
  // pelmirad's exchange, and once, wherever its bytes came.
  EXPECT_EQ(node.sent[5], "unproto 1 ID\r");
  EXPECT_EQ(std::count(listener.answered_lines.begin(), listener.answered_lines.end(), 3), 0);
  system.tell_probes();
  system.tell_probes();
  EXPECT_EQ(std::count(listener.answered_lines.begin(), listener.answered_lines.end(), 3), 1);
  EXPECT_TRUE(listener.framing_in_step);

  // Where the node is quiet first, the list ends as before, and the read is the same.
  test::ScriptedLink slow = healthy_node();
  answer_probes(slow, 400, sessions);
  AskingAhead patient;
  CheckSystem later(slow, patient);
  send_heard(test::node_settings(8010), later, capture.console);
  EXPECT_EQ(later.recording().read_ms, slow.sent_at[2] + 250 + kQuietMs);
  EXPECT_EQ(later.recording().read_size, r.read_size);
}

// What the check says of a session with the scripted node.
std::string told(test::ScriptedLink link,
                 const std::string& file = test::Station().port(8010).file()) {
  std::FILE* settings_file = test::file_holding(file);
  std::FILE* out = std::tmpfile();
  // One report, as the check keeps one: what the node does follows from the settings' causes.
  Report report(out);
  report.set_verbose(true);
  SettingsRecord settings;
  check_settings(settings_file, false, report, settings);
  const long settings_end = std::ftell(out);
  check_node(settings, report, link);
  const std::string text = test::file_text(out).substr(static_cast<std::size_t>(settings_end));
  for (std::FILE* f : {settings_file, out}) std::fclose(f);
  return text;
}

TEST(CheckSystem, ALoginThatLandsInAnApplicationIsToldOnceItIsQuiet) {
  // The node says the session went into its BBS after the connect text, and the BBS greets, before
  // "mhv" goes, and takes that line for a first visitor's name without a word: no answer comes,
  // and the read goes once the node's console would have answered.
  test::ScriptedLink node = healthy_node();
  node.answers[2] = {{100, "\r\n"},
                     {100, "Connected to GB7PEL's Telnet Server\r\n\r\n" + std::string(kPrompt) +
                               "Connected to BBS\r\n[BPQ-6.0.25.23-B1FHIM$]\r\nPlease enter your "
                               "Name\r\n>\r\n"}};
  node.answers[3] = {};
  const Session run(node);
  ASSERT_GE(run.link.sent_at.size(), 3u);
  EXPECT_EQ(run.system.recording().read_ms, run.link.sent_at[2] + kConsoleAnswersMs);
  const std::string out = told(node);
  EXPECT_NE(out.find(": error: USERNAME: the login lands in an application, not the node's "
                     "console\n    it greets with\n    \"PEL:GB7PEL} Connected to BBS\\r\\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("no answer to"), std::string::npos) << out;
  // Where the heard list comes after all, the same words were a connect text's of the sysop's.
  node.answers[3] = {{250, kList}};
  const Session listed(node);
  EXPECT_NE(listed.console.find("G4ABC M0XYZ-3 \r\n"), std::string::npos) << listed.console;
  const std::string beacon = told(node);
  EXPECT_EQ(beacon.find("lands in an application"), std::string::npos) << beacon;
  EXPECT_NE(beacon.find("    \"G4ABC M0XYZ-3 \\r\\n\"\n"), std::string::npos) << beacon;
}

TEST(CheckSystem, ANodeThatEndsTheSessionRightAfterTheLoginIsToldSo) {
  // The end comes right after the line end the node echoes for the password, after the heard
  // request has gone: the session ended after the login all the same.
  test::ScriptedLink node = healthy_node();
  node.answers.resize(3);
  node.answers[2] = {{100, "\r\n"}};
  node.closes_after_answers = true;
  const std::string out = told(node);
  EXPECT_NE(out.find(": error: node: the node closed the connection after the login"),
            std::string::npos)
      << out;
}

TEST(CheckSystem, AConnectTextThatComesAfterTheHeardRequestIsTheConnectTextStill) {
  // The sysop's connect text, which the node ends with a lone CR, comes only after pelmirad's
  // pause, and so after the heard request: the answer to "mhv" is still the list.
  const std::string connect =
      "Welcome to the Anytown packet node!\r\nEnter ? for commands\r\n\r\n\r";
  test::ScriptedLink node = healthy_node();
  node.answers[2] = {{100, "\r\n"}, {1200, connect}};
  const Session run(node);
  ASSERT_GE(run.link.sent_at.size(), 3u);
  EXPECT_EQ(run.link.sent_at[2], run.link.sent_at[1] + 1000);
  // The check asks for the node's sessions after the read.
  answer_probes(node, 250, "TNC Uplink Port 2/1(G0MYC)\r\n");
  const std::string out = told(node);
  EXPECT_NE(out.find("  connect text: \"Welcome to the Anytown packet node!\\r\\nEnter ? for "
                     "commands\\r\\n\\r\\n\\r\"\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("    \"G4ABC M0XYZ-3 \\r\\n\"\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("error: "), std::string::npos) << out;
}

TEST(CheckSystem, ALinkTheLoginSetsUpUnderTheSessionsCallIsAnError) {
  // A USER entry whose application connects out: the node says nothing of it on its console, but
  // lists the link it is making or closing under the session's call.
  const std::string connecting = ": error: USERNAME: the login makes the node connect out\n";
  struct Case {
    const char* links;
    bool error;
  } cases[] = {
      {"GB7XYZ    G0MYC      S=2 P=1 T=2 V=2 Q=0\r", true},
      {"GB7XYZ    G0MYC-15   S=4 P=1 T=2 V=2 Q=0\r", true},
      // A link that carries traffic is no connect of this login's, nor is another call's.
      {"GB7XYZ    G0MYC      S=5 P=1 T=2 V=2 Q=0\r", false},
      {"GB7XYZ    GB7PEL     S=2 P=1 T=3 V=2 Q=0\r", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.links);
    test::ScriptedLink node = healthy_node();
    answer_probes(node, 250, "TNC Uplink Port 2/1(G0MYC)\r\n", c.links);
    const std::string out = told(node);
    EXPECT_EQ(out.find(connecting) != std::string::npos, c.error) << out;
    if (c.error) {
      EXPECT_NE(out.find(" to \"GB7XYZ\" on port 1,"), std::string::npos) << out;
    }
    // The beacon goes out all the same, and is shown.
    EXPECT_NE(out.find("    \"G4ABC M0XYZ-3 \\r\\n\"\n"), std::string::npos) << out;
  }
}

TEST(CheckSystem, ACallCutFromAPasswordTheConnectTextRepeatsNeverShows) {
  // A connect text shaped as a heard list, one of whose lines repeats the password: pelmirad's
  // reader cuts a call from it, a piece of the password that no mark of the whole one covers.
  test::ScriptedLink node = healthy_node();
  node.answers[2] = {{100, "\r\n"},
                     {100, std::string(kPrompt) +
                               "Our stations\r\nCallsign   Last heard\r\n"
                               "---------  -----------    -------    ------------\r\n" +
                               test::kPassword + "X 00:00:01:00    1\r\n"}};
  answer_probes(node, 250, "TNC Uplink Port 2/1(G0MYC)\r\n");
  const std::string out = told(node);
  EXPECT_EQ(out.find(std::string(test::kPassword).substr(0, 6)), std::string::npos) << out;
  EXPECT_NE(out.find(": error: node: the calls pelmirad would send hold the password\n"),
            std::string::npos)
      << out;
}

TEST(CheckSystem, ASlowLoginIsMetAsPelmiradMeetsIt) {
  // The password prompt comes 1300 ms after the user name: pelmirad sends the password after its
  // 1 s, before the prompt, and so does the check.
  test::ScriptedLink late = healthy_node();
  late.answers[1] = {{1300, "password:"}};
  late.answers[2] = {{400, "\r\n"}, {400, "Connected to GB7PEL's Telnet Server\r\n\r\n"}};
  const Session run(late);
  ASSERT_GE(run.link.sent_at.size(), 3u);
  EXPECT_EQ(run.link.sent_at[1] - run.link.sent_at[0], 1000);
  // The heard request waits for the answer to the password, which came after the prompt.
  EXPECT_EQ(run.link.sent_at[2], run.link.sent_at[1] + 400 + kQuietMs);
}

}  // namespace

TEST(CheckSystem, AConnectThatFollowsFromARefusedAddressIsNoFindingOfItsOwn) {
  // inet_addr refuses 127.0.0.09, so pelmirad connects to 255.255.255.255: the settings' error
  // is the cause, and the failed connect is listed beneath it, uncounted.
  test::ScriptedLink link;
  link.connect_error = ENETUNREACH;
  const std::string refused =
      told(link, test::Station().port(8010).set(Setting::TELNETIP, "127.0.0.09").file());
  EXPECT_NE(
      refused.find(":5: note: TELNETIP, TELNETPORT: Network is unreachable\n    the connect to "
                   "255.255.255.255:8010 fails"),
      std::string::npos)
      << refused;
  EXPECT_EQ(refused.find("error: "), std::string::npos) << refused;
  // With an address inet_addr takes, the failed connect is the finding.
  EXPECT_NE(told(link).find(":5: error: TELNETIP, TELNETPORT: Network is unreachable"),
            std::string::npos);
}

namespace {

TEST(CheckSystem, EveryKindOfLineHasOneRowAndOnlyCommandsAreCutAtASemicolon) {
  constexpr LineKind kEvery[] = {LineKind::user,    LineKind::password, LineKind::heard_request,
                                 LineKind::unproto, LineKind::calls,    LineKind::leave_unproto,
                                 LineKind::users,   LineKind::links};
  std::set<LineKind> rows;
  for (const LineKindRow& row : kLineKinds) EXPECT_TRUE(rows.insert(row.kind).second);
  EXPECT_EQ(rows.size(), std::size(kEvery));
  for (const LineKind kind : kEvery) EXPECT_EQ(rows.count(kind), 1u);
  // The node runs "mhv", "unproto", "users" and "links" as commands; a password with ';' is no
  // command.
  EXPECT_TRUE(is_command(LineKind::heard_request));
  EXPECT_TRUE(is_command(LineKind::unproto));
  EXPECT_TRUE(is_command(LineKind::users));
  EXPECT_TRUE(is_command(LineKind::links));
  EXPECT_FALSE(is_command(LineKind::password));
  EXPECT_FALSE(is_command(LineKind::calls));
}

}  // namespace

// Where this machine cannot make the connection at all, for want of a file descriptor or memory,
// nothing was checked: the caller says so, and no finding blames the node.
TEST(CheckSystem, AConnectThisMachineCannotMakeChecksNothing) {
  for (const int shortage : {EMFILE, ENFILE, ENOBUFS, ENOMEM}) {
    SCOPED_TRACE(shortage);
    test::ScriptedLink link;
    link.connect_error = shortage;
    std::FILE* settings_file = test::file_holding(test::Station().port(8010).file());
    std::FILE* out = std::tmpfile();
    Report report(out);
    SettingsRecord settings;
    ASSERT_TRUE(check_settings(settings_file, false, report, settings));
    errno = 0;
    EXPECT_FALSE(check_node(settings, report, link));
    EXPECT_EQ(errno, shortage);
    EXPECT_EQ(report.errors(), 0) << test::file_text(out);
    for (std::FILE* f : {settings_file, out}) std::fclose(f);
  }
}
