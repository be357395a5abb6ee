#include "check/settings/settings_check.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "beacon/beacon.h"
#include "check/linbpq/node_rules.h"
#include "check/report/pelmirad_words.h"
#include "check/report/report.h"
#include "check/settings/ini_rebuild.h"
#include "check/settings/password_places.h"
#include "check/settings/plain_text.h"
#include "check/settings/settings_reading.h"
#include "check/settings/value_reading.h"
#include "check/settings/value_rules.h"
#include "node/exchange.h"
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

// File line `line` put together from its pieces, without its line end.
std::string line_text(const SettingsRecord& r, int line) {
  std::string whole;
  for (const FilePiece& p : r.pieces) {
    if (p.line == line) whole += p.text;
  }
  while (!whole.empty() && (whole.back() == '\n' || whole.back() == '\r')) whole.pop_back();
  return whole;
}

// The row of setting `s`: where its value stands, what pelmirad stores, and the value as each of
// its consumers uses it, each read once from the consumer's own function.
void make_row(SettingsRecord& r, int s) {
  ValueRow& row = r.rows[static_cast<std::size_t>(s)];
  row.setting = setting_at(s);
  if (row.piece < 0) return;
  const FilePiece& p = r.pieces[static_cast<std::size_t>(row.piece)];
  const SettingField& field = field_of(row.setting);
  row.line = p.line;
  const std::string_view written = part(p.text, p.span.start, p.span.size);
  row.column = p.column + (written.empty() ? 0 : p.span.start);
  row.written = std::string(written);
  row.word = std::string(p.word());
  row.after = std::string(trimmed(part(p.body(), p.word_span.start + p.word_span.size)));
  if (row.word.empty()) row.after.clear();
  if (field.kind == SettingKind::number) {
    row.number = number_field(r.values, field);
    // A unit written after a blank is the number's own, as a person reads "10 m".
    const std::string_view unit = part(row.after, 0, row.after.find_first_of(" \t"));
    const WrittenNumber with_unit = read_written_number(row.setting, row.word + std::string(unit));
    if (!unit.empty() && value_span(SettingKind::number, row.word).size == row.word.size() &&
        std::all_of(unit.begin(), unit.end(), [](char c) { return is_alnum(c) && !is_digit(c); }) &&
        with_unit.read && with_unit.stray.empty()) {
      row.unit_after = " " + std::string(unit);
      row.person = with_unit;
    } else {
      row.person = read_written_number(row.setting, row.word);
    }
    return;
  }
  row.stored = text_field(r.values, field);
  switch (row.setting) {
    case Setting::TELNETIP:
      row.address = read_address(row.stored);
      break;
    case Setting::TELNETPORT:
      row.number = parse_number(row.stored);
      row.port = node_port(r.values);
      row.person = read_written_number(row.setting, row.word);
      break;
    case Setting::MHPORT:
      row.number = parse_number(row.stored);
      row.person = read_written_number(row.setting, row.word);
      break;
    default:
      break;
  }
}

// UI and DIGI as the node reads pelmirad's unproto line: the destination from UI's own words,
// and what follows it, DIGI's calls, after the destination.
void read_path(SettingsRecord& r) {
  ValueRow& ui = r.row(Setting::UI);
  ui.path = read_unproto_path(ui.stored);
  const std::string& destination = ui.path.destination;
  if (!destination.empty() && node_takes_call(destination)) {
    ui.on_air = {call_on_air(destination)};
  }
  ValueRow& digi = r.row(Setting::DIGI);
  if (!has_digi(r.values) || ui.on_air.empty()) return;
  digi.path = read_unproto_path(destination + " v " + digi.stored);
  digi.on_air = calls_on_air(digi.path.digis);
}

// The setting each moved value's line was meant for, or none.
void record_meant(SettingsRecord& r) {
  for (ValueRow& row : r.rows) {
    if (!row.present() || r.meant[index_of(row.setting)] == row.piece) continue;
    row.moved = true;
    for (int m = 0; m < kSettingsValues; ++m) {
      if (r.meant[static_cast<std::size_t>(m)] == row.piece) row.meant_for = setting_at(m);
    }
  }
}

