#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How the node and the C library read what pelmirad sends them, as their sources do it: the
// unproto path as LinBPQ's command handler splits it, and the node's address as inet_addr reads
// TELNETIP.

// The destination and digipeaters of "unproto PORT CALLS" as the node reads CALLS: the command
// line ends at a CR or ';' and is upper-cased, the words are split at blanks and commas, and
// after the destination a word that is a prefix of VIA, and the words S and Z, are skipped.
struct UnprotoPath {
  bool taken = false;  // the node takes every call ("Invalid Call" otherwise)
  std::string destination;
  std::vector<std::string> digis;
  std::vector<std::string> skipped;  // words after the destination the node passes over
  std::string refused;               // the first word that is no call the node takes
};
UnprotoPath read_unproto_path(std::string_view calls);

// The node's command handler takes a ';' for the end of a line too: it runs what comes before it,
// then reads what follows as the next line. Where the first command turns unproto mode on, what
// follows goes on air as a frame of its own. The length of the first command, or the whole line.
std::size_t first_command_length(std::string_view line);

// A call as the node's converter takes it: at most six characters before an optional SSID of
// "-" and a number below 16.
bool node_takes_call(std::string_view call);
// A call without its SSID: the station, whichever of its SSIDs is on air.
constexpr std::string_view base_call(std::string_view call) {
  return call.substr(0, call.find('-'));
}
// A call the node takes as it goes on air: the characters before the SSID, and "-" and the SSID
// where it is not 0 ("ID-" and "ID-0" go as "ID").
std::string call_on_air(std::string_view call);
std::vector<std::string> calls_on_air(const std::vector<std::string>& calls);

// TELNETIP as inet_addr reads it: dotted parts of decimal, octal (a leading 0) or hexadecimal
// (a leading 0x) numbers, or fewer parts, the last filling the rest of the address.
struct AddressForm {
  bool valid = false;   // inet_addr takes it; otherwise pelmirad connects to 255.255.255.255
  bool octal = false;   // a part with a leading zero, which inet_addr reads as octal
  bool hex = false;     // a part written in hexadecimal
  std::string address;  // the address pelmirad connects to, dotted decimal
};
AddressForm read_address(std::string_view text);
