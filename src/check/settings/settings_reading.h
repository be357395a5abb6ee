#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

// The settings file as pelmirad reads it, a piece at a time with its own reader, and as its sysop
// meant it: of the readings that take one doubtful line for a value or not, the one under which
// the most values look like what they stand for.

// One read of pelmirad's reader, or of its reading on past the tenth value.
struct FilePiece {
  std::string text;    // as read, its line end included
  int line;            // counted from 1
  bool rest;           // a further piece of a line longer than one read
  bool ends_line;      // the piece holds its line's LF
  bool comment;        // its first byte is '#'
  std::size_t column;  // where the piece starts in its line
  ValueSpan span;      // where pelmirad's reader finds the value in it, for a value piece
};

// What makes the sysop's reading differ from pelmirad's.
enum class Doubt {
  none,
  empty_line,        // an empty value line, which the sysop did not mean as a value
  indented_comment,  // a line of a blank and '#', a value to pelmirad and a comment to its sysop
  hash_value,        // a value written with '#' first, a comment to pelmirad
  cut_line,          // the rest of a line longer than one read, a value of its own to pelmirad
  note_line,         // a line of text where a value should stand, which its sysop meant as a note
  two_values,        // a line of two words, the second meant as the next value
};

struct SettingsReading {
  std::string bytes;  // the whole file, or its first MiB
  std::vector<FilePiece> pieces;
  std::size_t read_by_pelmirad = 0;  // pelmirad reads the first pieces, up to its tenth value
  std::size_t read_end = 0;          // and so the file's first bytes, up to here
  // The piece each setting comes from as pelmirad reads it, and as its sysop meant it; -1 where
  // there is none, and below that a line's second word.
  std::array<int, kSettingsValues> used{};
  std::array<int, kSettingsValues> meant{};
  int count = 0;              // the values pelmirad reads
  int readcfg_result = 1;     // what pelmirad's own readcfg returned on the file: 0, it starts
  std::string said;           // and what it printed, its line ends cut
  Doubt doubt = Doubt::none;  // why the sysop's reading differs, at piece `doubt_piece`
  int doubt_piece = -1;
  bool bom = false;              // a UTF-8 byte order mark before the first line
  bool utf16 = false;            // a UTF-16 byte order mark
  std::size_t zeros = 0;         // zero bytes in the lines pelmirad reads
  std::size_t zeros_unread = 0;  // zero bytes after them, which pelmirad never reads
  int cr_alone = -1;             // the first setting whose piece holds a CR that ends no line

  // pelmirad's last line where its readcfg refuses the file; empty where it starts.
  std::string_view refusal() const;
  // The first word of piece `i`, as pelmirad reads a word value.
  std::string_view word(int i) const;
  // The value pelmirad's reader takes for `setting` from its piece, before any cut.
  std::string_view value_text(Setting setting) const;
  // The setting a piece is to pelmirad, or -1.
  int setting_of(int piece) const;
};

// Reads `file` with pelmirad's reader into `values`, and on, the way the reader goes on, past the
// tenth value; then finds the reading its sysop meant.
SettingsReading read_settings(std::FILE* file, station_settings& values);