// The line where a file written as an ini file starts, where half of the values pelmirad reads
// are such lines; 0 for a file of values alone.
int ini_file_start(const SettingsRecord& r) {
  int lines = 0, first = 0;
  for (const ValueRow& row : r.rows) {
    if (!row.present()) continue;
    const FilePiece& p = r.pieces[static_cast<std::size_t>(row.piece)];
    if (p.rest || !(p.ini.named || p.ini.section)) continue;
    if (lines++ == 0) first = p.line;
  }
  return lines * 2 >= kSettingsValues ? first : 0;
}

void print_table(const SettingsRecord& r, Report& report) {
  for (const ValueRow& row : r.rows) {
    char place[16] = "missing";
    if (row.present()) std::snprintf(place, sizeof place, "line %3d", row.line);
    char text[64];
    const std::string_view name = field_of(row.setting).name;
    std::snprintf(text, sizeof text, "  %-8s  %-11.*s ", place, static_cast<int>(name.size()),
                  name.data());
    std::string used = "(missing)";
    if (row.present()) used = used_text(row);
    if (row.setting == Setting::MYCALL && r.bom && row.word.empty()) {
      used = "(empty, after a byte order mark)";
    }
    report.line(text + used);
  }
}

// The settings from `from` on, which a cause of the file's moved.
Places from_on(int from) {
  Places places;
  for (int s = from; s < kSettingsValues; ++s) places = places | setting_at(s);
  return places;
}

// A file saved as rich text starts so.
constexpr std::string_view kRichText = "{\\rtf";

// The file's encoding, where it is no plain text: each is a cause, and what follows from it is
// listed beneath it. Returns the first setting that follows from one, or kSettingsValues.
int report_encoding(const SettingsRecord& r, Report& report) {
  int from = kSettingsValues;
  if (starts_with(r.bytes, kRichText)) {
    report.finding(OnAir::no_beacon, Where{1, {}},
                   std::string("the file is saved as rich text (RTF), not plain text: pelmirad "
                               "reads its formatting codes as values; ") +
                       kSaveAsText);
    return 0;
  }
  // The file's bytes become the plain text pelmirad reads: the one remedy of each of these.
  const std::optional<std::string> text = as_plain_text(r.bytes);
  const auto plain = [&](std::string told) {
    Remedy remedy;
    if (!text) return remedy;
    remedy.whole_file = true;
    remedy.file = *text;
    remedy.told = std::move(told);
    return remedy;
  };
  if (r.utf16 || r.zeros > 0) {
    Finding f{OnAir::no_beacon, r.where(Setting::MYCALL), ""};
    if (r.zeros < r.bytes.size()) {
      f.remedy =
          plain(r.utf16 ? "the file is plain text now, saved as UTF-8" : "the zero bytes are gone");
    }
    f.text = r.utf16 ? std::string(
                           "the file is saved as UTF-16, two bytes a character: "
                           "pelmirad reads plain ASCII text, and every value ends at "
                           "its first zero byte; ") +
                           kSaveAsText
             : r.zeros == r.bytes.size()
                 ? "the file holds nothing but zero bytes (" + std::to_string(r.zeros) +
                       "): pelmirad reads no value from it"
                 : "the file holds " + std::to_string(r.zeros) +
                       (r.zeros == 1 ? " zero byte" : " zero bytes") +
                       ", which no text file has: each value ends at its first one; " + kSaveAsText;
    report.finding(f);
    from = 0;
  }
  if (r.bom && r.count > 0) {
    const FilePiece& first = r.pieces[static_cast<std::size_t>(r.row(Setting::MYCALL).piece)];
    const bool comment = part(first.text, 3, 1) == "#";
    Finding f{OnAir::no_beacon, r.where(Setting::MYCALL), ""};
    f.remedy = plain("the byte order mark at the file's start is gone");
    f.text = std::string(comment ? "the comment on line 1 is read as MYCALL, empty"
                                 : "MYCALL is read empty") +
             ": the file starts with a byte order mark, the UTF-8 signature some "
             "editors write, which pelmirad reads as text" +
             (comment ? std::string(", and ") + kMovesDown
                      : std::string(", and every heard station then counts as the "
                                    "station's own")) +
             "; " + kSaveAsText + " without the signature";
    report.finding(f);
    from = std::min(from, comment ? 0 : 1);
  }
  if (r.cr_alone >= 0) {
    Finding f{OnAir::no_beacon, r.where(setting_at(r.cr_alone)),
              "the line holds a CR that ends no line: the file's lines end in CR alone, as old "
              "Mac editors write them, and pelmirad ends a line only at LF, so it reads what "
              "follows as part of this line; save the file with LF line ends"};
    f.remedy = plain("the file's lines end in LF now");
    report.finding(f);
    from = std::min(from, r.cr_alone);
  }
  return from;
}

