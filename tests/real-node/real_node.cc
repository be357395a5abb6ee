/*
 * Runs a LinBPQ node as a child process and plays the radio side of it over loopback UDP.
 * RealNode::start picks the ports, writes the configuration into a scratch directory, forks the
 * node there and polls /proc/net until its sockets are open. After that, hear sends the node KISS
 * frames and on_air collects those it transmits, both through air_fd_, so start must have
 * succeeded before either is used. The destructor stops the node and closes that socket.
 */
#include "real_node.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "loopback.h"
#include "private_network.h"

namespace test {

namespace {

// True when /proc/net/<table> has a socket on local `port` in state `state` (hexadecimal, as the
// table writes it: 0A is a listening TCP socket, 07 an unconnected UDP one).
bool has_socket(const char* table, std::uint16_t port, const char* state) {
  std::ifstream in(std::string("/proc/net/") + table);
  char wanted[8];
  // The table writes ports as four upper-case hex digits, so 80 becomes ":0050". Comparing only
  // the last five characters fits tcp and tcp6 alike, whatever the length of the address before
  // them.
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, st;
    fields >> slot >> local >> remote >> st;
    if (local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0 && st == state) {
      return true;
    }
  }
  return false;
}

// This process binds air; the other ports are for the node to bind.
struct NodePorts {
  std::uint16_t radio, air, quiet, unheard, telnet, http;
};

// Optional settings are written only where the setup gives them, which leaves the node's own
// defaults in force otherwise.
std::string configuration(const NodeSetup& setup, const NodePorts& ports) {
  std::ostringstream c;
  // The map servers are loopback, so that the node looks up no internet host for them.
  c << "SIMPLE\nNODECALL=" << setup.call << "\n";
  if (!setup.alias.empty()) c << "NODEALIAS=" << setup.alias << "\n";
  c << "LOCATOR=NONE\nIDINTERVAL=0\nBTINTERVAL=0\n"
       "NODEMAPSERVER=127.0.0.1\nCHATMAPSERVER=127.0.0.1\n"
       // An application for a USER entry to name: the node's BBS, where it runs.
       "APPLICATION 1,BBS,,"
    << kNodeCall
    << "-1,BBS,255\n"
       // One that connects out on the radio port, as a cluster's entry does.
       "APPLICATION 2,DXC,C 1 GB7XYZ\n\n";
  // Port 1 is a KISS TNC over UDP: the node sends its frames to this process's port and hears on
  // a port of its own.
  c << "PORT\n PORTNUM=1\n ID=KISS radio port\n TYPE=ASYNC\n PROTOCOL=KISS\n IPADDR=127.0.0.1\n"
       " UDPTXPORT="
    << ports.air << "\n UDPRXPORT=" << ports.radio << "\n CHANNEL=A\n QUALITY=0\n";
  // Has to come before this ENDPORT, since it applies to port 1 alone.
  if (setup.l3_only) c << " L3ONLY=1\n";
  c << "ENDPORT\n\n";
  c << "PORT\n PORTNUM=2\n ID=Telnet\n DRIVER=TELNET\n CONFIG\n TCPPORT=" << ports.telnet
    << "\n HTTPPORT=" << ports.http << "\n";
  if (setup.ipv6_only) c << " IPV4=0\n IPV6=1\n";
  // The text must stay on one line: line breaks are written as a backslash and an n, because a
  // real newline would end the CTEXT entry.
  if (!setup.connect_text.empty()) c << " CTEXT=" << setup.connect_text << "\n";
  if (!setup.login_prompt.empty()) c << " LOGINPROMPT=" << setup.login_prompt << "\n";
  if (!setup.password_prompt.empty()) c << " PASSWORDPROMPT=" << setup.password_prompt << "\n";
  if (setup.max_sessions > 0) c << " MAXSESSIONS=" << setup.max_sessions << "\n";
  // The fields are joined by bare commas, so none may contain one. User sysop with password pw,
  // call M0AAA and no application gives USER=sysop,pw,M0AAA,,SYSOP.
  for (const standin::User& u : setup.users) {
    c << " USER=" << u.name << "," << u.password << "," << u.call << "," << u.application
      << ",SYSOP\n";
  }
  c << "ENDPORT\n\n";
  // Port 3, a second radio port, keeps no heard list.
  c << "PORT\n PORTNUM=3\n ID=AXIP port without a heard list\n DRIVER=BPQAXIP\n QUALITY=0\n"
       " MHEARD=N\n CONFIG\n UDP "
    << ports.quiet << "\nENDPORT\n\n";
  // Port 4, a radio port like port 1 that no frame ever reaches.
  c << "PORT\n PORTNUM=4\n ID=AXIP port that hears nobody\n DRIVER=BPQAXIP\n QUALITY=0\n"
       " CONFIG\n UDP "
    << ports.unheard << "\nENDPORT\n";
  return c.str();
}

}  // namespace

std::string linbpq_path() {
  return PELMIRAD_LINBPQ_PATH;
}

std::string release_linbpq_path(const std::string& release) {
  return PELMIRAD_RELEASE_NODE_PREFIX + release + "/linbpq";
}

