#include "check/settings/settings_reading.h"

#include <algorithm>
#include <utility>

#include "check/report/named_line.h"
#include "check/report/pelmirad_words.h"
#include "check/report/secret_guard.h"
#include "check/settings/value_rules.h"
#include "system/memory_stream.h"
#include "text/ascii.h"

namespace {

// More of a file than this is never a settings file; the rest is not looked at.
constexpr std::size_t kMostBytes = 1 << 20;
// The readings weighed are those that differ from pelmirad's at one of the first lines.
constexpr std::size_t kDoubtfulLines = 24;

// A piece as the check keeps it, read once: its body, its word, its ini shape, and which rules its
// word passes.
FilePiece kept_piece(const SettingsPiece& p) {
  FilePiece f;
  f.text = std::string(p.text);
  f.line = p.line;
  f.rest = p.rest;
  f.ends_line = p.ends_line;
  f.comment = p.value < 0;
  f.column = p.column;
  f.span = p.span;
  std::string_view body = f.text;
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  f.body_size = body.size();
  f.word_span = value_span(SettingKind::word, f.text);
  if (!f.rest) {
    const NamedLine named = named_line(body);
    if (named.named) {
      f.ini.named = true;
      f.ini.setting = named.setting;
      f.ini.value = {static_cast<std::size_t>(named.value.data() - f.text.data()),
                     named.value.size()};
    }
    f.ini.section = is_section_line(body);
  }
  for (int s = 0; s < kSettingsValues; ++s) {
    if (passes_rule(setting_at(s), f.word())) f.fits |= static_cast<std::uint16_t>(1u << s);
  }
  return f;
}

class Pieces : public SettingsListener {
 public:
  explicit Pieces(SettingsRecord& r) : r_(r) {}
  void piece(const SettingsPiece& p) override {
    add(p);
    if (p.value >= 0) r_.rows[static_cast<std::size_t>(p.value)].piece = last();
  }
  void add(const SettingsPiece& p) { r_.pieces.push_back(kept_piece(p)); }
  int last() const { return static_cast<int>(r_.pieces.size()) - 1; }

