#include "check/settings/value_reading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "check/linbpq/node_rules.h"
#include "check/report/pelmirad_words.h"
#include "check/report/report.h"
#include "check/report/settings_record.h"
#include "check/settings/value_rules.h"
#include "text/ascii.h"

namespace {

// What one value's reading found: the first difference between its line and its use, and what
// follows from the value as used. Only the first difference is told: the others are differences
// of the same text, which its remedy mends too.
class Findings {
 public:
  Findings(const SettingsRecord& r, const ValueRow& row) : r_(r), row_(row) {}
  // `basis`: the model of the node, where the finding says how the node answers a line.
  void difference(OnAir on_air, std::string text, Basis basis = Basis::own) {
    if (differed_) return;
    differed_ = true;
    add(on_air, std::move(text));
    found_.back().basis = basis;
  }
  void follows(OnAir on_air, std::string text) { add(on_air, std::move(text)); }
  // The value its sysop meant, `word` in the place of the word written: the remedy of the value's
  // first finding, which mends the others with it. Made only where the value may be shown, and
  // stands where it was meant, on a line pelmirad reads whole, in a file of plain values; the
  // login never, since nothing tells what its sysop meant by it.
  void mend(std::string_view word) {
    const FilePiece& p = r_.pieces[static_cast<std::size_t>(row_.piece)];
    if (mended_ || !row_.shown() || row_.moved || is_login(row_.setting) || p.rest ||
        !p.ends_line || p.ini.named || r_.ini_start != 0 || r_.bom || r_.utf16 || r_.zeros > 0 ||
        r_.cr_alone >= 0 || word == row_.word + row_.unit_after) {
      return;
    }
    mended_ = true;
    const std::string_view body = p.body();
    const std::size_t start = p.word_span.start;
    std::size_t end = start + p.word_span.size;
    if (!row_.unit_after.empty()) {
      // The unit after its blank goes with the number.
      while (end < body.size() && is_space(body[end])) ++end;
      end += row_.unit_after.size() - 1;
    }
    LineEdit edit{p.line, {}};
    // A comment glued to the value goes on a line of its own above it, the rest of the line with
    // it.
    const std::size_t glued = glued_comment(row_.setting, row_.word);
    std::string_view after = part(body, end);
    if (glued != std::string_view::npos) {
      const std::string_view note = part(body, start + glued);
      edit.lines.push_back("# " + std::string(trimmed(note.substr(note[0] == '#' ? 1 : 2))));
      after = {};
    }
    // A call stands at the very start of its line; other values may keep their indent.
    const std::string indent(row_.setting == Setting::MYCALL ? "" : body.substr(0, start));
    edit.lines.push_back(indent + std::string(word) + std::string(after));
    remedy_.shown_at = edit.lines.size() - 1;
    remedy_.edits.push_back(edit);
    const std::string now =
        field_of(row_.setting).kind == SettingKind::number ? std::string(word) : quoted(word);
    remedy_.told = glued != std::string_view::npos
                       ? "the comment glued to " + now + " now stands on the line above it"
                       : quoted(row_.word + row_.unit_after) + " is now " + now;
  }
  std::vector<Finding> take() {
    if (!found_.empty()) found_.front().remedy = std::move(remedy_);
    return std::move(found_);
  }

