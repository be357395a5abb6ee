#include "system/tcp_client.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "system/ipv4.h"
#include "system/system.h"

namespace {

constexpr int kCloseWaitMs = 2000;

int wait_ready(int fd, short events, int wait_ms) {
  pollfd ready{fd, events, 0};
  for (;;) {
    const int n = ::poll(&ready, 1, wait_ms);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Connects `fd`, made non-blocking from here on, so that the connect and every read wait only as
// long as they are told. Returns 0, the system's error number, or ETIMEDOUT when `timeout_ms` has
// passed.
int connect_within(int fd, const sockaddr* address, socklen_t size, int timeout_ms) {
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  if (::connect(fd, address, size) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  if (wait_ready(fd, POLLOUT, timeout_ms) <= 0) return ETIMEDOUT;
  int error = 0;
  socklen_t error_size = sizeof error;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_size);
  return error;
}

}  // namespace

int TcpClient::connect(std::uint32_t address, std::uint16_t port, int timeout_ms) {
  close();
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return errno;
  const sockaddr_in node = ipv4_address(address, port);
  return connect_within(fd_, reinterpret_cast<const sockaddr*>(&node), sizeof node, timeout_ms);
}

void TcpClient::send(std::string_view bytes) {
  // The lines are short; a full send buffer is waited out briefly rather than lost.
  std::size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN && wait_ready(fd_, POLLOUT, 1000) > 0) {
      continue;
    } else {
      return;
    }
  }
}

NodeLink::Read TcpClient::read(char* buffer, std::size_t capacity, std::size_t& got, int wait_ms) {
  got = 0;
  if (fd_ < 0) return Read::ended;
  if (wait_ready(fd_, POLLIN, wait_ms) <= 0) return Read::quiet;
  const ssize_t n = ::recv(fd_, buffer, capacity, 0);
  if (n > 0) {
    got = static_cast<std::size_t>(n);
    // The node sends an answer of several pieces as Nagle lets it: the next piece only once the
    // last is acknowledged. An acknowledgement at once, which the kernel's quick mode gives until
    // it falls back to delaying them, spares each piece some 40 ms.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    return Read::data;
  }
  if (n == 0) return Read::ended;
  return errno == EAGAIN || errno == EINTR ? Read::quiet : Read::reset;
}

void TcpClient::shut_down() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void TcpClient::close() {
  if (fd_ < 0) return;
  // What is there is read first, and after the FIN whatever comes until the node's own end, or
  // until it has been quiet a while.
  drain(fd_);
  ::shutdown(fd_, SHUT_WR);
  char discard[512];
  const long long deadline = monotonic_ms() + kCloseWaitMs;
  for (long long left = kCloseWaitMs; left > 0; left = deadline - monotonic_ms()) {
    if (wait_ready(fd_, POLLIN, static_cast<int>(left)) <= 0) break;
    if (::recv(fd_, discard, sizeof discard, 0) <= 0) break;
  }
  ::close(fd_);
  fd_ = -1;
}

long long TcpClient::now_ms() {
  return monotonic_ms();
}

void TcpClient::sleep_ms(long long ms) {
  pause_ms(ms);
}

bool TcpClient::ipv6_loopback_takes(std::uint16_t port, int timeout_ms) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 node{};
  node.sin6_family = AF_INET6;
  node.sin6_addr = in6addr_loopback;
  node.sin6_port = port;
  const bool taken =
      connect_within(fd, reinterpret_cast<const sockaddr*>(&node), sizeof node, timeout_ms) == 0;
  ::close(fd);
  return taken;
}
