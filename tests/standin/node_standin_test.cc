// The node stand-in answers as the node's console does: the tests of the program lean on it.

#include "node_standin.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "loopback.h"
#include "test_support.h"

namespace {

// A bare TCP client that reads exactly as many bytes as it expects.
class Client {
 public:
  explicit Client(std::uint16_t port) : fd_(test::connected_socket(port)) {}
  ~Client() { close(fd_); }

  // Sends `line`, and reads what the node answers until it has `size` bytes or goes quiet; a size
  // of 0 reads whatever comes within a short while, which should be nothing.
  std::string say(const std::string& line, std::size_t size) {
    ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
    return read(size);
  }
  std::string read(std::size_t size) {
    std::string text;
    char buffer[4096];
    const int quiet_ms = size == 0 ? 200 : 2000;
    if (size == 0) size = sizeof buffer;
    while (text.size() < size) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, quiet_ms) <= 0) break;
      const ssize_t got = recv(fd_, buffer, std::min(sizeof buffer, size - text.size()), 0);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }
  // True when the node has closed its end.
  bool closed() {
    char byte;
    pollfd ready{fd_, POLLIN, 0};
    return poll(&ready, 1, 2000) == 1 && recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  int fd_;
};

struct Node {
  explicit Node(standin::Script script = test::node_script({{"G4ABC", "00:01:10:00", 12, ""}}))
      : node(std::move(script)) {
    EXPECT_TRUE(node.listen());
    node.start();
  }
  ~Node() { node.stop(); }
  standin::NodeStandin node;
};

std::string answer(const std::string& text) {
  return "PEL:GB7PEL} " + text + "\r\n";
}

// Sends `line` and checks that the node answers `expected` and nothing more arrives meanwhile.
void exchange(Client& client, const std::string& line, const std::string& expected) {
  SCOPED_TRACE(line);
  EXPECT_EQ(client.say(line, expected.size()), expected);
}

TEST(NodeStandin, LogsInAsTheNodeConsoleDoes) {
  Node n;
  Client client(n.node.port());
  EXPECT_EQ(client.read(11), "\xff\xfb\x03\xff\xfb\x01user:");
  exchange(client, "g0usr\r\n", "user:");  // compared exactly
  // The rest of the read that holds the user name is thrown away.
  exchange(client, "G0USR\r\nfixture-pw\r\n", "password:");
  EXPECT_EQ(client.read(0), "");
  exchange(client, "wrong\r\n", "\r\npassword:");
  exchange(client, "fixture-pw\n", "\r\nConnected to GB7PEL's Telnet Server\r\n\r\n");
  // Nothing is echoed and no prompt follows: only commands are answered.
  exchange(client, "\r\n", "");
  exchange(client, "dir\r\n", answer("Invalid command - Enter ? for command list"));
  exchange(client, "mhv 7\r\n", answer("Invalid Port"));
}

TEST(NodeStandin, ClosesAfterTheFifthWrongPassword) {
  Node n;
  Client client(n.node.port());
  client.read(11);
  client.say("G0USR\r\n", 9);
  for (int i = 0; i < 4; ++i) exchange(client, "wrong\r\n", "\r\npassword:");
  exchange(client, "wrong\r\n", "\r\nToo many attempts - Disconnected\r\n");
  EXPECT_TRUE(client.closed());
}

TEST(NodeStandin, ClosesAfterTheFifthUnknownUserWithAZeroByte) {
  Node n;
  Client client(n.node.port());
  client.read(11);
  for (int i = 0; i < 4; ++i) exchange(client, "nobody\r\n", "user:");
  exchange(client, "nobody\r\n", std::string("Too many attempts - Disconnected\r\n\0", 35));
  EXPECT_TRUE(client.closed());
}

TEST(NodeStandin, AnswersTheHeardListAndSendsUnprotoLinesAsFrames) {
  standin::Script script = test::node_script(
      {{"G4ABC", "00:01:10:00", 12, ""}, {"M0XYZ-3", "00:02:59:00", 7, "G4KLM-1,MB7UZ*"}});
  script.ports = {{1, "144.800"}};
  Node n(script);
  {
    Client client(n.node.port());
    client.read(11);
    client.say("G0USR\r\n", 9);
    client.say("fixture-pw\r\n", 41);
    const std::string list =
        "PEL:GB7PEL} MHeard List GB7PEL for Port 1\r\n"
        "Callsign   Last heard     Pkts RX    via Digi ;) \r\n"
        "---------  -----------    -------    ------------------------------------------\r\n"
        "G4ABC      00:01:10:00  144.800  12        " +
        std::string(31, ' ') +
        "\r\n"
        "M0XYZ-3    00:02:59:00  144.800  7          via G4KLM-1,MB7UZ*            \r\n";
    exchange(client, "MhV 1\r\n", list);
    exchange(client, "unproto 1 ID v WIDE1-1\r",
             answer("Unproto Mode - enter ctrl/z or /ex to exit"));
    exchange(client, "G4ABC M0XYZ-3 \r\n", "");
    exchange(client, "/EX\r\n", answer("Ok"));
    exchange(client, "UNPROTO 1 CQ VIA G4KLM-1,MB7UZ\r\n",
             answer("Unproto Mode - enter ctrl/z or /ex to exit"));
    exchange(client, "hello\r\n", "");
    exchange(client, "\x1a\r\n", answer("Ok"));
  }
  ASSERT_TRUE(n.node.wait_sessions(1, 2000));
  const std::vector<standin::Frame> frames = n.node.sessions()[0].frames;
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].source + ">" + frames[0].destination + " " + frames[0].via.at(0) + ": " +
                frames[0].text,
            "G0MYC>ID WIDE1-1: G4ABC M0XYZ-3 \r");
  EXPECT_EQ(frames[1].destination + " " + frames[1].via.at(0) + "," + frames[1].via.at(1) + ": " +
                frames[1].text,
            "CQ G4KLM-1,MB7UZ: hello\r");
  EXPECT_FALSE(n.node.sessions()[0].reset);
}

}  // namespace
