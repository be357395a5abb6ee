#include "system/ipv4.h"

#include <arpa/inet.h>
#include <sys/socket.h>

std::uint32_t ipv4_from_text(const char* text) {
  return inet_addr(text);
}

sockaddr_in ipv4_address(std::uint32_t address, std::uint16_t port) {
  sockaddr_in node{};
  node.sin_family = AF_INET;
  node.sin_addr.s_addr = address;
  node.sin_port = port;
  return node;
}

void drain(int fd, int most_reads) {
  char discard[512];
  for (int i = 0; most_reads < 0 || i < most_reads; ++i) {
    // Stops at the peer's end, at an empty queue or on an error.
    if (::recv(fd, discard, sizeof discard, MSG_DONTWAIT) <= 0) break;
  }
}
