#pragma once

#include <string_view>

#include "text/wire_line.h"

struct Console;
struct station_settings;
class Socket;

// Has the node transmit `station_list` as one UI frame on MHPORT to UI, via DIGI unless it is
// "NULL", and echoes both lines on the console.
void send_beacon(const char* station_list, const station_settings& settings, Socket& link,
                 Console& console);

// The pause between the unproto line and the text line, in seconds.
inline constexpr unsigned kBeaconPause = 1;
// The word the unproto line starts with.
inline constexpr std::string_view kUnprotoCommand = "unproto ";

// The two beacon lines, byte for byte: the unproto command, ended by a lone CR, and the text line.
WireLine unproto_line(const station_settings& settings);
// What the unproto command names after its radio port: UI, and " v " with DIGI unless it is
// "NULL".
WireLine unproto_path(const station_settings& settings);
WireLine text_line(std::string_view station_list);
