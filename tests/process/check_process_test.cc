// pelmirad-check as a sysop runs it, against the stand-in playing each node it must explain.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "node_standin.h"
#include "process.h"
#include "test_support.h"

namespace {

struct Settings {
  std::string password = test::kPassword;
  std::string mhport = "1";
  std::uint16_t port = 0;  // 0: the stand-in's
  std::string ui = "ID", digi = "NULL";
};

std::string ini(const Settings& s, std::uint16_t port) {
  return test::Station()
      .port(s.port ? s.port : port)
      .set(Setting::PASSWD, s.password)
      .set(Setting::MHPORT, s.mhport)
      .set(Setting::SLEEPPERIOD, "900")
      .set(Setting::UI, s.ui)
      .set(Setting::DIGI, s.digi)
      .file();
}

struct Dialogue {
  const char* name;
  standin::Script node;
  Settings settings;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> lines;  // each a whole line of the output, or its start
};

void PrintTo(const Dialogue& d, std::ostream* out) {
  *out << d.name;
}

standin::Script node(standin::Fault fault = standin::Fault::none, int late_ms = 0) {
  standin::Script s = test::node_script({{"G4ABC", "00:01:10:00", 12, ""},
                                         {"G0MYC-2", "00:00:12:00", 1, "MB7UZ*"},
                                         {"M0XYZ-3", "00:02:59:00", 7, ""},
                                         {"G4OLD", "00:05:00:00", 3, ""}});
  s.ports = {{1, ""}, {2, "", false}};
  s.fault = fault;
  s.late_ms = late_ms;
  return s;
}

standin::Script replying(std::string reply) {
  standin::Script s = node();
  s.reply = std::move(reply);
  return s;
}

Settings with_password(std::string password) {
  Settings s;
  s.password = std::move(password);
  return s;
}

Settings with_path(std::string ui, std::string digi) {
  Settings s;
  s.ui = std::move(ui);
  s.digi = std::move(digi);
  return s;
}

Settings on_port(std::string mhport) {
  Settings s;
  s.mhport = std::move(mhport);
  return s;
}

standin::Script with_prompts(std::string login, std::string password) {
  standin::Script s = node();
  s.login_prompt = std::move(login);
  s.password_prompt = std::move(password);
  return s;
}

// The usual node with one thing of its ports or users changed.
template <typename Change>
standin::Script node_where(Change change) {
  standin::Script s = node();
  change(s);
  return s;
}

// A node whose connect text and user's password are these.
standin::Script welcoming(std::vector<std::string> connect_lines, std::string password) {
  return node_where([&](standin::Script& s) {
    s.connect_lines = std::move(connect_lines);
    s.users[0].password = std::move(password);
  });
}

standin::Script unknown_user() {
  return node_where([](standin::Script& s) { s.users[0].name = "OTHER"; });
}

const Dialogue kDialogues[] = {
    {"AGoodNode",
     node(),
     {},
     {},
     0,
     {"node 127.0.0.1:", "  connected after ", "  greeting and \"user:\" after ",
      "  mhv 1: answered after ", "  pelmirad's one read: all ",
      "    picked                G4ABC      00:01:10:00    12\n",
      "    own call              G0MYC-2    00:00:12:00    1          via MB7UZ*\n",
      "    too old               G4OLD      00:05:00:00    3\n", "  pelmirad would send:",
      "    \"unproto 1 ID\\r\"", "    \"G4ABC M0XYZ-3 \\r\\n\"", "0 errors, 0 warnings"}},
    {"AWrongPassword",
     node(),
     with_password("not-it"),
     {},
     1,
     {":4: error: PASSWD: the node refused the password\n    it asks for it again"}},
    {"AnUnknownUser",
     unknown_user(),
     {},
     {},
     1,
     {":3: error: USERNAME: the node has no such user\n    it asks for the user again (user names "
      "are compared exactly, case included);\n    the node's telnet port needs the line "
      "USER=(USERNAME),(PASSWD),G0MYC, in its\n    CONFIG: the user name of line 3 in place of "
      "(USERNAME), the password of line\n    4 in place of (PASSWD), and an empty application "
      "field\n"}},
    {"PromptsOfTheSysopsOwn",
     with_prompts("Callsign:", "Password :"),
     {},
     {},
     0,
     {"  greeting and the login prompt \"Callsign:\" after ",
      "  the node's own login prompt (LOGINPROMPT in its telnet port), which is fine",
      "  the password prompt \"Password :\" after ",
      "  the node's own password prompt (PASSWORDPROMPT in its telnet port), which is fine",
      "  pelmirad would send:", "0 errors, 0 warnings"}},
    {"PromptsOfTheSysopsOwnAndAWrongPassword",
     with_prompts("Callsign:", "Password :"),
     with_password("not-it"),
     {},
     1,
     {":4: error: PASSWD: the node refused the password\n    it asks for it again (passwords are "
      "compared exactly); the node's telnet\n    port needs the line "
      "USER=(USERNAME),(PASSWD),G0MYC,"}},
    {"NoFreeSessions",
     node(standin::Fault::no_free_sessions),
     {},
     {},
     1,
     {"  the node has no free session: \"No Free Sessions\\r\\n\"; a pelmirad cycle may hold one",
      ": error: node: the node still has no free session\n    \"No Free Sessions\\r\\n\"; longer "
      "than a pelmirad cycle holds one"}},
    {"TheNodeStopsDuringTheCheck",
     node(standin::Fault::close_after_login),
     {},
     {},
     1,
     {": error: node: the node closed the connection after the login\n    it stopped or restarted, "
      "and pelmirad's cycle would end the same way; its\n    last words were \"\\r\\n\"\n"}},
    {"NoSuchPort", node(), on_port("7"), {}, 1, {":7: error: MHPORT: the node has no port \"7\""}},
    {"NoHeardListKept",
     node_where([](standin::Script& s) { s.ports[0].mheard = false; }),
     {},
     {},
     1,
     {":7: error: MHPORT: the node keeps no heard list on port \"1\""}},
    // The empty port: the node's own answer to "mhv" is the error, above the check's model of it.
    {"NoPortNumber",
     node(),
     on_port(""),
     {},
     1,
     {":7: error: MHPORT: the node asks for a port number\n    \"mhv\" went without one"}},
    {"TheTelnetPort",
     node(),
     on_port("2"),
     {},
     1,
     {"  the list is empty; the unproto line tells whether this port can beacon:",
      ":7: error: MHPORT: the node sends no unproto frames on this port\n    \"Sorry, port is not "
      "an ax.25 port\""}},
    {"ARadioPortThatHeardNobody",
     node_where([](standin::Script& s) { s.ports[0].hears = false; }),
     {},
     {},
     0,
     {"  left unproto mode with Ctrl-Z: \"PEL:GB7PEL} Ok\\r\\n\"",
      ":7: warning: MHPORT: port \"1\" lists no station\n    the node has heard nobody on it yet, "
      "so pelmirad prints \"no mh calls!\" and\n    sends nothing; a station heard later is "
      "announced\n",
      "0 errors, 1 warning"}},
    {"ANodeBefore2018",
     replying("PEL:GB7PEL} MHeard List GB7PEL for Port 1\r\n"
              "G4ABC      00:01:10:00    12\r\n"),
     {},
     {},
     1,
     {":7: error: MHPORT: the node's heard list has no separator line"}},
    {"SomethingElseAnswers",
     replying("*** Welcome to the cluster\r\n"),
     {},
     {},
     1,
     {":3: error: USERNAME: the answer to \"mhv\" is no answer of the node's console\n"}},
    {"ASessionInAnApplication",
     node_where([](standin::Script& s) { s.users[0].application = "BBS"; }),
     {},
     {},
     1,
     // The node says the session went into the BBS, which greets, before "mhv" goes.
     {":3: error: USERNAME: the login lands in an application, not the node's console\n    it "
      "greets with\n    \"PEL:GB7PEL} Connected to BBS\\r\\n[BPQ-6.0.25.23-B1FHIM$]"}},
    // A BBS that takes "mhv" for a first visitor's name, without a word: named as soon as it
    // greets.
    {"ASessionInABbsThatTakesTheLineWithoutAWord",
     node_where([](standin::Script& s) {
       s.users[0].application = "BBS";
       s.users[0].application_silent = true;
     }),
     {},
     {},
     1,
     {":3: error: USERNAME: the login lands in an application, not the node's console\n"}},
    {"AnApplicationNotRunning",
     node_where([](standin::Script& s) {
       s.users[0].application = "BBS";
       s.users[0].application_running = false;
     }),
     {},
     {},
     0,
     {":3: warning: USERNAME: the USER entry's application is not running\n",
      "  pelmirad would send:"}},
    // A node command in the USER entry's application field, which the node runs after the
    // login: its answer comes unasked, a poll after the connect text, and answers no line.
    {"AUserEntryThatRunsANodeCommand",
     node_where([](standin::Script& s) {
       s.users[0].application = "NODE";
       s.nodes = {"BBS:GB7PEL-1"};
     }),
     {},
     {},
     0,
     {"  the node ran the command of the USER entry's application field (its 4th field) after the "
      "login: \"PEL:GB7PEL} Nodes\\r\\n",
      "    picked                G4ABC      00:01:10:00    12\n",
      "  pelmirad would send:", "0 errors, 0 warnings"}},
    // NODECALL and NODEALIAS as the node takes them: a call without a digit, and no alias.
    {"ANodeCallWithoutADigitAndNoAlias",
     node_where([](standin::Script& s) {
       s.node_call = "MYNODE";
       s.alias = "";
     }),
     {},
     {"--unproto"},
     0,
     {"  mhv 1: answered after ", "    picked                G4ABC      00:01:10:00    12\n",
      "  left unproto mode with Ctrl-Z: \"MYNODE} Ok\\r\\n\"", "0 errors, 0 warnings"}},
    // A beacon no sysop means: to the node's own call, or via the node itself.
    {"TheNodesOwnCallAsTheDestination",
     node(),
     with_path("GB7PEL", "NULL"),
     {},
     1,
     {":9: error: UI: the beacon goes to the node's own call \"GB7PEL\"\n    listeners take the "
      "destination for the sender"}},
    {"TheNodesAliasAsTheDigipeater",
     node(),
     with_path("ID", "PEL"),
     {},
     1,
     {":10: error: DIGI: the beacon goes via the node itself, \"GB7PEL\"\n    the node repeats "
      "nothing it sent"}},
    {"ALateAnswer",
     node(standin::Fault::late, 6000),
     {},
     {},
     1,
     {":7: error: MHPORT: the heard list came "}},
    {"ASlowLogin",
     node(standin::Fault::slow_login, 1300),
     {},
     {},
     0,
     {":3: warning: USERNAME: \"password:\" took 1", "  pelmirad would send:"}},
    {"UnprotoAndOut",
     node(),
     {},
     {"--unproto"},
     0,
     {"  \"unproto 1 ID\\r\": \"PEL:GB7PEL} Unproto Mode - enter ctrl/z or /ex to exit\\r\\n\"",
      "  left unproto mode with Ctrl-Z: \"PEL:GB7PEL} Ok\\r\\n\""}},
    {"UnprotoOnTheTelnetPort",
     node(),
     on_port("2"),
     {"--unproto"},
     1,
     {":7: error: MHPORT: the node sends no unproto frames on this port\n    \"Sorry, port is not "
      "an ax.25 port\""}},
    {"ABusyNodeCutByTheRead",
     test::busy_node(),
     {},
     {},
     0,
     {"  pelmirad's one read: 2000 of the 2518 bytes the node sent, ending inside the line "
      "\"G2XM       00:\"",
      "    not a station line    G2XM       00:\n", "    beyond the read       G7OPQ      06:22",
      "    \"G4ABC-1 G0DEM M0XYZ 2E0KLM-9 \\r\\n\""}},
    {"TheSettingsOnly", node(), {}, {"--settings-only"}, 0, {"0 errors, 0 warnings"}},
    // The node's own words are public and shown as the node sent them, though the password holds
    // them: a mark there would tell the password.
    {"APasswordThatHoldsTheNodesCall",
     welcoming({"Welcome to GB7PEL"}, "GB7PEL99"),
     with_password("GB7PEL99"),
     {},
     0,
     {"  connect text: \"Welcome to GB7PEL\\r\\n\\r\"",
      "  left unproto mode with Ctrl-Z: \"PEL:GB7PEL} Ok\\r\\n\"", "0 errors, 0 warnings"}},
    {"APasswordThatHoldsAWordOfTheConnectText",
     welcoming({"Welcome to GB7PEL Pi node"}, "Welcome2024"),
     with_password("Welcome2024"),
     {},
     0,
     {"  connect text: \"Welcome to GB7PEL Pi node\\r\\n\\r\"", "0 errors, 0 warnings"}},
    // Only the password itself, where the node repeats it, is withheld; the rest of its text
    // shows.
    {"AConnectTextThatRepeatsThePassword",
     welcoming({"Your password is fixture-pw, keep it"}, test::kPassword),
     {},
     {},
     0,
     {"  connect text: \"Your password is ********, keep it\\r\\n\\r\"", "0 errors, 0 warnings"}},
    // A release that sends the beacon under the node's call hears it back under that call.
    {"TheNodesOwnCallHeardBack",
     test::node_script(
         {{"GB7PEL-1", "00:00:03:00", 2, "MB7UZ*"}, {"G4ABC", "00:01:10:00", 12, ""}}),
     {},
     {},
     0,
     {":2: warning: MYCALL: pelmirad would announce \"GB7PEL-1\", the node's own call\n    a "
      "release that sends the beacon under the node's call"}},
};

class CheckAgainstTheStandin : public ::testing::TestWithParam<Dialogue> {};

TEST_P(CheckAgainstTheStandin, SaysWhatPelmiradWillDo) {
  const Dialogue& d = GetParam();
  standin::NodeStandin standin(d.node);
  ASSERT_TRUE(standin.listen());
  standin.start();
  test::ScratchDir dir;
  dir.write("pelmirad.ini", ini(d.settings, standin.port()));
  // Readable by its owner alone, as a file with a password should be.
  chmod((dir.path() + "/pelmirad.ini").c_str(), 0600);
  std::vector<std::string> args = d.args;
  args.push_back("--verbose");
  args.push_back(dir.path());
  test::Process check(test::check_path(), dir.path(), args);
  EXPECT_EQ(check.wait_exit(30000), d.status) << check.out;
  for (const std::string& line : d.lines) {
    // A finding, from its line on; or a line of the report, whole.
    EXPECT_NE(line[0] == ':' ? check.out.find(line) : ("\n" + check.out).find("\n" + line),
              std::string::npos)
        << "missing: " << line << "\nin:\n"
        << check.out;
  }
  // Neither the password nor a piece of it, but in the node's own words, which the node sends to
  // anyone and the report shows as sent.
  std::string node_words = d.node.node_call + " " + d.node.alias;
  for (const std::string& line : d.node.connect_lines) node_words += " " + line;
  const std::string& secret = d.settings.password;
  for (std::size_t at = 0; at + 4 <= secret.size(); ++at) {
    const std::string piece = secret.substr(at, 4);
    EXPECT_TRUE(check.out.find(piece) == std::string::npos ||
                node_words.find(piece) != std::string::npos)
        << piece << " of the password shows in:\n"
        << check.out;
  }
  EXPECT_EQ(check.out.find(d.settings.password), std::string::npos) << check.out;
  EXPECT_EQ(check.err, "");
  const bool connects = std::find(d.args.begin(), d.args.end(), "--settings-only") == d.args.end();
  // The settings alone never reach the node; every other check logs in exactly once, but for a
  // node with no free session, which is asked once more.
  const std::size_t sessions = !connects                                          ? 0
                               : d.node.fault == standin::Fault::no_free_sessions ? 2
                                                                                  : 1;
  if (connects) {
    ASSERT_TRUE(standin.wait_sessions(sessions, 5000));
  }
  standin.stop();
  EXPECT_EQ(standin.sessions().size(), sessions);
  for (const standin::Session& session : standin.sessions()) {
    EXPECT_TRUE(session.frames.empty()) << "the check put a frame on air";
    EXPECT_FALSE(session.reset) << "the check ended with a reset";
  }
}

INSTANTIATE_TEST_SUITE_P(Check, CheckAgainstTheStandin, ::testing::ValuesIn(kDialogues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Check, ReportsANodeThatIsDownOrSilent) {
  test::ScratchDir dir;
  Settings down;
  down.port = test::closed_port();
  dir.write("pelmirad.ini", ini(down, 0));
  test::Process refused(test::check_path(), dir.path());
  EXPECT_EQ(refused.wait_exit(10000), 1);
  EXPECT_NE(refused.out.find(": error: node: Connection refused at 127.0.0.1:"), std::string::npos)
      << refused.out;
  EXPECT_NE(refused.out.find("\n    the node is not running, or this is not its telnet console; "
                             "if it runs, set\n    TELNETPORT to the port that TCPPORT names in "
                             "the node's telnet port\n"),
            std::string::npos)
      << refused.out;

  standin::NodeStandin silent(node(standin::Fault::silent));
  ASSERT_TRUE(silent.listen());
  silent.start();
  dir.write("pelmirad.ini", ini({}, silent.port()));
  test::Process waiting(test::check_path(), dir.path());
  EXPECT_EQ(waiting.wait_exit(30000), 1);
  EXPECT_NE(
      waiting.out.find(":5: error: TELNETIP, TELNETPORT: this is no telnet console\n    the port "
                       "said nothing for 11 s, where LinBPQ's telnet console greets at\n    once; "
                       "it is another service (the node's HTTPPORT or FBBPORT, say): set\n    "
                       "TELNETPORT to the port that TCPPORT names in the node's telnet port\n"),
      std::string::npos)
      << waiting.out;
  silent.stop();

  // Another service that sends only the notice a recent session left: the port is named, not
  // the login.
  standin::NodeStandin notice(node(standin::Fault::notice_only));
  ASSERT_TRUE(notice.listen());
  notice.start();
  dir.write("pelmirad.ini", ini({}, notice.port()));
  test::Process noticed(test::check_path(), dir.path());
  EXPECT_EQ(noticed.wait_exit(30000), 1);
  EXPECT_NE(noticed.out.find(
                ":5: error: TELNETIP, TELNETPORT: this is no telnet console\n    the port said "
                "nothing but \"Disconnected from Node - Telnet Session kept\\r\\n\"\n    for "),
            std::string::npos)
      << noticed.out;
  EXPECT_EQ(noticed.out.find("USERNAME:"), std::string::npos) << noticed.out;
  notice.stop();
}

TEST(Check, WaitsForANodeThatOpensItsPortLateAndGivesUpAtItsBound) {
  // Nobody there: the wait ends at its bound, and says so.
  test::ScratchDir dir;
  Settings down;
  down.port = test::closed_port();
  dir.write("pelmirad.ini", ini(down, 0));
  test::Process gave_up(test::check_path(), dir.path(), {"--wait=2", dir.path()});
  EXPECT_EQ(gave_up.wait_exit(10000), 1);
  EXPECT_EQ(gave_up.out, dir.path() +
                             "/pelmirad.ini:5: error: node: the port took no connection within 2 s"
                             "\n    Connection refused; pelmirad starts anyway and tries again "
                             "every pause\n");

  // A node whose port opens 2 s after the wait began: it ends then, with no session held open
  // and no settings report, which the start condition has given already.
  standin::NodeStandin late(node());
  Settings on_time;
  on_time.port = test::closed_port();
  dir.write("pelmirad.ini", ini(on_time, 0));
  test::Process waiting(test::check_path(), dir.path(), {"--wait", dir.path()});
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(late.listen(on_time.port));
  late.start();
  EXPECT_EQ(waiting.wait_exit(10000), 0) << waiting.out;
  EXPECT_EQ(waiting.out.rfind("node: the port takes connections after ", 0), 0u) << waiting.out;
  EXPECT_EQ(waiting.out.find("settings"), std::string::npos) << waiting.out;
  EXPECT_TRUE(late.wait_sessions(1, 5000));
  late.stop();
  ASSERT_EQ(late.sessions().size(), 1u);
  EXPECT_TRUE(late.sessions()[0].lines.empty()) << "the wait sent a line";
}

TEST(Check, TakesAFileOrAFolderAndRefusesWhatItCannotCheck) {
  test::ScratchDir dir;
  dir.write("pelmirad.ini", ini({}, 8010));
  dir.write("other.ini", ini(with_password("CHANGE-ME"), 8010));
  // Its pause in minutes, which --fix mends, in a file whose name a shell must have quoted.
  const std::string fixable = dir.path() + "/it's the station.ini";
  dir.write("it's the station.ini",
            test::Station().port(8010).set(Setting::SLEEPPERIOD, "10m").file());
  const std::string usage =
      "usage: pelmirad-check [-v] [--settings-only] [--fix] [--unproto] [PATH]\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;  // held in the standard output; empty: that output is empty
    std::string err;  // the same for the standard error
  } cases[] = {
      {{"--settings-only"}, 0, "settings ./pelmirad.ini, as pelmirad reads them:\n", ""},
      {{"--settings-only", dir.path()}, 0, "settings " + dir.path() + "/pelmirad.ini, as", ""},
      {{"--settings-only", dir.path() + "/other.ini"}, 1, "still the packaged CHANGE-ME", ""},
      {{dir.path() + "/other.ini"},
       1,
       "node: not asked while the login is empty or the placeholder",
       ""},
      {{"--settings-only", dir.path() + "/missing.ini"},
       2,
       "pelmirad-check: error: cannot read the settings file " + dir.path() +
           "/missing.ini: No such file",
       ""},
      {{"--bogus"}, 2, "", "pelmirad-check: unknown option --bogus\n" + usage},
      {{"a.ini", "b.ini"},
       2,
       "",
       "pelmirad-check: one settings path only: a.ini and b.ini\n" + usage},
      {{"--wait=3601"},
       2,
       "",
       "pelmirad-check: --wait=3601: the wait is 0 to 3600 seconds\n" + usage},
      // An option another leaves without effect, or two that each run in place of the check.
      {{"--wait=2", "--settings-only"},
       2,
       "",
       "pelmirad-check: --settings-only has no effect with --wait=2, which only waits for the "
       "node's port\n" +
           usage},
      {{"-v", "-T"},
       2,
       "",
       "pelmirad-check: -v has no effect with -T, which only prints the settings\n" + usage},
      {{"-T", "--start-condition"},
       2,
       "",
       "pelmirad-check: -T and --start-condition cannot be given together: each runs in place of "
       "the check\n" +
           usage},
      {{"--fix", "--start-condition"},
       2,
       "",
       "pelmirad-check: --fix has no effect with --start-condition, which checks the settings "
       "alone, as a start condition\n" +
           usage},
      // The start condition never mends, and names the run that would.
      {{"--start-condition", fixable},
       1,
       "start condition: not met; pelmirad is not started\npelmirad-check --fix '" + dir.path() +
           "/it'\\''s the station.ini' mends 1 of these findings\n",
       ""},
      {{"--version"}, 0, "pelmirad-check 0.2a\n", ""},
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
  };
  const auto holds = [](const std::string& got, const std::string& want) {
    return want.empty() ? got.empty() : got.find(want) != std::string::npos;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    test::Process check(test::check_path(), dir.path(), c.args);
    EXPECT_EQ(check.wait_exit(10000), c.status) << check.out << check.err;
    EXPECT_TRUE(holds(check.out, c.out)) << check.out;
    EXPECT_TRUE(holds(check.err, c.err)) << check.err;
  }
}

std::string read_file(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

bool exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// --fix on a live station's file, reached through a link as a package may lay it out: the file
// the link names is replaced whole, with its owner, group and mode, the link stays, the original
// is kept beside it and never overwritten, and a file with nothing to mend is not touched.
TEST(Check, FixReplacesTheFileItselfAndKeepsTheOriginal) {
  test::ScratchDir dir;
  const std::string file = dir.path() + "/station.ini", link = dir.path() + "/pelmirad.ini";
  const std::string original = test::Station().port(8010).set(Setting::SLEEPPERIOD, "10m").file();
  dir.write("station.ini", original);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(symlink("station.ini", link.c_str()), 0);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);

  test::Process fix(test::check_path(), dir.path(), {"--fix", "--settings-only"});
  EXPECT_EQ(fix.wait_exit(10000), 0) << fix.out << fix.err;
  EXPECT_EQ(fix.out.rfind("./pelmirad.ini:8: fixed: SLEEPPERIOD: \"10m\" is now 600\n"
                          "the original is kept as " +
                              file + ".orig\n",
                          0),
            0u)
      << fix.out;
  EXPECT_NE(fix.out.find("0 errors, 0 warnings\n"), std::string::npos) << fix.out;
  struct stat after {
  }, kept{}, named{};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  ASSERT_EQ(stat((file + ".orig").c_str(), &kept), 0);
  ASSERT_EQ(lstat(link.c_str(), &named), 0);
  EXPECT_TRUE(S_ISLNK(named.st_mode));
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_NE(after.st_ino, before.st_ino) << "the file was written in place, not replaced";
  EXPECT_EQ(kept.st_ino, before.st_ino) << "the original is not the one kept";
  EXPECT_EQ(read_file(file + ".orig"), original);
  std::string meant = original;
  meant.replace(meant.find("\n10m\n"), 5, "\n600\n");
  EXPECT_EQ(read_file(file), meant);

  // Nothing left to mend: the file is not touched.
  test::Process again(test::check_path(), dir.path(), {"--fix", "--settings-only"});
  EXPECT_EQ(again.wait_exit(10000), 0) << again.out << again.err;
  EXPECT_EQ(again.out.rfind("nothing mended: the file is as it was\n", 0), 0u) << again.out;
  struct stat untouched {};
  ASSERT_EQ(stat(file.c_str(), &untouched), 0);
  EXPECT_EQ(untouched.st_ino, after.st_ino);
  EXPECT_EQ(untouched.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_FALSE(exists(file + ".orig.1"));

  // A later mistake mended keeps that file too, beside the first original.
  dir.write("station.ini", original);
  test::Process later(test::check_path(), dir.path(), {"--fix", "--settings-only"});
  EXPECT_EQ(later.wait_exit(10000), 0) << later.out << later.err;
  EXPECT_EQ(read_file(file + ".orig.1"), original);
  EXPECT_EQ(read_file(file + ".orig"), original);
}

// A folder --fix cannot write is an error with its reason, and the file stays as it was. Where
// the test runs as root, which writes any folder it may, the folder is a read-only mount of a
// namespace of the test's own; skipped where none can be made.
TEST(Check, FixThatCannotWriteLeavesTheFileAsItWas) {
  test::ScratchDir dir;
  const std::string original = test::Station().port(8010).set(Setting::SLEEPPERIOD, "10m").file();
  dir.write("pelmirad.ini", original);
  const std::string file = dir.path() + "/pelmirad.ini";
  chmod(file.c_str(), 0600);
  std::string program = test::check_path();
  std::vector<std::string> args = {"--fix", "--settings-only", dir.path()};
  std::string reason = "Permission denied";
  if (geteuid() == 0) {
    const std::string read_only =
        "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && ";
    test::Process probe("/usr/bin/unshare", dir.path(),
                        {"--user", "--map-root-user", "--mount", "--", "/bin/sh", "-c",
                         read_only + "! (: >\"$0/probe\") 2>/dev/zero", dir.path()});
    if (probe.wait_exit(10000) != 0) GTEST_SKIP() << "no read-only mount: " << probe.err;
    args = {"--user",
            "--map-root-user",
            "--mount",
            "--",
            "/bin/sh",
            "-c",
            read_only + "exec \"$1\" --fix --settings-only \"$0\"",
            dir.path(),
            program};
    program = "/usr/bin/unshare";
    reason = "Read-only file system";
  } else {
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  }
  test::Process fix(program, dir.path(), args);
  EXPECT_EQ(fix.wait_exit(10000), 2) << fix.out << fix.err;
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(fix.err, "pelmirad-check: error: cannot write the mended settings in place of " + file +
                         ": " + reason + "; the file is as it was\n");
  EXPECT_EQ(fix.out, "");
  EXPECT_EQ(read_file(file), original);
  EXPECT_FALSE(exists(file + ".orig"));
}

}  // namespace

namespace {

// A system whose /dev/null takes no writes, as a broken or strictly confined one may have: the
// check needs none, and reports settings and node in full. Run where a mount namespace of the
// test's own can put a read-only file in its place; skipped, with the reason, where none can be
// made.
TEST(Check, NeedsNoDevNull) {
  standin::NodeStandin standin(node());
  ASSERT_TRUE(standin.listen());
  standin.start();
  test::ScratchDir dir;
  dir.write("pelmirad.ini", ini({}, standin.port()));
  chmod((dir.path() + "/pelmirad.ini").c_str(), 0600);
  dir.write("null", "");
  const std::string read_only_null =
      "mount --bind \"$0/null\" /dev/null && mount -o remount,bind,ro /dev/null && ";
  test::Process probe("/usr/bin/unshare", dir.path(),
                      {"--user", "--map-root-user", "--mount", "--", "/bin/sh", "-c",
                       read_only_null + "! (: >/dev/null) 2>/dev/zero", dir.path()});
  if (probe.wait_exit(10000) != 0) {
    standin.stop();
    GTEST_SKIP() << "no mount namespace to put a read-only file in place of /dev/null: "
                 << probe.err;
  }
  test::Process check("/usr/bin/unshare", dir.path(),
                      {"--user", "--map-root-user", "--mount", "--", "/bin/sh", "-c",
                       read_only_null + "exec \"$1\" \"$0\"", dir.path(), test::check_path()});
  EXPECT_EQ(check.wait_exit(30000), 0) << check.out << check.err;
  EXPECT_NE(check.out.find("  line  11  MHHOURS     3\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("  pelmirad would send:\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("0 errors, 0 warnings\n"), std::string::npos) << check.out;
  EXPECT_EQ(check.err, "");
  standin.stop();
}

}  // namespace
