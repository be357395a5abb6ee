// ax25-air PORT SECONDS: listens on 127.0.0.1:PORT (UDP) where a node's AXIP port sends what it
// puts on air, and prints the first frame that comes within SECONDS as one line:
//   FRAME src=M0AAA dst=ID via=MB7DIG fcs=good info=G4ABC G3NEAR \r
// Exits 0 with a frame, 1 without one, 2 on bad usage.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ax25.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: ax25-air PORT SECONDS\n", stderr);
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
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, 1000 * std::atoi(argv[2])) != 1) return 1;
  char buffer[2048];
  const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
  test::UiFrame frame;
  if (got <= 0 || !test::decode(std::string(buffer, static_cast<std::size_t>(got)), frame)) {
    std::puts("FRAME none");
    return 0;
  }
  std::string via;
  for (const test::Ax25Address& digi : frame.via) via += (via.empty() ? "" : ",") + digi.call;
  std::string info;
  for (const char c : frame.info) info += c == '\r' ? std::string("\\r") : std::string(1, c);
  std::printf("FRAME src=%s dst=%s via=%s fcs=%s info=%s\n", frame.source.call.c_str(),
              frame.destination.call.c_str(), via.empty() ? "-" : via.c_str(),
              frame.fcs_good ? "good" : "bad", info.c_str());
  return 0;
}
