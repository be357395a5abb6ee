#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/linbpq/node_rules.h"
#include "check/report/places.h"
#include "check/report/report.h"
#include "check/report/secret_guard.h"
#include "settings/settings.h"
#include "text/ascii.h"

// The settings file as the check holds it, once: each read of pelmirad's reader with what every
// part of the check asks of it, and one row for each of the ten values, with the value as
// written, as pelmirad stores it, as its consumers use it and as its sysop meant it, and whether
// the report may show it. The table, the findings, the print, the start condition and the session
// all read the rows; nothing reads a value's text a second time.

// What a person reads in a number as it is written.
struct WrittenNumber {
  bool looks_like_number = false;  // a sign, digits, a decimal part, a short unit
  bool read = false;               // a person reads a number in it
  double meant = 0;                // that number, in the setting's own unit
  std::string stray;               // what follows the number that is no unit and no separator
};

// A line written as an ini file's: "NAME=value", "NAME: value" or "[section]".
struct IniShape {
  bool named = false;
  Setting setting = Setting::MYCALL;
  ValueSpan value;      // after the '=' or ':', its blanks cut
  bool passes = false;  // the value passes the rule of the setting it names, not the login's
  bool section = false;
};

// One read of pelmirad's reader, or of its reading on past the tenth value.
struct FilePiece {
  std::string text;   // as read, its line end included
  int line = 0;       // counted from 1
  bool rest = false;  // a further piece of a line longer than one read
  bool ends_line = false;
  bool comment = false;       // its first byte is '#'
  std::size_t column = 0;     // where the piece starts in its line
  ValueSpan span;             // where pelmirad's reader finds the value in it, for a value piece
  std::size_t body_size = 0;  // the piece without its line end
  ValueSpan word_span;        // its first word, as a word value is read
  IniShape ini;
  std::uint16_t fits = 0;    // bit s: its word passes setting s's rule
  bool no_password = false;  // its word cannot be the password, whatever its place

  std::string_view body() const { return part(text, 0, body_size); }
  std::string_view word() const { return part(text, word_span.start, word_span.size); }
  bool passes(Setting setting) const { return (fits >> index_of(setting) & 1u) != 0; }
  bool passes_any() const { return fits != 0; }
};

// The user name and the password, which the check never quotes: nothing in the file tells a user
// name from a password.
constexpr bool is_login(Setting setting) {
  return setting == Setting::USERNAME || setting == Setting::PASSWD;
}

// Whether the report may show a value: only where it cannot be the password, or a piece of it.
enum class Visibility { shown, withheld };

// One value, made once where the settings are read.
struct ValueRow {
  Setting setting = Setting::MYCALL;
  int piece = -1;  // the piece pelmirad takes it from; -1 where the file ends before it
  int line = 0;    // its line, 0 where the file has none
  std::size_t column = 0;
  std::string written;     // the value's text as pelmirad's reader takes it, before the field's cut
  std::string word;        // the first word of its line
  std::string after;       // what follows the word on the line, its blanks cut
  std::string unit_after;  // for a number, a unit written after a blank: " m" of "10 m"
  // Where the file's shape moved the value: the setting its line was meant for, or none.
  bool moved = false;
  std::optional<Setting> meant_for;
  Visibility visibility = Visibility::shown;
  Visibility after_visibility = Visibility::shown;  // of `after`

  // As used. Text settings: as pelmirad stores it, cut at its field.
  std::string stored;
  // The numbers: SLEEPPERIOD and MHHOURS as pelmirad stores them, the leading number of the ports.
  std::int32_t number = 0;
  WrittenNumber person;    // what a person reads in a number's word
  AddressForm address;     // TELNETIP as inet_addr reads it
  std::uint16_t port = 0;  // TELNETPORT as the connect uses it
  // UI and DIGI: pelmirad's unproto line as the node reads it, and the calls it then puts on air,
  // the destination for UI, the digipeaters for DIGI.
  UnprotoPath path;
  std::vector<std::string> on_air;

  // Its own finding keeps the station off the air at its start: a placeholder, a flooding pause,
  // the password where pelmirad would send or print it.
  bool off_air = false;

  bool present() const { return line != 0; }
  bool shown() const { return visibility == Visibility::shown; }
};

