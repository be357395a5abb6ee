#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/report/on_air.h"
#include "check/report/places.h"

// Where a finding points: a line of the settings file (0 for the file as a whole) and the places
// it names.
struct Where {
  int line = 0;
  Places places;
};
// Both places, at the first one's line.
Where together(const Where& first, const Where& second);

// What a finding is read from: the file, or the node's answer to a line (its own), or the
// transcript of pelmirad's own exchange, which weighs no more than a doubt where pelmirad's reader
// composed its beacon from its one read all the same.
// Or the check's model of how the node reads a line (node_rules.h), which the node's own answer to
// that line stands above: where the node answers, the model does not speak.
enum class Basis { own, transcript, model };

// A finding's certain remedy: the edit of the settings file that its reason asks for, which
// pelmirad-check --fix makes. Most findings have none, since the check never guesses what was
// meant: a password, a call, a value left out. The edit's text is made where the finding is, from
// the file's own bytes, so the password's are copied, never written anew; only `told` is shown.
struct LineEdit {
  int line = 0;                    // the file's line, as pelmirad counts them
  std::vector<std::string> lines;  // what stands there instead, each without its line end
};
struct Remedy {
  std::vector<LineEdit> edits;
  bool whole_file = false;  // the file is written anew as `file`, its lines all renumbered
  std::string file;
  std::string told;          // what changed, in words that hold nothing of the password
  std::size_t shown_at = 0;  // the line of the first edit's that shows what changed
  // Where the check knows what the finding leaves to its sysop, why: a value the file leaves out.
  std::string left;
  bool any() const { return whole_file || !edits.empty(); }
};

struct Finding {
  OnAir on_air;
  Where where;
  std::string text;
  // The settings whose cause, told above it, it follows from, besides those it names.
  Places because = {};
  Basis basis = Basis::own;
  Remedy remedy = {};
};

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

  // A finding, weighed as weigh() weighs it, told, and counted.
  void finding(const Finding& f);
  void finding(OnAir on_air, const Where& where, std::string_view text, Places because = {}) {
    finding(Finding{on_air, where, std::string(text), because});
  }
  // The one place a finding is weighed: by what it changes on air (on_air.h), as a note beneath
  // its cause where a place it names or follows from has had its cause told, and, read from the
  // transcript beside a beacon pelmirad composed, as a doubt at most. What the check may not show
  // never changes a weight.
  Weight weigh(const Finding& f) const;

  // What follows from a cause told now, on `places`, is told beneath it; an error is the cause of
  // what follows on its own places.
  void caused(Places places) { caused_ = caused_ | places; }
  // Whether findings on `places` follow from a cause told already.
  bool follows_a_cause(Places places) const { return places.follow_from(caused_); }
  // pelmirad's reader composed its beacon from its one read: the session worked, and the beacon
  // goes out.
  void set_beacon_composed(bool composed) { composed_ = composed; }

  // The findings from the model of the node are held from now on, until tell_models(): the node
  // may answer the lines they speak of.
  void defer_models() { deferring_ = true; }
  // The node answered a line that carries `places`.
  void node_answered(Places places) { answered_ = answered_ | places; }
  // Tells each held finding of the model whose places the node's answers did not cover.
  void tell_models();

  // The findings of the settings file are told in the order of their lines, whatever found them
  // first: between these two calls they are held, and then told so, the file's own last.
  void hold();
  void tell_held();
  // Every finding made so far, with its weight: for --fix, its remedy, or why it is left.
  struct Weighed {
    Finding finding;
    Weight weight;
  };
  const std::vector<Weighed>& found() const { return found_; }

  int errors() const { return errors_; }
  int warnings() const { return warnings_; }

  // A line in a finding's form that is no finding, and is not counted: what --fix did, "fixed",
  // or left, "left".
  void told(std::string_view kind, const Where& where, std::string_view text);

 private:
  void tell(const Finding& f, Weight weight);

  std::FILE* out_;
  std::string file_;
  bool verbose_ = false;
  Places caused_;
  bool composed_ = false;
  int errors_ = 0;
  int warnings_ = 0;
  bool holding_ = false;
  std::vector<Weighed> held_;
  std::vector<Weighed> found_;
  bool deferring_ = false;
  Places answered_;
  std::vector<Finding> models_;
};

// A finding's text as its two parts: the fact, up to the first ": " outside double quotes and
// brackets, told on the finding's first line, and the rest, its reason and remedy, told beneath
// it and wrapped at kReasonColumns.
inline constexpr std::size_t kReasonColumns = 80;
struct FactAndReason {
  std::string_view fact, reason;
};
FactAndReason split_finding(std::string_view text);
// `text` in lines of at most `columns`, each after `indent`, broken at blanks outside double
// quotes; a word longer than a line stands on a line of its own.
std::string wrapped(std::string_view text, std::string_view indent, std::size_t columns);

// `text` as a sysop can read it on one line: a CR as \r, an LF as \n, other control bytes and
// bytes above 127 as \xNN.
std::string shown(std::string_view text);
// `text` in double quotes, shown.
std::string quoted(std::string_view text);
// "120 ms".
std::string ms(long long value);
// The one mark of what the report may not show, wherever it stands: in a sentence, in the table,
// in node text and in the print of the settings, where it is a value line of one word.
inline constexpr std::string_view kMark = "********";
// The one print of a value of the file: in double quotes where it may be shown, else the mark.
std::string shown_value(bool may_show, std::string_view text);
// "1 character", "9 characters".
std::string characters(std::size_t size);
