#include "check/settings_reading.h"

#include <algorithm>

#include "check/node_rules.h"
#include "check/secret_guard.h"
#include "text/ascii.h"

namespace {

// Each read of the reader takes at most this many bytes, so a long line's pieces start at its
// columns 0, 79, 158 and so on.
constexpr std::size_t kReadBytes = kLongestLine + 1;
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
    const std::size_t column =
        p.rest && !r_.pieces.empty() ? r_.pieces.back().column + kReadBytes : 0;
    r_.pieces.push_back({std::string(p.text), p.line, p.rest, p.ends_line, p.value < 0, column});
  }
  int last() const { return static_cast<int>(r_.pieces.size()) - 1; }

 private:
  SettingsReading& r_;
};

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

bool is_letters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_alnum(c) && !is_digit(c); });
}

// A callsign as a sysop writes one: 1 to 6 letters or digits, and an optional SSID from 0 to 15.
bool is_callsign(std::string_view text) {
  const std::size_t dash = text.find('-');
  const std::string_view base = part(text, 0, dash);
  if (base.empty() || base.size() > 6 || !std::all_of(base.begin(), base.end(), is_alnum)) {
    return false;
  }
  if (dash == std::string_view::npos) return true;
  const std::string_view ssid = part(text, dash + 1);
  return is_digits(ssid) && ssid.size() <= 2 && parse_number(ssid) <= 15;
}

// A number as people write one: a sign, digits, a decimal part, and a short unit right after it,
// or hexadecimal digits after 0x.
bool is_written_number(std::string_view text) {
  std::size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  if (text.size() > at + 2 && text[at] == '0' && (text[at + 1] | 0x20) == 'x') {
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 2, text.end(), [](char c) {
      return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    });
  }
  const std::size_t digits = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  if (at == digits) return false;
  if (at + 1 < text.size() && (text[at] == '.' || text[at] == ',') && is_digit(text[at + 1])) {
    ++at;
    while (at < text.size() && is_digit(text[at])) ++at;
  }
  const std::string_view unit = part(text, at);
  return unit.size() <= 3 && is_letters(unit);
}

// A text that is meant as a dotted address: digits and dots alone.
bool is_dotted(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c) || c == '.'; });
}

// A destination (or the digipeaters) as the node reads the word in the unproto line: plain
// letters, digits, SSIDs and commas, which the node takes for calls that stations have.
bool path_rule(std::string_view word, bool digis) {
  // A ';' the node ends the line at, with nothing after it that the node would read otherwise.
  if (!word.empty() && word.back() == ';') word.remove_suffix(1);
  if (word.empty() || !std::all_of(word.begin(), word.end(),
                                   [](char c) { return is_alnum(c) || c == '-' || c == ','; })) {
    return false;
  }
  const UnprotoPath path = read_unproto_path(digis ? "ID V " + std::string(word) : word);
  // A word of a path the node skips, VIA or S, is a word sysops write there.
  const bool path_word = digis && path.digis.empty() && path.skipped.size() > 1;
  if (!path.taken || (digis ? path.digis.empty() && !path_word : !path.digis.empty())) return false;
  // A call with a bare "-" after it goes on air as the call; any other SSID must be one.
  const auto fine = [](std::string_view call) {
    if (!call.empty() && call.back() == '-') call.remove_suffix(1);
    return is_callsign(call);
  };
  return digis ? std::all_of(path.digis.begin(), path.digis.end(), fine) : fine(path.destination);
}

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

// How many settings look like themselves when the value pieces are `values`.
int score(const SettingsReading& r, const std::vector<int>& values) {
  int fitting = 0;
  for (std::size_t s = 0; s < kSettingsValues && s < values.size(); ++s) {
    const FilePiece& p = r.pieces[static_cast<std::size_t>(values[s])];
    // A comment taken for a value is judged by what follows its '#'.
    const std::string_view word =
        p.comment ? part(p.text, 1, p.text.find_first_of(" \t\r\n") - 1) : r.word(values[s]);
    fitting += fits(setting_at(static_cast<int>(s)), word) ? 1 : 0;
  }
  return fitting;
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
    Doubt doubt = Doubt::none;
    if (!doubtful(r.pieces[i], doubt)) continue;
    std::vector<int> other;
    for (std::size_t j = 0; j < r.pieces.size(); ++j) {
      const bool value = !r.pieces[j].comment;
      if ((j == i) != value) other.push_back(static_cast<int>(j));
    }
    const int fitting = score(r, other);
    if (fitting > best) {
      best = fitting;
      meant = other;
      r.doubt = doubt;
      r.doubt_piece = static_cast<int>(i);
    }
  }
  r.meant.fill(-1);
  for (std::size_t s = 0; s < kSettingsValues && s < meant.size(); ++s) r.meant[s] = meant[s];
}

void read_encoding(SettingsReading& r) {
  r.bom = starts_with(r.bytes, kByteOrderMark);
  r.utf16 = starts_with(r.bytes, "\xff\xfe") || starts_with(r.bytes, "\xfe\xff");
  r.zeros = static_cast<std::size_t>(std::count(r.bytes.begin(), r.bytes.end(), '\0'));
  for (int s = 0; s < r.count && r.cr_alone < 0; ++s) {
    std::string_view text = r.pieces[static_cast<std::size_t>(r.used[s])].text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (contains(text, "\r")) r.cr_alone = s;
  }
}

}  // namespace

std::string_view SettingsReading::word(int i) const {
  if (i < 0) return {};
  const std::string_view text = pieces[static_cast<std::size_t>(i)].text;
  const ValueSpan span = value_span(SettingKind::word, text);
  return part(text, span.start, span.size);
}

std::string_view SettingsReading::value_text(Setting setting) const {
  const int i = used[static_cast<std::size_t>(index_of(setting))];
  if (i < 0) return {};
  const std::string_view text = pieces[static_cast<std::size_t>(i)].text;
  const ValueSpan span = value_span(field_of(setting).kind, text);
  return part(text, span.start, span.size);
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
  std::FILE* memory = r.bytes.empty() ? nullptr : fmemopen(r.bytes.data(), r.bytes.size(), "r");
  if (memory != nullptr) {
    Pieces pieces(r);
    SettingsReader reader(memory);
    r.count = read_values(reader, values, &pieces);
    r.read_by_pelmirad = r.pieces.size();
    // The rest of the file, which pelmirad never reads, taken the way the reader goes on.
    for (SettingsPiece p{}; reader.next(p);) pieces.add(p);
    std::fclose(memory);
  }
  read_encoding(r);
  find_meant(r);
  return r;
}

bool passes_rule(Setting setting, std::string_view word) {
  switch (setting) {
    case Setting::USERNAME:
    case Setting::PASSWD:
      return false;
    case Setting::MYCALL:
      return is_callsign(word);
    case Setting::UI:
      return path_rule(word, false);
    case Setting::TELNETIP:
      return is_dotted(word) || read_address(word).valid;
    case Setting::TELNETPORT:
    case Setting::MHPORT:
    case Setting::SLEEPPERIOD:
    case Setting::MHHOURS:
      return is_written_number(word);
    case Setting::DIGI:
      return word == "NULL" || path_rule(word, true);
  }
  return false;
}
