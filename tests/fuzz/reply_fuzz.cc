// Fuzz target: one cycle on an arbitrary node reply, from the receive through station selection to
// the beacon lines. The first input byte sets MHHOURS; the rest is what the node sends.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "beacon/heard_list.h"
#include "console/console.h"
#include "node/exchange.h"
#include "reply_oracle.h"
#include "settings/settings.h"
#include "system/system.h"

namespace {

class ScriptedNode : public SystemInterface {
 public:
  ScriptedNode(const std::uint8_t* reply, std::size_t size) : reply_(reply), size_(size) {}
  void pause(unsigned) override {}
  int open_socket() override { return 3; }
  int connect(int, std::uint32_t, std::uint16_t) override { return 0; }
  void set_nonblocking(int) override {}
  void send(int, std::string_view bytes) override {
    ++sends;
    // The unproto command is the one line that ends in a lone CR; a text line may itself start
    // with "unproto " when the node lists such a callsign.
    if (!bytes.empty() && bytes.back() == '\r') ++beacons;
    longest = bytes.size() > longest ? bytes.size() : longest;
  }
  std::size_t receive(int, char* buffer, std::size_t capacity, int) override {
    const std::size_t n = size_ < capacity ? size_ : capacity;
    std::memcpy(buffer, reply_, n);
    return n;
  }
  void close(int) override { ++closes; }

  int sends = 0, beacons = 0, closes = 0;
  std::size_t longest = 0;

 private:
  const std::uint8_t* reply_;
  std::size_t size_;
};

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

  ScriptedNode node(data + 1, size - 1);
  const int result = send_heard(s, node, console);
  const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
  if (result != 0 && result != 1) std::abort();
  if (node.closes != 1) std::abort();
  if (node.sends != 3 + 2 * node.beacons) std::abort();
  if (node.beacons > test::visible_separators(reply)) std::abort();
  // The longest line is a text line of five ten-character calls, four blanks and CR LF.
  if (node.longest > kStationListSize - 1 + 2) std::abort();
  return 0;
}
