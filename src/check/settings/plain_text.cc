/*
 * Turns a file's raw bytes into text without a leading mark, zero bytes or lone CRs. The first two
 * bytes choose the path: UTF-16 is decoded to UTF-8, anything else is copied unchecked, and both
 * then take the same clean-up.
 */
#include "check/settings/plain_text.h"

#include <algorithm>
#include <cstdint>

#include "check/report/secret_guard.h"
#include "text/ascii.h"

namespace {

// For example 0xe9 gives 0xc0 | 3 = 0xc3, then 0x80 | 0x29 = 0xa9.
void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// UTF-16 after its byte order mark, as UTF-8; none where a unit is cut or a surrogate unpaired.
std::optional<std::string> from_utf16(std::string_view bytes) {
  // The caller has already matched the two-byte mark, so bytes[0] exists.
  const bool little = static_cast<unsigned char>(bytes[0]) == 0xff;
  if (bytes.size() % 2 != 0) return std::nullopt;
  const auto unit = [&](std::size_t at) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[at]);
    const auto b = static_cast<unsigned char>(bytes[at + 1]);
    return little ? static_cast<std::uint32_t>(b << 8 | a) : static_cast<std::uint32_t>(a << 8 | b);
  };
  std::string out;
  for (std::size_t at = 2; at < bytes.size(); at += 2) {
    std::uint32_t c = unit(at);
    if (c >= 0xdc00 && c < 0xe000) return std::nullopt;
    if (c >= 0xd800 && c < 0xdc00) {
      if (at + 3 >= bytes.size()) return std::nullopt;
      const std::uint32_t low = unit(at + 2);
      if (low < 0xdc00 || low >= 0xe000) return std::nullopt;
      // The pair 0xd83d 0xde00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600.
      c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
      at += 2;
    }
    append_utf8(out, c);
  }
  return out;
}

}  // namespace

std::optional<std::string> as_plain_text(std::string_view bytes) {
  std::string text;
  if (starts_with(bytes, "\xff\xfe") || starts_with(bytes, "\xfe\xff")) {
    const std::optional<std::string> decoded = from_utf16(bytes);
    if (!decoded) return std::nullopt;
    text = *decoded;
  } else {
    text = std::string(bytes);
  }
  if (starts_with(text, kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  // Tested before the zeros go, since afterwards such a file would look like an empty one, which
  // is accepted.
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '\0'; })) {
    return std::nullopt;
  }
  // Zeros go before the CR pass, so a CR and LF with a zero between them still count as one line
  // end.
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  for (std::size_t at = 0; at < text.size(); ++at) {
    // The end test comes first and keeps the look ahead inside the text.
    if (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n')) text[at] = '\n';
  }
  return text;
}
