#pragma once

// What the tests of the password guard look for in a report: any piece of four characters of the
// secret, blanks alone aside.

#include <string>

namespace test {

// The first piece of `secret` that `text` shows, or "" when it shows none.
inline std::string shown_piece(const std::string& text, const std::string& secret) {
  for (std::size_t at = 0; at + 4 <= secret.size(); ++at) {
    const std::string piece = secret.substr(at, 4);
    if (piece.find_first_not_of(' ') == std::string::npos) continue;
    if (text.find(piece) != std::string::npos) return piece;
  }
  return "";
}

}  // namespace test
