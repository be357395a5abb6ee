/*
 * Accepts one client on its own thread, connects to the server and copies bytes both ways with
 * poll until both sides have ended, one resets, or the destructor writes to the stop pipe. The
 * thread records bytes and endings under the mutex, and sets the done flag last, which is what the
 * waiting caller looks for.
 */
#include "tcp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "loopback.h"

namespace test {

namespace {

// Closing with a zero linger time sends a reset.
void close_with_reset(int fd) {
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(fd);
}

}  // namespace

// Each early return leaves port_ at 0 and starts no thread, so listening() is false; the port is
// stored only once listen has succeeded.
TcpRelay::TcpRelay(std::uint16_t server_port) : server_port_(server_port) {
  if (pipe(stop_pipe_) != 0) return;
  std::uint16_t port = 0;
  listen_fd_ = bound_socket(SOCK_STREAM, port);
  if (listen_fd_ < 0 || listen(listen_fd_, 1) != 0) return;
  port_ = port;
  thread_ = std::thread([this] { relay(); });
}

TcpRelay::~TcpRelay() {
  // The byte wakes whichever poll the thread is in, since both watch the pipe's read end.
  if (stop_pipe_[1] >= 0) {
    const char byte = 0;
    (void)!write(stop_pipe_[1], &byte, 1);
  }
  // The join comes before the closing, as the thread still uses these descriptors.
  if (thread_.joinable()) thread_.join();
  for (const int fd : {listen_fd_, stop_pipe_[0], stop_pipe_[1]}) {
    if (fd >= 0) close(fd);
  }
}

bool TcpRelay::wait_ended(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate covers a relay that finished before the wait began, as well as spurious
  // wake-ups.
  return ended_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return done_; });
}

void TcpRelay::relay() {
  pollfd first[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  if (poll(first, 2, -1) <= 0 || first[1].revents != 0) return;
  const int client = accept(listen_fd_, nullptr, nullptr);
  if (client < 0) return;
  const int server = connected_socket(server_port_);
  if (server < 0) {
    close_with_reset(client);
    return;
  }

  // Side 0 is the client, side 1 the server; each is read until it ends.
  const int fds[2] = {client, server};
  std::string* bytes[2] = {&from_client, &from_server};
  End* ends[2] = {&client_end, &server_end};
  bool reset_sent = false;
  while ((client_end == End::open || server_end == End::open) && !reset_sent) {
    // poll ignores a negative descriptor; without this a side at end of file would be ready at
    // once every time and the loop would spin.
    pollfd ready[3] = {{client_end == End::open ? client : -1, POLLIN, 0},
                       {server_end == End::open ? server : -1, POLLIN, 0},
                       {stop_pipe_[0], POLLIN, 0}};
    // After EINTR the loop goes on with revents still at their initial 0, so the turn does
    // nothing.
    if (poll(ready, 3, -1) < 0 && errno != EINTR) break;
    if (ready[2].revents != 0) break;
    for (int side = 0; side < 2; ++side) {
      if (ready[side].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = recv(fds[side], buffer, sizeof buffer, 0);
      const int other = fds[1 - side];
      std::lock_guard<std::mutex> lock(mutex_);
      if (got > 0) {
        bytes[side]->append(buffer, static_cast<std::size_t>(got));
        (void)!send(other, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL);
      } else if (got == 0) {
        *ends[side] = End::fin;
        // Only the sending half is shut. If the client ends first, the server sees its FIN and the
        // rest of its answer still reaches the client.
        shutdown(other, SHUT_WR);
      } else {
        // ECONNRESET, or anything else that ends the stream at once.
        *ends[side] = End::reset;
        reset_sent = true;
      }
    }
  }
  if (reset_sent) {
    // Both sockets are reset, so the side that was still open sees a reset and not an orderly end.
    close_with_reset(client);
    close_with_reset(server);
  } else {
    close(client);
    close(server);
  }
  // Taken after the sockets are closed; setting the flag under the mutex makes all recorded fields
  // visible to the waiter.
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = true;
  ended_.notify_all();
}

}  // namespace test
