#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The check's output: plain lines on standard output, each finding on a line of its own that
// starts with "error: " or "warning: ", and the count of both kept for the exit status.
class Report {
 public:
  explicit Report(std::FILE* out) : out_(out) {}

  void line(std::string_view text);
  // `where` names the setting and its line, as CheckedSettings::where gives it.
  void error(std::string_view where, std::string_view text);
  void warning(std::string_view where, std::string_view text);

  // While set, findings follow from one already reported: each is listed beneath it, after
  // "because of it: ", and not counted.
  void consequences(bool on) { consequences_ = on; }
  // While set, pelmirad's own reading of the session found the heard list and composed its
  // beacon: the session worked, and what the transcript seems to say against it is told as a
  // warning, never as an error.
  void beacon_composed(bool on) { beacon_composed_ = on; }

  int errors() const { return errors_; }
  int warnings() const { return warnings_; }

 private:
  void finding(const char* kind, std::string_view where, std::string_view text);

  std::FILE* out_;
  int errors_ = 0;
  int warnings_ = 0;
  bool consequences_ = false;
  bool beacon_composed_ = false;
};

// `text` as a sysop can read it on one line: a CR as \r, an LF as \n, other control bytes and
// bytes above 127 as \xNN.
std::string shown(std::string_view text);
// `text` in double quotes, shown.
std::string quoted(std::string_view text);
// "120 ms".
std::string ms(long long value);