 private:
  SettingsRecord& r_;
};

std::string_view second_word(std::string_view text) {
  const ValueSpan first = value_span(SettingKind::word, text);
  const std::string_view rest = part(text, first.start + first.size);
  const ValueSpan second = value_span(SettingKind::word, rest);
  return part(rest, second.start, second.size);
}

// Whether the word at a setting's place looks like its value; the login's need only be a word.
bool fits(const SettingsRecord& r, Setting setting, int value) {
  if (value <= kSecondWord) {
    const std::string_view word =
        second_word(r.pieces[static_cast<std::size_t>(kSecondWord - value)].text);
    return is_login(setting) ? !word.empty() : passes_rule(setting, word);
  }
  const FilePiece& p = r.pieces[static_cast<std::size_t>(value)];
  // A comment taken for a value is judged by what follows its '#'.
  if (p.comment) {
    const std::string_view word = part(p.text, 1, p.text.find_first_of(" \t\r\n") - 1);
    return is_login(setting) ? !word.empty() : passes_rule(setting, word);
  }
  return is_login(setting) ? !p.word().empty() : p.passes(setting);
}

bool doubtful(const FilePiece& p, Doubt& doubt) {
  const std::string_view text = p.text;
  if (p.rest) {
    doubt = Doubt::cut_line;
  } else if (p.comment) {
    // A value written with '#' first is one word after it, as a password is.
    const std::string_view after = part(p.body(), 1);
    const ValueSpan span = value_span(SettingKind::word, after);
    if (span.size == 0 || span.start != 0 || span.size != after.size()) return false;
    doubt = Doubt::hash_value;
  } else if (is_blank(text)) {
    doubt = Doubt::empty_line;
  } else {
    const std::size_t first = text.find_first_not_of(" \t");
    const bool marked = starts_with(text, kByteOrderMark) && part(text, 3, 1) == "#";
    if (!marked && (first == 0 || first == std::string_view::npos || text[first] != '#')) {
      return false;
    }
    doubt = Doubt::indented_comment;
  }
  return true;
}

// How many settings from `from` on look like themselves when the value pieces are `values`.
int score(const SettingsRecord& r, const std::vector<int>& values, std::size_t from = 0) {
  int fitting = 0;
  for (std::size_t s = from; s < kSettingsValues && s < values.size(); ++s) {
    fitting += fits(r, setting_at(static_cast<int>(s)), values[s]) ? 1 : 0;
  }
  return fitting;
}

// The readings that part from pelmirad's at piece `i`, each with what makes it differ: the piece
// taken the other way (a comment for a value, a value for a comment or a note), or its second word
// taken as the next value.
std::vector<std::pair<Doubt, std::vector<int>>> other_readings(const SettingsRecord& r,
                                                               const std::vector<int>& values,
                                                               std::size_t i) {
  std::vector<std::pair<Doubt, std::vector<int>>> readings;
  const FilePiece& p = r.pieces[i];
  std::vector<int> other;
  for (std::size_t j = 0; j < r.pieces.size(); ++j) {
    const bool value = !r.pieces[j].comment;
    if ((j == i) != value) other.push_back(static_cast<int>(j));
  }
  Doubt doubt = Doubt::none;
  if (doubtful(p, doubt)) {
    readings.emplace_back(doubt, other);
  } else if (!p.comment) {
    const auto at = std::find(values.begin(), values.end(), static_cast<int>(i));
    const std::size_t s = static_cast<std::size_t>(at - values.begin());
    // A line of text where a value should stand, which the sysop meant as a note.
    if (s < kSettingsValues && !fits(r, setting_at(static_cast<int>(s)), values[s])) {
      readings.emplace_back(Doubt::note_line, other);
    }
    // Two values on one line.
    if (s + 1 < kSettingsValues && !second_word(p.text).empty()) {
      std::vector<int> split = values;
      split.insert(split.begin() + static_cast<std::ptrdiff_t>(s) + 1,
                   kSecondWord - static_cast<int>(i));
      readings.emplace_back(Doubt::two_values, split);
    }
  }
  return readings;
}

// The reading the sysop meant: pelmirad's, unless taking one doubtful piece the other way makes
// more values look like themselves.
void find_meant(SettingsRecord& r) {
  std::vector<int> values;
  for (std::size_t i = 0; i < r.pieces.size(); ++i) {
    if (!r.pieces[i].comment) values.push_back(static_cast<int>(i));
  }
  int best = score(r, values);
  std::vector<int> meant = values;
  for (std::size_t i = 0; i < r.pieces.size() && i < kDoubtfulLines; ++i) {
    for (const auto& [doubt, other] : other_readings(r, values, i)) {
      // A shift is the sysop's reading only where the values after the doubtful line, read as
      // they stand, fail their rules and, read one line on, pass them: an empty value line, or a
      // note after the tenth value, moves nothing where every later value looks like itself.
      std::size_t first = 0;
      while (first < values.size() && first < other.size() && values[first] == other[first]) {
        ++first;
      }
      const bool moved = score(r, other, first + 1) > score(r, values, first + 1);
      const int fitting = score(r, other);
      if (moved && fitting > best) {
        best = fitting;
        meant = other;
        r.doubt = doubt;
        r.doubt_piece = static_cast<int>(i);
      }
    }
  }
  r.meant.fill(-1);
  for (std::size_t s = 0; s < kSettingsValues && s < meant.size(); ++s) r.meant[s] = meant[s];
}

void read_encoding(SettingsRecord& r) {
  r.bom = starts_with(r.bytes, kByteOrderMark);
  r.utf16 = starts_with(r.bytes, "\xff\xfe") || starts_with(r.bytes, "\xfe\xff");
  // Zero bytes in the lines pelmirad reads, and after them, where pelmirad never reads them.
  const std::size_t read_end = r.count < kSettingsValues ? r.bytes.size() : r.read_end;
  const auto split = r.bytes.begin() + static_cast<std::ptrdiff_t>(read_end);
  r.zeros = static_cast<std::size_t>(std::count(r.bytes.begin(), split, '\0'));
  r.zeros_unread = static_cast<std::size_t>(std::count(split, r.bytes.end(), '\0'));
  for (int s = 0; s < r.count && r.cr_alone < 0; ++s) {
    if (contains(r.pieces[static_cast<std::size_t>(r.rows[s].piece)].body(), "\r")) r.cr_alone = s;
  }
}

}  // namespace

bool read_settings(std::FILE* file, SettingsRecord& r) {
  for (ValueRow& row : r.rows) row.piece = -1;
  char chunk[4096];
  for (std::size_t n;
       r.bytes.size() < kMostBytes && (n = std::fread(chunk, 1, sizeof chunk, file));)
    r.bytes.append(chunk, n);
  // pelmirad's own readcfg reads the bytes, its console into memory.
  std::FILE* memory = reading_stream(r.bytes);
  if (memory == nullptr) return false;
  Pieces pieces(r);
  bool printed = true;
  r.said = console_line(
      [&](Console& console) { r.readcfg_result = readcfg(memory, r.values, console, &pieces); },
      printed);
  if (!printed) {
    std::fclose(memory);
    return false;
  }
  r.count = static_cast<int>(std::count_if(r.pieces.begin(), r.pieces.end(),
                                           [](const FilePiece& p) { return !p.comment; }));
  r.read_by_pelmirad = r.pieces.size();
  // Where pelmirad's read ends, and the rest of a line it read only the start of.
  r.read_end = static_cast<std::size_t>(std::max(0L, std::ftell(memory)));
  if (!r.pieces.empty() && !r.pieces.back().ends_line) {
    r.read_end = std::min(r.bytes.find('\n', r.read_end), r.bytes.size() - 1) + 1;
  }
  // The rest of the file, which pelmirad never reads, taken the way the reader goes on.
  // pelmirad's reader read once more to where readcfg stopped, then on.
  std::rewind(memory);
  SettingsReader reader(memory);
  SettingsPiece p{};
  for (std::size_t i = 0; i < r.read_by_pelmirad && reader.next(p); ++i) {
  }
  while (reader.next(p)) pieces.add(p);
  std::fclose(memory);
  read_encoding(r);
  find_meant(r);
  return true;
}
