#include "node_console.h"

#include "check/linbpq/node_answers.h"
#include "check/linbpq/node_rules.h"
#include "text/ascii.h"

namespace standin {

namespace {

constexpr int kMostAttempts = 5;
constexpr char kCtrlZ = 0x1a;
// The node writes the password's line end and its connect text in two sends, and Nagle's
// algorithm holds the second until the client has acknowledged the first.
constexpr int kAcknowledgedMs = 1;
// The node runs the command a USER entry names in a poll after the login's, 100 ms on.
constexpr int kCommandPollMs = 100;

// A word the node's command table takes for NODES: any start of it.
bool is_nodes(const std::string& verb) {
  return !verb.empty() && std::string("NODES").compare(0, verb.size(), verb) == 0;
}

std::string upper(std::string text) {
  for (char& c : text) c = to_upper(c);
  return text;
}

// The command word and the rest of the line after the blanks that follow it.
void split_command(const std::string& line, std::string& verb, std::string& tail) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return;
  const std::size_t end = std::min(line.find(' ', start), line.size());
  verb = upper(line.substr(start, end - start));
  const std::size_t rest = line.find_first_not_of(' ', end);
  tail = rest == std::string::npos ? std::string() : line.substr(rest);
}

// The first blank-separated word of `text`, and the rest after it.
std::string first_word(const std::string& text, std::string* rest = nullptr) {
  const std::size_t end = std::min(text.find(' '), text.size());
  if (rest != nullptr) {
    const std::size_t next = text.find_first_not_of(' ', end);
    *rest = next == std::string::npos ? std::string() : text.substr(next);
  }
  return text.substr(0, end);
}

const User* find_user(const Script& script, const std::string& name) {
  for (const User& user : script.users) {
    if (user.name == name) return &user;
  }
  return nullptr;
}

// The port as the node's atoi reads the word; 0 is no port.
const Port* find_port(const Script& script, const std::string& word) {
  const int number = parse_number(word);
  for (const Port& port : script.ports) {
    if (number != 0 && port.number == number) return &port;
  }
  return nullptr;
}

}  // namespace

std::vector<Send> sends_of(const Answer& answer) {
  std::vector<Send> sends;
  const std::size_t later = std::min(answer.later_from, answer.text.size());
  const std::size_t last = answer.last_from > later ? std::min(answer.last_from, answer.text.size())
                                                    : answer.text.size();
  if (later > 0) sends.push_back({answer.text.substr(0, later), 0});
  if (last > later)
    sends.push_back({answer.text.substr(later, last - later), later > 0 ? answer.later_ms : 0});
  if (answer.text.size() > last) sends.push_back({answer.text.substr(last), answer.last_ms});
  return sends;
}

NodeConsole::NodeConsole(const Script& script) : script_(script) {}

Answer NodeConsole::said(std::string text) const {
  return {std::move(text), Answer::End::stays, 0, 0, 0};
}

// The password's line end, and after it the connect text and what follows it, a moment later.
Answer NodeConsole::logged_in_answer(std::string text) const {
  Answer answer = said("\r\n" + std::move(text));
  answer.later_from = 2;
  answer.later_ms = kAcknowledgedMs;
  return answer;
}

Answer NodeConsole::accept() {
  switch (script_.fault) {
    case Fault::close_at_accept:
      return {"", Answer::End::closes, 0};
    case Fault::reset_at_accept:
      return {"", Answer::End::resets, 0};
    case Fault::notice_only:
      return said(std::string(kStaleNode) + "\r\n");
    case Fault::no_free_sessions:
      // The node says so without any telnet negotiation, and closes a second later.
      return {std::string(kNoFreeSessions) + "\r\n", Answer::End::closes, 0};
    default:
      return said(greeting(script_));
  }
}

Answer NodeConsole::line(const std::string& line) {
  if (script_.fault == Fault::notice_only) return said("");
  switch (state_) {
    case State::user:
    case State::password: {
      Answer answer = login(line);
      if (script_.fault == Fault::slow_login) answer.delay_ms = script_.late_ms;
      return answer;
    }
    case State::application:
      // The BBS answers in its own words, whatever the line, or takes it without a word.
      if (user_->application_silent) return said("");
      return said("Sorry, unknown command\r\nde " + script_.node_call + ">\r\n");
    case State::commands:
      return commands(line);
    case State::unproto:
      if (upper(line) == "/EX" || (!line.empty() && line[0] == kCtrlZ)) {
        state_ = State::commands;
        return said(prompt(script_) + std::string(kOk) + "\r\n");
      }
      frames_.push_back(unproto_);
      frames_.back().text = line + "\r";
      return said("");
  }
  return said("");
}

