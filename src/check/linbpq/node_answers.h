#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What the node's console says, read from its bytes. Every answer in command mode starts with
// the reply header "ALIAS:NODECALL} ", or "NODECALL} " on a node without an alias
// (beacon/reply_header.h).

// The node's own texts, as its source writes them. Its telnet console opens every session with
// WILL SUPPRESS-GO-AHEAD and WILL ECHO, whatever login prompt its sysop has set; other services of
// the node do not.
inline constexpr std::string_view kNegotiation = "\xff\xfb\x03\xff\xfb\x01";
inline constexpr std::string_view kUserPrompt = "user:";
inline constexpr std::string_view kPasswordPrompt = "password:";
inline constexpr std::string_view kNoFreeSessions = "No Free Sessions";
inline constexpr std::string_view kTooManyAttempts = "Too many attempts - Disconnected";
inline constexpr std::string_view kApplicationDown = "Sorry, Application ";
inline constexpr std::string_view kHeardHeader = "MHeard List";
// What the node answers, after its reply header, where the USER entry's application field names a
// running application the session then goes into: "Connected to BBS".
inline constexpr std::string_view kConnectedToApplication = "Connected to ";
// The connect text the node sends where its sysop set none: "Connected to CALL's Telnet Server"
// and a blank line.
inline constexpr std::string_view kDefaultConnectStart = "Connected to ";
inline constexpr std::string_view kDefaultConnectEnd = "'s Telnet Server\r\n\r\n";
// The notices a telnet connection gets after a session on it ended, which may reach the next
// connection's login.
inline constexpr std::string_view kStaleStream = "*** Disconnected from Stream";
inline constexpr std::string_view kStaleNode = "Disconnected from Node - Telnet Session kept";
inline constexpr std::string_view kOk = "Ok";
// The first line of the node's answers to "mhv" and "unproto" that are no heard list and no
// unproto mode, and the one that is.
inline constexpr std::string_view kInvalidPort = "Invalid Port";
inline constexpr std::string_view kMheardOff = "MHEARD not enabled on that port";
inline constexpr std::string_view kNoPortNumber = "Port Number needed eg MH 1";
inline constexpr std::string_view kUnprotoMode = "Unproto Mode - enter ctrl/z or /ex to exit";
inline constexpr std::string_view kInvalidCall = "Invalid Call";
inline constexpr std::string_view kNoDestination = "Destination missing";
inline constexpr std::string_view kNotAx25 = "Sorry, port is not an ax.25 port";
inline constexpr std::string_view kInternodeOnly = "Sorry, port is for internode traffic only";
// How the answer to "users" names a telnet session: "TNC Uplink Port 2/1(M0AAA)".
inline constexpr std::string_view kUplink = "TNC Uplink Port ";
// The web port's answers start so.
inline constexpr std::string_view kHttp = "HTTP/";

// The lines the check sends besides pelmirad's: Ctrl-Z, which leaves unproto mode, and the requests
// for the node's list of sessions and of its AX.25 links.
inline constexpr std::string_view kLeaveUnproto = "\x1a\r";
// Each ends in CR LF: the node takes the byte after a CR for its LF, and the two go together.
inline constexpr std::string_view kUsersRequest = "users\r\n";
inline constexpr std::string_view kLinksRequest = "links\r\n";

// A line that starts with one of those notices.
bool is_stale_notice(std::string_view line);
// `text` without those notices, each to its line end, wherever they came.
std::string without_stale_notices(std::string_view text);
// The first line of a console answer after its reply header; empty when it has none.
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
// Whether the first line of an answer in command mode, its header cut, is the first line of an
// answer to "mhv": the heard list's title or one of the node's refusals of it.
bool answers_heard_request(std::string_view first);
// The node's answer to the unproto line.
enum class UnprotoAnswer {
  unproto_mode,    // the line is taken; every text line now goes out as a frame
  invalid_call,    // the destination or a digipeater is no call it takes
  no_destination,  // no destination after the port
  invalid_port,    // the node has no such port
  no_frames,       // the port sends no unproto frames: not AX.25, or internode traffic only
  other,
};
UnprotoAnswer classify_unproto_answer(std::string_view answer);

// A heard list whose separator line is its last line.
bool lists_no_station(std::string_view answer);

// The calls of the telnet sessions in the node's answer to "users", as it lists each one:
// "TNC Uplink Port 2/1(M0AAA)".
std::vector<std::string_view> session_calls(std::string_view answer);

// A link as the node's answer to "links" lists it: the far call, the node's own end of it, its
// state and its port: "GB7XYZ    M0AAA      S=2 P=1 T=2 V=2 Q=0".
struct ListedLink {
  std::string_view far, near;
  int state = 0;
  int port = 0;
};
// S=5 is a link that carries traffic; any other state is one being set up or closed.
inline constexpr int kLinkConnected = 5;
std::vector<ListedLink> listed_links(std::string_view answer);

// The lines of `all` that begin after the first `read_size` bytes, their line ends cut.
std::vector<std::string_view> lines_beyond(std::string_view all, std::size_t read_size);
