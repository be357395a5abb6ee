/*
 * Accepts loopback clients, opens a server connection for each, and copies bytes both ways with
 * two threads a pair, cutting only what the server sends. The acceptor and the pumps all poll the
 * read end of one stop pipe. The destructor writes a single byte there that no thread reads, so
 * the pipe stays readable and wakes them all.
 */
#include "cutting_relay.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <random>

#include "loopback.h"

namespace test {

namespace {

// Bytes of `from` go to `to` until `from` ends, in pieces of 1 to 6 bytes, 1 to 4 ms apart when
// `cut`; whole otherwise. The end goes on as an orderly one. `stop` ends the pump at once.
void pump(int from, int to, bool cut, int stop, unsigned seed) {
  // A fixed seed repeats the same sequence of sizes and gaps in each run.
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> piece(1, 6);
  std::uniform_int_distribution<int> gap(1, 4);
  for (;;) {
    pollfd ready[2] = {{from, POLLIN, 0}, {stop, POLLIN, 0}};
    if (poll(ready, 2, -1) < 0 || ready[1].revents != 0) break;
    char buffer[4096];
    const ssize_t got = recv(from, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t n = cut ? std::min(piece(random), static_cast<std::size_t>(got) - at)
                                : static_cast<std::size_t>(got);
      if (send(to, buffer + at, n, MSG_NOSIGNAL) < 0) return;
      at += n;
      if (cut) std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
    }
  }
  // Closes only the sending side, so the opposite pump can still deliver what is on its way.
  shutdown(to, SHUT_WR);
}

}  // namespace

CuttingRelay::CuttingRelay(std::uint16_t server_port) : server_port_(server_port) {
  if (pipe(stop_pipe_) != 0) return;
  std::uint16_t port = 0;
  listen_fd_ = bound_socket(SOCK_STREAM, port);
  if (listen_fd_ < 0 || listen(listen_fd_, 8) != 0) return;
  port_ = port;
  acceptor_ = std::thread([this] { accept_all(); });
}

CuttingRelay::~CuttingRelay() {
  if (stop_pipe_[1] >= 0) {
    const char byte = 0;
    (void)!write(stop_pipe_[1], &byte, 1);
  }
  // The acceptor is joined first, since it adds to pumps_; the descriptors close last, since the
  // threads poll them.
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& pump : pumps_) pump.join();
  for (const int fd : {listen_fd_, stop_pipe_[0], stop_pipe_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void CuttingRelay::accept_all() {
  for (unsigned seed = 1;; ++seed) {
    pollfd ready[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0 || ready[1].revents != 0) return;
    const int client = accept(listen_fd_, nullptr, nullptr);
    if (client < 0) continue;
    const int server = connected_socket(server_port_);
    if (server < 0) {
      close(client);
      continue;
    }
    // Each piece goes in a segment of its own.
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int stop = stop_pipe_[0];
    std::lock_guard<std::mutex> lock(mutex_);
    // This thread owns both sockets and closes them only after both directions have ended, as each
    // pump uses the two.
    pumps_.emplace_back([client, server, stop, seed] {
      std::thread up([=] { pump(client, server, false, stop, seed); });
      pump(server, client, true, stop, seed);
      up.join();
      close(client);
      close(server);
    });
  }
}

}  // namespace test
