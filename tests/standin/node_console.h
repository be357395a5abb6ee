#pragma once

// One session of the node's telnet console, as its Telnet driver and command handler answer it,
// with no socket behind it: the stand-in serves it over TCP, and the in-process tests drive it
// directly. A ';' ends a command as a line end does. The port of "MHV" and "UNPROTO" is read as the
// node's atoi reads it, and the calls of "UNPROTO" as its DecodeCallString splits and converts
// them, by the model of the node that the check reads paths with (check/linbpq/node_rules.h), which
// the real-node tests hold to the node.

#include <string>
#include <vector>

#include "node_standin.h"

namespace standin {

// What the console sends for one line, or on accept, and what then becomes of the connection.
struct Answer {
  std::string text;
  enum class End { stays, closes, resets } end = End::stays;
  int delay_ms = 0;  // how long the node takes before it answers (a late or slow node)
  // The node writes the text from here on in a send of its own, `later_ms` after the first: the
  // connect text follows the password's line end once the client has acknowledged that.
  std::size_t later_from = 0;
  int later_ms = 0;
  // And from here on in a third send, `last_ms` after the second: the answer to the command a
  // USER entry names, which the node runs once the login is done, in a poll of its own.
  std::size_t last_from = 0;
  int last_ms = 0;
};

// The sends of an answer, in order, each with how long after the one before it goes.
struct Send {
  std::string bytes;
  int after_ms;
};
std::vector<Send> sends_of(const Answer& answer);

class NodeConsole {
 public:
  // `script` must outlive the console.
  explicit NodeConsole(const Script& script);

  Answer accept();
  // The answer to one line, its line end cut.
  Answer line(const std::string& line);
  // The console is in its login: whatever else came in the read of a user name is thrown away.
  bool asks_user() const { return state_ == State::user; }

  const std::vector<Frame>& frames() const { return frames_; }
  const std::string& user() const { return user_name_; }
  bool logged_in() const { return logged_in_; }

 private:
  enum class State { user, password, commands, unproto, application };

  Answer login(const std::string& line);
  Answer commands(const std::string& line);
  Answer command(const std::string& line);
  Answer heard(const std::string& tail);
  Answer unproto(const std::string& tail);
  Answer said(std::string text) const;
  Answer logged_in_answer(std::string text) const;

  const Script& script_;
  State state_ = State::user;
  int failures_ = 0;            // unknown users, then wrong passwords: each count ends at the fifth
  const User* user_ = nullptr;  // once the user name is known
  std::string user_name_;
  bool logged_in_ = false;
  Frame unproto_;
  std::vector<Frame> frames_;
};

}  // namespace standin