Answer NodeConsole::login(const std::string& line) {
  if (state_ == State::user) {
    user_ = find_user(script_, line);
    if (user_ == nullptr) {
      // The node sends this one with the string's terminating zero byte.
      if (++failures_ == kMostAttempts) {
        return {std::string(kTooManyAttempts) + "\r\n" + '\0', Answer::End::closes, 0};
      }
      return said(script_.login_prompt);
    }
    user_name_ = line;
    state_ = State::password;
    failures_ = 0;
    return said(script_.password_prompt);
  }
  if (line != user_->password) {
    if (++failures_ == kMostAttempts) {
      return {"\r\n" + std::string(kTooManyAttempts) + "\r\n", Answer::End::closes, 0};
    }
    return said("\r\n" + script_.password_prompt);
  }
  logged_in_ = true;
  state_ = State::commands;
  if (script_.fault == Fault::close_after_login) return {"\r\n", Answer::End::closes, 0};
  if (script_.fault == Fault::reset_after_login) return {"\r\n", Answer::End::resets, 0};
  std::string verb, tail;
  split_command(user_->application, verb, tail);
  if (is_nodes(verb)) {
    // A node command in the application field, which the node runs as if typed after the login.
    Answer answer = logged_in_answer(connect_text(script_));
    answer.last_from = answer.text.size();
    answer.last_ms = kCommandPollMs;
    answer.text += command(user_->application).text;
    return answer;
  }
  if (!user_->application.empty() && !user_->application_running) {
    return logged_in_answer(connect_text(script_) + prompt(script_) +
                            std::string(kApplicationDown) + user_->application +
                            " is not running - Please try later\r\n");
  }
  if (!user_->application.empty()) {
    state_ = State::application;
    // The node says where the session went, in its header's words; the BBS greets in its own.
    return logged_in_answer(connect_text(script_) + prompt(script_) + "Connected to " +
                            user_->application + "\r\n[BPQ-6.0.25.23-B1FHIM$]\r\nHello " +
                            user_name_ + ". Latest Message is 0, Last listed is 0\r\nde " +
                            script_.node_call + ">\r\n");
  }
  return logged_in_answer(connect_text(script_));
}

Answer NodeConsole::commands(const std::string& line) {
  const std::size_t length = first_command_length(line);
  if (length == line.size()) return command(line);
  // What follows the ';' is the next line: a command, or a frame once unproto mode is on.
  Answer answer = command(line.substr(0, length));
  if (answer.end != Answer::End::stays) return answer;
  const Answer rest = this->line(line.substr(length + 1));
  answer.text += rest.text;
  answer.end = rest.end;
  return answer;
}

Answer NodeConsole::command(const std::string& line) {
  std::string verb, tail;
  split_command(line, verb, tail);
  if (verb.empty()) return said("");
  if (verb == "USERS") {
    // The one session this stand-in serves at a time, on its telnet port's first stream, padded
    // to 40 columns as the node pads it.
    int telnet = 0;
    for (const Port& port : script_.ports) {
      if (!port.radio && telnet == 0) telnet = port.number;
    }
    const std::string call = user_->call.empty() ? user_->name : user_->call;
    std::string session_line = std::string(kUplink) + std::to_string(telnet) + "/1(" + call + ")";
    session_line.resize(40, ' ');
    return said(prompt(script_) + "G8BPQ Network System 6.0.25.23 for Linux (985)\r\n" +
                session_line + "\r\n");
  }
  // The stand-in's sessions make no link.
  if (verb == "LINKS") return said(prompt(script_) + "Links\r\n");
  if (verb == "MHV") return heard(tail);
  if (is_nodes(verb)) return said(nodes_answer(script_));
  if (verb == "UNPROTO") return unproto(tail);
  return said(prompt(script_) + "Invalid command - Enter ? for command list\r\n");
}

Answer NodeConsole::heard(const std::string& tail) {
  if (tail.empty()) return said(prompt(script_) + std::string(kNoPortNumber) + "\r\n");
  const Port* port = find_port(script_, first_word(tail));
  if (port == nullptr) return said(prompt(script_) + std::string(kInvalidPort) + "\r\n");
  if (!port->mheard) return said(prompt(script_) + std::string(kMheardOff) + "\r\n");
  Answer answer = said(script_.reply ? *script_.reply : heard_answer(script_, *port));
  if (script_.fault == Fault::late) answer.delay_ms = script_.late_ms;
  if (script_.fault == Fault::close_after_reply) answer.end = Answer::End::closes;
  if (script_.fault == Fault::reset_after_reply) answer.end = Answer::End::resets;
  return answer;
}

Answer NodeConsole::unproto(const std::string& tail) {
  std::string calls;
  const Port* port = find_port(script_, first_word(tail, &calls));
  // A node with one port takes a line without a port number for that port.
  if (parse_number(first_word(tail)) == 0 && script_.ports.size() == 1) {
    port = find_port(script_, "1");
    calls = tail;
  }
  if (port == nullptr) return said(prompt(script_) + std::string(kInvalidPort) + "\r\n");
  if (calls.empty()) return said(prompt(script_) + std::string(kNoDestination) + "\r\n");
  const UnprotoPath path = read_unproto_path(calls);
  if (!path.taken) return said(prompt(script_) + std::string(kInvalidCall) + "\r\n");
  if (!port->radio) return said(prompt(script_) + std::string(kNotAx25) + "\r\n");
  unproto_ = Frame{};
  unproto_.port = std::to_string(port->number);
  unproto_.source = user_->call.empty() ? user_->name : user_->call;
  unproto_.destination = call_on_air(path.destination);
  for (const std::string& digi : path.digis) unproto_.via.push_back(call_on_air(digi));
  if (script_.fault == Fault::close_after_unproto) return {"", Answer::End::closes, 0};
  if (script_.fault == Fault::reset_after_unproto) return {"", Answer::End::resets, 0};
  state_ = State::unproto;
  return said(prompt(script_) + std::string(kUnprotoMode) + "\r\n");
}

}  // namespace standin
