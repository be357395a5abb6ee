#include "check/settings/settings_mend.h"

#include <algorithm>
#include <set>

#include "check/settings/settings_check.h"
#include "system/file.h"
#include "system/memory_stream.h"
#include "text/ascii.h"

namespace {

// A pass can mend what the last one made plain: the plain text, then the values alone, then the
// lines, then what those lines' values now show. Two values on one line split one a pass, as
// each split moves every later value down a line, so a file may need a pass for each value and
// more; a pass that leads back to an earlier text stops it sooner.
constexpr int kMostPasses = 3 * kSettingsValues;

// The check of `text` as a settings file, told to nobody.
struct Checked {
  SettingsRecord record;
  std::vector<Report::Weighed> found;
  int errors = 0;
};

bool check_text(std::string_view text, Checked& c) {
  File in(reading_stream(text));
  File quiet(discarding_stream());
  if (!in || !quiet) return false;
  Report report(quiet.get());
  if (!check_settings(in.get(), false, report, c.record)) return false;
  c.found = report.found();
  c.errors = report.errors();
  return true;
}

// The file's lines as pelmirad counts them, each with its own line end, the last without one
// where the file ends without one.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

// `lines` as they stand, line `at` (from 1) replaced by `with`, each with the line end it had.
void replace(std::vector<std::vector<std::string>>& out, const std::vector<std::string>& lines,
             const LineEdit& edit) {
  const std::string& old = lines[static_cast<std::size_t>(edit.line) - 1];
  const std::string end = ends_with(old, "\r\n") ? "\r\n" : ends_with(old, "\n") ? "\n" : "";
  std::vector<std::string>& to = out[static_cast<std::size_t>(edit.line) - 1];
  to.clear();
  for (std::size_t i = 0; i < edit.lines.size(); ++i) {
    // A line added where the last had no line end gets the file's own.
    to.push_back(edit.lines[i] + (i + 1 < edit.lines.size() && end.empty() ? "\n" : end));
  }
}

// One pass's edits: the remedies made, the text they make, and the lines each edit adds.
struct Pass {
  std::vector<const Finding*> made;
  std::string text;
  std::vector<std::pair<int, int>> added;  // (line, lines added there)
  bool whole_file = false;
  // Where line `line` of the text before the pass now stands.
  int moved(int line) const {
    int to = line;
    for (const auto& [at, more] : added) to += at < line ? more : 0;
    return to;
  }
};

// One pass: the remedies of `c` made on `text`.
Pass one_pass(std::string_view text, const Checked& c) {
  Pass pass;
  for (const Report::Weighed& w : c.found) {
    const Remedy& remedy = w.finding.remedy;
    if (!remedy.whole_file) continue;
    for (const Report::Weighed& same : c.found) {
      if (same.finding.remedy.whole_file && same.finding.remedy.file == remedy.file) {
        pass.made.push_back(&same.finding);
      }
    }
    pass.text = remedy.file;
    pass.whole_file = true;
    return pass;
  }
  const std::vector<std::string> lines = lines_of(text);
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : lines) out.push_back({line});
  std::set<int> touched;
  for (const Report::Weighed& w : c.found) {
    const Remedy& remedy = w.finding.remedy;
    if (remedy.edits.empty()) continue;
    const bool fits = std::all_of(remedy.edits.begin(), remedy.edits.end(), [&](const LineEdit& e) {
      return e.line >= 1 && static_cast<std::size_t>(e.line) <= lines.size() &&
             touched.count(e.line) == 0;
    });
    if (!fits) continue;
    for (const LineEdit& e : remedy.edits) {
      replace(out, lines, e);
      touched.insert(e.line);
      pass.added.emplace_back(e.line, static_cast<int>(e.lines.size()) - 1);
    }
    pass.made.push_back(&w.finding);
  }
  for (const std::vector<std::string>& line : out) {
    for (const std::string& piece : line) pass.text += piece;
  }
  return pass;
}

// Why the check leaves a finding of the mended file as it is.
std::string why_left(const Finding& f, const SettingsRecord& r, bool held_back) {
  if (!f.remedy.left.empty()) return f.remedy.left;
  if (f.remedy.any()) {
    return held_back ? "its edit is not certain: it would add errors, or undo another edit"
                     : "its edit needs another pass of the check; run --fix again";
  }
  bool login = false, missing = false, withheld = false;
  f.where.places.each([&](Setting s) {
    login = login || is_login(s);
    missing = missing || !r.row(s).present();
    withheld = withheld || !r.row(s).shown();
  });
  if (missing) return "the file has no line for it, and only its sysop knows its value";
  if (login) return "only the sysop and the node know the login: the check never writes one";
  if (withheld) {
    return "the value may be the password, which the check neither shows nor writes";
  }
  return "the check cannot tell what was meant, so the line stays as it is";
}

}  // namespace

bool mend_settings(std::string_view original, Mending& m) {
  std::string text(original);
  Checked c;
  if (!check_text(text, c)) return false;
  m.errors_before = c.errors;
  // Each text a pass began with, and the edits made before it: a pass that leads back to one of
  // them undoes what it made, and so none of the passes since is certain.
  std::vector<std::pair<std::string, std::vector<Fix>>> before;
  for (int n = 0; n < kMostPasses; ++n) {
    const Pass pass = one_pass(text, c);
    if (pass.made.empty() || pass.text == text) break;
    before.emplace_back(text, m.fixed);
    const auto again = std::find_if(before.begin(), before.end(),
                                    [&](const auto& b) { return b.first == pass.text; });
    if (again != before.end()) {
      text = again->first;
      m.fixed = again->second;
      c = Checked{};
      if (!check_text(text, c)) return false;
      m.held_back = true;
      break;
    }
    Checked after;
    if (!check_text(pass.text, after)) return false;
    if (after.errors > c.errors) {
      m.held_back = true;
      break;
    }
    // The lines of the edits made before move with the lines this pass adds.
    for (Fix& f : m.fixed) f.line = pass.whole_file || f.line == 0 ? 0 : pass.moved(f.line);
    for (const Finding* f : pass.made) {
      const Remedy& r = f->remedy;
      const int line =
          pass.whole_file ? 0 : pass.moved(r.edits.front().line) + static_cast<int>(r.shown_at);
      m.fixed.push_back({f->where.places, line, r.told});
    }
    text = pass.text;
    c = std::move(after);
  }
  m.bytes = text;
  m.errors_after = c.errors;
  for (const Report::Weighed& w : c.found) {
    if (w.weight == Weight::note) continue;
    Left left{w.finding.where, why_left(w.finding, c.record, m.held_back)};
    // Two findings of one line left for one reason are one line.
    const bool told = std::any_of(m.left.begin(), m.left.end(), [&](const Left& l) {
      return l.where.line == left.where.line && l.why == left.why &&
             l.where.places.names() == left.where.places.names();
    });
    if (!told) m.left.push_back(std::move(left));
  }
  // An edit of a file written anew shows at its first setting's line.
  for (Fix& f : m.fixed) {
    f.places.each([&](Setting s) {
      if (f.line == 0) f.line = c.record.row(s).line;
    });
  }
  m.record = std::move(c.record);
  return true;
}

void tell_mending(const Mending& m, Report& report) {
  for (const Fix& f : m.fixed) report.told("fixed", Where{f.line, f.places}, f.told);
  for (const Left& l : m.left) report.told("left", l.where, l.why);
}
