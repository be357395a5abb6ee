/*
 * Tries the node's port at a steady pace until a connect succeeds or the time is used up, then
 * reports which it was.
 */
#include "check/session/node_wait.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "check/report/report.h"
#include "check/report/settings_record.h"
#include "node/exchange.h"
#include "system/system.h"
#include "system/tcp_client.h"

namespace {

// Serves both as the limit of one connect and as the time from the start of one try to the next.
constexpr int kTryMs = 1000;

}  // namespace

bool wait_for_node(const SettingsRecord& c, int seconds, Report& report) {
  const std::uint32_t address = node_address(c.values);
  const std::uint16_t port = node_port(c.values);
  const long long start = monotonic_ms();
  const long long give_up = start + 1000LL * seconds;
  int error = 0;
  for (;;) {
    const long long tried = monotonic_ms();
    TcpClient link;
    error = link.connect(address, htons(port), kTryMs);
    if (error == 0) {
      // Adding 500 rounds to the nearest second: 1499 ms gives 1 s and 1500 ms gives 2 s.
      report.line("node: the port takes connections after " +
                  std::to_string((monotonic_ms() - start + 500) / 1000) + " s");
      return true;
    }
    // Stops once another full try could overrun the limit: with 10 s, it goes on at 9000 ms but
    // not at 9001. The test follows the connect, so even 0 seconds gets one try.
    if (monotonic_ms() + kTryMs > give_up) break;
    pause_ms(tried + kTryMs - monotonic_ms());
  }
  report.finding(OnAir::no_beacon, c.node(),
                 "the port took no connection within " + std::to_string(seconds) +
                     " s: " + std::strerror(error) +
                     "; pelmirad starts anyway and tries again every "
                     "pause");
  return false;
}