// The moves the file's shape makes, but the one its byte order mark makes, which is its own
// finding.
std::vector<Move> moves_of(const SettingsRecord& r) {
  std::vector<Move> moves;
  for (const Move& m : r.moves) {
    if (r.bom && m.piece == 0 && m.doubt != Doubt::swapped) continue;
    // The rest of a value line too long is that value's own finding, at its line.
    if (m.doubt == Doubt::cut_line && m.piece > 0 &&
        !r.pieces[static_cast<std::size_t>(m.piece) - 1].comment) {
      continue;
    }
    moves.push_back(m);
  }
  return moves;
}

std::string name_of(Setting setting) {
  return std::string(field_of(setting).name);
}

// "line 6", "lines 6 and 9", "lines 3, 6 and 9".
std::string lines_named(const std::vector<int>& lines) {
  std::string out = lines.size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += i + 1 == lines.size() ? " and " : ", ";
    out += std::to_string(lines[i]);
  }
  return out;
}

// ", and so are lines 6 and 9": the others of a group of moves of one kind.
std::string and_so_are(const std::vector<int>& others) {
  if (others.empty()) return "";
  return std::string(", and so ") + (others.size() == 1 ? "is " : "are ") + lines_named(others);
}

// A comment too long for one read, on lines that each fit one, each after a "#".
std::vector<std::string> wrapped_comment(std::string_view text) {
  // Room for CR LF line ends too.
  const std::size_t room = longest_whole_line(true);
  std::vector<std::string> lines;
  std::string_view rest = trimmed(text.substr(1));
  while (!rest.empty()) {
    std::size_t cut = rest.size();
    if (cut + 2 > room) {
      cut = rest.rfind(' ', room - 2);
      if (cut == std::string_view::npos || cut == 0) cut = room - 2;
    }
    lines.push_back("# " + std::string(trimmed(rest.substr(0, cut))));
    rest = trimmed(rest.substr(cut));
  }
  return lines;
}

// A line its sysop meant as a comment, as pelmirad reads one: "#" its very first character.
std::string as_comment(Doubt doubt, std::string_view text) {
  if (doubt == Doubt::empty_line) return "#";
  std::string line(text);
  if (doubt == Doubt::marked_comment) {
    for (std::size_t at; (at = line.find(kByteOrderMark)) != std::string::npos;) {
      line.erase(at, kByteOrderMark.size());
    }
  }
  return as_comment_line(line);
}