 private:
  void add(OnAir on_air, std::string text) {
    found_.push_back(Finding{on_air, Where{row_.line, row_.setting}, std::move(text), {}});
  }
  const SettingsRecord& r_;
  const ValueRow& row_;
  std::vector<Finding> found_;
  Remedy remedy_;
  bool differed_ = false;
  bool mended_ = false;
};

std::string shown_word(const ValueRow& row) {
  return shown_value(row.shown(), row.word);
}

// A number read from the word as pelmirad reads it.
std::string shown_number(std::int32_t n) {
  return std::to_string(n);
}

// The digits pelmirad reads from the word are bytes of a word that may be the password.
bool digits_withheld(const ValueRow& row) {
  return !row.shown() && value_span(SettingKind::number, row.word).size > 0;
}

// A value longer than its field, which pelmirad cuts.
void read_cut(const ValueRow& row, Findings& f) {
  const SettingField& field = field_of(row.setting);
  const std::size_t capacity = field.size - 1;
  if (row.written.size() <= capacity || field.kind == SettingKind::number ||
      row.setting == Setting::TELNETPORT || row.setting == Setting::MHPORT) {
    return;
  }
  f.difference(OnAir::other_value,
               row.shown()
                   ? quoted(row.written) + " is read as " + quoted(row.stored) +
                         ": pelmirad keeps only the first " + std::to_string(capacity) +
                         " of its " + std::to_string(row.written.size()) + " characters"
                   : "the value is cut at " + std::to_string(capacity) +
                         " characters: pelmirad keeps only the first " + std::to_string(capacity) +
                         " of its " + characters(row.written.size()));
}

// A character an editor does not show, in the value's word: named, and where it stands, since the
// sysop sees a value that looks right. Where it changes what pelmirad or the node uses, the value
// is another than the one meant.
void read_invisible(const SettingsRecord& r, const ValueRow& row, Findings& f) {
  const FilePiece& p = r.pieces[static_cast<std::size_t>(row.piece)];
  const std::string_view word = p.word();
  for (std::size_t at = 0; at < word.size(); ++at) {
    // The byte order mark at the file's start is the file's own finding.
    if (r.bom && row.piece == 0 && p.word_span.start + at == 0) continue;
    for (const Invisible& i : kInvisible) {
      if (!starts_with(part(word, at), i.bytes)) continue;
      // pelmirad reads a number up to its first other byte, and MYCALL up to its first byte that
      // is no letter or digit: whatever comes after is no part of the value.
      const bool number = field_of(row.setting).kind == SettingKind::number ||
                          row.setting == Setting::MHPORT || row.setting == Setting::TELNETPORT;
      const ValueSpan digits = value_span(SettingKind::number, word);
      const std::size_t read_to = number                           ? digits.start + digits.size
                                  : row.setting == Setting::MYCALL ? row.written.size()
                                                                   : word.size();
      const bool same = read_to > 0 && at >= read_to &&
                        (row.setting != Setting::MYCALL || p.word_span.start == 0);
      const std::size_t column = p.column + p.word_span.start + at + 1;
      f.difference(same ? OnAir::same_number : OnAir::other_value,
                   std::string("the value holds ") + i.name + " at column " +
                       std::to_string(column) +
                       (same ? ", after the value: pelmirad reads the value before it"
                             : ": an editor shows it as a blank, or not at all, but pelmirad "
                               "takes its bytes for part of the value") +
                       "; delete it");
      const Dressed d = undressed(row.word);
      if (passes_rule(row.setting, d.plain)) f.mend(d.plain);
      return;
    }
  }
}

// Bytes above 127 in a word of any text setting.
void read_foreign(const ValueRow& row, Findings& f) {
  if (field_of(row.setting).kind == SettingKind::number) return;
  std::string foreign;
  for (const char c : row.word) {
    if (static_cast<unsigned char>(c) >= 0x80) foreign += shown(std::string_view(&c, 1));
  }
  if (foreign.empty()) return;
  const bool nbsp = contains(row.word, "\xc2\xa0");
  // Bytes of the login are a piece of it: they are counted, never shown.
  f.difference(
      OnAir::doubtful,
      std::string("the value holds bytes that are not ASCII: ") +
          (is_login(row.setting) ? std::to_string(foreign.size() / 4) + " of them" : foreign) +
          (nbsp ? ", a no-break space in UTF-8, say," : "") +
          " which pelmirad sends as they are; callsigns, logins and numbers are plain "
          "ASCII");
}

// Text after a value is a comment pelmirad ignores, as the settings file allows; after the
// password it may be a password of several words, of which the node gets only the first.
void read_note(const ValueRow& row, Findings& f) {
  if (row.after.empty() || row.word.empty() || row.setting != Setting::PASSWD ||
      reads_as_comment(row.after)) {
    return;
  }
  f.difference(OnAir::never_read,
               "the line holds more than one word: only the first is the password, and the rest "
               "is ignored");
}

// The line of the row's value, without its line end.
std::string_view body_of(const SettingsRecord& r, const ValueRow& row) {
  return r.pieces[static_cast<std::size_t>(row.piece)].body();
}

void read_mycall(const SettingsRecord& r, const ValueRow& row, Findings& f) {
  if (row.stored.empty()) {
    const std::string_view text = body_of(r, row);
    const bool blank_first = !text.empty() && is_space(text[0]) && !is_blank(text);
    f.follows(OnAir::no_beacon,
              std::string(blank_first ? "empty, since the line starts with a blank" : "empty") +
                  ": every heard station then counts as the station's own, and nothing is ever "
                  "announced");
    if (blank_first && passes_rule(Setting::MYCALL, row.word)) f.mend(row.word);
  } else if (row.stored == kCallPlaceholder) {
    f.follows(OnAir::no_beacon, "still the packaged " + std::string(kCallPlaceholder) +
                                    ": the start condition keeps the station off the air until "
                                    "MYCALL is the station's callsign");
  } else if (std::any_of(row.stored.begin(), row.stored.end(),
                         [](char c) { return c >= 'a' && c <= 'z'; })) {
    f.follows(OnAir::no_beacon,
              shown_word(row) +
                  " has lower-case letters, which keep out no call: the node lists every call in "
                  "upper case and pelmirad compares them exactly, so the station's own calls, its "
                  "own beacon repeated by a digipeater among them, go on air; write it in upper "
                  "case");
    // A call written all in lower case, as a call: a letter in upper case among them may be a
    // slip of another kind, and a word without a digit a user name out of place.
    std::string upper = row.word;
    for (char& c : upper) c = to_upper(c);
    if (std::none_of(row.word.begin(), row.word.end(),
                     [](char c) { return c >= 'A' && c <= 'Z'; }) &&
        looks_like(Setting::MYCALL, upper) == 2) {
      f.mend(upper);
    }
  }
}

void read_login(const ValueRow& row, Findings& f) {
  const bool password = row.setting == Setting::PASSWD;
  if (row.stored.empty()) {
    f.follows(OnAir::other_value, "empty: the node refuses the login");
  } else if (row.stored == kPlaceholder) {
    f.follows(OnAir::no_beacon, "still the packaged " + std::string(kPlaceholder) +
                                    ": the start condition keeps the station off the air until "
                                    "it is the node's own");
  } else if (row.stored == kMark) {
    f.follows(OnAir::no_beacon,
              "still " + std::string(kMark) +
                  ": that is the mark pelmirad-check --print-settings writes in place of the "
                  "login, and the start condition keeps the station off the air; put the real one "
                  "back");
  } else if (row.stored.find_first_of(",;") != std::string::npos) {
    f.follows(OnAir::other_value,
              std::string(password ? "the password" : "the user name") +
                  " holds a \",\" or \";\", which no login of the node has: the node's USER line "
                  "(USER=user,password,call,application) cannot hold one; choose one without");
  }
}

// The address a person reads in a dotted text: four decimal parts, leading zeros and all; empty
// where the text is no such address.
std::string address_read_by_a_person(std::string_view text) {
  std::string address;
  int parts = 0;
  for (std::size_t at = 0; at <= text.size(); ++parts) {
    const std::size_t dot = std::min(text.find('.', at), text.size());
    const std::string_view piece = part(text, at, dot - at);
    if (piece.empty() || piece.size() > 3 || !std::all_of(piece.begin(), piece.end(), is_digit) ||
        parse_number(piece) > 255) {
      return "";
    }
    address += (address.empty() ? "" : ".") + std::to_string(parse_number(piece));
    at = dot + 1;
  }
  return parts == 4 ? address : "";
}

// Why an address is none pelmirad can connect to, for a sysop who meant one.
std::string refusal(std::string_view text) {
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t dot = std::min(text.find('.', at), text.size());
    const std::string_view piece = part(text, at, dot - at);
    const std::size_t bad = piece.find_first_of("89");
    if (piece.size() > 1 && piece[0] == '0' && bad != std::string_view::npos) {
      return "its part \"" + std::string(piece) + "\" has a leading 0, which makes it octal, and " +
             piece[bad] + " is no octal digit";
    }
    at = dot + 1;
  }
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos && address_read_by_a_person(part(text, 0, colon)) != "") {
    return "a port follows it, which goes in TELNETPORT";
  }
  return "it has no four parts of 0 to 255";
}

