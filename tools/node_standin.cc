/*
 * Plays a scripted node console to one client at a time. After listen(), serve() accepts
 * connections, either in the caller's thread or in the one start() makes; converse() cuts the
 * bytes into lines and handle_line() moves state_ from user name to password to commands and on to
 * unproto. The serving thread builds each Session locally and publishes copies under mutex_, which
 * the wait and query methods read. A byte in the stop pipe ends both the accept loop and a running
 * conversation.
 */
#include "node_standin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace standin {

namespace {

struct FaultName {
  const char* name;
  Fault fault;
};

constexpr FaultName kFaults[] = {
    {"none", Fault::none},
    {"close-at-accept", Fault::close_at_accept},
    {"reset-at-accept", Fault::reset_at_accept},
    {"close-after-login", Fault::close_after_login},
    {"reset-after-login", Fault::reset_after_login},
    {"close-after-reply", Fault::close_after_reply},
    {"reset-after-reply", Fault::reset_after_reply},
    {"close-after-unproto", Fault::close_after_unproto},
    {"reset-after-unproto", Fault::reset_after_unproto},
    {"silent", Fault::silent},
    {"late", Fault::late},
};

// Closing with a zero linger time sends a reset instead of an orderly end.
void reset(int fd) {
  // This only sets the option; the reset goes out when the caller closes fd, so it has to be
  // called before that close.
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

bool starts_with(const std::string& text, const char* prefix) {
  // A text shorter than the prefix compares unequal: "mhv" does not start with "mhv ".
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// "unproto 1 ID v WIDE1": port, destination and the optional digipeater.
Frame parse_unproto(const std::string& line) {
  Frame frame;
  // The null slot swallows the "v" word. The example above gives port "1", destination "ID" and
  // via "WIDE1"; with only "unproto 1 ID" the via stays empty.
  std::string* parts[] = {&frame.port, &frame.destination, nullptr, &frame.via};
  std::size_t index = 0;
  std::size_t at = std::strlen("unproto ");
  while (at < line.size() && index < 4) {
    while (at < line.size() && line[at] == ' ') ++at;
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    // Trailing spaces leave at equal to end, and no empty part is stored for them.
    if (at < end) {
      if (parts[index]) *parts[index] = line.substr(at, end - at);
      ++index;
    }
    at = end;
  }
  return frame;
}

}  // namespace

// An unknown name returns false and leaves `fault` as it was.
bool parse_fault(const std::string& name, Fault& fault) {
  for (const FaultName& f : kFaults) {
    if (name == f.name) {
      fault = f.fault;
      return true;
    }
  }
  return false;
}

NodeStandin::NodeStandin(Script script) : script_(std::move(script)) {
  if (pipe(stop_pipe_) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
}

NodeStandin::~NodeStandin() {
  // Joins the serving thread first, as it still polls the descriptors closed below.
  stop();
  if (listen_fd_ >= 0) close(listen_fd_);
  for (int fd : stop_pipe_) {
    if (fd >= 0) close(fd);
  }
}

bool NodeStandin::listen(std::uint16_t port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ < 0) return false;
  int on = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  if (::listen(listen_fd_, 8) != 0) return false;
  socklen_t size = sizeof address;
  // Reads back the port the system chose when 0 was asked for.
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  return true;
}

void NodeStandin::start() {
  thread_ = std::thread([this] { serve(); });
}

void NodeStandin::stop() {
  if (stop_pipe_[1] >= 0) {
    // Nothing reads this byte, so the pipe stays readable: it first ends converse()'s loop and
    // then serve()'s.
    const char byte = 0;
    (void)!write(stop_pipe_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
}

void NodeStandin::log(const std::string& text) {
  if (on_log) on_log(text);
}

void NodeStandin::update(const Session& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy, so that waiting threads never touch the Session the serving thread is still changing.
  current_ = session;
  changed_.notify_all();
}

void NodeStandin::serve(int count) {
  for (int served = 0; count < 0 || served < count; ++served) {
    pollfd ready[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready[1].revents != 0) return;
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    serve_one(fd);
  }
}

void NodeStandin::serve_one(int fd) {
  Session session;
  // Without this reset a new connection would start in the state the last one ended in.
  state_ = State::user;
  accepted_ = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = session;
    in_session_ = true;
    // Session 0 runs with started_ at 1, the relation wait_answered() tests.
    ++started_;
  }
  log("connected");
  converse(fd, session);
  close(fd);
  log("disconnected");

  // Everything of this session is handed over before a waiting test looks, so that it sees this
  // thread's descriptors and memory at rest.
  std::lock_guard<std::mutex> lock(mutex_);
  done_.push_back(std::move(session));
  ++ended_;
  // ended_ keeps counting while old sessions are dropped. With keep_sessions at 2, the third end
  // leaves two in done_ but ended_ at 3, so wait_sessions(3) still succeeds.
  if (script_.keep_sessions > 0 && done_.size() > script_.keep_sessions) done_.erase(done_.begin());
  current_ = Session{};
  in_session_ = false;
  changed_.notify_all();
}

void NodeStandin::converse(int fd, Session& session) {
  bool open = true;
  // These two faults never enter the read loop; serve_one() closes the connection straight away.
  if (script_.fault == Fault::close_at_accept || script_.fault == Fault::reset_at_accept) {
    if (script_.fault == Fault::reset_at_accept) reset(fd);
    open = false;
  } else if (script_.prompts) {
    open = send_text(fd, "user:", session);
  }

  std::string line;
  // Kept across reads, like `line`, so a CR ending one read and an LF starting the next count as
  // one line end, and a command split over two reads is put together.
  bool after_cr = false;
  while (open) {
    pollfd ready[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // After an interrupted poll both revents are still 0, so the loop simply polls again.
    if (poll(ready, 2, -1) < 0 && errno != EINTR) break;
    if (ready[1].revents != 0) break;
    if (ready[0].revents == 0) continue;
    char buffer[512];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    session.received.append(buffer, static_cast<std::size_t>(got));
    // Lines end with CR, LF or CR LF; empty lines are not commands.
    for (ssize_t i = 0; i < got && open; ++i) {
      const char c = buffer[i];
      if (c == '\n' && after_cr) {
        after_cr = false;
        continue;
      }
      after_cr = c == '\r';
      if (c != '\r' && c != '\n') {
        line += c;
        continue;
      }
      const long long at = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - accepted_)
                               .count();
      session.lines.push_back({line, at});
      if (on_line) on_line(session.lines.size(), at);
      // Once this returns false, the rest of the buffer stays in session.received but is not
      // handled as lines.
      open = handle_line(fd, line, session);
      line.clear();
    }
    update(session);
  }
}

bool NodeStandin::send_text(int fd, const std::string& text, Session& session) {
  const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  if (sent > 0) session.sent += static_cast<std::size_t>(sent);
  update(session);
  // A partial send counts as a failure and ends the session, though the bytes that did go out are
  // in session.sent.
  return sent == static_cast<ssize_t>(text.size());
}

// Returns false when the connection is to end.
bool NodeStandin::handle_line(int fd, const std::string& line, Session& session) {
  const Fault fault = script_.fault;
  switch (state_) {
    case State::user:
      // Any name is taken here; it is checked only together with the password, so a wrong name is
      // still asked for one.
      session.user = line;
      state_ = State::password;
      return !script_.prompts || send_text(fd, "password:", session);

    case State::password: {
      const bool user_ok = script_.user.empty() || session.user == script_.user;
      const bool password_ok = script_.password.empty() || line == script_.password;
      session.logged_in = user_ok && password_ok;
      if (!session.logged_in) {
        log("login refused for " + session.user);
        // A refused client stays connected, and its later lines get no reply.
        state_ = State::refused;
        return send_text(fd, "Sorry, invalid user or password\r\n", session);
      }
      log("login accepted for " + session.user);
      state_ = State::commands;
      if (fault == Fault::close_after_login || fault == Fault::reset_after_login) {
        if (fault == Fault::reset_after_login) reset(fd);
        return false;
      }
      return !script_.prompts ||
             send_text(fd, "Welcome to the stand-in node\r\nEnter ? for list of commands\r\n",
                       session);
    }

    case State::refused:
      // Commands after a refused login are ignored, the heard-list request among them.
      if (starts_with(line, "mhv ")) session.answered = true;
      return true;

    case State::commands:
      if (starts_with(line, "mhv ")) {
        log("heard list asked for port " + line.substr(4));
        bool open = true;
        if (fault == Fault::late) {
          // This holds up the serving thread, so stop() has to wait until the sleep is over.
          std::this_thread::sleep_for(std::chrono::milliseconds(script_.late_ms));
        }
        if (fault != Fault::silent) open = send_text(fd, script_.heard, session);
        // Set even when the silent fault sends nothing: it means the request was handled, not that
        // a list went out.
        session.answered = true;
        // send_text() published the session before answered was set, so it is published again to
        // wake wait_answered().
        update(session);
        if (fault == Fault::close_after_reply || fault == Fault::reset_after_reply) {
          if (fault == Fault::reset_after_reply) reset(fd);
          return false;
        }
        return open;
      }
      if (starts_with(line, "unproto ")) {
        // Kept as the template for the frames that follow. No reply is sent to this command.
        unproto_ = parse_unproto(line);
        state_ = State::unproto;
        if (fault == Fault::close_after_unproto || fault == Fault::reset_after_unproto) {
          if (fault == Fault::reset_after_unproto) reset(fd);
          return false;
        }
        return true;
      }
      return send_text(fd, "Invalid command\r\n", session);

    case State::unproto: {
      // The node stays in unproto mode: every further line goes out as a frame.
      Frame frame = unproto_;
      frame.text = line;
      session.frames.push_back(frame);
      if (on_frame) on_frame(frame);
      return true;
    }
  }
  return true;
}

bool NodeStandin::wait_sessions(std::size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition looks at the running total, so sessions that ended before the call count too.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return ended_ >= count; });
}

bool NodeStandin::wait_answered(std::size_t index, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    // For index 1 this holds once two sessions have ended, or while the second one runs and has
    // handled its request.
    return ended_ > index || (in_session_ && started_ == index + 1 && current_.answered);
  });
}

std::size_t NodeStandin::sent_in_current() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Between sessions this is 0, not the total of the last one.
  return in_session_ ? current_.sent : 0;
}

std::vector<Session> NodeStandin::sessions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

}  // namespace standin
