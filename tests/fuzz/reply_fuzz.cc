// Fuzz target: one cycle on an arbitrary node reply, from the receive through station selection to
// the beacon lines. The first input byte sets MHHOURS; the rest is what the node sends.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "beacon/heard_list.h"
#include "console/console.h"
#include "fake_system.h"
#include "node/exchange.h"
#include "reply_oracle.h"
#include "settings/settings.h"
#include "system/system.h"

namespace {

void set(std::array<char, 10>& field, const char* text) {
  std::snprintf(field.data(), 10, "%s", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static std::FILE* sink = std::fopen("/dev/null", "w");
  Console console{sink, sink};
  station_settings s;
  set(s.MYCALL, "G0MYC");
  set(s.MHPORT, "1");
  set(s.UI, "ID");
  set(s.DIGI, "WIDE1-1");
  s.MHHOURS = static_cast<std::int8_t>(data[0]);

  test::FakeSystem node;
  node.reply.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  const int result = send_heard(s, node, console);
  if (result != 0 && result != 1) std::abort();
  if (node.closes != 1) std::abort();
  // The unproto command is the one line that ends in a lone CR; a text line may itself start
  // with "unproto " when the node lists such a callsign.
  int beacons = 0;
  std::size_t longest = 0;
  const std::vector<std::string> sends = node.sends();
  for (const std::string& line : sends) {
    if (!line.empty() && line.back() == '\r') ++beacons;
    longest = std::max(longest, line.size());
  }
  if (sends.size() != 3 + 2 * static_cast<std::size_t>(beacons)) std::abort();
  // One beacon a cycle, and only where the reader can see a separator.
  if (beacons > std::min(1, test::visible_separators(node.reply))) std::abort();
  // The longest line is a text line of five ten-character calls, four blanks and CR LF.
  if (longest > kStationListSize - 1 + 2) std::abort();
  return 0;
}