void read_telnetip(const SettingsRecord& r, const ValueRow& row, Findings& f) {
  const std::string& value = row.stored;
  const AddressForm& form = row.address;
  const std::string instead = "pelmirad connects to " + form.address + " instead";
  if (form.valid && form.octal && address_read_by_a_person(value) == form.address) {
    // A leading zero before a digit below 8: octal, and the number a person reads.
    f.difference(OnAir::as_meant,
                 shown_word(row) + " is read as " + form.address +
                     ", as meant: a part with a leading 0 is octal, here the same number; write "
                     "each part in decimal without leading zeros");
    f.mend(form.address);
  } else if (form.valid && (form.octal || form.hex)) {
    f.difference(OnAir::other_value,
                 shown_word(row) + " is read as " + form.address + ": a part with " +
                     (form.octal ? "a leading 0 is octal" : "a leading 0x is hexadecimal") +
                     "; write each part in decimal without leading zeros");
  } else if (form.valid) {
  } else if (value.empty()) {
    f.difference(OnAir::no_beacon, "empty: " + instead + "; write the node's IPv4 address");
  } else if (std::any_of(value.begin(), value.end(),
                         [](char c) { return is_alnum(c) && !is_digit(c); })) {
    f.difference(OnAir::no_beacon,
                 shown_word(row) + " is no IPv4 address: pelmirad looks up no host names, and " +
                     instead.substr(sizeof "pelmirad " - 1) + "; write the node's IPv4 address" +
                     (value == "localhost" ? ", 127.0.0.1 for this machine" : ""));
    if (value == "localhost") f.mend("127.0.0.1");
  } else {
    f.difference(OnAir::no_beacon,
                 shown_word(row) + " is no IPv4 address: " + refusal(value) + "; " + instead);
    // A port after the address, where TELNETPORT names the same one.
    const std::size_t colon = value.find(':');
    const std::string address = address_read_by_a_person(part(value, 0, colon));
    const ValueRow& port = r.row(Setting::TELNETPORT);
    if (colon != std::string::npos && !address.empty() && port.present() &&
        part(value, colon + 1) == port.word) {
      f.mend(address);
    }
  }
}

