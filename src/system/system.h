#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Milliseconds of a clock that never jumps.
long long monotonic_ms();

// Blocks for `ms` milliseconds; a signal that is caught does not shorten it.
void pause_ms(long long ms);

// The operating system as one cycle sees it: a pause and the socket calls. Tests swap in their own
// to run whole cycles without waiting and to play failures.
class SystemInterface {
 public:
  // Blocks for whole seconds.
  virtual void pause(unsigned seconds) = 0;
  // An IPv4 stream socket, or -1.
  virtual int open_socket() = 0;
  // Address and port in network byte order. Returns 0, or the system's error number.
  virtual int connect(int fd, std::uint32_t address, std::uint16_t port) = 0;
  virtual void set_nonblocking(int fd) = 0;
  // One send of exactly `bytes`; its result is of no interest, and a closed peer never raises a
  // signal.
  virtual void send(int fd, std::string_view bytes) = 0;
  // One receive of at most `capacity` bytes, waiting up to `wait_ms` for the first ones. Returns
  // the count received, or 0 when the wait ran out or the connection ended or failed.
  virtual std::size_t receive(int fd, char* buffer, std::size_t capacity, int wait_ms) = 0;
  virtual void close(int fd) = 0;

 protected:
  // Never deleted through this interface, which spares the program the deleting destructor.
  ~SystemInterface() = default;
};

class RealSystem : public SystemInterface {
 public:
  void pause(unsigned seconds) override;
  int open_socket() override;
  int connect(int fd, std::uint32_t address, std::uint16_t port) override;
  void set_nonblocking(int fd) override;
  void send(int fd, std::string_view bytes) override;
  std::size_t receive(int fd, char* buffer, std::size_t capacity, int wait_ms) override;
  void close(int fd) override;
};
