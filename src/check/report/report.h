#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "check/report/on_air.h"

// Where a finding points: a line of the settings file (0 for the file as a whole) and the
// settings it names, "TELNETIP, TELNETPORT" say, or none.
struct Where {
  int line = 0;
  std::string names;
};
// Both places, at the first one's line.
Where together(const Where& first, const Where& second);

// The check's output: plain lines on standard output, and each finding as the field's checkers
// write one, "FILE:LINE: error: SETTING: fact", its reason on an indented line beneath; the
// count of errors and warnings kept for the exit status.
class Report {
 public:
  explicit Report(std::FILE* out, std::string file = "pelmirad.ini")
      : out_(out), file_(std::move(file)) {}

  void line(std::string_view text);
  // A line that tells how the session went, step by step: shown with --verbose.
  void detail(std::string_view text);
  void set_verbose(bool verbose) { verbose_ = verbose; }
  bool verbose() const { return verbose_; }
  // A finding, weighed by what it changes on air (on_air.h), and counted.
  void finding(OnAir on_air, const Where& where, std::string_view text);
  // A finding that follows from one already told: a note beneath it, not counted.
  void consequence(const Where& where, std::string_view text);

  // The settings whose findings follow from a cause already told, in the file or by an error of
  // their own: a later finding that names one, the node's included where its address or port is
  // one, is told beneath it too.
  void follows_from_a_cause(std::string_view name);

  int errors() const { return errors_; }
  int warnings() const { return warnings_; }

 private:
  void told(std::string_view kind, const Where& where, std::string_view text);
  bool caused(const Where& where) const;

  std::FILE* out_;
  std::string file_;
  bool verbose_ = false;
  std::string caused_;  // the names of follows_from_a_cause, each between blanks
  int errors_ = 0;
  int warnings_ = 0;
};

// A finding's text as two lines: the fact, short enough that "error: SETTING: fact" fits
// kFactColumns, and the rest, its reason and remedy. The fact ends at the first ": " outside
// quotes and brackets; where that is too far, at the last "; ", ", " or blank that fits.
inline constexpr std::size_t kFactColumns = 69;
struct FactAndReason {
  std::string_view fact, reason;
};
FactAndReason split_finding(std::string_view text, std::size_t room);

// How a group of findings is told to `out`: each as a finding of its own, or beneath the cause it
// follows from; and, for a step of the session after pelmirad's own reader composed its beacon,
// each weighed as the table weighs it beside that beacon.
class Told {
 public:
  explicit Told(Report& out, bool beneath = false, bool beside_a_beacon = false)
      : out_(&out), beneath_(beneath), beside_a_beacon_(beside_a_beacon) {}
  void line(std::string_view text) const { out_->line(text); }
  void detail(std::string_view text) const { out_->detail(text); }
  bool verbose() const { return out_->verbose(); }
  void finding(OnAir on_air, const Where& where, std::string_view text) const {
    if (beneath_) {
      out_->consequence(where, text);
    } else {
      out_->finding(beside_a_beacon_ ? beside_a_composed_beacon(on_air) : on_air, where, text);
    }
  }
  // The same findings, beneath a cause.
  Told beneath() const { return Told(*out_, true, beside_a_beacon_); }

 private:
  Report* out_;
  bool beneath_;
  bool beside_a_beacon_;
};

// `text` as a sysop can read it on one line: a CR as \r, an LF as \n, other control bytes and
// bytes above 127 as \xNN.
std::string shown(std::string_view text);
// `text` in double quotes, shown.
std::string quoted(std::string_view text);
// "120 ms".
std::string ms(long long value);
// The mark of what the report may not show, the one place it is written: "(what, not shown)".
std::string withheld(std::string_view what);
// "(9 characters, not shown)", and with its line: "(line 4: 9 characters, not shown)".
std::string withheld_size(std::size_t size);
std::string withheld_at(int line, std::size_t size);