// TELNETPORT as pelmirad's connect reads it, MHPORT as the node's atoi does: the number at the
// start of what pelmirad keeps of the word, against the number the word starts with.
void read_port(const ValueRow& row, Findings& f) {
  const bool node = row.setting == Setting::MHPORT;
  const std::int32_t written = parse_number(row.word);
  const std::int32_t number = row.number;
  const std::int32_t used = node ? number : row.port;
  const bool text_after = value_span(SettingKind::number, row.word).size != row.word.size();
  // The port as its reader takes it, first: the node's atoi, or pelmirad's connect.
  const std::string word = row.word.empty() ? std::string("an empty port") : shown_word(row);
  const std::string read = word + (node ? " is " : " is read as ");
  if (used <= 0) {
    f.difference(OnAir::no_beacon,
                 node ? word + " is no port to the node: it answers \"Invalid Port\""
                      : read +
                            "port 0: no node listens there; write the port that TCPPORT names "
                            "in the node's telnet port",
                 node ? Basis::model : Basis::own);
  } else if (used != written) {
    f.difference(
        node || number == written ? OnAir::other_number : OnAir::other_value,
        read + "port " + shown_number(used) + (node ? " to the node" : "") +
            (number != written ? ": pelmirad keeps only its first " +
                                     std::to_string(field_of(row.setting).size - 1) + " characters"
                               : ": its low 16 bits; ports go from 1 to 65535"));
  } else if (text_after) {
    f.difference(OnAir::same_number,
                 read + "port " + shown_number(used) +
                     (node ? " to the node: the node's atoi reads the number it starts with"
                           : ": pelmirad connects there, reading the number it starts with"));
    f.mend(std::to_string(written));
  }
}

constexpr int kShortestPause = 300;  // a shared channel takes no beacon more often
constexpr int kLongestHours = 24;    // only stations heard 0 days ago count
constexpr int kLongestPause = 24 * 3600;