// What makes the sysop's reading differ from pelmirad's, at one piece of the file.
enum class Doubt {
  empty_line,        // an empty value line, which the sysop did not mean as a value
  indented_comment,  // a line of a blank and '#', a value to pelmirad and a comment to its sysop
  marked_comment,    // a comment after a byte order mark inside the file, where two were joined
  comment_line,      // a comment written after ";" or "//", as other files write them
  hash_value,        // a value written with '#' first, a comment to pelmirad
  cut_line,          // the rest of a line longer than one read, a value of its own to pelmirad
  note_line,         // a line of text where a value should stand, which its sysop meant as a note
  doubled_line,      // a value line written twice, one under the other
  two_values,        // a line of two words, the second meant as the next value
  missing_value,     // a value the file leaves out, so that the next line stands in its place
  swapped,           // two values, each on the line meant for the other
};

struct Move {
  Doubt doubt;
  int piece;  // the piece that moves the values: the one pelmirad reads for `setting`, or where a
              // missing value should stand, or the first of two swapped
  Setting setting;  // the setting at that piece, as pelmirad reads it, or the one missing
  Setting other;    // a swap's other setting, or the setting a second word is meant for
};

struct SettingsRecord {
  station_settings values;
  std::string bytes;  // the whole file, or its first MiB
  std::vector<FilePiece> pieces;
  std::size_t read_by_pelmirad = 0;  // pelmirad reads the first pieces, up to its tenth value
  std::size_t read_end = 0;          // and so the file's first bytes, up to here
  std::array<ValueRow, kSettingsValues> rows;
  int count = 0;           // the values pelmirad reads
  int readcfg_result = 1;  // what pelmirad's own readcfg returned on the file: 0, it starts
  std::string said;        // and what it printed, its line ends cut

  // The file's bytes, where they are no plain text.
  bool bom = false;              // a UTF-8 byte order mark before the first line
  bool utf16 = false;            // a UTF-16 byte order mark
  std::size_t zeros = 0;         // zero bytes in the lines pelmirad reads
  std::size_t zeros_unread = 0;  // zero bytes after them, which pelmirad never reads
  int cr_alone = -1;  // the first setting whose piece, or a comment before it, holds a CR alone

  // The sysop's reading: the piece meant for each setting (-1 for none; below that, kSecondWord
  // less a piece: the second word of that piece), and what makes it differ from pelmirad's.
  std::array<int, kSettingsValues> meant{};
  std::vector<Move> moves;  // in the file's order
  int ini_start = 0;        // the line where a file written as an ini file starts, or 0
  // Every line stands where its sysop meant it, in plain text: a value that fails its rule is that
  // value's own slip, not the password moved there.
  bool in_place = false;
  // Knows where in the file the password may stand, and keeps it out of node text.
  SecretGuard guard;

  const ValueRow& row(Setting setting) const { return rows[index_of(setting)]; }
  ValueRow& row(Setting setting) { return rows[index_of(setting)]; }
  // pelmirad starts with these, as its own readcfg said.
  bool starts() const { return readcfg_result == 0; }
  // pelmirad's last line where its readcfg refuses the file; empty where it starts.
  std::string_view refusal() const;
  // The login is still empty or a placeholder.
  bool placeholder_login() const;
  // What keeps a station off the air at its start: pelmirad would not start, or a value's own
  // finding keeps it off. Every other finding is the journal's to tell, and pelmirad starts.
  bool stops_the_start() const;
  // The setting at its line, 0 where the file has none.
  Where where(Setting setting) const;
  // The node itself, at the line that names its address.
  Where node() const;
  // The setting that piece `i` fills for pelmirad, if any.
  std::optional<Setting> setting_of(int piece) const;
  // pelmirad's values with each one the report may not show put as the mark: a line pelmirad
  // builds from them is then the line as the report may show it.
  station_settings shown_values() const;
  // A text value as pelmirad uses it, in double quotes, or the mark.
  std::string quote(Setting setting) const;
  // pelmirad's unproto line as it went, quoted, or as the report may show it where a value in it
  // may not be shown.
  std::string shown_unproto_line(std::string_view sent) const;
};

// The value as used, for the report's table and the print: as its consumer reads it, or the
// mark and its size.
std::string used_text(const ValueRow& row);

// The word of piece kSecondWord - i in a reading: the second word of piece i, which its sysop
// meant as a value of its own.
inline constexpr int kSecondWord = -2;
