// How long pelmirad-check takes against LinBPQ itself, beside a bare client that sends the same
// lines and knows the end of every answer, on two nodes in one run: the suite's node with its
// default connect text and a full heard list (30 stations), and a node with a connect text of the
// sysop's own (several lines, a blank one among them). Each check runs with --verbose, whose times
// of the node's answers are printed beside, and must exit 0 and show the beacon pelmirad puts on
// air. With "busy", every core of the machine is kept busy by a spinning process meanwhile. A
// benchmark, not a test: it prints the times and the ratio of the medians, and judges only the
// beacon. The nodes run in this process's private network, as in the real-node tests.
// usage: check_benchmark [RUNS] [busy]

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ax25.h"
#include "loopback.h"
#include "private_network.h"
#include "process.h"
#include "real_node.h"
#include "station.h"
#include "unquoted.h"

namespace {

constexpr char kUser[] = "sysop";
constexpr char kPassword[] = "Qx7-bm-pw";  // a benchmark fixture, not a real secret
constexpr char kConnectText[] = "Welcome to the Anytown packet node!\\n\\nEnter ? for commands\\n";
// The stations each node has heard on its radio port: three, or thirty for the full list.
std::vector<std::string> heard_calls(std::size_t count) {
  std::vector<std::string> calls = {"G4ABC", "M0XYZ-3", "2E0KLM"};
  for (std::size_t i = calls.size(); i < count; ++i) {
    calls.push_back("G" + std::to_string(i % 10) + "H" +
                    std::string(1, static_cast<char>('A' + i / 10)) +
                    std::string(1, static_cast<char>('A' + i % 26)));
  }
  return calls;
}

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

// The calls line the check shows pelmirad would send, as it goes on air; empty where none.
std::string shown_calls(const std::string& out) {
  const std::size_t at = out.find("  pelmirad would send:\n");
  if (at == std::string::npos) return "";
  const std::size_t calls = out.find('\n', out.find('\n', at) + 1) + 1;
  std::string text = test::unquoted(out.substr(calls + 4, out.find('\n', calls) - calls - 4));
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.pop_back();
  return text;
}

test::UiFrame heard(const std::string& call) {
  test::UiFrame frame;
  frame.destination.call = "ID";
  frame.source.call = call;
  frame.info = "heard\r";
  return frame;
}

// A client that sends the check's lines and knows where each answer of this node ends: the
// prompts, the connect text, the list of the stations heard, the one session, the unproto answer
// and "Ok". Returns its time in milliseconds, or -1 where an answer never came.
long long bare_client(std::uint16_t port, bool default_text, std::size_t stations) {
  const Clock::time_point start = Clock::now();
  const int fd = test::connected_socket(port);
  if (fd < 0) return -1;
  std::string got;
  const auto until = [&](const std::string& end, std::size_t count = 1) {
    for (;;) {
      std::size_t seen = 0;
      for (std::size_t at = got.find(end); at != std::string::npos; at = got.find(end, at + 1)) {
        ++seen;
      }
      if (seen >= count) return true;
      pollfd ready{fd, POLLIN, 0};
      char buffer[4096];
      if (poll(&ready, 1, 10000) != 1) return false;
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  };
  const auto line = [&](const std::string& text) {
    got.clear();
    (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  };
  bool ok = until("user:");
  line(std::string(kUser) + "\r\n");
  ok = ok && until("password:");
  line(std::string(kPassword) + "\r\n");
  ok = ok && until(default_text ? "Telnet Server\r\n\r\n" : "commands\r\n\r");
  line("mhv 1\r\n");
  // The header, the column titles, the separator and a line a station.
  ok = ok && until("\r\n", 3 + stations);
  // The sessions and the links, asked together as the check asks; the node lists no link.
  line("users\r\nlinks\r\n");
  ok = ok && until("Links\r\n");
  line("unproto 1 ID\r");
  ok = ok && until("exit\r\n");
  line("\x1a\r");
  ok = ok && until("Ok\r\n");
  close(fd);
  return ok ? ms_since(start) : -1;
}

long long median(std::vector<long long> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

// One node's runs: the check and the bare client one after the other, each run.
struct NodeRuns {
  const char* name;
  bool default_text;
  std::size_t stations;
};

// Returns false where a check failed or showed another beacon than pelmirad put on air.
bool run_node(const NodeRuns& which, int runs) {
  std::string why;
  test::NodeSetup setup;
  setup.users = {{kUser, kPassword, "M0AAA", ""}};
  if (!which.default_text) setup.connect_text = kConnectText;
  setup.quick_stop = true;
  test::RealNode node(setup);
  if (!node.start(why)) {
    std::fprintf(stderr, "the node did not start: %s\n", why.c_str());
    return false;
  }
  for (const std::string& call : heard_calls(which.stations)) node.hear(heard(call));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  test::ScratchDir dir;
  dir.write("pelmirad.ini", test::Station()
                                .set(Setting::MYCALL, "M0AAA")
                                .set(Setting::USERNAME, kUser)
                                .set(Setting::PASSWD, kPassword)
                                .port(node.telnet_port())
                                .set(Setting::SLEEPPERIOD, "3600")
                                .set(Setting::DIGI, "NULL")
                                .set(Setting::MHHOURS, "24")
                                .file(""));
  chmod((dir.path() + "/pelmirad.ini").c_str(), 0600);

  std::printf("%s:\n%4s %10s %10s %10s %10s %10s %10s %10s %8s\n", which.name, "run", "check ms",
              "bare ms", "greeting", "password:", "connect", "mhv", "users", "status");
  std::vector<long long> checks, bares;
  int failed = 0;
  std::string calls, last_out;
  for (int run = 1; run <= runs; ++run) {
    const Clock::time_point start = Clock::now();
    test::Process check(test::check_path(), dir.path(), {"--verbose", dir.path()});
    const int status = check.wait_exit(60000);
    const long long took = ms_since(start);
    const long long bare = bare_client(node.telnet_port(), which.default_text, which.stations);
    checks.push_back(took);
    bares.push_back(bare);
    if (status != 0 || (!calls.empty() && shown_calls(check.out) != calls)) {
      ++failed;
      last_out = check.out;
    }
    if (calls.empty()) calls = shown_calls(check.out);
    std::printf("%4d %10lld %10lld %10lld %10lld %10lld %10lld %10lld %8d\n", run, took, bare,
                reported_ms(check.out, "greeting"), reported_ms(check.out, "\"password:\""),
                reported_ms(check.out, "connect text"), reported_ms(check.out, "mhv"),
                reported_ms(check.out, "users:"), status);
  }
  std::printf("median: the check %lld ms, the bare client %lld ms, %.2f times\n", median(checks),
              median(bares), static_cast<double>(median(checks)) / median(bares));
  if (!node.on_air(300).empty()) std::printf("the check put a frame on air\n");
  if (failed > 0)
    std::printf("%d checks failed or showed another beacon; one said:\n%s", failed,
                last_out.c_str());

  const Clock::time_point start = Clock::now();
  test::Process program(test::program_path(), dir.path());
  const std::vector<test::UiFrame> air = node.on_air(1, 20000);
  const long long beacon = ms_since(start);
  program.terminate();
  if (air.empty()) {
    std::printf("pelmirad put no beacon on air\n");
    return false;
  }
  const auto printed = [](std::string text) { return text.substr(0, text.find('\r')); };
  std::printf(
      "pelmirad's beacon on air %lld ms after its start: \"%s\"; the checks showed \"%s\"\n\n",
      beacon, printed(air[0].info).c_str(), printed(calls).c_str());
  return failed == 0 && air[0].info == calls;
}

// Spinning processes, one a core, for as long as the object lives.
class BusyCores {
 public:
  BusyCores() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < cores; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyCores() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  std::vector<pid_t> pids_;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  const bool busy = argc > 2 && std::string(argv[2]) == "busy";
  std::string why;
  if (!test::enter_private_network(why)) {
    std::fprintf(stderr, "no private network for the node: %s\n", why.c_str());
    return 2;
  }
  std::optional<BusyCores> spinning;
  if (busy) spinning.emplace();
  std::printf("%s\n\n", busy ? "every core busy" : "an idle machine");
  bool good = true;
  for (const NodeRuns& which :
       {NodeRuns{"the node's default connect text, 30 stations heard", true, 30},
        NodeRuns{"a connect text of the sysop's own, 3 stations heard", false, 3}}) {
    good = run_node(which, runs) && good;
  }
  return good ? 0 : 1;
}
