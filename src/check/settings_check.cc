#include "check/settings_check.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "check/node_rules.h"
#include "check/report.h"
#include "node/exchange.h"
#include "text/ascii.h"

namespace {

// Each read of the reader takes at most this many bytes, so a long line's pieces start at its
// columns 0, 79, 158 and so on.
constexpr std::size_t kReadBytes = kLongestLine + 1;
// More of a file than this is never a settings file; the rest is not looked at.
constexpr std::size_t kMostBytes = 1 << 20;

// One read of the file, as the reader took it or as the check reads on after the tenth value.
struct Piece {
  std::string text;  // the line end included
  int line;
  bool rest;
  bool ends_line;
  int value;  // the setting it fills, -1 for a comment, kSettingsValues past the tenth value
  ValueSpan span;
  std::size_t column;  // where the piece starts in its line
};

class Pieces : public SettingsListener {
 public:
  void piece(const SettingsPiece& p) override {
    add(std::string(p.text), p.line, p.rest, p.ends_line, p.value, p.span);
  }
  void add(std::string text, int line, bool rest, bool ends_line, int value, ValueSpan span) {
    const std::size_t column = rest && !all.empty() ? all.back().column + kReadBytes : 0;
    all.push_back({std::move(text), line, rest, ends_line, value, span, column});
  }
  std::vector<Piece> all;
};

constexpr int kShortestPause = 300;  // a shared channel takes no beacon more often
constexpr int kLongestHours = 24;    // only stations heard 0 days ago count
constexpr int kLongestPause = 24 * 3600;

// Cuts only at the end, so the result still starts at the same byte and offsets from the piece's
// start hold.
std::string_view without_line_end(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

bool has_lower_case(std::string_view text) {
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

bool is_null_in_other_case(std::string_view text) {
  constexpr std::string_view kNull = "NULL";
  if (text.size() != kNull.size() || text == kNull) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] & ~0x20) != kNull[i]) return false;
  }
  return true;
}

std::string text_value(const CheckedSettings& c, int index) {
  return text_field(c.values, kSettingFields[index]);
}

std::int32_t number_value(const CheckedSettings& c, int index) {
  return number_field(c.values, kSettingFields[index]);
}

// File line `line` put together from its pieces, its line end included.
std::string line_text(const std::vector<Piece>& pieces, int line) {
  std::string whole;
  for (const Piece& p : pieces) {
    if (p.line == line) whole += p.text;
  }
  return whole;
}

std::string withheld_text(int line, std::size_t size) {
  return "(line " + std::to_string(line) + ": " + std::to_string(size) + " characters, not shown)";
}

// A callsign as a sysop writes one: 1 to 6 letters or digits, and an optional SSID from 0 to 15.
bool is_callsign(std::string_view text) {
  const std::size_t dash = text.find('-');
  const std::string_view base = part(text, 0, dash);
  if (base.empty() || base.size() > 6) return false;
  for (const char c : base) {
    if (!is_alnum(c)) return false;
  }
  if (dash == std::string_view::npos) return true;
  const std::string_view ssid = part(text, dash + 1);
  return all_digits(ssid) && ssid.size() <= 2 && parse_number(ssid) <= 15;
}

// How the file was read: what the checks of single values need to know of the whole.
struct Reading {
  const std::vector<Piece>& pieces;
  const CheckedSettings& c;
  std::array<const Piece*, kSettingsValues> of{};  // the piece each value came from
  bool bom = false;                                // the file starts with a byte order mark
  int cr_alone = -1;         // the first value whose line holds a CR that ends no line
  bool shift_shown = false;  // an empty value line moved the later values down
  // The file's shape is in doubt: no value that could be the login moved is quoted, nor the text
  // after a value, which may be the password moved there.
  bool in_doubt = false;
  int first_shift = kSettingsValues;  // the first value line that moved the later ones

  std::string_view word(int index) const {
    const Piece& p = *of[index];
    return part(p.text, p.span.start, p.span.size);
  }
  bool moved(int index) const { return index > first_shift; }
  // `text`, found at `offset` of the piece of value `index`, quoted or withheld.
  std::string quote(int index, std::string_view text, std::size_t offset) const {
    if (c.withheld[index]) return withheld_text(of[index]->line, text.size());
    return c.guard.quote(text, of[index]->line, of[index]->column + offset);
  }
};

