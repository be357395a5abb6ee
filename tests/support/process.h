#pragma once

// Runs the built program as a child process in a scratch directory, its console read through
// pipes, as a service manager would see it.

#include <string>
#include <vector>

namespace test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

class Process {
 public:
  // Starts `program` with `args` and `dir` as its working directory.
  Process(const std::string& program, const std::string& dir,
          const std::vector<std::string>& args = {});
  ~Process();

  // Reads standard output until it holds `text` `count` times or `timeout_ms` has passed.
  bool wait_for(const std::string& text, int count, int timeout_ms);
  // Waits for the process to end by itself; returns its exit status, or -1.
  int wait_exit(int timeout_ms);
  // Ends it with SIGTERM; returns true when it died of that signal.
  bool terminate();

  std::string out;
  std::string err;

 private:
  void drain(int timeout_ms);

  int pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
};

// The built programs; when cross-compiled they run under the emulator.
std::string program_path();
std::string check_path();

}  // namespace test
