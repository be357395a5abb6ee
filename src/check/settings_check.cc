#include "check/settings_check.h"

#include <arpa/inet.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "check/report.h"
#include "node/exchange.h"
#include "text/ascii.h"

namespace {

// One read of the file, as the reader took it or as the check reads on after the tenth value.
struct Piece {
  std::string text;  // the line end included
  int line;
  bool rest;
  bool ends_line;
  int value;  // the setting it fills, -1 for a comment, kSettingsValues past the tenth value
};

class Pieces : public SettingsListener {
 public:
  void piece(const SettingsPiece& p) override {
    all.push_back({std::string(p.text), p.line, p.rest, p.ends_line, p.value});
  }
  std::vector<Piece> all;
};

constexpr int kShortestPause = 300;  // a shared channel takes no beacon more often
constexpr int kLongestHours = 24;    // only stations heard 0 days ago count

std::string_view without_line_end(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool is_blank(std::string_view text) {
  for (const char c : text) {
    if (!is_space(c)) return false;
  }
  return true;
}

std::string_view first_word(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_space(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !is_space(text[end])) ++end;
  return part(text, start, end - start);
}

// The run of letters and digits at the start of `text`: what pelmirad takes for MYCALL.
std::string_view leading_run(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_alnum(text[n])) ++n;
  return part(text, 0, n);
}

// Where a number's digits start, after leading blanks and a sign, as pelmirad reads a number.
std::size_t digits_start(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && is_space(text[at])) ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  return at;
}

bool holds_number(std::string_view text) {
  const std::size_t at = digits_start(text);
  return at < text.size() && is_digit(text[at]);
}

// What follows the value: the first word, the run of letters and digits of a callsign, or the
// digits of a number.
std::string_view ignored_text(std::string_view text, SettingKind kind) {
  std::size_t at = 0;
  if (kind == SettingKind::call) {
    at = leading_run(text).size();
  } else if (kind == SettingKind::number) {
    at = digits_start(text);
    while (at < text.size() && is_digit(text[at])) ++at;
  } else {
    const std::string_view word = first_word(text);
    at = static_cast<std::size_t>(word.data() - text.data()) + word.size();
  }
  std::string_view rest = without_line_end(part(text, at));
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
  return rest;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// A callsign the node takes: 1 to 6 letters or digits, and an optional SSID from 0 to 15.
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

// Four decimal numbers from 0 to 255 with dots between them.
bool is_dotted_quad(std::string_view text) {
  int parts = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view number = part(text, start, end - start);
    if (!all_digits(number) || number.size() > 3 || parse_number(number) > 255) return false;
    ++parts;
    start = end + 1;
  }
  return parts == 4;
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

bool is_null_in_other_case(std::string_view text) {
  constexpr std::string_view kNull = "NULL";
  if (text.size() != kNull.size() || text == kNull) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] & ~0x20) != kNull[i]) return false;
  }
  return true;
}

std::string shown_value(const CheckedSettings& c, int index) {
  const SettingField& field = kSettingFields[index];
  if (c.lines[index] == 0) return "(missing)";
  if (field.kind == SettingKind::number) return std::to_string(number_value(c, index));
  const std::string text = text_value(c, index);
  if (field.name == "PASSWD") {
    return text.empty() ? "(empty)" : "(" + std::to_string(text.size()) + " characters)";
  }
  if (text.empty()) return "(empty)";
  if (field.name == "DIGI" && !has_digi(c.values)) return "NULL (no digipeater)";
  return shown(text);
}