// A number a person means, in whole units where it is whole: "600", "2.5".
std::string number_meant(double n) {
  // Beyond what a long long holds, and a number no setting takes, it is written as a float.
  if (std::fabs(n) < 1e15 && n == static_cast<double>(static_cast<long long>(n))) {
    return std::to_string(static_cast<long long>(n));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%g", n);
  return text;
}

// SLEEPPERIOD and MHHOURS as pelmirad's reader takes them: the number at the start of the word.
void read_number(const SettingsRecord& r, const ValueRow& row, Findings& f) {
  const bool pause = row.setting == Setting::SLEEPPERIOD;
  const std::int32_t n = row.number;
  const ValueSpan span = value_span(SettingKind::number, row.word);
  const std::string used = shown_number(n) + (pause ? n == 1 ? " second" : " seconds" : " hours");
  const WrittenNumber& written = row.person;
  // The word as a person writes it, a unit after a blank included.
  const std::string as_written = shown_value(row.shown(), row.word + row.unit_after);
  if (span.size == 0 && !row.word.empty()) {
    f.difference(OnAir::other_number, as_written + " is read as " + used +
                                          ": pelmirad reads the number a line starts "
                                          "with, and this one starts with none");
  } else if (span.size < row.word.size() || !row.unit_after.empty()) {
    // The number used is the number meant where the text after it is a unit of the same size,
    // or a separator left over; otherwise the number used is not the one written.
    const bool same = written.read && written.meant == n;
    const std::string meant = written.read && row.shown()
                                  ? " where " + number_meant(written.meant) +
                                        (pause ? " seconds" : " hours") + " are meant"
                                  : std::string();
    // A stray byte after the number, named by its kind where the word may not be shown.
    const std::string stray =
        row.shown() || written.stray.empty()
            ? ""
            : ", and " + std::string(kind_of_byte(written.stray[0])) + " after it";
    if (written.read && written.stray.empty() && written.meant >= 0 &&
        written.meant <= kLongestPause * 365.0 &&
        written.meant == static_cast<double>(static_cast<long long>(written.meant))) {
      f.mend(number_meant(written.meant));
    }
    f.difference(same ? OnAir::same_number : OnAir::other_number,
                 as_written + " is read as " + used +
                     (same ? ": pelmirad reads the number it starts with" + stray
                           : meant +
                                 ": pelmirad reads the number it starts with, and no unit; "
                                 "write the number of " +
                                 (pause ? "seconds" : "hours") + " alone"));
  }
  if (!pause) {
    if (n <= 0) {
      f.follows(OnAir::no_beacon,
                "0 or less: no station is ever picked, since pelmirad announces those heard "
                "fewer than this many hours ago");
    } else if (n > kLongestHours && n % 60 == 0 && !row.moved) {
      // Hours beyond a day in whole sixties are minutes written for hours.
      f.follows(OnAir::other_number,
                used + " is very likely minutes: " + shown_number(n) + " minutes is " +
                    shown_number(n / 60) + (n / 60 == 1 ? " hour" : " hours") +
                    ", and MHHOURS counts hours; write " + shown_number(n / 60));
      if (row.word == std::to_string(n)) f.mend(shown_number(n / 60));
    } else if (n > kLongestHours) {
      f.follows(OnAir::as_meant,
                used +
                    " is more than a day: pelmirad announces the day's stations, as 24 would, "
                    "since it announces only stations heard 0 days ago");
    }
    return;
  }
  if (n < 0 && !r.refusal().empty()) {
    f.follows(OnAir::no_beacon,
              "negative: pelmirad refuses to start, and prints " + quoted(r.refusal()));
  } else if (n >= 0 && n < kFloodingPause) {
    f.follows(OnAir::no_beacon, (n == 0 ? std::string("0 runs the cycles back to back")
                                        : "a beacon every " + used + " floods a shared channel") +
                                    ": the start condition keeps the station off the air; " +
                                    std::to_string(kShortestPause) + " or more is kind");
  } else if (n < kShortestPause) {
    f.follows(OnAir::doubtful, "a beacon every " + used + " is a lot for a shared channel: " +
                                   std::to_string(kShortestPause) + " or more is kinder");
  } else if (n > kLongestPause) {
    f.follows(OnAir::doubtful, "more than a day between beacons: SLEEPPERIOD counts seconds, and " +
                                   used + " are " + shown_number(n / 3600) + " hours");
  }
}

// A word a sysop writes where no digipeater is meant, which the node takes for a call.
bool means_none(std::string_view word) {
  static constexpr std::string_view kNone[] = {"NONE", "NO", "NIL", "OFF", "0", "-"};
  return std::any_of(std::begin(kNone), std::end(kNone),
                     [word](std::string_view none) { return same_but_case(word, none); });
}

std::string in_upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_upper(c);
  return out;
}

