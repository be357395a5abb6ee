#pragma once

// LinBPQ, the node itself, built from its source (tests/real-node) and run as a child process in
// a scratch folder of its own: a KISS radio port (port 1) whose TNC is this process, over UDP on
// loopback, so that every frame the node sends reaches it whatever its path, a telnet port
// (port 2) for the console and its web server, a radio port that keeps no heard list (port 3) and
// one that has heard nobody (port 4). It starts only inside the private network
// (private_network.h).

#include <cstdint>
#include <string>
#include <vector>

#include "ax25.h"
#include "node_standin.h"
#include "process.h"

namespace test {

inline constexpr char kNodeCall[] = "MB7NAA";
inline constexpr char kNodeAlias[] = "AANODE";
// A callsign the radio port sends to this process, as it does the beacon's destination.
inline constexpr char kDigipeater[] = "MB7DIG";

struct NodeSetup {
  // The telnet port's USER entries; an application is the 4th field, where the session goes
  // after the login. The node runs none.
  std::vector<standin::User> users;
  // The sysop's connect text as the configuration writes it, "\n" for a line break; empty leaves
  // the node's default.
  std::string connect_text;
  // MHSave.txt, read at start-up: the heard lists kept from an earlier run.
  std::string heard_save;
  // The telnet port's LOGINPROMPT and PASSWORDPROMPT; empty leaves the node's own.
  std::string login_prompt, password_prompt;
  int max_sessions = 0;  // the telnet port's MAXSESSIONS; 0 leaves the node's default
  // NODEALIAS; empty gives a node without an alias, whose prompt is its call alone.
  std::string alias = kNodeAlias;
  // NODECALL, which the node takes without a digit too, as configuration templates write it.
  std::string call = kNodeCall;
  bool l3_only = false;    // port 1 is for internode traffic only (L3ONLY)
  bool ipv6_only = false;  // the telnet port listens on IPv6 alone (IPV4=0, IPV6=1)
  // The node's BBS runs (LinBPQ's "mail"), as APPLICATION 1, with the settings it makes at its
  // first start.
  bool bbs = false;
  bool quick_stop = false;  // stopped with SIGKILL, where nothing it would save matters
  std::string linbpq;       // the node to run; empty for linbpq_path()
};

// One line of MHSave.txt, as the node writes it, for a station last heard `age_s` seconds ago.
// `via` is "D1,D2*" or empty; a locator has six characters or none.
std::string heard_save_line(long age_s, int count, const std::string& call,
                            const std::string& via = "", const std::string& frequency = "",
                            const std::string& locator = "");

class RealNode {
 public:
  explicit RealNode(NodeSetup setup);
  // Stops the node: SIGTERM, which it answers after a countdown of some 5 s, then SIGKILL if it
  // is still there after 15 s.
  ~RealNode();
  RealNode(const RealNode&) = delete;
  RealNode& operator=(const RealNode&) = delete;

  // Starts the node and waits until its ports are open; false, with the reason in `why`, when it
  // cannot, or when this process is not in its private network.
  bool start(std::string& why);
  std::uint16_t telnet_port() const { return telnet_port_; }
  // The telnet port's web server (HTTPPORT), another TCP port of the node.
  std::uint16_t http_port() const { return http_port_; }
  const std::string& dir() const { return dir_.path(); }

  // Hands `frame` to the radio port, as if its TNC heard it on air.
  void hear(const UiFrame& frame) const;
  // The frames the node has put on air since the last call, gathered until none has come for
  // `quiet_ms`, or for `first_ms` before the first one: on a loaded machine the node may take
  // seconds to send a frame it was handed. A frame that is no AX.25 frame comes back with empty
  // addresses.
  std::vector<UiFrame> on_air(int quiet_ms, int first_ms = 0);

 private:
  NodeSetup setup_;
  ScratchDir dir_;
  int pid_ = -1;
  int air_fd_ = -1;  // this process's end of the radio port
  std::uint16_t air_port_ = 0, radio_port_ = 0, telnet_port_ = 0, http_port_ = 0;
};

// The built node's path: the newest release.
std::string linbpq_path();
// The path of an older release the build made, by its name ("6.0.17.1").
std::string release_linbpq_path(const std::string& release);

}  // namespace test
