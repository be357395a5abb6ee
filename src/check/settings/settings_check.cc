#include "check/settings/settings_check.h"

#include <cstring>
#include <string_view>

#include "check/linbpq/node_rules.h"
#include "check/report/named_line.h"
#include "check/report/pelmirad_words.h"
#include "check/report/report.h"
#include "check/settings/settings_reading.h"
#include "check/settings/value_reading.h"
#include "check/settings/value_rules.h"
#include "text/ascii.h"

namespace {

// The words the settings' findings share.
constexpr char kMovesDown[] = "every later value moves down one setting";
constexpr char kSaveAsText[] = "save the file as plain text";
// A line longer than one read of pelmirad's reader.
std::string longer_than_a_read(std::size_t size) {
  return std::to_string(size) + " characters, more than the " + std::to_string(kLongestLine) +
         " pelmirad reads whole";
}

std::string_view without_line_end(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// File line `line` put together from its pieces, without its line end.
std::string line_text(const SettingsReading& r, int line) {
  std::string whole;
  for (const FilePiece& p : r.pieces) {
    if (p.line == line) whole += p.text;
  }
  return std::string(without_line_end(whole));
}

// Where the file's shape is in doubt, text that is no value may be the password moved there.
bool in_doubt(const SettingsReading& r, const SettingsRecord& c) {
  if (r.count < kSettingsValues || r.doubt != Doubt::none || r.bom || r.utf16 || r.zeros > 0 ||
      r.cr_alone >= 0) {
    return true;
  }
  for (int s = 0; s < kSettingsValues; ++s) {
    const Setting setting = setting_at(s);
    if (!is_login(setting) && !c.words[s].empty() && !passes_rule(setting, r.word(r.used[s]))) {
      return true;
    }
  }
  return false;
}

// The reading of setting `s` from the piece pelmirad takes it from.
ValueLine value_line(const SettingsReading& r, const SettingsRecord& c, int s) {
  const int i = r.used[static_cast<std::size_t>(s)];
  const FilePiece& p = r.pieces[static_cast<std::size_t>(i)];
  const std::string_view text = without_line_end(p.text);
  const std::string_view word = r.word(i);
  const std::size_t after = word.empty() ? 0 : (word.data() - p.text.data()) + word.size();
  const std::string_view note = trimmed(part(text, after));
  std::string note_shown;
  if (c.notes_shown && !note.empty()) {
    note_shown = c.guard.quote(note, p.line, p.column + (note.data() - p.text.data()));
  }
  return {setting_at(s), text,        word,    c.visibility[static_cast<std::size_t>(s)],
          note_shown,    r.refusal(), c.values};
}

// A value piece written as an ini file's line, "NAME=value" or "[section]".
bool is_ini_line(const FilePiece& p) {
  return !p.rest && (named_line(p.text).named || is_section_line(p.text));
}

// The line where a file written as an ini file starts, where half of the values pelmirad reads
// are such lines; 0 for a file of values alone.
int ini_file_start(const SettingsReading& r) {
  int lines = 0, first = 0;
  for (int s = 0; s < r.count; ++s) {
    const int i = r.used[static_cast<std::size_t>(s)];
    if (i < 0 || !is_ini_line(r.pieces[static_cast<std::size_t>(i)])) continue;
    if (lines++ == 0) first = r.pieces[static_cast<std::size_t>(i)].line;
  }
  return lines * 2 >= kSettingsValues ? first : 0;
}

// Each value as it is used, and the setting a moved value's line was meant for, into the record;
// `ini` where the file is written as an ini file.
void record_use(const SettingsReading& r, bool ini, SettingsRecord& c) {
  for (int s = 0; s < kSettingsValues; ++s) {
    if (c.lines[s] == 0) continue;
    c.used[s] = used_text(value_line(r, c, s));
    if (s == 0 && r.bom && c.words[0].empty()) c.used[s] = "(empty, after a byte order mark)";
    if (r.meant[static_cast<std::size_t>(s)] == r.used[static_cast<std::size_t>(s)]) continue;
    c.meant_for[s] = "no setting";
    for (int m = 0; m < kSettingsValues; ++m) {
      if (r.meant[static_cast<std::size_t>(m)] == r.used[static_cast<std::size_t>(s)]) {
        c.meant_for[s] = std::string(kSettingFields[m].name);
      }
    }
  }
  for (int s = 0; s < kSettingsValues; ++s) c.caused[s] = ini || !c.meant_for[s].empty();
  c.refusal = std::string(r.refusal());
  for (int s = 0; s < kSettingsValues; ++s) c.off_air[s] = keeps_off_air(setting_at(s), c.values);
}

void print_table(const SettingsRecord& c, Report& report) {
  for (int s = 0; s < kSettingsValues; ++s) {
    char place[16] = "missing";
    if (c.lines[s] != 0) std::snprintf(place, sizeof place, "line %3d", c.lines[s]);
    char row[64];
    const std::string_view name = kSettingFields[s].name;
    std::snprintf(row, sizeof row, "  %-8s  %-11.*s ", place, static_cast<int>(name.size()),
                  name.data());
    report.line(row + (c.lines[s] != 0 ? c.used[s] : std::string("(missing)")));
  }
}

// The file's encoding, where it is no plain text: each is a cause, and what follows from it is
// listed beneath it. Returns the first setting that follows from one, or kSettingsValues.
int report_encoding(const SettingsReading& r, const SettingsRecord& c, Told& report) {
  int from = kSettingsValues;
  if (r.utf16 || r.zeros > 0) {
    report.finding(OnAir::no_beacon, c.where(Setting::MYCALL),
                   r.utf16 ? std::string("the file is saved as UTF-16 (two bytes a character), and "
                                         "pelmirad reads plain ASCII text: every value ends at its "
                                         "first zero byte; ") +
                                 kSaveAsText
                   : r.zeros == r.bytes.size()
                       ? "the file holds nothing but zero bytes (" + std::to_string(r.zeros) +
                             "), so pelmirad reads no value from it"
                       : "the file holds " + std::to_string(r.zeros) +
                             " zero bytes, which no text file has: each value ends at its first "
                             "one; " +
                             kSaveAsText);
    from = 0;
  }
  if (r.bom && r.count > 0) {
    const bool comment = part(r.pieces[static_cast<std::size_t>(r.used[0])].text, 3, 1) == "#";
    report.finding(
        OnAir::no_beacon, c.where(Setting::MYCALL),
        std::string("the file starts with a byte order mark (the UTF-8 signature some "
                    "editors write), which pelmirad reads as text: ") +
            (comment ? std::string("the comment on line 1 becomes MYCALL, empty, and ") + kMovesDown
                     : std::string("MYCALL is read empty, and every heard station then "
                                   "counts as the station's own")) +
            "; " + kSaveAsText + " without the signature");
    from = std::min(from, comment ? 0 : 1);
  }
  if (r.cr_alone >= 0) {
    report.finding(
        OnAir::no_beacon, c.where(setting_at(r.cr_alone)),
        "the line holds a CR that ends no line: the file's lines end in CR alone, as old "
        "Mac editors write them, and pelmirad ends a line only at LF, so it reads what "
        "follows as part of this line; save the file with LF line ends");
    from = std::min(from, r.cr_alone);
  }
  return from;
}

// The line that moved the values, where the sysop's reading is not pelmirad's.
void report_doubt(const SettingsReading& r, const SettingsRecord& c, Told& report) {
  const FilePiece& p = r.pieces[static_cast<std::size_t>(r.doubt_piece)];
  const int s = r.setting_of(r.doubt_piece);
  const Where where = s >= 0 ? c.where(setting_at(s)) : Where{p.line, {}};
  switch (r.doubt) {
    case Doubt::empty_line:
      report.finding(OnAir::no_beacon, where,
                     std::string("an empty line is taken as this value, and ") + kMovesDown);
      break;
    case Doubt::indented_comment:
      report.finding(OnAir::no_beacon, where,
                     std::string("the line starts with a blank before its \"#\", so pelmirad "
                                 "takes it for this value, not for a comment, and ") +
                         kMovesDown + "; a comment has its \"#\" first");
      break;
    case Doubt::hash_value:
      report.finding(OnAir::no_beacon, Where{p.line, {}},
                     "starts with \"#\" where a value should stand, so pelmirad skips it as a "
                     "comment and every later value moves up one setting; no value can start with "
                     "\"#\" (a password that does needs changing, in the node's USER line too)");
      break;
    case Doubt::cut_line: {
      const bool comment =
          r.doubt_piece > 0 && r.pieces[static_cast<std::size_t>(r.doubt_piece) - 1].comment;
      report.finding(OnAir::no_beacon, where,
                     std::string("the rest of ") + (comment ? "the comment on " : "") + "line " +
                         std::to_string(p.line) + " (" +
                         std::to_string(line_text(r, p.line).size()) +
                         " characters; pelmirad reads " + std::to_string(kLongestLine) +
                         " a time) is read as this value, and " + kMovesDown);
      break;
    }
    case Doubt::note_line:
      report.finding(OnAir::no_beacon, where,
                     std::string("the line is no value of this setting, but pelmirad takes it for "
                                 "one: a note needs a \"#\" first, and ") +
                         kMovesDown);
      break;
    case Doubt::two_values: {
      const int next = s + 1 < kSettingsValues ? s + 1 : s;
      report.finding(OnAir::no_beacon, where,
                     "the line holds two words, and pelmirad takes only the first for this value: "
                     "the second, meant for " +
                         std::string(kSettingFields[next].name) +
                         ", is ignored, every later value moves up one setting, and each value "
                         "goes on a line of its own");
      break;
    }
    case Doubt::none:
      break;
  }
}

// A value line longer than one read: its rest becomes the next value.
void report_long_line(const SettingsReading& r, const SettingsRecord& c, int s,
                      const Told& report) {
  // Zero bytes end the text the reader sees: they are the cause.
  if (r.zeros > 0) return;
  const int i = r.used[static_cast<std::size_t>(s)];
  const FilePiece& p = r.pieces[static_cast<std::size_t>(i)];
  if (p.ends_line || static_cast<std::size_t>(i + 1) >= r.pieces.size() ||
      !r.pieces[static_cast<std::size_t>(i) + 1].rest) {
    return;
  }
  const std::string whole = line_text(r, p.line);
  const std::string_view raw = r.bytes;
  const bool crlf = contains(raw, whole + "\r\n");
  report.finding(OnAir::no_beacon, c.where(setting_at(s)),
                 "the line has " + std::to_string(whole.size()) + " characters, more than the " +
                     std::to_string(longest_whole_line(crlf)) + " pelmirad reads whole" +
                     (crlf ? " with CR LF line ends" : "") + "; the rest becomes the next value");
}

void report_value(const SettingsReading& r, const SettingsRecord& c, int s, const Told& report) {
  const Where where = c.where(setting_at(s));
  // An empty line, a note or two values on one line that moved the values is the cause, and
  // nothing more is said of it.
  if ((r.doubt == Doubt::empty_line || r.doubt == Doubt::note_line ||
       r.doubt == Doubt::two_values) &&
      r.used[s] == r.doubt_piece) {
    return;
  }
  const std::size_t piece = static_cast<std::size_t>(r.used[s]);
  if (r.pieces[piece].rest) {
    // The rest of a value line is that value's finding; the rest of a comment line is nobody's
    // else, and pelmirad takes it for this value.
    if (piece > 0 && r.pieces[piece - 1].comment && r.doubt != Doubt::cut_line) {
      const FilePiece& p = r.pieces[piece];
      report.finding(OnAir::no_beacon, where,
                     "the comment on this line has " +
                         longer_than_a_read(line_text(r, p.line).size()) +
                         ": its rest is read as this value, and " + kMovesDown);
    }
    return;
  }
  report_long_line(r, c, s, report);
  // The byte order mark is MYCALL's finding.
  if (s == 0 && r.bom && c.words[0].empty()) return;
  // Where the number or value used is not the one its line says, what follows from the value as
  // used follows from that difference: one cause, one error.
  bool caused = false;
  Told beneath = report.beneath();
  for (const ValueFinding& f : read_value(value_line(r, c, s))) {
    if (f.note) {
      report.line("  " + f.text);
      continue;
    }
    (caused ? beneath : report).finding(f.on_air, where, f.text);
    caused = caused || (f.difference && weight_of(f.on_air) == Weight::error);
  }
}

void report_rest(const SettingsReading& r, const SettingsRecord& c, const Told& report) {
  if (r.count < kSettingsValues) {
    report.finding(OnAir::no_beacon, c.where(setting_at(r.count)),
                   "the file ends after " + std::to_string(r.count) +
                       " of 10 values, and pelmirad refuses to start: it prints " +
                       quoted(r.refusal()));
  }
  for (std::size_t at = r.read_by_pelmirad; at < r.pieces.size(); ++at) {
    const FilePiece& p = r.pieces[at];
    if (p.comment || p.rest || is_blank(p.text)) continue;
    report.finding(OnAir::never_read, Where{p.line, {}},
                   "pelmirad stops after ten values and never reads this line");
  }
  if (r.zeros_unread > 0 && !r.utf16) {
    report.finding(OnAir::never_read, Where{},
                   "the file holds " + std::to_string(r.zeros_unread) +
                       " zero bytes after the lines pelmirad reads, which no text file has; "
                       "pelmirad never reads them");
  }
}

// The findings, `ini` being the line where a file written as an ini file starts, or 0.
void report_findings(const SettingsReading& r, const SettingsRecord& c, int ini, Report& out) {
  Told causes(out);
  if (ini != 0) {
    // One cause: every value pelmirad then reads follows from it.
    causes.finding(OnAir::no_beacon, Where{ini, {}},
                   "written as an ini file, NAME=value: pelmirad reads no names, only the ten "
                   "values alone, one a line, in their order (MYCALL first); write each value "
                   "alone on its line, its name in a comment (\"# MYCALL\") above it if you like");
    const Told beneath = causes.beneath();
    for (int s = 0; s < r.count; ++s) report_value(r, c, s, beneath);
    report_rest(r, c, beneath);
    return;
  }
  const int from = report_encoding(r, c, causes);
  const bool moved = r.doubt != Doubt::none && !(r.bom && r.doubt_piece == 0);
  if (moved) report_doubt(r, c, causes);
  for (int s = 0; s < r.count; ++s) {
    // What a cause moved follows from it, and is listed beneath it uncounted.
    Told value(out, s >= from || (moved && r.meant[static_cast<std::size_t>(s)] != r.used[s]));
    report_value(r, c, s, value);
  }
  Told rest(out, moved || from < kSettingsValues);
  report_rest(r, c, rest);
}

void hide_the_password(const SettingsReading& r, SettingsRecord& c) {
  c.guard.learn_file(r.bytes);
  const int line = c.lines[index_of(Setting::PASSWD)];
  if (line != 0) c.guard.hide(line);
  c.guard.hide_text(text_of(c.values.PASSWD), true);
}

// What of each value may be shown, the one place it is decided: a value is quoted only where its
// word passes its setting's rule and no piece of a cut line is; nothing is read from the login,
// which nothing in the file tells from a password, nor from what stands where the password may.
void decide_visibility(const SettingsReading& r, SettingsRecord& c) {
  for (int s = 0; s < kSettingsValues; ++s) {
    const int i = r.used[static_cast<std::size_t>(s)];
    Visibility& v = c.visibility[s];
    v = Visibility::shown;
    if (i >= 0) {
      const FilePiece& p = r.pieces[static_cast<std::size_t>(i)];
      const std::string_view word = r.word(i);
      // A word that runs to the end of a piece whose line goes on is only the start of the word
      // written there: what passes the rule is not what its sysop wrote, a password perhaps.
      const bool cut = !p.ends_line && !word.empty() &&
                       word.data() + word.size() == p.text.data() + p.text.size() &&
                       static_cast<std::size_t>(i) + 1 < r.pieces.size() &&
                       r.pieces[static_cast<std::size_t>(i) + 1].rest;
      // An ini file's "NAME=value" shows where its value passes NAME's rule.
      const NamedLine named = named_line(without_line_end(p.text));
      const bool fits =
          passes_rule(setting_at(s), word) ||
          (named.named && !is_login(named.setting) && passes_rule(named.setting, named.value)) ||
          is_section_line(p.text);
      if ((!word.empty() && !fits) || p.rest || cut) v = Visibility::size_only;
    }
    if (is_login(setting_at(s)) || c.guard.hides(c.words[s], c.lines[s], c.columns[s])) {
      v = Visibility::secret;
    }
  }
  c.notes_shown = !in_doubt(r, c);
}

}  // namespace

SettingsRecord check_settings(std::FILE* file, bool readable_by_all, Report& report) {
  SettingsRecord c;
  const SettingsReading r = read_settings(file, c.values);
  c.count = r.count;
  c.pelmirad_starts = r.readcfg_result == 0;
  for (int s = 0; s < kSettingsValues; ++s) {
    const int i = r.used[static_cast<std::size_t>(s)];
    if (i < 0) continue;
    const FilePiece& p = r.pieces[static_cast<std::size_t>(i)];
    c.lines[s] = p.line;
    const std::string_view value = r.value_text(setting_at(s));
    c.columns[s] = p.column + (value.empty() ? 0 : value.data() - p.text.data());
    c.words[s] = std::string(value);
  }
  hide_the_password(r, c);
  decide_visibility(r, c);
  const int ini = ini_file_start(r);
  record_use(r, ini != 0, c);
  print_table(c, report);
  report_findings(r, c, ini, report);
  if (readable_by_all && !text_of(c.values.PASSWD).empty()) {
    report.finding(OnAir::exposed, c.where(Setting::PASSWD),
                   "the file holds the node password and every user of this machine can read "
                   "it (chmod o-r)");
  }
  return c;
}
