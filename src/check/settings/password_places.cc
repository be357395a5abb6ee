#include "check/settings/password_places.h"

#include <algorithm>
#include <vector>

#include "check/report/named_line.h"
#include "check/report/settings_record.h"
#include "check/settings/value_rules.h"
#include "text/ascii.h"

namespace {

// A line as an editor shows the file: ended by CR LF, CR or LF, with its place in the file's LF
// lines, which pelmirad and the check's findings count.
struct EditorLine {
  std::string_view text;
  int line;
  std::size_t column;
};

std::vector<EditorLine> editor_lines(std::string_view bytes) {
  std::vector<EditorLine> lines;
  int line = 1;
  std::size_t column = 0;
  if (starts_with(bytes, kByteOrderMark)) {
    bytes.remove_prefix(kByteOrderMark.size());
    column = kByteOrderMark.size();
  }
  std::size_t start = 0;
  for (std::size_t at = 0; at <= bytes.size(); ++at) {
    if (at < bytes.size() && bytes[at] != '\r' && bytes[at] != '\n') continue;
    if (at < bytes.size() || start < at) {
      lines.push_back({bytes.substr(start, at - start), line, column});
    }
    if (at == bytes.size()) break;
    const bool crlf = bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n';
    if (crlf) ++at;
    if (bytes[at] == '\n') {
      ++line;
      column = 0;
    } else {
      column += at + 1 - start;
    }
    start = at + 1;
  }
  return lines;
}

// The first word, as pelmirad reads a word value.
std::string_view first_word(std::string_view text) {
  const ValueSpan span = value_span(SettingKind::word, text);
  return part(text, span.start, span.size);
}

// A text that may be the password, wherever the report would show it.
void hide_text(SettingsRecord& r, std::string_view text) {
  text = trimmed(text);
  if (!cannot_be_the_password(text)) r.guard.hide_text(text);
}

void hide_line_and_text(SettingsRecord& r, const EditorLine& l, std::size_t from = 0) {
  r.guard.hide(l.line, l.column + from, l.column + l.text.size());
  hide_text(r, part(l.text, from));
  hide_text(r, first_word(part(l.text, from)));
}

// The places an editor shows: a line that names the login, and the sysop's second and third value
// lines, comments skipped, and empty lines skipped as an editor's reader skips them, and counted
// as pelmirad counts them.
void learn_editor_places(SettingsRecord& r) {
  const std::vector<EditorLine> lines = editor_lines(r.bytes);
  for (const EditorLine& l : lines) {
    const NamedLine named = named_line(l.text);
    if (named.named && is_login(named.setting)) hide_line_and_text(r, l);
  }
  for (const bool skip_blank : {true, false}) {
    int value = 0;
    for (const EditorLine& l : lines) {
      if (reads_as_comment(l.text) || (skip_blank && is_blank(l.text))) continue;
      if (value == 1) {
        // Whatever follows the user name may be the password, written on the same line; and the
        // user name itself may be the password, the two lines swapped, which nothing tells.
        const ValueSpan user = value_span(SettingKind::word, l.text);
        hide_line_and_text(r, l, user.start + user.size);
        hide_text(r, part(l.text, user.start, user.size));
      } else if (value == 2) {
        hide_line_and_text(r, l);
        break;
      }
      ++value;
    }
  }
}

// The places pelmirad's reading and the sysop's give: the piece pelmirad takes the password from,
// the one meant for it, and what follows the word of the one meant for the user name.
void learn_reading_places(SettingsRecord& r) {
  const auto hide_piece = [&](int i, bool after_word) {
    if (i <= kSecondWord) i = kSecondWord - i;
    if (i < 0) return;
    const FilePiece& p = r.pieces[static_cast<std::size_t>(i)];
    const std::size_t from = after_word ? p.word_span.start + p.word_span.size : 0;
    r.guard.hide(p.line, p.column + from, p.column + p.body().size());
    hide_text(r, part(p.body(), from));
    hide_text(r, first_word(part(p.body(), from)));
  };
  hide_piece(r.row(Setting::PASSWD).piece, false);
  // The user name, which nothing tells from the password.
  if (r.row(Setting::USERNAME).piece >= 0) {
    hide_text(r, r.pieces[static_cast<std::size_t>(r.row(Setting::USERNAME).piece)].word());
  }
  hide_piece(r.meant[index_of(Setting::PASSWD)], false);
  hide_piece(r.meant[index_of(Setting::USERNAME)], true);
  hide_text(r, text_of(r.values.PASSWD));
}

bool has_letter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return is_alnum(c) && !is_digit(c); });
}

// The settings whose values have a look of their own: where one of them fails its rule, the file's
// lines may not stand where their sysop meant them.
constexpr Setting kFirm[] = {Setting::MYCALL, Setting::TELNETIP,    Setting::TELNETPORT,
                             Setting::MHPORT, Setting::SLEEPPERIOD, Setting::MHHOURS};
// The destination and the digipeater may be any word a sysop chose in capitals, a slip of their
// own.
constexpr Setting kSoft[] = {Setting::UI, Setting::DIGI};

// The word of piece `i` runs to its end, and its line goes on in the next read.
bool cut_word(const SettingsRecord& r, int i) {
  const FilePiece& p = r.pieces[static_cast<std::size_t>(i)];
  const std::size_t next = static_cast<std::size_t>(i) + 1;
  return !p.ends_line && !p.word().empty() &&
         p.word_span.start + p.word_span.size == p.text.size() && next < r.pieces.size() &&
         r.pieces[next].rest;
}

