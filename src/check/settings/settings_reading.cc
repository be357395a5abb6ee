#include "check/settings/settings_reading.h"

#include <algorithm>

#include "check/report/pelmirad_words.h"
#include "check/report/secret_guard.h"
#include "check/settings/value_rules.h"
#include "text/ascii.h"

namespace {

// More of a file than this is never a settings file; the rest is not looked at.
constexpr std::size_t kMostBytes = 1 << 20;
// The readings weighed are those that differ from pelmirad's at one of the first lines.
constexpr std::size_t kDoubtfulLines = 24;

class Pieces : public SettingsListener {
 public:
  explicit Pieces(SettingsReading& r) : r_(r) {}
  void piece(const SettingsPiece& p) override {
    add(p);
    if (p.value >= 0) r_.used[static_cast<std::size_t>(p.value)] = last();
  }
  void add(const SettingsPiece& p) {
    r_.pieces.push_back(
        {std::string(p.text), p.line, p.rest, p.ends_line, p.value < 0, p.column, p.span});
  }
  int last() const { return static_cast<int>(r_.pieces.size()) - 1; }

 private:
  SettingsReading& r_;
};

// Whether the word at a setting's place looks like its value; the login's need only be a word.
bool fits(Setting setting, std::string_view word) {
  if (is_login(setting)) return !word.empty();
  return passes_rule(setting, word);
}

bool doubtful(const FilePiece& p, Doubt& doubt) {
  const std::string_view text = p.text;
  if (p.rest) {
    doubt = Doubt::cut_line;
  } else if (p.comment) {
    // A value written with '#' first is one word after it, as a password is.
    std::string_view after = part(text, 1);
    while (!after.empty() && (after.back() == '\n' || after.back() == '\r')) after.remove_suffix(1);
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

// The word of a value in a reading: a piece's first word, or, for kSecondWord - i, the second word
// of piece i, which the sysop meant as a value of its own.
constexpr int kSecondWord = -2;

std::string_view second_word(std::string_view text) {
  const ValueSpan first = value_span(SettingKind::word, text);
  const std::string_view rest = part(text, first.start + first.size);
  const ValueSpan second = value_span(SettingKind::word, rest);
  return part(rest, second.start, second.size);
}

std::string_view word_of(const SettingsReading& r, int value) {
  if (value <= kSecondWord) {
    return second_word(r.pieces[static_cast<std::size_t>(kSecondWord - value)].text);
  }
  const FilePiece& p = r.pieces[static_cast<std::size_t>(value)];
  // A comment taken for a value is judged by what follows its '#'.
  return p.comment ? part(p.text, 1, p.text.find_first_of(" \t\r\n") - 1) : r.word(value);
}

// How many settings from `from` on look like themselves when the value pieces are `values`.
int score(const SettingsReading& r, const std::vector<int>& values, std::size_t from = 0) {
  int fitting = 0;
  for (std::size_t s = from; s < kSettingsValues && s < values.size(); ++s) {
    fitting += fits(setting_at(static_cast<int>(s)), word_of(r, values[s])) ? 1 : 0;
  }
  return fitting;
}

// The readings that part from pelmirad's at piece `i`, each with what makes it differ: the piece
// taken the other way (a comment for a value, a value for a comment or a note), or its second word
// taken as the next value.
std::vector<std::pair<Doubt, std::vector<int>>> other_readings(const SettingsReading& r,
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
    if (s < kSettingsValues && !fits(setting_at(static_cast<int>(s)), r.word(values[s]))) {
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
void find_meant(SettingsReading& r) {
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

void read_encoding(SettingsReading& r) {
  r.bom = starts_with(r.bytes, kByteOrderMark);
  r.utf16 = starts_with(r.bytes, "\xff\xfe") || starts_with(r.bytes, "\xfe\xff");
  // Zero bytes in the lines pelmirad reads, and after them, where pelmirad never reads them.
  const std::size_t read_end = r.count < kSettingsValues ? r.bytes.size() : r.read_end;
  const auto split = r.bytes.begin() + static_cast<std::ptrdiff_t>(read_end);
  r.zeros = static_cast<std::size_t>(std::count(r.bytes.begin(), split, '\0'));
  r.zeros_unread = static_cast<std::size_t>(std::count(split, r.bytes.end(), '\0'));
  for (int s = 0; s < r.count && r.cr_alone < 0; ++s) {
    std::string_view text = r.pieces[static_cast<std::size_t>(r.used[s])].text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (contains(text, "\r")) r.cr_alone = s;
  }
}

}  // namespace

std::string_view SettingsReading::refusal() const {
  if (readcfg_result == 0) return {};
  const std::string_view text = said;
  return part(text, text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1);
}

std::string_view SettingsReading::word(int i) const {
  if (i < 0) return {};
  const std::string_view text = pieces[static_cast<std::size_t>(i)].text;
  const ValueSpan span = value_span(SettingKind::word, text);
  return part(text, span.start, span.size);
}

std::string_view SettingsReading::value_text(Setting setting) const {
  const int i = used[static_cast<std::size_t>(index_of(setting))];
  if (i < 0) return {};
  const FilePiece& p = pieces[static_cast<std::size_t>(i)];
  return part(p.text, p.span.start, p.span.size);
}

int SettingsReading::setting_of(int piece) const {
  for (int s = 0; s < kSettingsValues; ++s) {
    if (used[static_cast<std::size_t>(s)] == piece) return s;
  }
  return -1;
}

SettingsReading read_settings(std::FILE* file, station_settings& values) {
  SettingsReading r;
  r.used.fill(-1);
  char chunk[4096];
  for (std::size_t n;
       r.bytes.size() < kMostBytes && (n = std::fread(chunk, 1, sizeof chunk, file));)
    r.bytes.append(chunk, n);
  // pelmirad's own readcfg reads the bytes, its console into memory; an empty file is one that
  // holds nothing, which fmemopen cannot open.
  std::FILE* memory = r.bytes.empty() ? std::fopen("/dev/null", "r")
                                      : fmemopen(r.bytes.data(), r.bytes.size(), "r");
  if (memory != nullptr) {
    Pieces pieces(r);
    r.said = console_line(
        [&](Console& console) { r.readcfg_result = readcfg(memory, values, console, &pieces); });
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
  }
  read_encoding(r);
  find_meant(r);
  return r;
}
