#pragma once

// A line the check quotes, "..." with \r, \n, \\ and \xNN for the bytes it shows so, back to its
// bytes.

#include <string>

namespace test {

inline std::string unquoted(const std::string& text) {
  const auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != '\\' || i + 2 >= text.size()) {
      out += text[i];
      continue;
    }
    const char escape = text[++i];
    if (escape == 'r') {
      out += '\r';
    } else if (escape == 'n') {
      out += '\n';
    } else if (escape == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += escape;
    }
  }
  return out;
}

}  // namespace test
