// How long pelmirad-check takes against LinBPQ itself, ten runs in a row on one healthy node,
// beside the node's own answer times as the check reports them and pelmirad's time from its start
// to the beacon on air. A benchmark, not a test: it prints the times and judges nothing. The node
// runs in this process's private network, as in the real-node tests.
// usage: check_benchmark [RUNS]

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ax25.h"
#include "private_network.h"
#include "process.h"
#include "real_node.h"
#include "station.h"

namespace {

constexpr char kUser[] = "sysop";
constexpr char kPassword[] = "Qx7-bm-pw";  // a benchmark fixture, not a real secret

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The milliseconds the check's line that starts with `label` reports, or -1.
long long reported_ms(const std::string& out, const std::string& label) {
  const std::size_t at = out.find("\n  " + label);
  if (at == std::string::npos) return -1;
  const std::size_t after = out.find(" after ", at);
  if (after == std::string::npos) return -1;
  return std::atoll(out.c_str() + after + 7);
}

test::UiFrame heard(const std::string& call) {
  test::UiFrame frame;
  frame.destination.call = "ID";
  frame.source.call = call;
  frame.info = "heard\r";
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  std::string why;
  if (!test::enter_private_network(why)) {
    std::fprintf(stderr, "no private network for the node: %s\n", why.c_str());
    return 2;
  }
  test::NodeSetup setup;
  setup.users = {{kUser, kPassword, "M0AAA", ""}};
  setup.quick_stop = true;
  test::RealNode node(setup);
  if (!node.start(why)) {
    std::fprintf(stderr, "the node did not start: %s\n", why.c_str());
    return 2;
  }
  for (const char* call : {"G4ABC", "M0XYZ-3", "2E0KLM"}) node.hear(heard(call));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  test::ScratchDir dir;
  dir.write("pelmirad.ini", test::Station()
                                .set(Setting::MYCALL, "M0AAA")
                                .set(Setting::USERNAME, kUser)
                                .set(Setting::PASSWD, kPassword)
                                .port(node.telnet_port())
                                .set(Setting::SLEEPPERIOD, "3600")
                                .file(""));
  chmod((dir.path() + "/pelmirad.ini").c_str(), 0600);

  std::printf("%4s %10s %10s %10s %10s %10s %8s\n", "run", "check ms", "greeting",
              "password:", "connect", "mhv", "status");
  int last_status = 0;
  std::string last_out;
  for (int run = 1; run <= runs; ++run) {
    const Clock::time_point start = Clock::now();
    test::Process check(test::check_path(), dir.path(), {dir.path()});
    const int status = check.wait_exit(60000);
    const long long took = ms_since(start);
    last_status = status;
    last_out = check.out;
    std::printf("%4d %10lld %10lld %10lld %10lld %10lld %8d\n", run, took,
                reported_ms(check.out, "greeting"), reported_ms(check.out, "\"password:\""),
                reported_ms(check.out, "connect text"), reported_ms(check.out, "mhv"), status);
  }
  if (!node.on_air(300).empty()) std::printf("the check put a frame on air\n");
  if (last_status != 0) std::printf("the last check said:\n%s", last_out.c_str());

  const Clock::time_point start = Clock::now();
  test::Process program(test::program_path(), dir.path());
  const std::vector<test::UiFrame> air = node.on_air(1, 20000);
  const long long beacon = ms_since(start);
  program.terminate();
  if (air.empty()) {
    std::printf("pelmirad put no beacon on air\n");
    return 1;
  }
  std::printf("pelmirad's beacon on air %lld ms after its start\n", beacon);
  return 0;
}
