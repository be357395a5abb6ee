#pragma once

// A stand-in for the packet node's telnet console, on loopback. It answers as the node's console
// does: telnet options and "user:" on accept, a login checked exactly, "MHV <port>" answered with
// the node's heard-list layout, "UNPROTO <port> <dest> [V|VIA <digi>...]" after which every line
// goes out as one UI frame, and an answer for anything else. It can also play a faulty node.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace standin {

struct Answer;
class NodeConsole;

// Faults of the connection: how a node, or whatever answers on its port, misbehaves.
enum class Fault {
  none,
  close_at_accept,
  reset_at_accept,
  close_after_login,
  reset_after_login,
  close_after_reply,
  reset_after_reply,
  close_after_unproto,  // between the two beacon lines
  reset_after_unproto,
  silent,            // accepts, reads, never sends a byte
  notice_only,       // another service of the node: the notice a recent session left, no more
  late,              // answers "MHV" only after late_ms
  slow_login,        // each login prompt comes late_ms after the line it answers
  no_free_sessions,  // every telnet session the node allows is in use
};

// One entry of the node's heard list.
struct Heard {
  std::string call;  // with any -SSID
  std::string age;   // time since last heard, "dd:hh:mm:ss"
  unsigned packets = 0;
  std::string via;  // "D1,D2*" when a digipeater repeated the frame, else empty
};

// Parses "CALL dd:hh:mm:ss PACKETS [D1,D2*]"; false when the line is not one.
bool parse_heard(const std::string& line, Heard& heard);
// Reads a heard list, one entry a line, skipping blank lines and lines that start with '#'.
// False, with the reason in `error`, when the file cannot be read or holds a line of another kind.
bool read_heard_file(const std::string& path, std::vector<Heard>& heard, std::string& error);

struct Port {
  int number;
  std::string frequency;  // e.g. "144.800"; empty when the port has none
  // A radio port lists the heard stations and takes unproto frames; any other (the telnet port)
  // lists none and refuses unproto.
  bool radio = true;
  bool mheard = true;  // false: the sysop's MHEARD=N, the port keeps no heard list
  bool hears = true;   // false: a radio port that has heard nobody yet
};

// A USER entry of the telnet port: name and password compared exactly, the callsign the user's UI
// frames go out under, and the application the login puts the session into, if any.
struct User {
  std::string name;
  std::string password;
  std::string call{};         // empty: the name
  std::string application{};  // e.g. "BBS"; empty: the node's own commands
  bool application_running = true;
  // The application takes each line without a word, as a BBS takes a first visitor's line for
  // the visitor's name.
  bool application_silent = false;
};

struct Script {
  std::vector<User> users;
  std::string node_call = "G0NOD";
  // The telnet port's LOGINPROMPT and PASSWORDPROMPT.
  std::string login_prompt = "user:";
  std::string password_prompt = "password:";
  std::string alias = "PEL";
  // The sysop's connect text, a line each: the node ends each with CR LF and the whole with a lone
  // CR. Empty gives the node's default.
  std::vector<std::string> connect_lines;
  std::vector<Port> ports = {{1, ""}};
  std::vector<Heard> heard;  // newest first; the node keeps at most 30
  // The node's table of nodes, each "ALIAS:CALL", in the order NODES lists them: the node's own
  // applications that have a call are among them.
  std::vector<std::string> nodes;
  // A foreign or broken node: these bytes, whatever they are, answer "MHV" in place of the list.
  std::optional<std::string> reply;
  Fault fault = Fault::none;
  int late_ms = 0;
  std::size_t keep_sessions = 0;  // how many ended sessions sessions() keeps; 0 keeps all
};

inline constexpr std::size_t kMaxHeard = 30;

// What the node sends, byte for byte.
std::string greeting(const Script& script);        // on accept
std::string logged_in_text(const Script& script);  // everything up to the first command
std::string connect_text(const Script& script);    // after the password, its line end aside
std::string prompt(const Script& script);          // "<ALIAS>:<NODECALL>} ", or "<NODECALL>} "
std::string heard_answer(const Script& script, const Port& port);
std::string nodes_answer(const Script& script);  // the answer to NODES
std::string heard_line(const Heard& heard, const std::string& frequency);
extern const char kHeardHeader[];
extern const char kHeardSeparator[];

struct Frame {
  std::string port, source, destination;
  std::vector<std::string> via;
  std::string text;  // the line with its CR
};

// A line received, with its arrival in milliseconds since the connection was accepted.
struct Line {
  std::string text;
  long long at_ms;
};

struct Session {
  std::string received;  // every byte, in order
  std::vector<Line> lines;
  std::vector<Frame> frames;
  std::string user;
  bool logged_in = false;
  bool reset = false;      // the client ended with a reset, not an orderly close
  std::string transcript;  // every byte sent to the client
};

class NodeStandin {
 public:
  explicit NodeStandin(Script script);
  ~NodeStandin();
  NodeStandin(const NodeStandin&) = delete;
  NodeStandin& operator=(const NodeStandin&) = delete;

  // Listens on 127.0.0.1; port 0 takes a free one. False when that fails.
  bool listen(std::uint16_t port = 0);
  std::uint16_t port() const { return port_; }

  // Serves connections one after another in the calling thread until stop() or until `count`
  // sessions have ended (count < 0: no limit).
  void serve(int count = -1);
  // Serves in a thread of its own.
  void start();
  void stop();

  // Called for every frame as it goes out, from the serving thread.
  std::function<void(const Frame&)> on_frame;
  // Called with the number of each line received (from 1) and its arrival in milliseconds since
  // the connection was accepted, from the serving thread.
  std::function<void(std::size_t, long long)> on_line;
  // Called with a progress line for a log, from the serving thread; never given the password.
  std::function<void(const std::string&)> on_log;
  // Called with a session's whole transcript as it ends, from the serving thread.
  std::function<void(const Session&)> on_session;

  // For tests, all safe to call from another thread.
  bool wait_sessions(std::size_t count, int timeout_ms);
  // Session `index` (counted from 0) has read and answered its first `bytes` bytes, or has ended.
  bool wait_caught_up(std::size_t index, std::size_t bytes, int timeout_ms);
  std::size_t sent_in_current();
  std::vector<Session> sessions();  // the ended ones, oldest first

 private:
  void serve_one(int fd);
  void converse(int fd, Session& session);
  bool deliver(int fd, const Answer& answer, Session& session);
  void told(const NodeConsole& console, Session& session);
  bool send_text(int fd, const std::string& text, Session& session);
  void log(const std::string& text);
  void update(const Session& session);

  Script script_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;

  std::chrono::steady_clock::time_point accepted_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Session> done_;
  Session current_;
  bool in_session_ = false;
  std::size_t started_ = 0;
  std::size_t ended_ = 0;
};

}  // namespace standin
