/*
 * Works out from text alone, with no connection, how calls and an address will be read.
 * read_unproto_path masks and splits the line, then tests its words with node_takes_call up to the
 * first refusal. call_on_air does no such test itself, so its caller must pass a call the node
 * takes. The functions share no state.
 */
#include "check/linbpq/node_rules.h"

#include <arpa/inet.h>

#include <algorithm>

#include "system/ipv4.h"
#include "text/ascii.h"

namespace {

constexpr std::size_t kMostDigis = 8;  // the node reads at most this many words after the call

bool is_break(char c) {
  return c == ' ' || c == ',';
}

}  // namespace

// Seven positions are tried, so an end or a dash right after six characters still counts. An empty
// call is taken.
bool node_takes_call(std::string_view call) {
  for (std::size_t i = 0; i < 7; ++i) {
    if (i == call.size()) return true;
    // The SSID as the node's atoi reads it: leading white space, a sign, digits.
    if (call[i] == '-') return parse_number(part(call, i + 1)) < 16;
  }
  return false;
}

std::size_t first_command_length(std::string_view line) {
  return std::min(line.find(';'), line.size());
}

// The SSID goes through a number, so "M0AAA-07" becomes "M0AAA-7".
std::string call_on_air(std::string_view call) {
  const std::size_t dash = call.find('-');
  std::string on_air(part(call, 0, dash));
  const std::int32_t ssid = dash == std::string_view::npos ? 0 : parse_number(part(call, dash + 1));
  if (ssid != 0) on_air += "-" + std::to_string(ssid);
  return on_air;
}

std::vector<std::string> calls_on_air(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const std::string& call : calls) out.push_back(call_on_air(call));
  return out;
}

UnprotoPath read_unproto_path(std::string_view calls) {
  std::string line;
  for (const char c : calls) {
    // Masking comes before the comparison, so a byte 0x8d ends the line as a CR does.
    const char byte = static_cast<char>(c & 0x7f);  // the node masks the parity bit
    if (byte == '\r' || byte == ';') break;
    line += to_upper(byte);
  }
  std::vector<std::string> words;
  for (std::size_t at = 0; at < line.size();) {
    while (at < line.size() && is_break(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !is_break(line[end])) ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  UnprotoPath path;
  if (words.empty()) return path;
  path.destination = words[0];
  if (!node_takes_call(words[0])) {
    path.refused = words[0];
    return path;
  }
  // Skipped words use up places too: after "VIA" only seven digipeaters are read.
  for (std::size_t i = 1; i < words.size() && i <= kMostDigis; ++i) {
    const std::string& word = words[i];
    // Tested first, because node_takes_call would accept "V" or "VIA" as a call.
    if (word == "S" || word == "Z" || std::string_view("VIA").substr(0, word.size()) == word) {
      path.skipped.push_back(word);
    } else if (node_takes_call(word)) {
      path.digis.push_back(word);
    } else {
      path.refused = word;
      return path;
    }
  }
  path.taken = true;
  return path;
}

AddressForm read_address(std::string_view text) {
  AddressForm form;
  const std::string copy(text);
  // pelmirad's own reading, inet_addr's: its all-ones answer is a refusal.
  in_addr address{};
  address.s_addr = ipv4_from_text(copy.c_str());
  form.valid = address.s_addr != INADDR_NONE;
  // inet_ntoa reuses a static buffer, so its text is copied at once.
  form.address = inet_ntoa(address);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_part = i == 0 || text[i - 1] == '.';
    if (!starts_part || text[i] != '0' || i + 1 >= text.size()) continue;
    const char next = text[i + 1];
    if (next == 'x' || next == 'X') form.hex = true;
    if (is_digit(next)) form.octal = true;
  }
  return form;
}