// The calls of a path as a sysop writes them in DIGI, with commas between them.
std::string join(const std::vector<std::string>& calls) {
  std::string joined;
  for (const std::string& call : calls) joined += (joined.empty() ? "" : ",") + call;
  return joined;
}

bool is_null_in_other_case(std::string_view text) {
  constexpr std::string_view kNull = "NULL";
  return text != kNull && same_but_case(text, kNull);
}

void no_call(const ValueRow& row, Findings& f) {
  f.difference(OnAir::other_value,
               "the node takes " +
                   (row.stored.empty() ? std::string("an empty call") : shown_word(row)) +
                   " for no callsign: it answers \"Invalid Call\" and sends nothing; a call has "
                   "up to 6 characters and an SSID from 0 to 15",
               Basis::model);
}

// A call as its sysop means it: with an SSID of digits, or a bare "-", the call that goes on air
// ("ID-0" is ID); with any other text after the "-", the call as written, which no call on air is.
std::string call_meant(const std::string& call) {
  const std::size_t dash = call.find('-');
  const bool digits = dash == std::string::npos ||
                      std::all_of(call.begin() + static_cast<std::ptrdiff_t>(dash) + 1, call.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  return digits ? call_on_air(call) : call;
}

// The calls a sysop means by a word: split at commas, in upper case, with the separators around
// them dropped.
std::vector<std::string> calls_meant(std::string_view word) {
  std::vector<std::string> calls;
  std::string call;
  for (const char c : in_upper_case(word) + ",") {
    if (c != ',' && c != ';') {
      call += c;
      continue;
    }
    if (!call.empty()) calls.push_back(call_meant(call));
    call.clear();
  }
  return calls;
}

// A call on air is the station's own, whatever its SSID. Where MYCALL may not be shown, no call is
// told apart from it: that would tell what MYCALL holds.
bool is_station_call(std::string_view call, const SettingsRecord& r) {
  const ValueRow& mycall = r.row(Setting::MYCALL);
  return mycall.shown() && !mycall.stored.empty() && same_but_case(base_call(call), mycall.stored);
}

// The value goes where pelmirad prints or the node transmits it: where it may be the password,
// the password goes out in clear.
void read_password_out(const ValueRow& row, Findings& f) {
  if (row.shown()) return;
  const char* what = nullptr;
  switch (row.setting) {
    case Setting::MYCALL:
      what =
          "it may be the password: pelmirad prints MYCALL in its CFG line, and so into its "
          "journal, in clear";
      break;
    case Setting::UI:
      what =
          "it may be the password: the node would send it on air in clear as the beacon's "
          "destination, and pelmirad prints it in its journal";
      break;
    case Setting::DIGI:
      what =
          "it may be the password: the node would send it on air in clear as the beacon's "
          "digipeater, and pelmirad prints it in its journal";
      break;
    case Setting::SLEEPPERIOD:
    case Setting::MHHOURS:
      if (digits_withheld(row)) {
        what =
            "its digits may be a piece of the password: pelmirad prints the number in its CFG "
            "line, and so into its journal, in clear";
      }
      break;
    default:
      break;
  }
  if (what != nullptr &&
      (field_of(row.setting).kind == SettingKind::number || !row.stored.empty())) {
    f.difference(OnAir::password_out, what);
  }
}

// DIGI as the node reads what follows " v " on pelmirad's unproto line.
void read_digi(const SettingsRecord& r, const ValueRow& row, Findings& f) {
  const std::string& value = row.stored;
  const std::vector<std::string>& digis = row.on_air;
  if (!has_digi(r.values)) return;
  if (value.empty()) {
    f.follows(OnAir::as_meant,
              "empty: pelmirad ends its unproto line in \" v \" with no call after it, which the "
              "node takes as no digipeater; NULL says none plainly");
  } else if (is_null_in_other_case(value)) {
    f.follows(OnAir::no_beacon, shown_word(row) +
                                    " names a digipeater of that call: only NULL, in upper case, "
                                    "means none, so the node puts a path via " +
                                    shown_word(row) + " on air");
    f.mend("NULL");
  } else if (!row.path.taken) {
    no_call(row, f);
  } else if (digis.empty()) {
    f.difference(
        OnAir::no_beacon,
        "the node skips " + shown_word(row) +
            ", so the beacon goes out with no digipeater: a start of VIA, and S and Z, are "
            "no calls to it in a path; the digipeater's call alone goes here, or NULL for "
            "none");
  } else if (digis != calls_meant(value)) {
    f.difference(OnAir::other_value, "the node reads " + shown_word(row) + " as " +
                                         (row.shown() && passes_rule(Setting::DIGI, join(digis))
                                              ? quoted(join(digis))
                                              : std::string("other calls")) +
                                         ": those calls go on air as the digipeaters");
  } else if (!passes_rule(Setting::DIGI, join(digis))) {
    f.difference(OnAir::no_beacon,
                 "the node takes " + shown_word(row) +
                     " for a digipeater's call that no station has: the beacon goes out via a "
                     "digipeater that never repeats it; a call has up to 6 letters and digits and "
                     "an SSID from 0 to 15");
  } else if (means_none(value)) {
    f.follows(OnAir::no_beacon, "the node takes " + shown_word(row) +
                                    " for a digipeater's call: it puts a path via it on air, and "
                                    "only NULL means none");
    f.mend("NULL");
  } else if (std::any_of(digis.begin(), digis.end(),
                         [&](const std::string& call) { return is_station_call(call, r); })) {
    f.follows(OnAir::no_beacon,
              "the beacon goes via the station's own call, which repeats nothing: DIGI is a "
              "digipeater's call, or NULL for none");
  } else if (digis.size() > 1) {
    f.follows(OnAir::informs, "the node reads DIGI as " + std::to_string(digis.size()) +
                                  " digipeaters, one after the other");
  }
}

// A ';' in a value pelmirad puts on a command line: the node ends the line there, and reads what
// follows as a line of its own, which goes on air once the unproto line has turned unproto mode on.
bool read_line_end(const ValueRow& row, Findings& f) {
  if (row.setting != Setting::MHPORT && row.setting != Setting::UI &&
      row.setting != Setting::DIGI) {
    return false;
  }
  if (first_command_length(row.stored) == row.stored.size()) return false;
  f.difference(OnAir::no_beacon,
               row.setting == Setting::MHPORT
                   ? "the node ends pelmirad's \"mhv\" and unproto lines at the \";\": it reads "
                     "what follows as a command line of its own, and never the unproto line's "
                     "destination"
                   : "the node ends pelmirad's unproto line at the \";\": it sends what follows as "
                     "a UI frame of its own, before each beacon");
  return true;
}

// UI as the node reads the rest of pelmirad's unproto line.
void read_ui(const SettingsRecord& r, const ValueRow& row, Findings& f) {
  const std::vector<std::string> meant = calls_meant(row.stored);
  const bool taken = !row.on_air.empty();
  const std::string destination = taken ? row.on_air[0] : std::string();
  if (!taken) {
    no_call(row, f);
  } else if (meant.empty() || meant[0] != destination) {
    f.difference(OnAir::other_value, "the node reads " + shown_word(row) + " as " +
                                         (row.shown() && passes_rule(Setting::UI, destination)
                                              ? quoted(destination)
                                              : std::string("another call")) +
                                         ": that call goes on air as the destination");
  } else if (is_station_call(destination, r)) {
    f.follows(OnAir::no_beacon,
              "the beacon goes to the station's own call: listeners take the destination for the "
              "sender; UI is the beacon's destination, such as ID or BEACON");
  } else if (!passes_rule(Setting::UI, destination)) {
    f.difference(OnAir::no_beacon,
                 "the node takes " + shown_word(row) +
                     " for a destination that is no callsign: listeners that look for a beacon by "
                     "its destination miss it; a call has up to 6 letters and digits and an SSID "
                     "from 0 to 15");
  } else if (meant.size() > 1 && !passes_rule(Setting::DIGI, join(calls_on_air(row.path.digis)))) {
    f.difference(
        OnAir::no_beacon,
        "the node reads " + shown_word(row) + " as " +
            (row.shown() ? "the destination " + destination : std::string("a destination")) +
            " and a path after it via calls that no station has: the beacon goes out via "
            "digipeaters that never repeat it; a call has up to 6 letters and digits and an "
            "SSID from 0 to 15");
  } else if (meant.size() > 1) {
    const std::size_t digis = meant.size() - 1;
    f.difference(OnAir::as_meant, "the node reads " + shown_word(row) + " as the destination " +
                                      destination + " and " + std::to_string(digis) +
                                      (digis == 1 ? " digipeater" : " digipeaters") +
                                      " after it: UI takes the destination alone, and DIGI the "
                                      "digipeaters");
  }
}

// The value as what consumes it uses it: pelmirad's connect, inet_addr, the node.
void read_use(const SettingsRecord& r, const ValueRow& row, Findings& f) {
  switch (row.setting) {
    case Setting::MYCALL:
      read_mycall(r, row, f);
      break;
    case Setting::USERNAME:
    case Setting::PASSWD:
      read_login(row, f);
      break;
    case Setting::TELNETIP:
      read_telnetip(r, row, f);
      break;
    case Setting::TELNETPORT:
    case Setting::MHPORT:
      read_port(row, f);
      break;
    case Setting::SLEEPPERIOD:
    case Setting::MHHOURS:
      read_number(r, row, f);
      break;
    case Setting::UI: {
      read_ui(r, row, f);
      break;
    }
    case Setting::DIGI: {
      // Where UI holds a ';', the node never reads DIGI as a path; calls that UI splits into are
      // UI's finding, and DIGI is read as what follows the destination.
      const std::string& ui = r.row(Setting::UI).stored;
      if (first_command_length(ui) == ui.size() && !r.row(Setting::UI).on_air.empty()) {
        read_digi(r, row, f);
      }
      break;
    }
  }
}

// What the value as used changes on air: the first finding its use makes.
OnAir effect_of(const SettingsRecord& r, const ValueRow& row) {
  Findings use(r, row);
  read_use(r, row, use);
  const std::vector<Finding> found = use.take();
  return found.empty() ? OnAir::as_meant : found.front().on_air;
}

// A value dressed as text is elsewhere, in quotes or with a typographic dash, or with a comment
// glued to it: a slip whose remedy is certain where the plain value passes its rule.
void read_dressing(const SettingsRecord& r, const ValueRow& row, Findings& f) {
  if (is_login(row.setting) || row.word.empty()) return;
  const Dressed d = undressed(row.word);
  const SettingKind kind = field_of(row.setting).kind;
  const bool numbers = kind == SettingKind::number || row.setting == Setting::TELNETPORT ||
                       row.setting == Setting::MHPORT;
  const std::size_t glued = glued_comment(row.setting, row.word);
  if (d.any() && !d.invisible && passes_rule(row.setting, d.plain)) {
    f.difference(
        effect_of(r, row),
        shown_word(row) + " is written " +
            (d.wrap != nullptr ? std::string(d.wrap) + ": pelmirad takes them for part of the value"
                               : std::string("with a typographic dash for the hyphen: "
                                             "pelmirad sends its bytes as they are, "
                                             "and the node reads no call with one")) +
            "; write " + quoted(d.plain));
    f.mend(d.plain);
  } else if (glued != std::string_view::npos && !numbers) {
    f.difference(effect_of(r, row),
                 shown_word(row) +
                     " is read whole as the value: a comment follows it with no blank between "
                     "them, and pelmirad reads the word up to the first blank; put the comment on "
                     "a line of its own above it");
    f.mend(part(row.word, 0, glued));
  }
}

}  // namespace

bool keeps_off_air(const ValueRow& row) {
  switch (row.setting) {
    case Setting::MYCALL:
      return row.stored == kCallPlaceholder || (!row.shown() && !row.stored.empty());
    case Setting::USERNAME:
    case Setting::PASSWD:
      return row.stored == kPlaceholder || row.stored == kMark;
    case Setting::SLEEPPERIOD:
      return (row.number >= 0 && row.number < kFloodingPause) || digits_withheld(row);
    case Setting::MHHOURS:
      return digits_withheld(row);
    case Setting::UI:
    case Setting::DIGI:
      return !row.shown() && !row.stored.empty();
    default:
      return false;
  }
}

std::vector<Finding> read_value(const SettingsRecord& r, const ValueRow& row) {
  Findings f(r, row);
  // The password in clear is the first thing to tell of a value that may hold it, and a character
  // no editor shows the first of a value that looks right.
  read_password_out(row, f);
  read_invisible(r, row, f);
  read_dressing(r, row, f);
  read_cut(row, f);
  if (!read_line_end(row, f)) read_use(r, row, f);
  read_foreign(row, f);
  read_note(row, f);
  return f.take();
}
