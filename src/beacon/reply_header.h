#pragma once

#include <cstddef>
#include <string_view>

// The header the node's console writes at the start of its answer to every command:
// "ALIAS:CALL} ", or "CALL} " on a node without an alias. It tells the node's answers apart from
// the connect text before them, the sysop's free text, which may hold any other line.

// The header's length at the start of `text`, or 0 when it has none. The alias is up to six bytes
// above the blank, any of them; the call is the node's call as it writes it: up to six capitals
// and digits, a digit among them or not, and "-" and the SSID where it has one.
std::size_t reply_header_length(std::string_view text);

// Where the first header at or after `from` begins: at `from` itself, or right after a CR or an
// LF, since the node may end a connect text with a lone CR. npos when there is none.
std::size_t find_reply_header(std::string_view text, std::size_t from = 0);

// The node's call in the header at the start of `text`; empty when it has none.
std::string_view reply_header_call(std::string_view text);
