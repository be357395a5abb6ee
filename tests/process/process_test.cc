// The built program as a sysop runs it: real pauses, real sockets, its console read from pipes.

#include "process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "node_standin.h"
#include "test_support.h"

namespace {

const char kBanner[] = "Ostrevan v0.2a for LinBPQ\n\n";

std::string ini(std::uint16_t port, int sleep, const char* digi = "NULL") {
  return test::Station()
      .port(port)
      .set(Setting::SLEEPPERIOD, std::to_string(sleep))
      .set(Setting::DIGI, digi)
      .file();
}

TEST(Program, EndsWithStatusOneWhenItCannotStart) {
  const struct {
    const char* name;
    std::string settings;  // empty: no settings file
    std::string out;
  } cases[] = {
      {"no settings file", "", "No CFG file!\n"},
      {"a file that ends after 3 values", "G0MYC\nuser\npw\n",
       "CFG file ends after 3 of 10 values!\n"},
      {"a negative pause", ini(8010, -1),
       "CFG: CALL=G0MYC :: Beaconing to ID every -1secs MHCalls <3Hrs old.\n"
       "SLEEPPERIOD -1 is negative!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    if (!c.settings.empty()) dir.write("pelmirad.ini", c.settings);
    test::Process program(test::program_path(), dir.path());
    EXPECT_EQ(program.wait_exit(10000), 1);
    EXPECT_EQ(program.out, kBanner + c.out);
    EXPECT_EQ(program.err, "");
  }
  // A file that is there but cannot be opened, even by root: "No CFG file!", and the system's
  // reason in the form of pelmirad's one system error report.
  test::ScratchDir dir;
  ASSERT_EQ(symlink("pelmirad.ini", (dir.path() + "/pelmirad.ini").c_str()), 0);
  test::Process program(test::program_path(), dir.path());
  EXPECT_EQ(program.wait_exit(10000), 1);
  EXPECT_EQ(program.out, std::string(kBanner) + "No CFG file!\n");
  EXPECT_EQ(program.err, "pelmirad.ini: Too many levels of symbolic links\n");
}

TEST(Program, AnswersHelpAndVersionWithoutConnecting) {
  // Good settings and a node: asking for help puts nothing on air, and no session is opened.
  standin::NodeStandin standin(test::node_script({{"G4ABC", "00:01:10:00", 12, ""}}));
  ASSERT_TRUE(standin.listen());
  standin.start();
  test::ScratchDir dir;
  dir.write("pelmirad.ini", ini(standin.port(), 60));
  const struct {
    const char* argument;
    const char* starts;
  } cases[] = {{"--help", "usage: pelmirad [--help | --version]\n"},
               {"--version", "pelmirad 0.2a\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    test::Process program(test::program_path(), dir.path(), {"-x", c.argument});
    EXPECT_EQ(program.wait_exit(10000), 0);
    EXPECT_EQ(program.out.rfind(c.starts, 0), 0u) << program.out;
    EXPECT_EQ(program.out.find("Ostrevan"), std::string::npos) << program.out;
  }
  // Any other argument is still ignored: the program starts its cycles.
  test::Process program(test::program_path(), dir.path(), {"-x"});
  EXPECT_TRUE(program.wait_for("Sleeping...\n", 1, 30000)) << program.out;
  program.terminate();
  standin.stop();
  EXPECT_EQ(standin.sessions().size(), 1u);
}

TEST(Program, AWaitForOutputEndsWhenTheProgramHasEnded) {
  // No settings file: the program ends at once, so the line waited for can never come, and the
  // wait must say so when the program's output ends, not when its long timeout runs out.
  test::ScratchDir dir;
  test::Process program(test::program_path(), dir.path());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(program.wait_for("Sleeping...\n", 1, 120000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(program.wait_exit(10000), 1);
  EXPECT_EQ(program.out, std::string(kBanner) + "No CFG file!\n");
}

TEST(Program, PutsABeaconOnAirOnTheTimeScript) {
  const standin::Script script = test::node_script({{"G4ABC", "00:01:10:00", 1, ""},
                                                    {"G0MYC-2", "00:00:12:00", 1, "MB7UZ*"},
                                                    {"M0XYZ-3", "00:02:59:00", 1, ""}});
  standin::NodeStandin node(script);
  ASSERT_TRUE(node.listen());
  node.start();
  test::ScratchDir dir;
  dir.write("pelmirad.ini", ini(node.port(), 600, "WIDE1-1"));

  test::Process program(test::program_path(), dir.path());
  // Each line reaches the pipe as it completes.
  ASSERT_TRUE(program.wait_for("Sleeping...\n", 1, 30000)) << program.out;
  EXPECT_TRUE(program.terminate());
  EXPECT_EQ(program.out,
            std::string(kBanner) +
                "CFG: CALL=G0MYC :: Beaconing to ID v WIDE1-1 every 600secs MHCalls <3Hrs old.\n"
                "Socket created - Connected to SWITCH\n\n"
                "unproto 1 ID v WIDE1-1\r\nG4ABC M0XYZ-3 \r\n\n"
                "Sleeping...\n");
  EXPECT_EQ(program.err, "");
  EXPECT_EQ(program.out.find(test::kPassword), std::string::npos);

  ASSERT_TRUE(node.wait_sessions(1, 5000));
  node.stop();
  const standin::Session session = node.sessions()[0];
  ASSERT_EQ(session.frames.size(), 1u);
  EXPECT_EQ(session.frames[0].text, "G4ABC M0XYZ-3 \r");
  EXPECT_FALSE(session.reset);
  // Lines arrive 1, 2, 3, 8 and 9 seconds after the connect.
  const long long expected_ms[] = {1000, 2000, 3000, 8000, 9000};
  ASSERT_EQ(session.lines.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(session.lines[i].at_ms, expected_ms[i], 400) << session.lines[i].text;
  }
}

TEST(Program, TriesAgainAfterTheNodeWasDown) {
  test::ScratchDir dir;
  dir.write("pelmirad.ini", ini(test::closed_port(), 1));
  test::Process program(test::program_path(), dir.path());
  ASSERT_TRUE(program.wait_for("Sleeping...\n", 2, 20000)) << program.out;
  program.terminate();
  const std::string cycle = "Socket createdSleeping...\n";
  EXPECT_EQ(program.out.substr(0, program.out.find(cycle) + 2 * cycle.size()),
            std::string(kBanner) +
                "CFG: CALL=G0MYC :: Beaconing to ID every 1secs MHCalls <3Hrs old.\n" + cycle +
                cycle);
  const std::string report = " - connect failed. Error: Connection refused\n";
  EXPECT_EQ(program.err.substr(0, 2 * report.size()), report + report);
}

TEST(Program, NeverRetriesAFailedConnectWithoutAPause) {
  // A pause of 0 and a node that refuses: the retries come a cycle's time script apart, not back
  // to back.
  test::ScratchDir dir;
  dir.write("pelmirad.ini", ini(test::closed_port(), 0));
  test::Process program(test::program_path(), dir.path());
  ASSERT_TRUE(program.wait_for("Sleeping...\n", 1, 10000)) << program.out;
  EXPECT_FALSE(program.wait_for("Sleeping...\n", 2, 4000)) << program.out;
  EXPECT_TRUE(program.terminate());
}

TEST(Program, OutlivesANodeThatResetsBetweenTheBeaconLines) {
  standin::Script script = test::node_script({{"G4ABC", "00:01:10:00", 1, ""}});
  script.fault = standin::Fault::reset_after_unproto;
  standin::NodeStandin node(script);
  ASSERT_TRUE(node.listen());
  node.start();
  test::ScratchDir dir;
  dir.write("pelmirad.ini", ini(node.port(), 1));
  test::Process program(test::program_path(), dir.path());
  // The text line goes into a reset connection: no broken-pipe death, and the next cycle follows.
  ASSERT_TRUE(program.wait_for("Sleeping...\n", 2, 40000)) << program.out;
  EXPECT_TRUE(program.terminate());  // still alive until told to stop
  const std::string cycle =
      "Socket created - Connected to SWITCH\n\nunproto 1 ID\r\nG4ABC \r\n\nSleeping...\n";
  EXPECT_NE(program.out.find(cycle + cycle), std::string::npos) << program.out;
}

}  // namespace
