#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "beacon/beacon.h"
#include "text/wire_line.h"

struct Console;
struct station_settings;
class SystemInterface;

// The most of the node's reply that one cycle reads.
inline constexpr std::size_t kReplySize = 2000;
// The time script, in seconds: after the connect and after each login line, and from the
// heard-list request to the one read.
inline constexpr unsigned kLoginPause = 1;
inline constexpr unsigned kHeardPause = 5;
// How long the one receive keeps waiting when nothing has arrived after the heard-list pause.
inline constexpr int kReplyWaitMs = 3000;

// The lines pelmirad sends before its one read, in the order it sends them, each with the pause
// after it; the connect is followed by kLoginPause.
enum class ScriptLine { user, password, heard_request };
struct ScriptStep {
  ScriptLine line;
  unsigned pause;
};
inline constexpr ScriptStep kScript[] = {
    {ScriptLine::user, kLoginPause},
    {ScriptLine::password, kLoginPause},
    {ScriptLine::heard_request, kHeardPause},
};
inline constexpr std::size_t kScriptLines = sizeof kScript / sizeof kScript[0];

constexpr unsigned script_seconds() {
  unsigned seconds = kLoginPause;
  for (const ScriptStep& step : kScript) seconds += step.pause;
  return seconds;
}
// The least a cycle that logs in takes before its read.
inline constexpr unsigned kScriptSeconds = script_seconds();
// The most a cycle that beacons once holds the node's session: its time script, the wait for a
// late reply, and the pause between the two beacon lines.
inline constexpr long long kLongestCycleMs =
    (kScriptSeconds + kBeaconPause) * 1000LL + kReplyWaitMs;

// The login lines and the heard-list request, byte for byte.
WireLine login_line(std::string_view text);
WireLine heard_request(const station_settings& settings);
// The line of the script, byte for byte.
WireLine script_line(ScriptLine line, const station_settings& settings);

// What the one read makes of the bytes a node sends: the first 2000 of them, and of those only the
// part before any zero byte.
std::string_view reply_text(std::string_view received);

// The node's IPv4 address as inet_addr reads TELNETIP, in network byte order: host names are not
// looked up, and a text it refuses gives 255.255.255.255.
std::uint32_t node_address(const station_settings& settings);

// The node's TCP port: the leading decimal integer of TELNETPORT, in its low 16 bits.
std::uint16_t node_port(const station_settings& settings);

// One beacon cycle: connect, log in, request the heard list, read the reply, beacon, close.
// Returns 0 when the cycle ran to its end, 1 when it was abandoned.
int send_heard(const station_settings& settings, SystemInterface& system, Console& console);
