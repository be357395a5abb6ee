#pragma once

// A stand-in for the packet node's telnet console, on loopback. It speaks the console dialogue the
// beacon program relies on: a user name line, a password line, "mhv <port>" answered with a heard
// list it is given, and "unproto <port> <dest> [v <digi>]" after which every line is recorded as a
// UI frame it would transmit. It can also play a faulty node.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin {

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
  silent,  // accepts, reads, never sends a byte
  late,    // answers "mhv" only after late_ms
};

// Parses a fault name as the program takes it ("none", "close-at-accept", ...).
bool parse_fault(const std::string& name, Fault& fault);

struct Script {
  std::string user;      // expected user name; empty accepts any
  std::string password;  // expected password; empty accepts any
  std::string heard;     // bytes sent in answer to "mhv"
  bool prompts = true;   // greeting and login prompts, as the node sends them
  Fault fault = Fault::none;
  int late_ms = 0;
  std::size_t keep_sessions = 0;  // how many ended sessions sessions() keeps; 0 keeps all
};

struct Frame {
  std::string port, destination, via, text;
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
  bool answered = false;  // the heard-list request has been handled
  std::size_t sent = 0;   // bytes sent to the client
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

  // Called for every frame as it is recorded, from the serving thread.
  std::function<void(const Frame&)> on_frame;
  // Called with the number of each line received (from 1) and its arrival in milliseconds since
  // the connection was accepted, from the serving thread.
  std::function<void(std::size_t, long long)> on_line;
  // Called with a progress line for a log, from the serving thread; never given the password.
  std::function<void(const std::string&)> on_log;

  // For tests, all safe to call from another thread.
  bool wait_sessions(std::size_t count, int timeout_ms);
  // Session `index` (counted from 0) has handled "mhv" or has ended.
  bool wait_answered(std::size_t index, int timeout_ms);
  std::size_t sent_in_current();
  std::vector<Session> sessions();  // the ended ones, oldest first

 private:
  void serve_one(int fd);
  void converse(int fd, Session& session);
  bool handle_line(int fd, const std::string& line, Session& session);
  bool send_text(int fd, const std::string& text, Session& session);
  void log(const std::string& text);
  void update(const Session& session);

  Script script_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;

  enum class State { user, password, commands, refused, unproto };
  State state_ = State::user;
  Frame unproto_;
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
