#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

// ASCII character classes. The C library's versions depend on the locale and are undefined for
// bytes above 127, which settings files and node replies may hold.
constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool is_alnum(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr char to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The decimal integer at the start of `text`: leading white space, an optional sign, digits up to
// the first other character. No digits gives 0; a value beyond the 32-bit range is held at its
// limit rather than wrapping.
constexpr std::int32_t parse_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t{INT32_MAX} + 1;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

// Columns [first, first + count) of `text`, or what it has of them. Unlike string_view's own
// members this never throws, so the program carries no exception support.
constexpr std::string_view part(std::string_view text, std::size_t first,
                                std::size_t count = std::string_view::npos) {
  if (first >= text.size()) return {};
  return std::string_view(text.data() + first, std::min(count, text.size() - first));
}

constexpr bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && part(text, 0, prefix.size()) == prefix;
}

constexpr bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && part(text, text.size() - end.size()) == end;
}

constexpr bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

// `text` without the white space at its end, and at both ends.
constexpr std::string_view trimmed_end(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

constexpr std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return trimmed_end(text);
}

// Two texts alike but for the case of their letters.
constexpr bool same_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_upper(a[i]) != to_upper(b[i])) return false;
  }
  return true;
}

constexpr bool is_blank(std::string_view text) {
  return trimmed(text).empty();
}