// A value of `setting` with a slip of its own: a stray byte after it, no letter or digit
// ("M0AAA.", "M0AAA" and a no-break space), a comment glued to it, or the dress of text elsewhere
// ("`M0AAA`", an en dash for its hyphen).
bool slip(Setting setting, std::string_view word) {
  if (glued_comment(setting, word) != std::string_view::npos) return true;
  const Dressed d = undressed(word);
  if (d.any() && passes_rule(setting, d.plain)) return true;
  while (!word.empty() && !is_alnum(word.back())) word.remove_suffix(1);
  return !word.empty() && passes_rule(setting, word);
}

// Every line stands where its sysop meant it: nothing moved, the bytes are plain text, every value
// with a look of its own has it, and the password could not have been swapped into a value that
// has none.
bool lines_in_place(const SettingsRecord& r) {
  if (r.count < kSettingsValues || !r.moves.empty() || r.ini_start != 0 || r.bom || r.utf16 ||
      r.zeros > 0 || r.cr_alone >= 0) {
    return false;
  }
  // The login's lines hold a word each.
  if (r.row(Setting::USERNAME).word.empty() || r.row(Setting::PASSWD).word.empty()) return false;
  const auto piece = [&](Setting s) -> const FilePiece& {
    return r.pieces[static_cast<std::size_t>(r.row(s).piece)];
  };
  for (const Setting s : kFirm) {
    if (!piece(s).passes(s) && !slip(s, r.row(s).word)) return false;
  }
  // No value runs on into the next read of a line longer than one.
  for (const ValueRow& row : r.rows) {
    if (r.pieces[static_cast<std::size_t>(row.piece)].rest || cut_word(r, row.piece)) return false;
  }
  // A destination or digipeater that fails its rule is a slip of its own where it is written as
  // calls are, in capitals, and the password could not have been swapped into it.
  for (const Setting s : kSoft) {
    const std::string_view word = r.row(s).word;
    const bool lower =
        std::any_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (!piece(s).no_password && (lower || piece(Setting::PASSWD).passes(s))) return false;
  }
  return true;
}

// What of `text`, at `column` of `line`, may be shown; `no_password` where it cannot be one.
Visibility visibility_of(const SettingsRecord& r, std::string_view text, bool no_password, int line,
                         std::size_t column) {
  if (no_password) return Visibility::shown;
  if (r.guard.hides(text, line, column)) return Visibility::withheld;
  return r.in_place ? Visibility::shown : Visibility::withheld;
}

}  // namespace

bool cannot_be_the_password(std::string_view word) {
  if (word.empty()) return true;
  // Text of several words is no password where none of its words can be one; the readers that
  // stop at a blank (inet_addr's) must not judge it by its first.
  if (std::any_of(word.begin(), word.end(), is_space)) {
    for (std::size_t at = 0; at < word.size();) {
      const ValueSpan next = value_span(SettingKind::word, part(word, at));
      if (next.size == 0) break;
      if (!cannot_be_the_password(part(word, at + next.start, next.size))) return false;
      at += next.start + next.size;
    }
    return true;
  }
  // A number as written, an address and its port: digits, and no letter.
  if (!has_letter(word) && std::any_of(word.begin(), word.end(), is_digit)) return true;
  // A comment mark alone, or punctuation.
  if (std::none_of(word.begin(), word.end(),
                   [](char c) { return is_alnum(c) || static_cast<unsigned char>(c) >= 0x80; })) {
    return true;
  }
  for (int s = 0; s < kSettingsValues; ++s) {
    if (!is_login(setting_at(s)) && passes_rule(setting_at(s), word)) return true;
  }
  return false;
}

void decide_what_may_be_shown(SettingsRecord& r) {
  learn_editor_places(r);
  learn_reading_places(r);
  r.in_place = lines_in_place(r);
  for (ValueRow& row : r.rows) {
    if (!row.present()) continue;
    const FilePiece& p = r.pieces[static_cast<std::size_t>(row.piece)];
    const std::size_t word_column = p.column + p.word_span.start;
    if (is_login(row.setting)) {
      row.visibility = Visibility::withheld;
    } else if ((p.ini.passes || p.ini.section) && !r.guard.hides(row.word, p.line, word_column)) {
      // A line of an ini file shows where its value passes the rule of the setting it names, and
      // it stands where the password may not.
      row.visibility = Visibility::shown;
    } else if (p.rest || cut_word(r, row.piece)) {
      // A word that runs on into the next read, or the rest of one, is only a piece of the word
      // written there: what it looks like is not what its sysop wrote, a password perhaps.
      row.visibility = r.guard.hides(row.word, p.line, word_column) || !r.in_place
                           ? Visibility::withheld
                           : Visibility::shown;
    } else {
      row.visibility = visibility_of(r, row.word, p.no_password, p.line, word_column);
    }
    // What follows the word, a comment or stray text, by the same rule.
    const std::size_t after_column = p.column + p.word_span.start + p.word_span.size;
    row.after_visibility =
        is_login(row.setting)
            ? Visibility::withheld
            : visibility_of(r, row.after, cannot_be_the_password(row.after), p.line, after_column);
  }
}
