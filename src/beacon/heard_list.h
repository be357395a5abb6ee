#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct Console;
struct station_settings;
class Socket;

inline constexpr int kMaxStations = 5;
// Room for five ten-character callsign fields, four blanks and a terminator.
inline constexpr std::size_t kStationListSize = 5 * 10 + 4 + 1;
using StationList = std::array<char, kStationListSize>;

// Skips leading white space and cuts trailing white space in place; returns the first character
// that is not white space.
char* trim_space(char* text);

// Picks from one heard list's text the first stations heard 0 days and fewer than MHHOURS hours
// ago that are not the station's own, into `list`. Returns how many were picked.
int select_stations(std::string_view list_text, const station_settings& settings,
                    StationList& list);

// Scans the node's reply for heard lists and beacons each one that has stations. Returns 0 when
// the reply was read to its end, 1 when the cycle is abandoned.
int read_heard(std::string_view reply, const station_settings& settings, Socket& link,
               Console& console);
