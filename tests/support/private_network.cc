/*
 * Moves the calling process into a network namespace through unshare, adding a user namespace when
 * it is not root, then sets lo up with an ioctl and checks the interface list. Two file-level
 * variables carry the outcome to later queries: whether entry succeeded, and the text kept for a
 * refusal.
 */
#include "private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace test {

namespace {

bool write_file(const char* path, const std::string& text) {
  // No O_CREAT, so a missing file counts as a failure; the text must go out in one write, as the
  // id maps demand.
  const int fd = open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

std::string failed(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

bool entered = false;
std::string refusal = "enter_private_network was not called";

bool only_loopback() {
  struct if_nameindex* interfaces = if_nameindex();
  if (interfaces == nullptr) return false;
  int count = 0;
  bool only_lo = true;
  for (const struct if_nameindex* i = interfaces; i->if_index != 0; ++i) {
    ++count;
    only_lo = only_lo && std::strcmp(i->if_name, "lo") == 0;
  }
  if_freenameindex(interfaces);
  return only_lo && count == 1;
}

}  // namespace

bool enter_private_network(std::string& why) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNET) != 0) {
      refusal = why = failed("unshare(CLONE_NEWNET)");
      return false;
    }
  } else {
    // Without root, a user namespace of our own grants the right to make the network one.
    const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
    // The ids are read before this call because, inside the new user namespace, they read as the
    // overflow id until the maps are written.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      refusal = why = failed("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
      return false;
    }
    // Order matters: the kernel lets an unprivileged process write gid_map only after setgroups is
    // denied. With uid 1000 the map reads "0 1000 1": id 0 inside is 1000 outside, for one id.
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + uid + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + gid + " 1")) {
      refusal = why = failed("mapping the user into its namespace");
      return false;
    }
  }
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    refusal = why = failed("socket");
    return false;
  }
  ifreq lo{};
  std::strcpy(lo.ifr_name, "lo");
  bool up = ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
  // IFF_UP is added to the flags just read, so the others stay as they were.
  lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &lo) == 0;
  if (!up) why = failed("bringing up lo");
  close(fd);
  if (up && !only_loopback()) why = "the new namespace holds more than lo";
  entered = up && only_loopback();
  refusal = why;
  return entered;
}

bool in_private_network() {
  // Lists the interfaces again on each call, since one may have been added after entry.
  return entered && only_loopback();
}

const std::string& why_no_private_network() {
  return refusal;
}

}  // namespace test
