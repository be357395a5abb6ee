#pragma once

#include <array>
#include <cstddef>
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

// The ten settings, in the order the file gives them.
enum class Setting {
  MYCALL,
  USERNAME,
  PASSWD,
  TELNETIP,
  TELNETPORT,
  MHPORT,
  SLEEPPERIOD,
  UI,
  DIGI,
  MHHOURS
};

constexpr int index_of(Setting setting) {
  return static_cast<int>(setting);
}

constexpr Setting setting_at(int index) {
  return static_cast<Setting>(index);
}

// How a value line is read: the run of letters and digits at its very start, its first word, or
// a decimal integer.
enum class SettingKind { call, word, number };

// The ten settings in the order the file gives them, indexed by Setting, with where each lives in
// station_settings.
struct SettingField {
  std::string_view name;
  SettingKind kind;
  std::size_t offset;
  std::size_t size;  // bytes: a text field's capacity in characters and its terminator
};

inline constexpr SettingField kSettingFields[kSettingsValues] = {
    {"MYCALL", SettingKind::call, offsetof(station_settings, MYCALL),
     sizeof(station_settings::MYCALL)},
    {"USERNAME", SettingKind::word, offsetof(station_settings, USERNAME),
     sizeof(station_settings::USERNAME)},
    {"PASSWD", SettingKind::word, offsetof(station_settings, PASSWD),
     sizeof(station_settings::PASSWD)},
    {"TELNETIP", SettingKind::word, offsetof(station_settings, TELNETIP),
     sizeof(station_settings::TELNETIP)},
    {"TELNETPORT", SettingKind::word, offsetof(station_settings, TELNETPORT),
     sizeof(station_settings::TELNETPORT)},
    {"MHPORT", SettingKind::word, offsetof(station_settings, MHPORT),
     sizeof(station_settings::MHPORT)},
    {"SLEEPPERIOD", SettingKind::number, offsetof(station_settings, SLEEPPERIOD),
     sizeof(station_settings::SLEEPPERIOD)},
    {"UI", SettingKind::word, offsetof(station_settings, UI), sizeof(station_settings::UI)},
    {"DIGI", SettingKind::word, offsetof(station_settings, DIGI), sizeof(station_settings::DIGI)},
    {"MHHOURS", SettingKind::number, offsetof(station_settings, MHHOURS),
     sizeof(station_settings::MHHOURS)},
};

constexpr const SettingField& field_of(Setting setting) {
  return kSettingFields[index_of(setting)];
}

// The packaged settings' placeholders for the node password and the station's callsign.
inline constexpr std::string_view kPlaceholder = "CHANGE-ME";
inline constexpr std::string_view kCallPlaceholder = "N0CALL";

// The reader's line buffer: one read holds 79 bytes and the terminator.
inline constexpr std::size_t kLineBuffer = 80;
// The longest line the reader takes whole, its LF included in the read, so a line of 79
// characters or more arrives in pieces; with CR LF line ends the CR takes one byte of it too.
inline constexpr std::size_t kLongestLine = kLineBuffer - 2;
constexpr std::size_t longest_whole_line(bool crlf) {
  return crlf ? kLongestLine - 1 : kLongestLine;
}

// Where a value lies in its line: the run of letters and digits at the very start for a callsign,
// the first word after leading white space for a word, the sign and digits after leading white
// space for a number (empty when no digit follows). Everything outside it is ignored.
struct ValueSpan {
  std::size_t start = 0;
  std::size_t size = 0;
};
ValueSpan value_span(SettingKind kind, std::string_view line);

// One read of the settings file: a whole line of up to 78 characters with its line end, or a piece
// of a longer one.
struct SettingsPiece {
  std::string_view text;  // as read, the line end included
  int line;               // the line of the file it comes from, counted from 1
  bool rest;              // a further piece of a long line, not its start
  bool ends_line;         // the piece holds its line's LF
  int value;              // the setting it fills (index into kSettingFields), or -1 for a comment
  ValueSpan span;         // where the value lies in `text`, before any cut at its capacity
  std::size_t column;     // where the piece starts in its line: a read takes 79 bytes at most
};

// Told of every piece the reader takes, in order.
class SettingsListener {
 public:
  virtual void piece(const SettingsPiece& piece) = 0;

 protected:
  ~SettingsListener() = default;
};

// pelmirad's reading of the settings file, one piece at a time, each of them one read of its
// 80-byte buffer. The reader goes on past the tenth value the same way, for whoever wants to know
// what pelmirad leaves unread; a piece's text lasts until the next read.
class SettingsReader {
 public:
  explicit SettingsReader(std::FILE* file) : file_(file) {}
  // The next piece, or false at the end of the file. Its `value` counts on past the tenth, where
  // its span is empty.
  bool next(SettingsPiece& piece);

 private:
  std::FILE* file_;
  std::array<char, kLineBuffer> buffer_{};
  int line_ = 0;
  int values_ = 0;
  bool rest_ = false;       // the last piece did not end its line
  std::size_t column_ = 0;  // where the next piece starts in its line
};

// Reads the value lines into `settings` as pelmirad does and stops right after the tenth; returns
// how many were read. `listener` may be null.
int read_values(SettingsReader& reader, station_settings& settings, SettingsListener* listener);

// A text field as a view up to its terminator.
template <std::size_t N>
std::string_view text_of(const std::array<char, N>& field) {
  return std::string_view(field.data());
}

// True when DIGI names a digipeater: anything but exactly "NULL".
bool has_digi(const station_settings& settings);

// The text field at `field` of the table, and its number, for the number settings.
const char* text_field(const station_settings& settings, const SettingField& field);
char* text_field(station_settings& settings, const SettingField& field);
const std::int32_t& number_field(const station_settings& settings, const SettingField& field);
std::int32_t& number_field(station_settings& settings, const SettingField& field);

// Whether pelmirad starts with `values` values read into `settings`: all ten, and a pause that is
// not negative, which its unsigned count would take for decades.
constexpr bool settings_usable(int values, const station_settings& settings) {
  return values == kSettingsValues && settings.SLEEPPERIOD >= 0;
}

// Reads "pelmirad.ini" from the working directory into `settings` and prints the summary.
// Returns 0 when the settings can be used, 1 when the file cannot be opened or is unusable.
int readcfg(station_settings& settings, Console& console);

// The same, from a file already open; the caller keeps ownership of `file`. `listener`, where
// given, is told of every piece read.
int readcfg(std::FILE* file, station_settings& settings, Console& console,
            SettingsListener* listener = nullptr);