// The certain remedy of a group of moves of one kind, for --fix: each line back to what its sysop
// meant it for, made from the line's own bytes.
Remedy moves_remedy(const SettingsRecord& r, const std::vector<Move>& group) {
  Remedy remedy;
  std::vector<int> lines;
  for (const Move& g : group) {
    const int line =
        r.pieces[std::min(static_cast<std::size_t>(g.piece), r.pieces.size() - 1)].line;
    if (lines.empty() || lines.back() != line) lines.push_back(line);
  }
  const Move& m = group.front();
  const std::size_t count = lines.size();
  const std::string these = count == 1 ? std::string("the line") : std::to_string(count) + " lines";
  const char* are = count == 1 ? " is" : " are";
  switch (m.doubt) {
    case Doubt::note_line:
      // A note is text of several words; a word alone may be a value typed out of place, a login
      // perhaps, which a comment would lose.
      for (const int line : lines) {
        if (second_word(line_text(r, line)).empty()) {
          remedy.left = "a word alone may be a value written out of place: only the sysop knows";
          return remedy;
        }
      }
      [[fallthrough]];
    case Doubt::empty_line:
    case Doubt::indented_comment:
    case Doubt::marked_comment:
    case Doubt::comment_line:
      for (const int line : lines)
        remedy.edits.push_back({line, {as_comment(m.doubt, line_text(r, line))}});
      remedy.told = (count == 1 ? std::string("the ") : std::to_string(count) + " ") +
                    (m.doubt == Doubt::empty_line ? "empty line" : "line") +
                    (count == 1 ? "" : "s") + " taken for " +
                    (count == 1 ? "this value" : "values") + are + " now " +
                    (count == 1 ? "a comment" : "comments") + ", \"#\" first";
      break;
    case Doubt::doubled_line:
      // The same line stays once: which of the two goes makes no difference.
      for (const int line : lines) remedy.edits.push_back({line, {}});
      remedy.told = count == 1 ? "the line written twice now stands once"
                               : std::to_string(count) + " lines written twice now stand once";
      break;
    case Doubt::cut_line:
      for (const int line : lines)
        remedy.edits.push_back({line, wrapped_comment(line_text(r, line))});
      remedy.told = count == 1 ? "the long comment now stands on lines that pelmirad reads whole"
                               : "the long comments now stand on lines that pelmirad reads whole";
      break;
    case Doubt::two_values:
      for (const int line : lines) {
        const std::string text = line_text(r, line);
        const ValueSpan first = value_span(SettingKind::word, text);
        const std::size_t end = first.start + first.size;
        remedy.edits.push_back(
            {line, {text.substr(0, end), std::string(trimmed(part(text, end)))}});
      }
      remedy.told = "the second word of " + these + " now stands on a line of its own, for " +
                    name_of(m.other);
      break;
    case Doubt::swapped: {
      const int a = r.row(m.setting).line, b = r.row(m.other).line;
      remedy.edits.push_back({a, {line_text(r, b)}});
      remedy.edits.push_back({b, {line_text(r, a)}});
      remedy.told = name_of(m.setting) + " and " + name_of(m.other) +
                    " now each stand on the line meant for it";
      break;
    }
    case Doubt::hash_value:
      remedy.left = "no value can start with \"#\", and only the sysop can choose another";
      break;
    case Doubt::missing_value:
      remedy.left = "the file has no line for it, and only the sysop knows its value";
      break;
  }
  return remedy;
}

