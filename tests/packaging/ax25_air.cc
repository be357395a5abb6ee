// ax25-air PORT SECONDS [COUNT]: listens on 127.0.0.1:PORT (UDP) where a node's AXIP port sends
// what it puts on air, and prints each of the first COUNT frames (default 1) that come within
// SECONDS as one line:
//   FRAME src=M0AAA dst=ID via=MB7DIG fcs=good info=G4ABC G3NEAR \r
// Exits 0 with COUNT frames, 1 with fewer, 2 on bad usage.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ax25.h"

namespace {

timespec now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

long elapsed_ms(const timespec& start) {
  const timespec t = now();
  return (t.tv_sec - start.tv_sec) * 1000L + (t.tv_nsec - start.tv_nsec) / 1000000L;
}

// One datagram, as one line.
void print_frame(int fd) {
  char buffer[2048];
  const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
  test::UiFrame frame;
  if (got <= 0 || !test::decode(std::string(buffer, static_cast<std::size_t>(got)), frame)) {
    std::puts("FRAME none");
    std::fflush(stdout);
    return;
  }
  std::string via;
  for (const test::Ax25Address& digi : frame.via) via += (via.empty() ? "" : ",") + digi.call;
  std::string info;
  for (const char c : frame.info) info += c == '\r' ? std::string("\\r") : std::string(1, c);
  std::printf("FRAME src=%s dst=%s via=%s fcs=%s info=%s\n", frame.source.call.c_str(),
              frame.destination.call.c_str(), via.empty() ? "-" : via.c_str(),
              frame.fcs_good ? "good" : "bad", info.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: ax25-air PORT SECONDS [COUNT]\n", stderr);
    return 2;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("ax25-air: bind");
    return 2;
  }
  const int count = argc == 4 ? std::atoi(argv[3]) : 1;
  const timespec start = now();
  for (int shown = 0; shown < count; ++shown) {
    const long left_ms = 1000L * std::atoi(argv[2]) - elapsed_ms(start);
    pollfd ready{fd, POLLIN, 0};
    if (left_ms <= 0 || poll(&ready, 1, static_cast<int>(left_ms)) != 1) return 1;
    print_frame(fd);
  }
  return 0;
}
