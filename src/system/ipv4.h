#pragma once

#include <netinet/in.h>

#include <cstdint>

// What both programs do with an IPv4 stream to the node, written once.

// An IPv4 address as inet_addr reads a numbers-and-dots text, in network byte order: the
// shortened forms and octal or hexadecimal parts too, no host name, and 255.255.255.255 for a text
// it refuses.
std::uint32_t ipv4_from_text(const char* text);

// The node's socket address: address and port in network byte order.
sockaddr_in ipv4_address(std::uint32_t address, std::uint16_t port);

// Reads and discards what has come and nobody read, at most `most_reads` reads without waiting
// (or until none is there, for a negative count): closing a socket with unread bytes makes the
// kernel reset the connection, and a reset lets the node drop lines it received but has not read.
void drain(int fd, int most_reads = -1);
