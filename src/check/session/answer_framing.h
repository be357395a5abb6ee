#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct Recording;

// The node's answers, framed by its console's own bytes: the greeting up to its login prompt, the
// password prompt or the login prompt again after a user name, the line end after a password and
// then the password prompt again or the connect text, and in command mode the reply header that
// begins the answer to every command. Never by which read the bytes came in or which line had been
// sent when they came: a connect text that comes after the next line went is still the connect
// text, whatever it says. Only where the sysop's own prompts or an answer without any header leave
// the bytes nothing to tell by does an answer end where the next line went, which the check sends
// only once the node has been quiet for kQuietMs.

// How long the node must have been quiet before an answer whose bytes cannot tell its end is over:
// a heard list, the list of sessions, the sysop's own connect text and prompts. LinBPQ's Telnet
// driver writes an answer in one poll, a send for each of its buffers, unless more than 1500 bytes
// wait in its socket; the rest then goes a poll, 100 ms, later. A gap of 150 ms is longer than any
// within a healthy node's answer, with room for a busy machine to be late with a poll.
inline constexpr long long kQuietMs = 150;
// The node's console answers a command two or three turns of its 100 ms loop after it; a line the
// session's application may have taken is given this long, from the line, for that answer.
inline constexpr long long kConsoleAnswersMs = 500;

// How far the bytes tell an answer.
enum class Ending {
  more,   // nothing yet, or a part of the node's own text whose rest must follow
  quiet,  // its bytes cannot tell its end: it is over once the node has been quiet kQuietMs
  whole,  // its bytes show that it is complete
};

// What the node did with a line, as its answer shows.
enum class Took {
  nothing_yet,
  login_again,     // the login prompt again: no such user
  password_asked,  // the password prompt
  refused,         // the line end and the password prompt again: a wrong password
  logged_in,       // the line end and the connect text: the session is at the console
  command,         // an answer in command mode, which starts with the reply header
  ended,           // the node's own end of the session: no free session, too many attempts
  not_console,     // an answer without the reply header: an application, or no node at all
};

// One answer: where it stands in Recording::received, how far its bytes tell it, and what it says
// the node did.
struct Framed {
  std::size_t from = 0, to = 0;
  Ending ending = Ending::more;
  Took took = Took::nothing_yet;
  std::size_t length() const { return to - from; }
};

struct AnswerFraming {
  Framed greeting;
  std::vector<Framed> answers;  // answers[i] is the answer to the recording's line i
  // The sysop's connect text, within the answer to the password the node took; from == to where
  // the node has not taken one.
  Framed connect_text;
  // The node's answer to the application the USER entry names, where it is not running: it
  // follows the connect text, before any line is answered. from == to where there is none.
  Framed application;
  // The first words of an application the login landed in, where the USER entry names one that
  // runs: what came after the node's connect text before the next line went, with no reply header
  // of the node's. from == to where there is none.
  Framed landed;
  // The answer to a node command the USER entry names in its application field, which the node
  // runs after the login as if it had been typed: it comes unasked, after the connect text, and
  // answers no line. from == to where there is none.
  Framed unasked;
  // The prompts as the node writes them: its own, or the sysop's (LOGINPROMPT, PASSWORDPROMPT).
  std::string login_prompt, password_prompt;
  bool own_login_prompt = true, own_password_prompt = true;
  // The reply header the node writes, once an answer in command mode has shown it.
  std::string header;

  // The answer to line `i`; -1 is the greeting.
  const Framed& answer(int i) const;
};

// Frames everything `r` has received so far.
AnswerFraming frame_answers(const Recording& r);

// The text of `framed` in `r`.
std::string_view framed_text(const Recording& r, const Framed& framed);

// How much of Recording::received the node sent before it began to answer a line of the check's
// own: all that pelmirad's one read may take, since pelmirad sends no such line.
std::size_t pelmirads_part(const Recording& r, const AnswerFraming& f);