// The lines that move the values, of one kind, told as one: the first of them, and its place.
Finding moves_finding(const SettingsRecord& r, const std::vector<Move>& group) {
  const Move& m = group.front();
  const FilePiece& p = r.pieces[std::min(static_cast<std::size_t>(m.piece), r.pieces.size() - 1)];
  const std::optional<Setting> s = r.setting_of(m.piece);
  const Where where = s ? r.where(*s) : Where{p.line, {}};
  std::vector<int> others;
  for (std::size_t i = 1; i < group.size(); ++i) {
    const int line = r.pieces[static_cast<std::size_t>(group[i].piece)].line;
    if (line != p.line && (others.empty() || others.back() != line)) others.push_back(line);
  }
  const std::string also = and_so_are(others);
  const std::string moves =
      others.empty() ? kMovesDown : "every later value moves down one setting for each";
  switch (m.doubt) {
    case Doubt::empty_line:
      return {OnAir::no_beacon, where,
              "an empty line is taken as this value" + also + ": " + moves +
                  ", since only a line whose first character is \"#\" is no value; delete " +
                  (others.empty() ? "it" : "them") + ", or write \"#\" on " +
                  (others.empty() ? "it" : "each")};
    case Doubt::indented_comment:
      return {OnAir::no_beacon, where,
              "a comment with a blank before its \"#\" is taken as this value" + also + ": " +
                  moves + "; a comment has \"#\" as its very first character"};
    case Doubt::marked_comment:
      return {
          OnAir::no_beacon, where,
          "a comment after a byte order mark is taken as this value" + also +
              ": the line "
              "starts with the UTF-8 signature an editor writes at the start of a file, here "
              "inside it, where two files were joined, so its \"#\" is not its first character, "
              "and " +
              moves + "; delete the invisible signature"};
    case Doubt::comment_line:
      return {OnAir::no_beacon, where,
              "a comment written after \";\" or \"//\" is taken as this value" + also + ": " +
                  moves + "; a comment in pelmirad.ini has \"#\" as its very first character"};
    case Doubt::hash_value:
      return {OnAir::no_beacon, Where{p.line, {}},
              "a value written with \"#\" first is skipped as a comment" + also +
                  ": every later value moves up one setting; no value can start with \"#\" (a "
                  "password that does needs changing, in the node's USER line too)"};
    case Doubt::cut_line: {
      const bool comment = m.piece > 0 && r.pieces[static_cast<std::size_t>(m.piece) - 1].comment;
      return {OnAir::no_beacon, where,
              "the rest of " + std::string(comment ? "the comment on " : "") + "line " +
                  std::to_string(p.line) + " is taken as this value" + also + ": the line has " +
                  std::to_string(line_text(r, p.line).size()) +
                  " characters, and pelmirad reads a line in pieces of " +
                  std::to_string(kLineBuffer - 1) + " bytes, each a line of its own, so " + moves +
                  "; keep lines under " + std::to_string(kLongestLine) + " characters"};
    }
    case Doubt::note_line:
      return {OnAir::no_beacon, where,
              "a line of text that is no value is taken as this value" + also + ": " + moves +
                  "; a comment has \"#\" as its very first character"};
    case Doubt::doubled_line:
      return {OnAir::no_beacon, where,
              "the line above is written twice, and the second is taken as this value" + also +
                  ": " + moves + "; delete " + (others.empty() ? "it" : "them")};
    case Doubt::two_values:
      return {OnAir::no_beacon, where,
              "the line holds two words, and only the first is this value: the second, meant "
              "for " +
                  name_of(m.other) +
                  ", is ignored, and every later value moves up one setting; each value goes on "
                  "a line of its own"};
    case Doubt::missing_value:
      return {OnAir::no_beacon, Where{p.line, m.setting},
              "the file has no line for " + name_of(m.setting) +
                  ": pelmirad takes this line, meant for " + name_of(m.other) +
                  ", for it, and every later value moves up one setting"};
    case Doubt::swapped:
      return {
          OnAir::no_beacon,
          Where{std::min(r.row(m.setting).line, r.row(m.other).line), Places(m.setting) | m.other},
          name_of(m.setting) + " and " + name_of(m.other) +
              " are swapped: each stands on the line meant for the other"};
  }
  return {OnAir::no_beacon, where, ""};
}

// The lines that moved the values, each kind told once: the first kind is the cause, and what the
// others do follows from it.
void report_moves(const SettingsRecord& r, const std::vector<Move>& moves, bool encoding,
                  Report& report) {
  Places moved;
  for (const ValueRow& row : r.rows) {
    if (row.moved) moved = moved | row.setting;
  }
  std::vector<bool> told(moves.size(), false);
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (told[i]) continue;
    std::vector<Move> group;
    for (std::size_t j = i; j < moves.size(); ++j) {
      // A swap and a missing value are told one by one.
      const bool alike = moves[j].doubt == moves[i].doubt && moves[i].doubt != Doubt::swapped &&
                         moves[i].doubt != Doubt::missing_value;
      if (j == i || (!told[j] && alike)) {
        group.push_back(moves[j]);
        told[j] = true;
      }
    }
    Finding f = moves_finding(r, group);
    f.remedy = moves_remedy(r, group);
    if (i > 0 || encoding) f.because = moved | from_on(0);
    report.finding(f);
  }
}