// The epoch time and the UTC date come from the same moment, age_s seconds ago, so they agree. The
// locator is written before the frequency, the reverse of the parameters. Call G4ABC via M0XYZ* is
// shown as "G4ABC*" with "via M0XYZ*".
std::string heard_save_line(long age_s, int count, const std::string& call, const std::string& via,
                            const std::string& frequency, const std::string& locator) {
  const std::time_t heard = std::time(nullptr) - age_s;
  std::tm utc{};
  gmtime_r(&heard, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%b %d %H:%M:%S", &utc);
  // A station whose frame a digipeater repeated carries a '*' after its call.
  const std::string shown_call = via.find('*') == std::string::npos ? call : call + "*";
  char line[256];
  const std::string digis = via.empty() ? "" : "via " + via;
  std::snprintf(line, sizeof line, "%ld %6d %-10s  %s %s|%s|%s\n", static_cast<long>(heard), count,
                shown_call.c_str(), date, digis.c_str(), locator.c_str(), frequency.c_str());
  return line;
}

RealNode::RealNode(NodeSetup setup) : setup_(std::move(setup)) {}

RealNode::~RealNode() {
  // A pid of -1 must never reach kill, which would then signal every process it may.
  if (pid_ > 0) {
    kill(pid_, setup_.quick_stop ? SIGKILL : SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int status = 0;
    // waitpid gives 0 while the node still runs. A node asked to end with SIGTERM has 15 seconds
    // to do so before it is killed.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (air_fd_ >= 0) close(air_fd_);
}

// Call it once per object: a second call would overwrite pid_ and air_fd_ and lose the first node
// and socket.
bool RealNode::start(std::string& why) {
  if (!in_private_network()) {
    why = "not inside a private network that holds only lo; the node is not started";
    return false;
  }
  air_fd_ = bound_socket(SOCK_DGRAM, air_port_);
  radio_port_ = free_port(SOCK_DGRAM);
  telnet_port_ = free_port(SOCK_STREAM);
  http_port_ = free_port(SOCK_STREAM);
  const NodePorts ports{radio_port_,           air_port_,    free_port(SOCK_DGRAM),
                        free_port(SOCK_DGRAM), telnet_port_, http_port_};
  if (air_fd_ < 0 || radio_port_ == 0 || telnet_port_ == 0 || http_port_ == 0 || ports.quiet == 0 ||
      ports.unheard == 0) {
    why = "no free loopback ports";
    return false;
  }
  // Both files must exist before the fork, as the node starts with this directory as its working
  // directory.
  dir_.write("bpq32.cfg", configuration(setup_, ports));
  if (!setup_.heard_save.empty()) dir_.write("MHSave.txt", setup_.heard_save);

  const std::string program = setup_.linbpq.empty() ? linbpq_path() : setup_.linbpq;
  const std::string log = dir() + "/node.log";
  pid_ = fork();
  if (pid_ == 0) {
    // A test process killed at its timeout takes the node with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || chdir(dir().c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(out, 2);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (setup_.bbs) {
      execl(program.c_str(), program.c_str(), "mail", static_cast<char*>(nullptr));
    } else {
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    }
    // Reached only if execl fails. _exit skips the exit handlers copied from the test process, and
    // the parent's waitpid below reports the early end.
    _exit(127);
  }
  if (pid_ < 0) {
    why = "fork failed";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const char* tcp = setup_.ipv6_only ? "tcp6" : "tcp";
  // All three sockets must be open, since a frame sent before the radio port is bound would be
  // lost.
  while (!has_socket(tcp, telnet_port_, "0A") || !has_socket(tcp, http_port_, "0A") ||
         !has_socket("udp", radio_port_, "07")) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped, so its pid may be reused and the destructor must not signal
      // it.
      pid_ = -1;
      why = "the node ended at start-up; see " + log;
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // pid_ stays set here, which leaves the destructor to stop the node.
      why = "the node's ports did not open within 20 s; see " + log;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void RealNode::hear(const UiFrame& frame) const {
  const std::string datagram = kiss_encode(frame);
  const sockaddr_in node = loopback(radio_port_);
  (void)!sendto(air_fd_, datagram.data(), datagram.size(), 0,
                reinterpret_cast<const sockaddr*>(&node), sizeof node);
}

std::vector<UiFrame> RealNode::on_air(int quiet_ms, int first_ms) {
  std::vector<UiFrame> frames;
  pollfd ready{air_fd_, POLLIN, 0};
  // The first wait is the longer of the two times, and each datagram restarts the quiet time. With
  // on_air(1, 20000) a frame may take 20 s to come, then 1 ms of silence ends the collection. A
  // timeout returns what was gathered, possibly nothing.
  while (poll(&ready, 1, frames.empty() ? std::max(quiet_ms, first_ms) : quiet_ms) == 1) {
    char buffer[2048];
    const ssize_t got = recv(air_fd_, buffer, sizeof buffer, 0);
    if (got < 0) break;
    for (const UiFrame& frame : kiss_decode(std::string(buffer, static_cast<std::size_t>(got)))) {
      frames.push_back(frame);
    }
  }
  return frames;
}

}  // namespace test
