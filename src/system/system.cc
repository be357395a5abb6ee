#include "system/system.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "system/ipv4.h"

namespace {

constexpr int kDrainReads = 128;

}  // namespace

long long monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void pause_ms(long long ms) {
  if (ms <= 0) return;
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void RealSystem::pause(unsigned seconds) {
  pause_ms(seconds * 1000LL);
}

int RealSystem::open_socket() {
  return ::socket(AF_INET, SOCK_STREAM, 0);
}

int RealSystem::connect(int fd, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in node = ipv4_address(address, port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&node), sizeof node) == 0) return 0;
  return errno;
}

void RealSystem::set_nonblocking(int fd) {
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
}

void RealSystem::send(int fd, std::string_view bytes) {
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::size_t RealSystem::receive(int fd, char* buffer, std::size_t capacity, int wait_ms) {
  const long long deadline = monotonic_ms() + wait_ms;
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, capacity, 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    // Only "nothing yet" is waited out. A reset or any other failure ends the wait at once, though
    // the bound would allow more tries: a failed socket fails again on every try, so retrying
    // would only hold the cycle up for the rest of the wait and bring no byte.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return 0;
    const long long left = deadline - monotonic_ms();
    if (left <= 0) return 0;
    pollfd ready{fd, POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(left));
  }
}

void RealSystem::close(int fd) {
  // Bounded, in case the node keeps talking: the close is an orderly one.
  drain(fd, kDrainReads);
  ::close(fd);
}