std::string shown_value(const Reading& r, int index) {
  const CheckedSettings& c = r.c;
  const SettingField& field = kSettingFields[index];
  const Setting setting = setting_at(index);
  if (c.lines[index] == 0) return "(missing)";
  const std::string_view word = r.word(index);
  const std::string text = field.kind == SettingKind::number
                               ? std::to_string(number_value(c, index))
                               : text_value(c, index);
  if (word.empty()) return index == 0 && r.bom ? "(empty, after a byte order mark)" : "(empty)";
  if (setting == Setting::USERNAME || setting == Setting::PASSWD) {
    return "(" + std::to_string(text.size()) + " characters)";
  }
  if (c.withheld[index]) return "(" + std::to_string(word.size()) + " characters, not shown)";
  if (text.empty()) return "(empty)";
  if (setting == Setting::DIGI && !has_digi(c.values)) return "NULL (no digipeater)";
  if (setting == Setting::TELNETIP) {
    const AddressForm form = read_address(text);
    if (form.valid && form.address != text) return shown(text) + " (" + form.address + ")";
  }
  return shown(text);
}

// What is wrong with the line of one value as a line: blank, or the piece of a longer line.
void check_line(const Reading& r, std::size_t at, Report& report) {
  const Piece& p = r.pieces[at];
  const std::string where = r.c.where(setting_at(p.value));
  const std::string whole = line_text(r.pieces, p.line);
  const std::string length = std::to_string(without_line_end(whole).size());
  if (p.rest) {
    const bool comment = r.pieces[at - 1].value < 0;
    report.error(where, std::string("the rest of ") + (comment ? "the comment on " : "") + "line " +
                            std::to_string(p.line) + " (" + length +
                            " characters; pelmirad reads " + std::to_string(kLongestLine) +
                            " a time) is read as this value, and every later value moves "
                            "down one setting");
    return;
  }
  if (is_blank(p.text) && r.shift_shown) {
    report.error(where,
                 "an empty line is taken as this value, and every later value moves "
                 "down one setting");
  }
  if (!p.ends_line && at + 1 < r.pieces.size() && r.pieces[at + 1].rest) {
    // The CR of a CR LF line end takes a byte of the read too.
    const bool crlf = whole.size() > 1 && whole.compare(whole.size() - 2, 2, "\r\n") == 0;
    report.error(where, "the line has " + length + " characters, more than the " +
                            std::to_string(crlf ? kLongestLine - 1 : kLongestLine) +
                            " pelmirad reads whole" + (crlf ? " with CR LF line ends" : "") +
                            "; the rest becomes the next value");
  }
}

void check_number(const Reading& r, int i, std::string_view raw, Report& report) {
  const std::string where = r.c.where(setting_at(i));
  const std::int32_t n = number_value(r.c, i);
  // A number that may be the password is not written out.
  const std::string number = r.c.withheld[i] ? "(a number, not shown)" : std::to_string(n);
  if (r.of[i]->span.size == 0 && !is_blank(raw)) {
    report.error(where, r.quote(i, raw, 0) + " is no number, and pelmirad reads 0" +
                            (r.moved(i) ? ": an earlier line moved the values" : ""));
  }
  if (setting_at(i) == Setting::SLEEPPERIOD) {
    if (n < 0) {
      report.error(where, "negative: pelmirad refuses to start");
    } else if (n == 0) {
      report.warning(where, "0 runs the cycles back to back, a frame every few seconds");
    } else if (n > kLongestPause) {
      report.warning(where, "more than a day between beacons: SLEEPPERIOD counts seconds");
    } else if (n < kShortestPause) {
      report.warning(where, "a beacon every " + number +
                                " seconds is a lot for a shared channel; " +
                                std::to_string(kShortestPause) + " or more is kinder");
    }
  } else if (n <= 0) {
    report.error(where, "0 or less: no station is ever picked");
  } else if (n > kLongestHours) {
    report.warning(where,
                   "only stations heard 0 days ago count, so more than 24 hours adds "
                   "nothing");
  }
}

