#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Keeps the node password out of everything the check prints. It knows where in the settings
// file the password may stand: the line pelmirad takes it from, the line the sysop meant for it
// (the third value line as an editor shows the file), whatever follows the user name on its
// line, and a line that names the login, as "PASSWD=..." does. A shifted or oddly ended file moves
// the password into other values, so every piece of file text the check quotes comes through here,
// and text from those places is shown only by its length and place. Node text is shown with each
// password in it, and each piece of the one pelmirad sends, replaced.
class SecretGuard {
 public:
  // Reads where the sysop meant the login to stand in the file's bytes.
  void learn_file(std::string_view bytes);
  // Columns [from, to) of file line `line` (counted from 1) may hold the password.
  void hide(int line, std::size_t from = 0, std::size_t to = std::string_view::npos);
  // Any text holding `secret` may show the password, and in node text it is replaced. A short
  // text that only may be the password, "3" say, counts only where it stands as a word of its
  // own, not inside "M0XYZ-3"; the password pelmirad sends (`anywhere`) counts wherever it
  // stands.
  void hide_text(std::string_view secret, bool anywhere = false);

  // True when `text`, found at `column` of file line `line`, may show the password.
  bool hides(std::string_view text, int line, std::size_t column) const;
  // `text` in double quotes, or "(line N: K characters, not shown)".
  std::string quote(std::string_view text, int line, std::size_t column) const;
  // Text with each secret in it replaced by "(password)".
  std::string redact(std::string_view text) const;
  // Node text as the report shows it: redacted, every piece of four bytes or more of the password
  // pelmirad sends replaced too, quoted, and cut after its first 300 bytes.
  std::string shown_node_text(std::string_view text) const;
  // The same, a line of it whole and unquoted.
  std::string shown_node_line(std::string_view text) const;

 private:
  // `text` with every piece of four bytes or more of the password pelmirad sends replaced.
  std::string without_pieces(std::string text) const;

  struct Stretch {
    int line;
    std::size_t from, to;
  };
  std::vector<Stretch> stretches_;
  struct Secret {
    std::string text;
    bool anywhere;
  };
  std::vector<Secret> secrets_;
};

// The UTF-8 signature that some editors write at the start of a file.
inline constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