// What is wrong with the line of one value as a line: blank, or the piece of a longer line.
void check_line(const std::vector<Piece>& pieces, std::size_t at, const CheckedSettings& c,
                Report& report) {
  const Piece& p = pieces[at];
  const std::string where = c.where(p.value);
  const std::string whole = line_text(pieces, p.line);
  const std::string length = std::to_string(without_line_end(whole).size());
  if (p.rest) {
    const bool comment = pieces[at - 1].value < 0;
    report.error(where, std::string("the rest of ") + (comment ? "the comment on " : "") + "line " +
                            std::to_string(p.line) + " (" + length +
                            " characters; pelmirad reads " + std::to_string(kLongestLine) +
                            " a time) is read as this value, and every later value moves "
                            "down one setting");
    return;
  }
  if (is_blank(p.text)) {
    report.error(where,
                 "an empty line is taken as this value, and every later value moves "
                 "down one setting");
  }
  if (!p.ends_line && at + 1 < pieces.size() && pieces[at + 1].rest) {
    // The CR of a CR LF line end takes a byte of the read too.
    const bool crlf = whole.size() > 1 && whole.compare(whole.size() - 2, 2, "\r\n") == 0;
    report.error(where, "the line has " + length + " characters, more than the " +
                            std::to_string(crlf ? kLongestLine - 1 : kLongestLine) +
                            " pelmirad reads whole" + (crlf ? " with CR LF line ends" : "") +
                            "; the rest becomes the next value");
  }
}

