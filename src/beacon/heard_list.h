#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

struct Console;
struct station_settings;
class Socket;

inline constexpr int kMaxStations = 5;
// A list text shorter than this holds no station worth reading: the cycle is abandoned.
inline constexpr std::size_t kShortestList = 10;
// The start of the line of hyphens that the node writes above the stations.
inline constexpr std::string_view kSeparator = "---------  --";
// Room for five ten-character callsign fields, four blanks and a terminator.
inline constexpr std::size_t kStationListSize = 5 * 10 + 4 + 1;
using StationList = std::array<char, kStationListSize>;

// The callsign field of a station line, columns 0 to 9, as the node pads it.
constexpr std::string_view call_field(std::string_view line) {
  return line.substr(0, std::min<std::size_t>(line.size(), 10));
}

// Skips leading white space and cuts trailing white space in place; returns the first character
// that is not white space.
char* trim_space(char* text);

// What the reader makes of one line of a heard list's text.
enum class Verdict {
  picked,
  own_call,       // begins with MYCALL
  days_ago,       // heard 1 day ago or more
  too_old,        // heard MHHOURS hours ago or more
  not_a_station,  // a prompt, a header, a line cut short
  after_five,     // would qualify, but five are picked already
};

// Told, in order, what the reader finds in a reply. It reads only: what is done with a list is
// the listener's.
class HeardListener {
 public:
  // One line of a list's text and its verdict.
  virtual void line(std::string_view text, Verdict verdict) = 0;
  // A list text shorter than 10 characters: the rest of the reply is not read.
  virtual void too_short() = 0;
  // A list read to its end: `count` stations, 0 to 5, in `list`.
  virtual void picked(const char* list, int count) = 0;

 protected:
  ~HeardListener() = default;
};

// True when pelmirad takes the callsign field `call` for one of the station's own: it begins with
// MYCALL, compared case and all.
bool is_own_call(std::string_view call, const station_settings& settings);

// Picks from one heard list's text the first stations heard 0 days and fewer than MHHOURS hours
// ago that are not the station's own, into `list`. Returns how many were picked. A listener, when
// given, hears the verdict of every line, those after the fifth pick included.
int select_stations(std::string_view list_text, const station_settings& settings, StationList& list,
                    HeardListener* listener = nullptr);

// Where the text of the next heard list starts in `reply`, from the line that starts at `from` on:
// right after the LF of a line that starts with the separator; npos when no such line has its LF
// in the reply.
std::size_t next_list(std::string_view reply, std::size_t from = 0);

// Where pelmirad's heard list starts in the node's reply: after the first separator line of its
// answer to "mhv"; npos where there is none.
std::size_t list_start(std::string_view reply);

// Finds the heard list in the node's reply, the first list of its answer to "mhv", and tells
// `listener` about it. Returns 0 when the reply was read to its end, 1 when the list was too short
// to read.
int scan_heard(std::string_view reply, const station_settings& settings, HeardListener& listener);

// pelmirad's reading of the reply: beacons the list when it has stations, reports it when it has
// none. Returns 0 when the reply was read to its end, 1 when the cycle is abandoned.
int read_heard(std::string_view reply, const station_settings& settings, Socket& link,
               Console& console);
