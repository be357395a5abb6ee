/*
 * Prints findings and counts them by kind. Errors and warnings both end in `finding`, while two
 * flags decide what is counted and under which label it appears. `shown` and `quoted` turn raw
 * bytes into text that stays on one line.
 */
#include "check/report.h"

void Report::line(std::string_view text) {
  std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void Report::error(std::string_view where, std::string_view text) {
  // Tested before any counting, so a downgraded error adds to the warnings alone, or to neither
  // count among consequences.
  if (beacon_composed_) {
    warning(where, text);
    return;
  }
  if (!consequences_) ++errors_;
  finding("error", where, text);
}

void Report::warning(std::string_view where, std::string_view text) {
  if (!consequences_) ++warnings_;
  finding("warning", where, text);
}

void Report::finding(const char* kind, std::string_view where, std::string_view text) {
  if (consequences_) kind = "    because of it";
  std::fprintf(out_, "%s: %.*s: %.*s\n", kind, static_cast<int>(where.size()), where.data(),
               static_cast<int>(text.size()), text.data());
}

std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Plain char may be signed; as unsigned, 0xe9 shifts to 14 and masks to 9, which gives \xe9.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string quoted(std::string_view text) {
  return "\"" + shown(text) + "\"";
}

std::string ms(long long value) {
  return std::to_string(value) + " ms";
}