constexpr char kNodeCall[] = "up to 6 characters and an SSID from 0 to 15";

// A word a sysop writes where no digipeater is meant, which the node takes for a call.
bool means_none(std::string_view word) {
  static constexpr std::string_view kNone[] = {"NONE", "NO", "NIL", "OFF", "0", "-"};
  for (const std::string_view none : kNone) {
    if (word.size() != none.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < word.size(); ++k)
      same = same && (word[k] & ~0x20) == (none[k] & ~0x20);
    if (same) return true;
  }
  return false;
}

// DIGI as the node reads the rest of pelmirad's unproto line after " v ".
void check_digi(const Reading& r, int i, const std::string& value, const std::string& quoted,
                Report& report) {
  const std::string where = r.c.where(setting_at(i));
  const UnprotoPath path = read_unproto_path("ID V " + value);
  if (value.empty()) {
    report.warning(where,
                   "empty: pelmirad ends its unproto line in \" v \" with no call after it, "
                   "which the node takes as no digipeater; NULL says none plainly");
  } else if (is_null_in_other_case(value)) {
    report.error(where, quoted +
                            " names a digipeater of that call; only NULL, in upper case, "
                            "means none, so the node puts a path via " +
                            quoted + " on air");
  } else if (!path.taken) {
    report.error(where, quoted + " is no callsign the node takes (" + kNodeCall +
                            "), nor NULL: the node answers \"Invalid Call\" and sends nothing");
  } else if (path.digis.empty()) {
    report.error(where, quoted +
                            " is a word the node skips in a path (a start of VIA, or S or Z), "
                            "so the beacon goes out with no digipeater; the digipeater's call "
                            "alone goes here, or NULL for none");
  } else if (means_none(value)) {
    report.warning(where, "the node takes " + quoted +
                              " for a digipeater's call and puts a path via it on air; only "
                              "NULL means none");
  } else if (path.digis.size() > 1) {
    report.line("  the node reads DIGI as " + std::to_string(path.digis.size()) +
                " digipeaters, one after the other");
  }
}

// What is wrong with one text value as pelmirad will use it; `quoted` is the value as the report
// may show it.
void check_text(const Reading& r, int i, const std::string& value, const std::string& quoted,
                Report& report) {
  const CheckedSettings& c = r.c;
  const Setting setting = setting_at(i);
  const std::string where = c.where(setting);
  switch (setting) {
    case Setting::MYCALL:
      if (value.empty() && r.bom) return;  // the byte order mark is the finding
      if (value.empty()) {
        const std::string_view raw = r.of[i]->text;
        report.error(where, std::string(raw.empty() || !is_space(raw[0])
                                            ? "empty"
                                            : "empty, since the line starts with a blank") +
                                ": every heard station then counts as the station's own, and "
                                "nothing is ever announced");
      } else if (value == kCallPlaceholder) {
        report.error(where, "still the packaged " + std::string(kCallPlaceholder));
      } else if (has_lower_case(value)) {
        report.error(where, quoted +
                                " has lower-case letters, but the node lists every call in upper "
                                "case and pelmirad compares them exactly: the station's own "
                                "calls, its own beacon repeated by a digipeater among them, go "
                                "on air. Write it in upper case");
      }
      break;
    case Setting::USERNAME:
    case Setting::PASSWD:
      if (value.empty()) {
        report.error(where, "empty: the node refuses the login");
      } else if (value == kPlaceholder) {
        report.error(where, "still the packaged CHANGE-ME");
      } else if (value.find_first_of(",;") != std::string::npos) {
        report.error(where,
                     std::string(setting == Setting::PASSWD ? "the password" : "the user name") +
                         " holds a ',' or ';', which the node's USER line (USER=user,"
                         "password,call,application) cannot hold: the node takes no such "
                         "login; choose one without");
      }
      break;
    case Setting::TELNETIP: {
      const AddressForm form = read_address(value);
      // The address inet_addr makes of a text it refuses tells nothing of that text.
      const std::string address =
          form.valid && c.withheld[i] ? std::string("(an address, not shown)") : form.address;
      if (!form.valid) {
        report.error(where, (value.empty() ? std::string("empty, so it") : quoted + " is") +
                                " no IPv4 address inet_addr takes; pelmirad looks up no host "
                                "names and connects to " +
                                address);
      } else if (form.octal || form.hex) {
        report.warning(where, quoted + " has a part that inet_addr reads as " +
                                  (form.octal ? "octal (a leading 0)" : "hexadecimal") +
                                  ", so pelmirad connects to " + address +
                                  "; write each part in decimal without leading zeros");
      }
      break;
    }
    case Setting::TELNETPORT:
      if (!all_digits(value) || parse_number(value) < 1 || parse_number(value) > 65535) {
        report.error(where, (value.empty() ? std::string("empty, so it") : quoted + " is") +
                                " no port from 1 to 65535; pelmirad connects to port " +
                                (c.withheld[i] && node_port(c.values) != 0
                                     ? std::string("(a number, not shown)")
                                     : std::to_string(node_port(c.values))));
      }
      break;
    case Setting::MHPORT:
      if (!all_digits(value)) {
        report.error(where, value.empty() ? "empty: the node answers \"mhv\" with no list"
                                          : quoted + " is no port number");
      }
      break;
    case Setting::UI:
      if (value.empty()) {
        report.error(where, "empty: the node finds no destination callsign, and sends nothing");
      } else if (!read_unproto_path(value).taken) {
        report.error(where, quoted + " is no callsign the node takes (" + kNodeCall + ")");
      }
      break;
    case Setting::DIGI:
      if (has_digi(c.values)) check_digi(r, i, value, quoted, report);
      break;
    case Setting::SLEEPPERIOD:
    case Setting::MHHOURS:
      break;
  }
}
// The bytes of `value` above 127, as the report writes them, and what the common ones are.
std::string foreign_bytes(std::string_view value) {
  std::string bytes;
  for (const char c : value) {
    if (static_cast<unsigned char>(c) >= 0x80) bytes += shown(std::string_view(&c, 1));
  }
  if (value.find("\xc2\xa0") != std::string_view::npos) bytes += " (a no-break space in UTF-8)";
  return bytes;
}