// Whether a move of one of `kinds` stands at piece `i`.
bool moved_at(const std::vector<Move>& moves, int i, std::initializer_list<Doubt> kinds) {
  return std::any_of(moves.begin(), moves.end(), [&](const Move& m) {
    return m.piece == i && std::find(kinds.begin(), kinds.end(), m.doubt) != kinds.end();
  });
}

// A value line longer than one read: its rest becomes the next value.
void report_long_line(const SettingsRecord& r, const ValueRow& row, Report& report) {
  // Zero bytes end the text the reader sees: they are the cause.
  if (r.zeros > 0) return;
  const std::size_t i = static_cast<std::size_t>(row.piece);
  const FilePiece& p = r.pieces[i];
  if (p.ends_line || i + 1 >= r.pieces.size() || !r.pieces[i + 1].rest) return;
  const std::string whole = line_text(r, p.line);
  const bool crlf = contains(r.bytes, whole + "\r\n");
  Finding f{OnAir::no_beacon, r.where(row.setting),
            "the line is longer than pelmirad reads whole: it has " + std::to_string(whole.size()) +
                " characters, and pelmirad reads " + std::to_string(longest_whole_line(crlf)) +
                (crlf ? " with CR LF line ends" : "") + " whole, in pieces of " +
                std::to_string(kLineBuffer - 1) +
                " bytes, so the rest becomes the next value and " + kMovesDown};
  // A short value with text after it: the text goes into a comment above it. The login's line is
  // left as it stands, since its words may all be the password.
  const ValueSpan word = value_span(SettingKind::word, whole);
  const std::string_view after = trimmed(part(whole, word.start + word.size));
  if (!is_login(row.setting) && row.shown() && word.size > 0 && !after.empty() &&
      word.start + word.size < longest_whole_line(true) &&
      (row.setting != Setting::MYCALL || word.start == 0)) {
    LineEdit edit{
        p.line, wrapped_comment(after[0] == '#' ? std::string(after) : "# " + std::string(after))};
    edit.lines.push_back(whole.substr(0, word.start + word.size));
    f.remedy.shown_at = edit.lines.size() - 1;
    f.remedy.edits.push_back(std::move(edit));
    f.remedy.told = "the text after the value now stands in a comment above it";
  }
  report.finding(f);
}

void report_value(const SettingsRecord& r, const std::vector<Move>& moves, const ValueRow& row,
                  Report& report) {
  // An empty line, a comment, a note or two values on one line that moved the values is the
  // cause, and nothing more is said of it.
  if (moved_at(moves, row.piece,
               {Doubt::empty_line, Doubt::note_line, Doubt::comment_line, Doubt::marked_comment,
                Doubt::two_values, Doubt::doubled_line})) {
    return;
  }
  const std::size_t i = static_cast<std::size_t>(row.piece);
  if (r.pieces[i].rest) {
    // The rest of a value line is that value's finding; the rest of a comment line is nobody's
    // else, and pelmirad takes it for this value.
    if (i > 0 && r.pieces[i - 1].comment && !moved_at(moves, row.piece, {Doubt::cut_line})) {
      report.finding(OnAir::no_beacon, r.where(row.setting),
                     "the comment on this line has " +
                         longer_than_a_read(line_text(r, r.pieces[i].line).size()) +
                         ": its rest is read as this value, and " + kMovesDown);
    }
    return;
  }
  report_long_line(r, row, report);
  // The byte order mark is MYCALL's finding.
  if (row.setting == Setting::MYCALL && r.bom && row.word.empty()) return;
  for (const Finding& f : read_value(r, row)) report.finding(f);
}

