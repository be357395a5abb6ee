/*
 * Starts a program with fork and execvp, its standard output and error each on a pipe, and gathers
 * what it writes into two strings. One private method does all the reading; the waiting calls and
 * the ending call loop over it until their condition or limit is met. The process id and the two
 * descriptors double as state: -1 means already reaped or already closed, so later calls and the
 * destructor skip them. Scratch folders are made and removed here as well.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace test {

namespace {

long long now_ms() {
  // The steady clock keeps deadlines right when the system time is changed.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Moves on by one character, not by the length of `part`, so overlapping matches count: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Ends the test that needs what could not be made; GoogleTest reports the exception as its failure.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

ScratchDir::ScratchDir() {
  char name[] = "/tmp/pelmirad-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, hence a writable array rather than a literal.
  if (mkdtemp(name) == nullptr) fail("cannot make a scratch folder in /tmp");
  path_ = name;
}

ScratchDir::~ScratchDir() {
  // The overload with an error code reports instead of throwing, as an exception leaving a
  // destructor would end the test program.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  if (error) std::fprintf(stderr, "cannot remove %s: %s\n", path_.c_str(), error.message().c_str());
}

void ScratchDir::write(const std::string& name, const std::string& text) const {
  std::ofstream file(path_ + "/" + name, std::ios::binary);
  file << text;
  // Closing flushes the buffer, so a write that fails only then still shows in the stream state
  // tested next.
  file.close();
  if (!file) fail("cannot write " + path_ + "/" + name);
}

std::string program_path() {
  return PELMIRAD_PATH;
}

std::string check_path() {
  return PELMIRAD_CHECK_PATH;
}

Process::Process(const std::string& program, const std::string& dir,
                 const std::vector<std::string>& args) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0) fail("cannot make a pipe");
  if (pipe(err_pipe) != 0) fail("cannot make a pipe");
  pid_ = fork();
  if (pid_ < 0) fail("cannot start " + program);
  if (pid_ == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice. wait_exit then returns 127.
    if (chdir(dir.c_str()) != 0) _exit(127);
    // The emulator command, if any, split at blanks, then the program.
    std::vector<std::string> words;
    std::istringstream emulator(PELMIRAD_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into `words`, so it must be complete before this loop and not change after
    // it.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held a write end, its pipe would never report end of file and drain could not
  // see the stream finish.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

Process::~Process() {
  terminate();
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

void Process::drain(int timeout_ms) {
  int* const fds[2] = {&out_fd_, &err_fd_};
  // poll skips a stream already finished (-1); one that ends is closed and marked so, since a
  // finished stream polls ready at once, for ever.
  pollfd ready[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (poll(ready, 2, timeout_ms) <= 0) return;
  char buffer[4096];
  for (int i = 0; i < 2; ++i) {
    // Any event leads to a read, a hang-up without POLLIN included; the read then returns 0 and
    // the stream is closed.
    if (ready[i].fd < 0 || ready[i].revents == 0) continue;
    const ssize_t got = read(ready[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(*fds[i]);
      *fds[i] = -1;
    }
  }
}

bool Process::wait_for(const std::string& text, int count, int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  // Only `out` is searched, but drain empties both pipes, so the child cannot stall on a full
  // error pipe.
  while (occurrences(out, text) < static_cast<std::size_t>(count)) {
    if (out_fd_ < 0) return false;  // the program has closed its output: nothing more comes
    const long long left = deadline - now_ms();
    if (left <= 0) return false;
    drain(static_cast<int>(left));
  }
  return true;
}

int Process::wait_exit(int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  // Polls with WNOHANG and drains in between, because a child blocked on a full pipe would never
  // exit.
  while (pid_ > 0 && now_ms() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // What it wrote before it ended, up to the end of both streams.
      for (int i = 0; i < 100 && (out_fd_ >= 0 || err_fd_ >= 0); ++i) drain(10);
      // Death by a signal gives -1, as does a timeout; after a timeout pid_ is kept, so terminate
      // can still end the child.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    drain(20);
  }
  return -1;
}

bool Process::terminate() {
  // Also keeps kill from getting -1, which would signal every process the user may signal.
  if (pid_ <= 0) return false;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // Bounded to 100 rounds of at most 5 ms, about half a second, in case a descendant of the child
  // still holds a pipe open.
  for (int i = 0; i < 100 && (out_fd_ >= 0 || err_fd_ >= 0); ++i) drain(5);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
}

}  // namespace test