// What is wrong with one value as pelmirad will use it.
void check_value(const Reading& r, int i, Report& report) {
  const Piece& p = *r.of[i];
  const SettingField& field = kSettingFields[i];
  const std::string where = r.c.where(setting_at(i));
  const std::string_view raw = without_line_end(p.text);
  const bool password = field.name == "PASSWD";

  // An empty line that moved the values is reported as such, and nothing more is said of it.
  if (is_blank(raw) && r.shift_shown) return;
  const std::size_t after = p.span.start + p.span.size;
  std::string_view ignored = part(raw, after);
  std::size_t ignored_at = after;
  while (!ignored.empty() && is_space(ignored.front())) {
    ignored.remove_prefix(1);
    ++ignored_at;
  }
  ignored = trimmed_end(ignored);
  const bool read_something =
      field.kind == SettingKind::number ? p.span.size > 0 : !text_value(r.c, i).empty();
  if (!ignored.empty() && !p.rest && read_something) {
    report.warning(where, password ? "the line holds more than one word; only the first is the "
                                     "password, the rest is ignored"
                                   : (r.in_doubt ? withheld_text(r.of[i]->line, ignored.size())
                                                 : r.quote(i, ignored, ignored_at)) +
                                         " after the value is ignored");
  }
  if (field.kind == SettingKind::number) {
    check_number(r, i, raw, report);
    return;
  }
  const std::string value = text_value(r.c, i);
  const std::size_t capacity = field.size - 1;
  const std::string_view word = r.word(i);
  if (word.size() > capacity) {
    report.error(where, (password || r.c.withheld[i]
                             ? "it has " + std::to_string(word.size()) + " characters"
                             : r.quote(i, word, p.span.start) + " has " +
                                   std::to_string(word.size()) + " characters") +
                            ", and pelmirad keeps only the first " + std::to_string(capacity));
  }
  const std::string foreign = foreign_bytes(word);
  if (!foreign.empty()) {
    report.warning(where, "holds bytes that are not ASCII, which pelmirad sends as they are: " +
                              foreign + "; callsigns, logins and numbers are plain ASCII");
  }
  check_text(r, i, value, r.c.quote(setting_at(i)), report);
}