// What is wrong with one value as pelmirad will use it.
void check_value(const Piece& p, const CheckedSettings& c, Report& report) {
  const int i = p.value;
  const SettingField& field = kSettingFields[i];
  const std::string where = c.where(i);
  const std::string_view raw = without_line_end(p.text);
  const bool password = field.name == "PASSWD";

  // A blank line is reported as such, and nothing more is said of its value.
  if (is_blank(raw)) return;
  const std::string_view ignored = ignored_text(raw, field.kind);
  const bool number = holds_number(raw);
  const bool read_something =
      field.kind == SettingKind::number ? number : !text_value(c, i).empty();
  if (!ignored.empty() && !p.rest && read_something) {
    report.warning(where, password ? "the line holds more than one word; only the first is the "
                                     "password, the rest is ignored"
                                   : quoted(ignored) + " after the value is ignored");
  }
  if (field.kind == SettingKind::number) {
    const std::int32_t n = number_value(c, i);
    if (!number) {
      report.error(where, quoted(raw) +
                              " is no number, and pelmirad reads 0: has an empty "
                              "line or a long one moved the values?");
    }
    if (field.name == "SLEEPPERIOD") {
      if (n < 0) {
        report.error(where, "negative: pelmirad refuses to start");
      } else if (n == 0) {
        report.error(where, "0 runs the cycles back to back, a frame every few seconds");
      } else if (n < kShortestPause) {
        report.warning(where, "a beacon every " + std::to_string(n) +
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
    return;
  }

  const std::string value = text_value(c, i);
  const std::size_t capacity = field.size - 1;
  const std::string_view word =
      field.kind == SettingKind::call ? leading_run(raw) : first_word(raw);
  if (word.size() > capacity) {
    report.error(where,
                 (password ? "it has " + std::to_string(word.size()) + " characters"
                           : quoted(word) + " has " + std::to_string(word.size()) + " characters") +
                     ", and pelmirad keeps only the first " + std::to_string(capacity));
  }

  if (field.name == "MYCALL") {
    if (value.empty()) {
      report.error(where, std::string(raw.empty() || !is_space(raw[0])
                                          ? "empty"
                                          : "empty, since the line starts with a blank") +
                              ": every heard station then counts as the station's own, and "
                              "nothing is ever announced");
    } else if (value == "N0CALL") {
      report.error(where, "still the packaged N0CALL");
    }
  } else if (field.name == "USERNAME" || password) {
    if (value.empty()) {
      report.error(where, "empty: the node refuses the login");
    } else if (value == kPlaceholder) {
      report.error(where, "still the packaged CHANGE-ME");
    }
  } else if (field.name == "TELNETIP") {
    if (!is_dotted_quad(value)) {
      in_addr address{};
      address.s_addr = inet_addr(value.c_str());
      report.error(where, quoted(value) +
                              " is no dotted-decimal IPv4 address; pelmirad looks up no host "
                              "names and connects to " +
                              inet_ntoa(address));
    }
  } else if (field.name == "TELNETPORT") {
    if (!all_digits(value) || parse_number(value) < 1 || parse_number(value) > 65535) {
      report.error(where, quoted(value) +
                              " is no port from 1 to 65535; pelmirad connects to "
                              "port " +
                              std::to_string(node_port(c.values)));
    }
  } else if (field.name == "MHPORT") {
    if (!all_digits(value)) {
      report.error(where, value.empty() ? "empty: the node answers \"mhv\" with no list"
                                        : quoted(value) + " is no port number");
    }
  } else if (field.name == "UI") {
    if (!is_callsign(value)) {
      report.error(where, quoted(value) +
                              " is no callsign the node takes (1 to 6 letters or "
                              "digits, an SSID from 0 to 15)");
    }
  } else if (field.name == "DIGI" && has_digi(c.values)) {
    if (is_null_in_other_case(value)) {
      report.warning(where, quoted(value) +
                                " names a digipeater of that call; only NULL, in "
                                "upper case, means none");
    } else if (!is_callsign(value)) {
      report.error(where, quoted(value) +
                              " is no callsign the node takes (1 to 6 letters or "
                              "digits, an SSID from 0 to 15), nor NULL");
    }
  }
}

}  // namespace

bool CheckedSettings::starts() const {
  return count == kSettingsValues && values.SLEEPPERIOD >= 0;
}

bool CheckedSettings::placeholder_login() const {
  const std::string_view user = text_of(values.USERNAME), password = text_of(values.PASSWD);
  return user.empty() || password.empty() || user == kPlaceholder || password == kPlaceholder;
}

std::string CheckedSettings::where(int index) const {
  const std::string name(kSettingFields[index].name);
  if (lines[index] == 0) return name + " (missing)";
  return name + " (line " + std::to_string(lines[index]) + ")";
}

CheckedSettings check_settings(std::FILE* file, bool readable_by_all, Report& report) {
  CheckedSettings c;
  Pieces pieces;
  c.count = read_values(file, c.values, &pieces);

  // The rest of the file, which pelmirad never reads, taken the way the reader would go on.
  const std::size_t read_by_pelmirad = pieces.all.size();
  char buffer[kLongestLine + 2] = {};
  int line = pieces.all.empty() ? 0 : pieces.all.back().line;
  bool rest = !pieces.all.empty() && !pieces.all.back().ends_line;
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    if (!rest) ++line;
    const bool ends_line = std::memchr(buffer, '\n', sizeof buffer) != nullptr;
    pieces.all.push_back(
        {buffer, line, rest, ends_line, rest || buffer[0] == '#' ? -1 : kSettingsValues});
    rest = !ends_line;
    std::memset(buffer, 0, sizeof buffer);
  }

  for (const Piece& p : pieces.all) {
    if (p.value >= 0 && p.value < kSettingsValues) c.lines[p.value] = p.line;
  }
  for (int i = 0; i < kSettingsValues; ++i) {
    char place[16] = "missing";
    if (c.lines[i] != 0) std::snprintf(place, sizeof place, "line %3d", c.lines[i]);
    char row[64];
    std::snprintf(row, sizeof row, "  %-8s  %-11.*s ", place,
                  static_cast<int>(kSettingFields[i].name.size()), kSettingFields[i].name.data());
    report.line(row + shown_value(c, i));
  }

  for (std::size_t at = 0; at < read_by_pelmirad; ++at) {
    const Piece& p = pieces.all[at];
    if (p.value < 0) continue;
    check_line(pieces.all, at, c, report);
    check_value(p, c, report);
  }
  if (c.count < kSettingsValues) {
    report.error(c.where(c.count), "the file ends after " + std::to_string(c.count) +
                                       " of 10 values, and pelmirad refuses to start");
  }
  for (std::size_t at = read_by_pelmirad; at < pieces.all.size(); ++at) {
    const Piece& p = pieces.all[at];
    if (p.value == kSettingsValues && !is_blank(p.text)) {
      report.warning("line " + std::to_string(p.line) + " (after MHHOURS, the tenth value)",
                     "pelmirad stops after ten values and never reads this line");
    }
  }
  if (readable_by_all && !text_of(c.values.PASSWD).empty()) {
    report.warning(c.where("PASSWD"),
                   "the file holds the node password and every user of this "
                   "machine can read it (chmod o-r)");
  }
  return c;
}
