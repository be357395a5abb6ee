#pragma once

// What a node reply allows, worked out apart from the reader: the reply fuzz target's bound, and
// the beacon count the fault tests compare with each case's own.

#include <cstddef>
#include <string_view>

#include "node/exchange.h"

namespace test {

// Separator lines the reader can see: those whose LF lies within the first kReplySize bytes and
// before any zero byte.
inline int visible_separators(std::string_view reply) {
  reply = reply.substr(0, kReplySize);
  reply = reply.substr(0, reply.find('\0'));
  int count = 0;
  std::size_t line = 0;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    if (reply[i] != '\n') continue;
    if (i - line >= 13 && reply.substr(line, 13) == "---------  --") ++count;
    line = i + 1;
  }
  return count;
}

// Beacons in the bytes a node received: the unproto command is the one line that ends in a lone
// CR. A text line may itself start with "unproto " when the node lists such a callsign, but it
// never holds a CR.
inline int beacon_commands(std::string_view received) {
  int count = 0;
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (received[i] == '\r' && (i + 1 == received.size() || received[i + 1] != '\n')) ++count;
  }
  return count;
}

}  // namespace test