// Where the file shows that an empty value line moved the later values down: the tenth value
// pelmirad reads is no number, or the line after it, which pelmirad never reads, is one. Only then
// did MHHOURS move; an empty line that moved nothing is a value of its own.
bool shows_shift(const Reading& r, std::size_t read_by_pelmirad) {
  if (r.c.count < kSettingsValues) return false;
  bool blank_value = false;
  for (int i = 0; i < r.c.count; ++i) {
    blank_value = blank_value || is_blank(without_line_end(r.of[i]->text));
  }
  if (!blank_value) return false;
  if (r.of[kSettingsValues - 1]->span.size == 0) return true;
  for (std::size_t at = read_by_pelmirad; at < r.pieces.size(); ++at) {
    const Piece& p = r.pieces[at];
    if (p.value != kSettingsValues || is_blank(p.text)) continue;
    return value_span(SettingKind::number, p.text).size > 0;
  }
  return false;
}

}  // namespace

bool passes_rule(Setting setting, std::string_view word) {
  switch (setting) {
    case Setting::USERNAME:
    case Setting::PASSWD:
      return false;
    case Setting::MYCALL:
      return is_callsign(word);
    case Setting::TELNETIP:
      return read_address(word).valid;
    case Setting::TELNETPORT:
    case Setting::MHPORT:
      return all_digits(word);
    case Setting::SLEEPPERIOD:
    case Setting::MHHOURS:
      return !word.empty() && value_span(SettingKind::number, word).size == word.size();
    case Setting::UI:
      return is_callsign(word);
    case Setting::DIGI: {
      if (word == "NULL") return true;
      for (std::size_t at = 0; at <= word.size();) {
        const std::size_t comma = std::min(word.find(',', at), word.size());
        if (!is_callsign(part(word, at, comma - at))) return false;
        at = comma + 1;
      }
      return true;
    }
  }
  return false;
}

bool CheckedSettings::starts() const {
  return count == kSettingsValues && values.SLEEPPERIOD >= 0;
}

bool CheckedSettings::placeholder_login() const {
  const std::string_view user = text_of(values.USERNAME), password = text_of(values.PASSWD);
  // An empty user name or password counts like a placeholder: either way the file holds no full
  // login.
  return user.empty() || password.empty() || user == kPlaceholder || password == kPlaceholder;
}

std::string CheckedSettings::where(Setting setting) const {
  const int index = index_of(setting);
  const std::string name(kSettingFields[index].name);
  if (lines[index] == 0) return name + " (missing)";
  return name + " (line " + std::to_string(lines[index]) + ")";
}

std::string CheckedSettings::quote(Setting setting) const {
  const int index = index_of(setting);
  // Judged by the value as the file writes it, of which pelmirad may keep only the start.
  const std::string_view value = text_field(values, kSettingFields[index]);
  if (!hidden(setting)) return quoted(value);
  return withheld_text(lines[index], words[index].size());
}

std::string CheckedSettings::shown_line(std::string_view line,
                                        std::initializer_list<Setting> settings) const {
  for (const Setting setting : settings) {
    if (hidden(setting)) {
      return "(a line with " + std::string(field_of(setting).name) + " in it, not shown)";
    }
  }
  return quoted(guard.redact(line));
}

bool CheckedSettings::hidden(Setting setting) const {
  const int index = index_of(setting);
  // The guard is asked again, so a secret it learns after withhold() has run counts here too.
  return withheld[index] || guard.hides(words[index], lines[index], columns[index]);
}

