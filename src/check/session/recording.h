#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "node/exchange.h"

// Everything that passed between the node and pelmirad's exchange as the check runs it, then the
// check's own probes: each line sent, with its time and what went in its place, every byte the
// node sent, with the time it came, and what pelmirad's one read took. Times are milliseconds
// from the start of the connect. The check's report reads nothing else of the node, and reads
// the answers in it by the console's own framing (answer_framing.h).

// What a line sent to the node is: pelmirad's script's lines first, as the script names them.
enum class LineKind {
  user = static_cast<int>(ScriptLine::user),  // pelmirad's login lines
  password = static_cast<int>(ScriptLine::password),
  heard_request = static_cast<int>(ScriptLine::heard_request),  // "mhv PORT"
  unproto,        // the unproto line, pelmirad's or the check's probe
  calls,          // pelmirad's calls line, which never reaches the node
  leave_unproto,  // Ctrl-Z, which ends unproto mode
  users,          // the check's probe for the session's call
  links,          // the check's probe for a link the login made the node set up
};

constexpr LineKind line_kind(ScriptLine line) {
  return static_cast<LineKind>(line);
}

// What the node does with each kind of line: a command line it runs (and ends at a ';', reading
// what follows as a line of its own), or a line of the login or of unproto mode.
struct LineKindRow {
  LineKind kind;
  bool command;
};
inline constexpr LineKindRow kLineKinds[] = {
    {LineKind::user, false},   {LineKind::password, false}, {LineKind::heard_request, true},
    {LineKind::unproto, true}, {LineKind::calls, false},    {LineKind::leave_unproto, false},
    {LineKind::users, true},   {LineKind::links, true},
};

constexpr bool is_command(LineKind kind) {
  for (const LineKindRow& row : kLineKinds) {
    if (row.kind == kind) return row.command;
  }
  return false;
}

// The index of no line: line_of() finds none.
inline constexpr int kNoLine = -2;

struct SentLine {
  LineKind kind;
  std::string line;  // as pelmirad or the check wrote it
  std::string sent;  // what went to the node: the line, or Ctrl-Z in place of the calls line
  bool by_pelmirad;
  long long at_ms;
  std::size_t answer_from;  // how much of `received` had come when it went
};

struct Recording {
  // The connect: its result (0, or the system's error number, -1 before it) and when it ended.
  int connect_error = -1;
  long long connected_ms = -1;
  bool ipv6_only = false;  // 127.0.0.1 refused, but ::1 takes the port
  std::vector<SentLine> lines;
  std::string received;
  std::vector<std::pair<std::size_t, long long>> arrivals;  // end of each read, and its time
  long long ended_ms = -1;                                  // the node closed the connection
  // pelmirad's one read: when it was made, and how much of `received` it took.
  long long read_ms = -1;
  std::size_t read_size = 0;
  // The waits that ended on the node's quiet, where an answer's bytes told no end of their own:
  // the line answered (-1: the greeting), and how long the node had then been quiet.
  std::vector<std::pair<int, long long>> quiet;
  long long shut_ms = -1;  // when the check ended its side of the connection

  // When byte `at` of `received` came, from the start of the connect.
  long long arrived_ms(std::size_t at) const;
  // When byte `at` came, from the send of line `i` (-1: the connect).
  long long came_ms(std::size_t at, int i) const;
  // The index of pelmirad's first line of `kind`, or kNoLine.
  int line_of(LineKind kind) const;
  bool ended() const { return ended_ms >= 0; }
};

// For the transcript of a step: ", over after 150 ms of quiet, since its bytes tell no end" where
// the answer to line `i` (-1: the greeting) ended on the node's quiet, else nothing.
std::string quiet_told(const Recording& r, int i);
