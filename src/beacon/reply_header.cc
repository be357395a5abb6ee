#include "beacon/reply_header.h"

#include <algorithm>

#include "text/ascii.h"

namespace {

constexpr std::size_t kLongestAlias = 6, kLongestCall = 9, kLongestBase = 6;

constexpr bool is_call_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || c == '-';
}

// A call as the node writes its own: up to six capitals and digits, and "-" and an SSID of one
// or two digits where it has one. NODECALL needs no digit: configuration templates have none.
bool is_node_call(std::string_view call) {
  const std::size_t dash = call.find('-');
  const std::string_view base = part(call, 0, dash);
  if (base.empty() || base.size() > kLongestBase) return false;
  if (dash == std::string_view::npos) return true;
  const std::string_view ssid = part(call, dash + 1);
  return !ssid.empty() && ssid.size() <= 2 && std::all_of(ssid.begin(), ssid.end(), is_digit);
}

}  // namespace

std::size_t reply_header_length(std::string_view text) {
  const std::size_t end = part(text, 0, kLongestAlias + 1 + kLongestCall + 2).find("} ");
  if (end == std::string_view::npos || end > kLongestAlias + 1 + kLongestCall) return 0;
  std::size_t call = end;
  while (call > 0 && is_call_char(text[call - 1])) --call;
  if (call == end || end - call > kLongestCall) return 0;
  if (!is_node_call(part(text, call, end - call))) return 0;
  if (call == 0) return end + 2;
  const std::size_t alias = call - 1;
  if (text[alias] != ':' || alias == 0 || alias > kLongestAlias) return 0;
  for (std::size_t i = 0; i < alias; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= ' ' || byte >= 0x80) return 0;
  }
  return end + 2;
}

std::size_t find_reply_header(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    // The byte before `from` is not looked at, so `from` counts as a line start.
    if (at > from && text[at - 1] != '\r' && text[at - 1] != '\n') continue;
    if (reply_header_length(part(text, at)) > 0) return at;
  }
  return std::string_view::npos;
}

std::string_view reply_header_call(std::string_view text) {
  const std::size_t length = reply_header_length(text);
  if (length == 0) return {};
  // Dropping the two bytes of "} " gives the call's end; walking back stops at the last colon,
  // since an alias may hold one too.
  std::size_t call = length - 2;
  while (call > 0 && text[call - 1] != ':') --call;
  return part(text, call, length - 2 - call);
}
