#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

struct Console;

// The station's ten settings, in the order the settings file gives them. Each text field has room
// for its capacity in characters and a terminating zero. Filled once before the first cycle,
// read-only afterwards.
struct station_settings {
  std::array<char, 10> MYCALL{};
  std::array<char, 10> USERNAME{};
  std::array<char, 80> PASSWD{};
  std::array<char, 16> TELNETIP{};
  std::array<char, 6> TELNETPORT{};
  std::array<char, 10> MHPORT{};
  std::int32_t SLEEPPERIOD = 0;
  std::array<char, 10> UI{};
  std::array<char, 10> DIGI{};
  std::int32_t MHHOURS = 0;
};

inline constexpr char kSettingsFile[] = "pelmirad.ini";
inline constexpr int kSettingsValues = 10;

// A text field as a view up to its terminator.
template <std::size_t N>
std::string_view text_of(const std::array<char, N>& field) {
  return std::string_view(field.data());
}

// True when DIGI names a digipeater: anything but exactly "NULL".
bool has_digi(const station_settings& settings);

// Reads "pelmirad.ini" from the working directory into `settings` and prints the summary.
// Returns 0 when the settings can be used, 1 when the file cannot be opened or is unusable.
int readcfg(station_settings& settings, Console& console);

// The same, from a file already open; the caller keeps ownership of `file`.
int readcfg(std::FILE* file, station_settings& settings, Console& console);