CheckedSettings check_settings(std::FILE* file, bool readable_by_all, Report& report) {
  CheckedSettings c;
  // The whole file, to learn where the sysop meant each value to stand, and then read as pelmirad
  // reads it.
  std::string bytes;
  char chunk[4096];
  for (std::size_t n;
       bytes.size() < kMostBytes && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    bytes.append(chunk, n);
  c.guard.learn_file(bytes);
  Pieces pieces;
  std::size_t read_by_pelmirad = 0;
  std::FILE* memory = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "r");
  if (memory != nullptr) {
    SettingsReader reader(memory);
    c.count = read_values(reader, c.values, &pieces);
    read_by_pelmirad = pieces.all.size();
    // The rest of the file, which pelmirad never reads, taken the way the reader goes on.
    for (SettingsPiece p{}; reader.next(p);) {
      pieces.add(std::string(p.text), p.line, p.rest, p.ends_line,
                 p.rest || p.value < 0 ? -1 : kSettingsValues, {});
    }
    std::fclose(memory);
  }

  Reading r{pieces.all, c};
  for (const Piece& p : pieces.all) {
    if (p.value < 0 || p.value >= kSettingsValues) continue;
    c.lines[p.value] = p.line;
    c.columns[p.value] = p.column + p.span.start;
    c.words[p.value] = part(p.text, p.span.start, p.span.size);
    r.of[p.value] = &p;
  }
  // Wherever pelmirad takes the password from, nothing of that line is shown.
  if (c.lines[index_of(Setting::PASSWD)] != 0) c.guard.hide(c.lines[index_of(Setting::PASSWD)]);
  c.guard.hide_text(text_of(c.values.PASSWD));

  r.bom = starts_with(bytes, kByteOrderMark);
  for (int i = 0; i < c.count && r.cr_alone < 0; ++i) {
    const std::string_view text = without_line_end(r.of[i]->text);
    if (text.find('\r') != std::string_view::npos) r.cr_alone = i;
  }
  r.shift_shown = shows_shift(r, read_by_pelmirad);
  const std::size_t zeros = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
  const bool utf16 = starts_with(bytes, "\xff\xfe") || starts_with(bytes, "\xfe\xff");
  for (int i = 0; i < c.count; ++i) {
    const Piece& p = *r.of[i];
    if (p.rest || (r.shift_shown && is_blank(p.text)) || (i == 0 && r.bom && p.text[3] == '#')) {
      r.first_shift = i;
      break;
    }
  }

  // A value line written with "#" first, a password most often, is a comment to pelmirad: the
  // file then ends a value early.
  const Piece* hash_line = nullptr;
  int after_hash = kSettingsValues;
  if (c.count < kSettingsValues && c.count > 0 && !r.shift_shown &&
      r.first_shift == kSettingsValues && r.cr_alone < 0 && !utf16 && zeros == 0) {
    for (std::size_t at = 0; at + 1 < read_by_pelmirad && hash_line == nullptr; ++at) {
      const Piece& p = pieces.all[at];
      if (p.value >= 0 || p.rest || p.line < c.lines[0]) continue;
      const std::string_view rest = without_line_end(part(p.text, 1));
      if (rest.empty() || value_span(SettingKind::word, rest).size != rest.size()) continue;
      hash_line = &p;
      for (std::size_t next = at + 1; next < read_by_pelmirad; ++next) {
        if (pieces.all[next].value >= 0) {
          after_hash = pieces.all[next].value;
          break;
        }
      }
    }
  }

  // The file's shape is in doubt where a line is missing, cut or moved, or a value fails its own
  // rule: then no line that could hold the login is quoted.
  r.in_doubt = c.count < kSettingsValues || r.shift_shown || r.first_shift < kSettingsValues ||
               r.cr_alone >= 0 || r.bom || utf16 || zeros > 0 || hash_line != nullptr;
  // Each rule judges the first word of its line: MYCALL keeps only the letters and digits at its
  // start, which a password may begin with.
  std::array<std::string_view, kSettingsValues> first_words{};
  for (int i = 0; i < c.count; ++i) {
    const std::string_view text = r.of[i]->text;
    const ValueSpan span = value_span(SettingKind::word, text);
    first_words[i] = part(text, span.start, span.size);
  }
  for (int i = 0; i < c.count; ++i) {
    const Setting setting = setting_at(i);
    const std::string_view word = first_words[i];
    const bool login = setting == Setting::USERNAME || setting == Setting::PASSWD;
    r.in_doubt = r.in_doubt || (!word.empty() && !login && !passes_rule(setting, word));
  }
  for (int i = 0; i < c.count; ++i) {
    const Setting setting = setting_at(i);
    const std::string_view word = first_words[i];
    // A piece of a cut line may be any text, and where the shape is in doubt a value with a
    // letter in it may be a piece of the password moved there, whatever rule it passes.
    const bool has_letter = std::any_of(word.begin(), word.end(), [](char ch) {
      return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    });
    c.withheld[i] = (!word.empty() && !passes_rule(setting, word)) || r.of[i]->rest ||
                    (r.in_doubt && (index_of(setting) <= index_of(Setting::TELNETIP) ||
                                    (has_letter && word != "NULL"))) ||
                    c.guard.hides(c.words[i], c.lines[i], c.columns[i]);
  }

  for (int i = 0; i < kSettingsValues; ++i) {
    char place[16] = "missing";
    if (c.lines[i] != 0) std::snprintf(place, sizeof place, "line %3d", c.lines[i]);
    char row[64];
    std::snprintf(row, sizeof row, "  %-8s  %-11.*s ", place,
                  static_cast<int>(kSettingFields[i].name.size()), kSettingFields[i].name.data());
    report.line(row + shown_value(r, i));
  }

  // The first cause found; the findings after it follow from it.
  int consequences_from = kSettingsValues;
  if (utf16 || zeros > 0) {
    report.error(c.where(Setting::MYCALL),
                 utf16 ? std::string("the file is saved as UTF-16 (two bytes a character), and "
                                     "pelmirad reads plain ASCII text: every value ends at its "
                                     "first zero byte; save the file as plain text")
                 : zeros == bytes.size()
                     ? "the file holds nothing but zero bytes (" + std::to_string(zeros) +
                           "), so pelmirad reads no value from it"
                     : "the file holds " + std::to_string(zeros) +
                           " zero bytes, which no text file has: each value ends at its "
                           "first one; save the file as plain text");
    consequences_from = 0;
  }
  if (r.bom && c.count > 0) {
    const bool comment = r.of[0]->text[3] == '#';
    report.error(c.where(Setting::MYCALL),
                 std::string("the file starts with a byte order mark (the UTF-8 signature some "
                             "editors write), which pelmirad reads as text: ") +
                     (comment ? "the comment on line 1 becomes MYCALL, empty, and every later "
                                "value moves down one setting"
                              : "MYCALL is read empty, and every heard station then counts as "
                                "the station's own") +
                     "; save the file as plain text without the signature");
  }
  if (r.cr_alone >= 0) {
    report.error(c.where(setting_at(r.cr_alone)),
                 "the line holds a CR that ends no line: the file's lines end in CR alone, as "
                 "old Mac editors write them, and pelmirad ends a line only at LF, so it reads "
                 "what follows as part of this line; save the file with LF line ends");
  }
  if (r.cr_alone >= 0) consequences_from = std::min(consequences_from, r.cr_alone + 1);
  consequences_from = std::min(consequences_from, r.first_shift + 1);
  const bool comment_named = hash_line != nullptr;
  if (comment_named) {
    report.error("line " + std::to_string(hash_line->line),
                 "starts with \"#\" where a value should stand, so pelmirad skips it as a "
                 "comment and every later value moves up one setting; no value can start with "
                 "\"#\" (a password that does needs changing, in the node's USER line too)");
    consequences_from = after_hash;
  }
  for (std::size_t at = 0; at < read_by_pelmirad; ++at) {
    const Piece& p = pieces.all[at];
    if (p.value < 0) continue;
    report.consequences(p.value >= consequences_from);
    check_line(r, at, report);
    check_value(r, p.value, report);
  }
  report.consequences(false);
  report.consequences(comment_named || consequences_from < kSettingsValues);
  if (c.count < kSettingsValues) {
    report.error(c.where(setting_at(c.count)), "the file ends after " + std::to_string(c.count) +
                                                   " of 10 values, and pelmirad refuses to start");
  }
  for (std::size_t at = read_by_pelmirad; at < pieces.all.size(); ++at) {
    const Piece& p = pieces.all[at];
    if (p.value == kSettingsValues && !is_blank(p.text)) {
      report.warning("line " + std::to_string(p.line) + " (after MHHOURS, the tenth value)",
                     "pelmirad stops after ten values and never reads this line");
    }
  }
  report.consequences(false);
  if (readable_by_all && !text_of(c.values.PASSWD).empty()) {
    report.warning(c.where(Setting::PASSWD),
                   "the file holds the node password and every user of this "
                   "machine can read it (chmod o-r)");
  }
  return c;
}