void report_rest(const SettingsRecord& r, Report& report, Places because) {
  if (r.count < kSettingsValues) {
    report.finding(OnAir::no_beacon, r.where(setting_at(r.count)),
                   "the file ends after " + std::to_string(r.count) +
                       " of 10 values, and pelmirad refuses to start: it prints " +
                       quoted(r.refusal()),
                   because);
  }
  for (std::size_t at = r.read_by_pelmirad; at < r.pieces.size(); ++at) {
    const FilePiece& p = r.pieces[at];
    if (p.comment || p.rest || is_blank(p.text)) continue;
    report.finding(OnAir::never_read, Where{p.line, {}},
                   "pelmirad stops after ten values and never reads this line", because);
  }
  if (r.zeros_unread > 0 && !r.utf16) {
    report.finding(OnAir::never_read, Where{},
                   "the file holds " + std::to_string(r.zeros_unread) +
                       (r.zeros_unread == 1 ? " zero byte" : " zero bytes") +
                       " after the lines pelmirad reads: no text file has them, and pelmirad "
                       "never reads them",
                   because);
  }
}

void report_findings(const SettingsRecord& r, Report& report) {
  const std::vector<Move> moves = moves_of(r);
  if (r.ini_start != 0) {
    // One cause: every value pelmirad then reads follows from it.
    Finding f{OnAir::no_beacon, Where{r.ini_start, {}},
              "written as an ini file, NAME=value: pelmirad reads no names, only the ten values "
              "alone, one a line, in their order (MYCALL first); write each value alone on its "
              "line, its name in a comment (\"# MYCALL\") above it if you like"};
    if (const std::optional<std::string> file = values_alone(r)) {
      f.remedy.whole_file = true;
      f.remedy.file = *file;
      f.remedy.told =
          "the ten values now stand alone, in pelmirad's order, each under a comment that names it";
    }
    report.finding(f);
    const Places all = from_on(0);
    report.caused(all);
    for (const ValueRow& row : r.rows) {
      if (row.present()) report_value(r, {}, row, report);
    }
    report_rest(r, report, all);
    return;
  }
  const int from = report_encoding(r, report);
  // What the file's bytes moved follows from them, its moves too.
  report.caused(from_on(from));
  const bool moved = !moves.empty();
  if (moved) report_moves(r, moves, from < kSettingsValues, report);
  // What a cause moved follows from it, and is listed beneath it uncounted.
  Places caused = from_on(from);
  for (const ValueRow& row : r.rows) {
    if (row.moved) caused = caused | row.setting;
  }
  report.caused(caused);
  for (const ValueRow& row : r.rows) {
    if (row.present()) report_value(r, moves, row, report);
  }
  report_rest(r, report, moved || from < kSettingsValues ? from_on(0) : Places());
}

}  // namespace

std::string_view SettingsRecord::refusal() const {
  if (readcfg_result == 0) return {};
  const std::string_view text = said;
  return part(text, text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1);
}

std::optional<Setting> SettingsRecord::setting_of(int piece) const {
  for (const ValueRow& row : rows) {
    if (row.piece == piece && row.present()) return row.setting;
  }
  return std::nullopt;
}

bool check_settings(std::FILE* file, bool readable_by_all, Report& report, SettingsRecord& r) {
  if (!read_settings(file, r)) return false;
  for (int s = 0; s < kSettingsValues; ++s) make_row(r, s);
  read_path(r);
  record_meant(r);
  r.ini_start = ini_file_start(r);
  decide_what_may_be_shown(r);
  for (ValueRow& row : r.rows) row.off_air = row.present() && keeps_off_air(row);
  print_table(r, report);
  report.hold();
  report_findings(r, report);
  if (readable_by_all && !r.row(Setting::PASSWD).stored.empty()) {
    report.finding(OnAir::exposed, r.where(Setting::PASSWD),
                   "every user of this machine can read the node password: the file is readable "
                   "by all; chmod o-r");
  }
  report.tell_held();
  return true;
}
