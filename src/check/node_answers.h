#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// What the node's console says, read from its bytes. Every answer in command mode starts with
// the prompt "ALIAS:NODECALL} ", or "NODECALL} " on a node without an alias.

// The prompt's length at the start of `text`, or 0 when it has none.
std::size_t prompt_length(std::string_view text);
// The node's call in the prompt at the start of `text`; empty when it has none.
std::string_view prompt_call(std::string_view text);
// A line the node sends a telnet connection after a session on it ended, which may reach the
// next connection's greeting.
bool is_stale_notice(std::string_view line);
// The first line of a console answer after its prompt; empty when it has no prompt.
std::string_view console_answer(std::string_view text);

// The node's answer to "mhv <port>".
enum class HeardAnswer {
  not_console,     // no prompt: the session is in an application, or this is no node
  invalid_port,    // the node has no such port
  mheard_off,      // the port keeps no heard list
  no_port_number,  // "mhv" without a port
  no_separator,    // a list without the separator line, or any other answer
  list,            // a heard list the reader can find
};
HeardAnswer classify_heard_answer(std::string_view answer);
// A heard list whose separator line is its last line.
bool lists_no_station(std::string_view answer);

// The calls of the telnet sessions in the node's answer to "users", as it lists each one:
// "TNC Uplink Port 2/1(M0AAA)".
std::vector<std::string_view> session_calls(std::string_view answer);

// The lines of `all` that begin after the first `read_size` bytes, their line ends cut.
std::vector<std::string_view> lines_beyond(std::string_view all, std::size_t read_size);
