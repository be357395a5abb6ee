#include "node_standin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "node_console.h"

namespace standin {

const char kHeardHeader[] = "Callsign   Last heard     Pkts RX    via Digi ;) ";
// Hyphen runs of 9, 11, 7 and 42 at columns 0, 11, 26 and 37.
const char kHeardSeparator[] =
    "---------  -----------    -------    ------------------------------------------";

namespace {

// Closing with a zero linger time sends a reset instead of an orderly end.
void reset(int fd) {
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

bool is_age(const std::string& text) {
  if (text.size() != 11) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool colon = i % 3 == 2;
    if (colon ? text[i] != ':' : !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

bool parse_heard(const std::string& line, Heard& heard) {
  std::istringstream in(line);
  std::string packets;
  heard = Heard{};
  if (!(in >> heard.call >> heard.age >> packets) || !is_age(heard.age)) return false;
  if (packets.find_first_not_of("0123456789") != std::string::npos) return false;
  heard.packets = static_cast<unsigned>(std::stoul(packets));
  in >> heard.via;
  std::string more;
  return !(in >> more);
}

bool read_heard_file(const std::string& path, std::vector<Heard>& heard, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    Heard entry;
    if (!parse_heard(line, entry)) {
      error = path + ":" + std::to_string(number) + ": not CALL dd:hh:mm:ss PACKETS [VIA]";
      return false;
    }
    heard.push_back(entry);
  }
  return true;
}

std::string connect_text(const Script& script) {
  if (script.connect_lines.empty()) {
    return "Connected to " + script.node_call + "'s Telnet Server\r\n\r\n";
  }
  std::string text;
  for (const std::string& line : script.connect_lines) text += line + "\r\n";
  return text + "\r";
}

std::string greeting(const Script& script) {
  // Telnet WILL SUPPRESS-GO-AHEAD, WILL ECHO; the node never waits for an answer to them.
  return "\xff\xfb\x03\xff\xfb\x01" + script.login_prompt;
}

std::string logged_in_text(const Script& script) {
  return greeting(script) + script.password_prompt + "\r\n" + connect_text(script);
}

std::string prompt(const Script& script) {
  // A node without an alias writes its call alone.
  return (script.alias.empty() ? "" : script.alias + ":") + script.node_call + "} ";
}

std::string nodes_answer(const Script& script) {
  // Four nodes a line, each padded to 20 columns.
  std::string text = prompt(script) + "Nodes\r\n";
  for (std::size_t i = 0; i < script.nodes.size(); ++i) {
    text += padded(script.nodes[i], 20);
    if (i % 4 == 3 || i + 1 == script.nodes.size()) text += "\r\n";
  }
  return text;
}

std::string heard_line(const Heard& heard, const std::string& frequency) {
  // The node's time column is the age, two blanks, the frequency, a blank and the locator, which
  // the stand-in never has; a blank follows it.
  std::string line = padded(heard.call, 10) + " " + heard.age + "  " + frequency + "  ";
  line += padded(std::to_string(heard.packets), 10) + " ";
  // The digipeater column is there, blank, when no digipeater repeated the frame.
  line += padded(heard.via.empty() ? "" : "via " + heard.via, 30);
  return line + "\r\n";
}

std::string heard_answer(const Script& script, const Port& port) {
  std::string text = prompt(script) + "MHeard List " + script.node_call + " for Port " +
                     std::to_string(port.number) + "\r\n" + kHeardHeader + "\r\n" +
                     kHeardSeparator + "\r\n";
  const bool lists = port.radio && port.hears;
  for (std::size_t i = 0; lists && i < script.heard.size() && i < kMaxHeard; ++i) {
    text += heard_line(script.heard[i], port.frequency);
  }
  return text;
}

NodeStandin::NodeStandin(Script script) : script_(std::move(script)) {
  for (User& user : script_.users) {
    if (user.call.empty()) user.call = user.name;
  }
  if (pipe(stop_pipe_) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
}

NodeStandin::~NodeStandin() {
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
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  return true;
}

void NodeStandin::start() {
  thread_ = std::thread([this] { serve(); });
}

void NodeStandin::stop() {
  if (stop_pipe_[1] >= 0) {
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
    // Each answer goes out as it is made, not held back for the client's acknowledgement.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    serve_one(fd);
  }
}

void NodeStandin::serve_one(int fd) {
  Session session;
  accepted_ = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = session;
    in_session_ = true;
    ++started_;
    changed_.notify_all();
  }
  log("connected");
  converse(fd, session);
  close(fd);
  log(session.reset ? "disconnected by a reset" : "disconnected");
  if (on_session) on_session(session);

  // Everything of this session is handed over before a waiting test looks, so that it sees this
  // thread's descriptors and memory at rest.
  std::lock_guard<std::mutex> lock(mutex_);
  done_.push_back(std::move(session));
  ++ended_;
  if (script_.keep_sessions > 0 && done_.size() > script_.keep_sessions) done_.erase(done_.begin());
  current_ = Session{};
  in_session_ = false;
  changed_.notify_all();
}

void NodeStandin::converse(int fd, Session& session) {
  NodeConsole console(script_);
  bool open = deliver(fd, console.accept(), session);
  // The node closes a second after it said it has no free session.
  if (script_.fault == Fault::no_free_sessions)
    std::this_thread::sleep_for(std::chrono::seconds(1));

  std::string line;
  while (open) {
    pollfd ready[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0 && errno != EINTR) break;
    if (ready[1].revents != 0) break;
    if (ready[0].revents == 0) continue;
    char buffer[512];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == ECONNRESET) session.reset = true;
    if (got <= 0) break;
    // A line ends at LF, a CR before it dropped; a lone CR ends one only as the last byte read.
    for (ssize_t i = 0; i < got && open; ++i) {
      const char c = buffer[i];
      if (c != '\n' && !(c == '\r' && i + 1 == got)) {
        line += c;
        continue;
      }
      if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
      const long long at = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - accepted_)
                               .count();
      session.lines.push_back({line, at});
      if (on_line) on_line(session.lines.size(), at);
      const bool user_line = console.asks_user();
      open = deliver(fd, console.line(line), session);
      line.clear();
      told(console, session);
      // Whatever else came in the same read as the user name is thrown away.
      if (user_line) break;
    }
    // Counted once answered, so that a waiting test sees the answers to everything received.
    session.received.append(buffer, static_cast<std::size_t>(got));
    update(session);
  }
}

// What the console's last line did to the session: the login, and the frames it sent.
void NodeStandin::told(const NodeConsole& console, Session& session) {
  if (!console.user().empty()) session.user = console.user();
  if (console.logged_in() && !session.logged_in) {
    session.logged_in = true;
    log("login accepted for " + session.user);
  }
  for (std::size_t i = session.frames.size(); i < console.frames().size(); ++i) {
    session.frames.push_back(console.frames()[i]);
    if (on_frame) on_frame(session.frames.back());
  }
}

bool NodeStandin::send_text(int fd, const std::string& text, Session& session) {
  if (script_.fault == Fault::silent) return true;
  const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  if (sent > 0) session.transcript.append(text, 0, static_cast<std::size_t>(sent));
  update(session);
  return sent == static_cast<ssize_t>(text.size());
}

// Sends an answer of the console after its delay; false when the connection is to end.
bool NodeStandin::deliver(int fd, const Answer& answer, Session& session) {
  if (answer.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delay_ms));
  bool sent = true;
  for (const Send& part : sends_of(answer)) {
    if (!sent) break;
    if (part.after_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(part.after_ms));
    sent = send_text(fd, part.bytes, session);
  }
  if (answer.end == Answer::End::resets) reset(fd);
  return sent && answer.end == Answer::End::stays;
}

bool NodeStandin::wait_sessions(std::size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return ended_ >= count; });
}

bool NodeStandin::wait_caught_up(std::size_t index, std::size_t bytes, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return ended_ > index ||
           (in_session_ && started_ == index + 1 && current_.received.size() >= bytes);
  });
}

std::size_t NodeStandin::sent_in_current() {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_session_ ? current_.transcript.size() : 0;
}

std::vector<Session> NodeStandin::sessions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

}  // namespace standin
