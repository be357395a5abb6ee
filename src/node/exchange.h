#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/wire_line.h"

struct Console;
struct station_settings;
class SystemInterface;

// The most of the node's reply that one cycle reads.
inline constexpr std::size_t kReplySize = 2000;
// How long the one receive keeps waiting when nothing has arrived after the heard-list pause.
inline constexpr int kReplyWaitMs = 3000;

// The login lines and the heard-list request, byte for byte.
WireLine login_line(std::string_view text);
WireLine heard_request(const station_settings& settings);

// What the one read makes of the bytes a node sends: the first 2000 of them, and of those only the
// part before any zero byte.
std::string_view reply_text(std::string_view received);

// The node's TCP port: the leading decimal integer of TELNETPORT, in its low 16 bits.
std::uint16_t node_port(const station_settings& settings);

// One beacon cycle: connect, log in, request the heard list, read the reply, beacon, close.
// Returns 0 when the cycle ran to its end, 1 when it was abandoned.
int send_heard(const station_settings& settings, SystemInterface& system, Console& console);
