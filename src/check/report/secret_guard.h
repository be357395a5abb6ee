#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Knows where the node password may stand, as the settings' reading found it (password_places.h),
// and keeps it out of everything the check prints. In node text it withholds only the password
// itself, where the node repeats it: the node's own words are public, and
// shown as the node sent them, so that no mark ever stands where a public text does and tells it.
class SecretGuard {
 public:
  // Bytes [from, to) of a text.
  struct Span {
    std::size_t from, to;
  };

  // Columns [from, to) of file line `line` (counted from 1) may hold the password.
  void hide(int line, std::size_t from = 0, std::size_t to = std::string_view::npos);
  // Any text holding `secret` may show the password. A short text that only may be the password,
  // "3" say, counts only where it stands as a word of its own, not inside "M0XYZ-3".
  void hide_text(std::string_view secret);

  // True when `text`, found at `column` of file line `line`, may show the password.
  bool hides(std::string_view text, int line, std::size_t column) const;

  // Node text as the report shows it: quoted, each time it repeats the password put as the mark,
  // and cut after its first 300 bytes.
  std::string shown_node_text(std::string_view text) const;
  // The same, a line of it whole and unquoted.
  std::string shown_node_line(std::string_view text) const;
  // Whether node text repeats the password, which its print then withholds.
  bool withholds(std::string_view node_text) const;

 private:
  // Where `text` repeats the password, outside the node's own words: anywhere, or where it is
  // shorter than four characters, as a word of its own.
  std::vector<Span> secrets_in(std::string_view text) const;
  // `text` with each of those put as the mark.
  std::string without_secrets(std::string_view text) const;

  struct Stretch {
    int line;
    std::size_t from, to;
  };
  std::vector<Stretch> stretches_;
  std::vector<std::string> secrets_;
};

// The UTF-8 signature that some editors write at the start of a file.
inline constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

// A line a sysop reads as a comment: its first characters, after blanks, are "#", ";" or "//".
bool reads_as_comment(std::string_view line);
