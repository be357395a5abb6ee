#include "check/settings/value_reading.h"

#include <algorithm>
#include <cctype>

#include "beacon/beacon.h"
#include "check/linbpq/node_rules.h"
#include "check/report/pelmirad_words.h"
#include "check/report/report.h"
#include "check/report/settings_record.h"
#include "check/settings/value_rules.h"
#include "node/exchange.h"
#include "text/ascii.h"

namespace {

using Findings = std::vector<ValueFinding>;

// A difference between the value's line and its use.
void add(Findings& f, OnAir on_air, std::string text) {
  f.push_back({on_air, std::move(text), true});
}

std::string shown_word(const ValueLine& v) {
  return shown_value(v.visibility, v.word, v.word.size());
}

// A number read from the word: where the word may not be quoted, its digits are bytes of it.
std::string shown_number(const ValueLine& v, std::int32_t n) {
  const bool read_digits = value_span(SettingKind::number, v.word).size > 0;
  return v.visibility != Visibility::secret || !read_digits ? std::to_string(n)
                                                            : withheld("a number");
}

std::string field_text(const ValueLine& v) {
  return text_field(v.values, field_of(v.setting));
}

// A word longer than its field, which pelmirad cuts.
void read_cut(const ValueLine& v, Findings& f) {
  const std::size_t capacity = field_of(v.setting).size - 1;
  if (v.word.size() <= capacity || field_of(v.setting).kind == SettingKind::number ||
      v.setting == Setting::TELNETPORT || v.setting == Setting::MHPORT) {
    return;
  }
  add(f, OnAir::other_value,
      v.visibility == Visibility::shown
          ? "pelmirad keeps only the first " + std::to_string(capacity) + " of its " +
                std::to_string(v.word.size()) + " characters: " + quoted(v.word) + " is read as " +
                quoted(field_text(v))
          : "it has " + std::to_string(v.word.size()) +
                " characters, and pelmirad keeps only the first " + std::to_string(capacity));
}

// Bytes above 127 in a word of any text setting.
void read_foreign(const ValueLine& v, Findings& f) {
  if (field_of(v.setting).kind == SettingKind::number) return;
  std::string foreign;
  for (const char c : v.word) {
    if (static_cast<unsigned char>(c) >= 0x80) foreign += shown(std::string_view(&c, 1));
  }
  if (!foreign.empty()) {
    const bool nbsp = contains(v.word, "\xc2\xa0");
    // Bytes of the login are a piece of it: they are counted, never shown.
    add(f, OnAir::doubtful,
        "holds " +
            (is_login(v.setting) ? std::to_string(foreign.size() / 4) + " bytes that are not ASCII"
                                 : "bytes that are not ASCII, " + foreign) +
            (nbsp ? " (a no-break space in UTF-8, say)" : "") +
            ", which pelmirad sends as they are; callsigns, logins and numbers are plain ASCII");
  }
}

void read_note(const ValueLine& v, Findings& f) {
  const std::size_t after = v.word.empty() ? 0 : (v.word.data() - v.text.data()) + v.word.size();
  const std::string_view rest = trimmed(part(v.text, after));
  if (rest.empty() || v.word.empty()) return;
  if (v.setting == Setting::PASSWD) {
    add(f, OnAir::never_read,
        "the line holds more than one word; only the first is the password, the rest is ignored");
    return;
  }
  add(f, OnAir::never_read,
      (v.note_shown.empty() ? withheld_size(rest.size()) : v.note_shown) +
          " after the value is ignored");
}

}  // namespace

namespace {

void read_mycall(const ValueLine& v, Findings& f) {
  const std::string value = field_text(v);
  if (value.empty()) {
    const bool blank_first = !v.text.empty() && is_space(v.text[0]) && !is_blank(v.text);
    f.push_back({OnAir::no_beacon,
                 std::string(blank_first ? "empty, since the line starts with a blank" : "empty") +
                     ": every heard station then counts as the station's own, and "
                     "nothing is ever announced"});
  } else if (keeps_off_air(v.setting, v.values)) {
    f.push_back({OnAir::no_beacon, "still the packaged " + std::string(kCallPlaceholder)});
  } else if (std::any_of(value.begin(), value.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    f.push_back({OnAir::no_beacon,
                 shown_word(v) +
                     " has lower-case letters, but the node lists every call in upper case and "
                     "pelmirad compares them exactly: the station's own calls, its own beacon "
                     "repeated by a digipeater among them, go on air. Write it in upper case"});
  }
}

void read_login(const ValueLine& v, Findings& f) {
  const std::string value = field_text(v);
  const bool password = v.setting == Setting::PASSWD;
  if (value.empty()) {
    f.push_back({OnAir::other_value, "empty: the node refuses the login"});
  } else if (keeps_off_air(v.setting, v.values)) {
    f.push_back({OnAir::no_beacon, "still the packaged " + std::string(kPlaceholder)});
  } else if (value.find_first_of(",;") != std::string::npos) {
    f.push_back({OnAir::other_value,
                 std::string(password ? "the password" : "the user name") +
                     " holds a ',' or ';', which the node's USER line (USER=user,password,call,"
                     "application) cannot hold: the node takes no such login; choose one without"});
  }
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
  return "it has no four parts of 0 to 255";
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

void read_telnetip(const ValueLine& v, Findings& f) {
  const std::string value = field_text(v);
  const AddressForm form = read_address(value);
  const std::string instead = "pelmirad connects to " + form.address + " instead";
  if (form.valid && form.octal && address_read_by_a_person(value) == form.address) {
    // A leading zero before a digit below 8: octal, and the number a person reads.
    add(f, OnAir::as_meant,
        shown_word(v) + " is read as " + form.address +
            ", as meant: a part with a leading 0 is octal, here the same number; write each part "
            "in decimal without leading zeros");
  } else if (form.valid && (form.octal || form.hex)) {
    add(f, OnAir::other_value,
        shown_word(v) + " is read as " + form.address + ": a part with " +
            (form.octal ? "a leading 0 is octal" : "a leading 0x is hexadecimal") +
            "; write each part in decimal without leading zeros");
  } else if (form.valid) {
  } else if (value.empty()) {
    add(f, OnAir::no_beacon, "empty: " + instead);
  } else if (std::any_of(value.begin(), value.end(),
                         [](char c) { return is_alnum(c) && !is_digit(c); })) {
    add(f, OnAir::no_beacon,
        shown_word(v) + " is no IPv4 address: pelmirad looks up no host names, and " +
            instead.substr(sizeof "pelmirad " - 1) + "; write the node's IPv4 address" +
            (value == "localhost" ? ", 127.0.0.1 for this machine" : ""));
  } else {
    add(f, OnAir::no_beacon,
        shown_word(v) + " is no IPv4 address: " + refusal(value) + "; " + instead);
  }
}

// TELNETPORT as pelmirad's connect reads it, MHPORT as the node's atoi does: the number at the
// start of what pelmirad keeps of the word, against the number the word starts with.
void read_port(const ValueLine& v, Findings& f) {
  const bool node = v.setting == Setting::MHPORT;
  const std::int32_t written = parse_number(v.word);
  const std::int32_t number = parse_number(field_text(v));
  const std::int32_t used = node ? number : node_port(v.values);
  const bool text_after = value_span(SettingKind::number, v.word).size != v.word.size();
  // The port as its reader takes it, first: the node's atoi, or pelmirad's connect.
  const std::string word = v.word.empty() ? std::string("an empty port") : shown_word(v);
  const std::string read = word + (node ? " is " : " is read as ");
  if (used <= 0) {
    add(f, OnAir::no_beacon,
        node ? word + " is no port to the node: it answers \"Invalid Port\""
             : read + "port 0: no node listens there");
  } else if (used != written) {
    add(f, node || number == written ? OnAir::other_number : OnAir::other_value,
        read + "port " + shown_number(v, used) + (node ? " to the node" : "") +
            (number != written ? ": pelmirad keeps only its first " +
                                     std::to_string(field_of(v.setting).size - 1) + " characters"
                               : ": its low 16 bits; ports go from 1 to 65535"));
  } else if (text_after) {
    add(f, OnAir::same_number,
        read + "port " + shown_number(v, used) +
            (node ? " to the node" : ": pelmirad connects there"));
  }
}

}  // namespace

namespace {

constexpr int kShortestPause = 300;  // a shared channel takes no beacon more often
constexpr int kLongestHours = 24;    // only stations heard 0 days ago count
constexpr int kLongestPause = 24 * 3600;

// SLEEPPERIOD and MHHOURS as pelmirad's reader takes them: the number at the start of the word.
void read_number(const ValueLine& v, Findings& f) {
  const bool pause = v.setting == Setting::SLEEPPERIOD;
  const std::int32_t n = number_field(v.values, field_of(v.setting));
  const ValueSpan span = value_span(SettingKind::number, v.word);
  const std::string used =
      shown_number(v, n) + (pause ? n == 1 ? " second" : " seconds" : " hours");
  if (span.size == 0 && !v.word.empty()) {
    add(f, OnAir::other_number, shown_word(v) + " is read as " + used);
  } else if (span.size < v.word.size()) {
    // The number used is the number meant where the text after it is a unit of the same size,
    // or a separator left over; otherwise the number used is not the one written.
    const WrittenNumber written = read_written_number(v.setting, v.word);
    const bool same = written.read && written.meant == n;
    // A stray byte after the number, named by its kind where the word may not be shown.
    const std::string stray = v.visibility != Visibility::size_only || written.stray.empty()
                                  ? ""
                                  : ": the number it starts with, and " +
                                        std::string(kind_of_byte(written.stray[0])) + " after it";
    add(f, same ? OnAir::same_number : OnAir::other_number,
        shown_word(v) + " is read as " + used + stray);
  }
  if (!pause) {
    if (n <= 0) {
      f.push_back({OnAir::no_beacon, "0 or less: no station is ever picked"});
    } else if (n > kLongestHours) {
      // pelmirad announces no station heard a day ago or more: hours beyond a day are another
      // unit meant, minutes most likely (180 for three hours).
      f.push_back({OnAir::no_beacon,
                   "more than a day, and pelmirad announces only stations heard the same day: "
                   "MHHOURS counts hours, 1 to 24, so " +
                       used + " is very likely another unit (180 minutes is 3)"});
    }
    return;
  }
  if (n < 0 && !v.refusal.empty()) {
    f.push_back(
        {OnAir::no_beacon, "negative: pelmirad refuses to start, and prints " + quoted(v.refusal)});
  } else if (keeps_off_air(v.setting, v.values)) {
    f.push_back({OnAir::no_beacon,
                 (n == 0 ? std::string("0 runs the cycles back to back, a beacon every few seconds")
                         : "a beacon every " + used) +
                     ", which floods a shared channel: the start condition keeps the station off "
                     "the air; " +
                     std::to_string(kShortestPause) + " or more is kind"});
  } else if (n < kShortestPause) {
    f.push_back({OnAir::doubtful, "a beacon every " + used + " is a lot for a shared channel; " +
                                      std::to_string(kShortestPause) + " or more is kinder"});
  } else if (n > kLongestPause) {
    f.push_back({OnAir::doubtful, "more than a day between beacons: SLEEPPERIOD counts seconds"});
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

void no_call(const ValueLine& v, Findings& f) {
  add(f, OnAir::other_value,
      "the node takes " + (field_text(v).empty() ? std::string("an empty call") : shown_word(v)) +
          " for no callsign (up to 6 characters and an SSID from 0 to 15), answers \"Invalid "
          "Call\" and sends nothing");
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

std::vector<std::string> calls_on_air(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const std::string& call : calls) out.push_back(call_on_air(call));
  return out;
}

// A call on air is the station's own, whatever its SSID.
bool is_station_call(std::string_view call, const station_settings& values) {
  const std::string_view mycall = text_of(values.MYCALL);
  return !mycall.empty() && same_but_case(base_call(call), mycall);
}

// DIGI as the node reads what follows " v " on pelmirad's unproto line.
void read_digi(const ValueLine& v, const UnprotoPath& path, Findings& f) {
  const std::string value = field_text(v);
  const std::vector<std::string> digis = calls_on_air(path.digis);
  if (!has_digi(v.values)) return;
  if (value.empty()) {
    f.push_back({OnAir::as_meant,
                 "empty: pelmirad ends its unproto line in \" v \" with no call after it, which "
                 "the node takes as no digipeater; NULL says none plainly"});
  } else if (is_null_in_other_case(value)) {
    f.push_back(
        {OnAir::no_beacon, shown_word(v) +
                               " names a digipeater of that call; only NULL, in upper case, "
                               "means none, so the node puts a path via " +
                               shown_word(v) + " on air"});
  } else if (!path.taken) {
    no_call(v, f);
  } else if (digis.empty()) {
    add(f, OnAir::no_beacon,
        "the node skips " + shown_word(v) +
            " in a path (a start of VIA, or S or Z), so the beacon goes out with no digipeater; "
            "the digipeater's call alone goes here, or NULL for none");
  } else if (digis != calls_meant(value)) {
    add(f, OnAir::other_value,
        "the node reads " + shown_word(v) + " as " +
            (v.visibility == Visibility::shown && passes_rule(Setting::DIGI, join(digis))
                 ? quoted(join(digis))
                 : std::string("other calls")) +
            ", which go on air as the digipeaters");
  } else if (!passes_rule(Setting::DIGI, join(digis))) {
    add(f, OnAir::no_beacon,
        "the node takes " + shown_word(v) +
            " for a digipeater's call, which no station has (up to 6 letters and digits and an "
            "SSID from 0 to 15): the beacon goes out via a digipeater that never repeats it");
  } else if (means_none(value)) {
    f.push_back({OnAir::no_beacon, "the node takes " + shown_word(v) +
                                       " for a digipeater's call and puts a path via it on air; "
                                       "only NULL means none"});
  } else if (std::any_of(digis.begin(), digis.end(), [&](const std::string& call) {
               return is_station_call(call, v.values);
             })) {
    f.push_back({OnAir::no_beacon,
                 "the node sends the beacon via the station's own call, which repeats nothing: "
                 "DIGI is a digipeater's call, or NULL for none"});
  } else if (v.visibility != Visibility::shown) {
    // A path the check may not show is one no sysop can confirm from the report.
    add(f, OnAir::other_value,
        "the node takes " + shown_word(v) +
            " for the digipeater, a path the check cannot show, since the value may be the "
            "password: DIGI takes the digipeater's call alone, on a line of its own");
  } else if (digis.size() > 1) {
    f.push_back({OnAir::as_meant,
                 "the node reads DIGI as " + std::to_string(digis.size()) +
                     " digipeaters, one after the other",
                 false, true});
  }
}

// A ';' in a value pelmirad puts on a command line: the node ends the line there, and reads what
// follows as a line of its own, which goes on air once the unproto line has turned unproto mode on.
bool read_line_end(const ValueLine& v, Findings& f) {
  if (v.setting != Setting::MHPORT && v.setting != Setting::UI && v.setting != Setting::DIGI) {
    return false;
  }
  const std::string value = field_text(v);
  if (first_command_length(value) == value.size()) return false;
  add(f, OnAir::no_beacon,
      v.setting == Setting::MHPORT
          ? "the node takes the \";\" for the end of pelmirad's \"mhv\" and unproto lines and "
            "reads what follows as a command line of its own, so it never reads the unproto "
            "line's destination"
          : "the node takes the \";\" for the end of pelmirad's unproto line and sends what "
            "follows as a UI frame of its own, before each beacon");
  return true;
}

// UI and DIGI as the node reads the rest of pelmirad's unproto line.
void read_path(const ValueLine& v, Findings& f) {
  const std::string ui(text_of(v.values.UI)), digi(text_of(v.values.DIGI));
  // Where UI holds a ';', the node never reads DIGI as a path.
  if (v.setting == Setting::DIGI && first_command_length(ui) != ui.size()) return;
  const UnprotoPath path = read_unproto_path(unproto_path(v.values).view());
  const bool ui_taken = !path.destination.empty() && node_takes_call(path.destination);
  if (v.setting == Setting::DIGI) {
    // Calls that UI splits into are UI's finding; DIGI is read as what follows the destination.
    if (ui_taken) read_digi(v, read_unproto_path(path.destination + " v " + digi), f);
    return;
  }
  const std::vector<std::string> meant = calls_meant(ui);
  const std::string destination = call_on_air(path.destination);
  if (!ui_taken) {
    no_call(v, f);
  } else if (meant.empty() || meant[0] != destination) {
    add(f, OnAir::other_value,
        "the node reads " + shown_word(v) + " as " +
            (v.visibility == Visibility::shown && passes_rule(Setting::UI, destination)
                 ? quoted(destination)
                 : std::string("another call")) +
            ", which goes on air as the destination");
  } else if (is_station_call(destination, v.values)) {
    f.push_back({OnAir::no_beacon,
                 "the node sends the beacon to the station's own call, which listeners take for "
                 "its sender: UI is the beacon's destination, such as ID or BEACON"});
  } else if (!passes_rule(Setting::UI, destination)) {
    add(f, OnAir::no_beacon,
        "the node takes " + shown_word(v) +
            " for the destination, which is no callsign (up to 6 letters and digits and an SSID "
            "from 0 to 15), and listeners that look for a beacon by its destination miss it");
  } else if (meant.size() > 1 &&
             !passes_rule(Setting::DIGI, join(calls_on_air(read_unproto_path(ui).digis)))) {
    add(f, OnAir::no_beacon,
        "the node reads " + shown_word(v) + " as " +
            (v.visibility == Visibility::shown ? "the destination " + destination
                                               : std::string("a destination")) +
            " and a path after it via calls that no station has (up to 6 letters and digits "
            "and an SSID from 0 to 15): the beacon goes out via digipeaters that never repeat it");
  } else if (meant.size() > 1 && v.visibility != Visibility::shown) {
    // A path the check may not show is one no sysop can confirm from the report.
    add(f, OnAir::other_value,
        "the node reads " + shown_word(v) + " as a destination and " +
            std::to_string(meant.size() - 1) +
            " digipeater(s) after it, a path the check cannot show, since the value may be the "
            "password: UI takes the destination's call alone, and DIGI the digipeater's");
  } else if (meant.size() > 1) {
    add(f, OnAir::as_meant,
        "the node reads " + shown_word(v) + " as the destination " + destination + " and " +
            std::to_string(meant.size() - 1) + " digipeater(s) after it");
  }
}

// The value as what consumes it uses it: pelmirad's connect, inet_addr, the node.
void read_use(const ValueLine& v, Findings& f) {
  switch (v.setting) {
    case Setting::MYCALL:
      read_mycall(v, f);
      break;
    case Setting::USERNAME:
    case Setting::PASSWD:
      read_login(v, f);
      break;
    case Setting::TELNETIP:
      read_telnetip(v, f);
      break;
    case Setting::TELNETPORT:
    case Setting::MHPORT:
      read_port(v, f);
      break;
    case Setting::SLEEPPERIOD:
    case Setting::MHHOURS:
      read_number(v, f);
      break;
    case Setting::UI:
    case Setting::DIGI:
      read_path(v, f);
      break;
  }
}

}  // namespace

bool keeps_off_air(Setting setting, const station_settings& values) {
  switch (setting) {
    case Setting::MYCALL:
      return text_of(values.MYCALL) == kCallPlaceholder;
    case Setting::USERNAME:
    case Setting::PASSWD:
      return text_field(values, field_of(setting)) == kPlaceholder;
    case Setting::SLEEPPERIOD:
      return values.SLEEPPERIOD >= 0 && values.SLEEPPERIOD < kFloodingPause;
    default:
      return false;
  }
}

std::vector<ValueFinding> read_value(const ValueLine& v) {
  Findings f;
  read_cut(v, f);
  if (!read_line_end(v, f)) read_use(v, f);
  read_foreign(v, f);
  read_note(v, f);
  // The first difference is the finding; what follows from the value as used stays.
  Findings first;
  bool differed = false;
  for (ValueFinding& finding : f) {
    if (finding.difference && differed) continue;
    differed = differed || finding.difference;
    first.push_back(std::move(finding));
  }
  return first;
}

std::string used_text(const ValueLine& v) {
  const SettingField& field = field_of(v.setting);
  if (field.kind == SettingKind::number) {
    return shown_number(v, number_field(v.values, field));
  }
  const std::string value = field_text(v);
  if (value.empty()) return "(empty)";
  if (is_login(v.setting)) return "(" + std::to_string(value.size()) + " characters)";
  if (v.visibility != Visibility::shown) return withheld_size(v.word.size());
  if (v.setting == Setting::DIGI && !has_digi(v.values)) return "NULL (no digipeater)";
  if (v.setting == Setting::TELNETIP) {
    const AddressForm form = read_address(value);
    if (form.address != value) return shown(value) + " (" + form.address + ")";
  }
  // The port as its consumer reads it: pelmirad's connect, or the node's atoi.
  if (v.setting == Setting::MHPORT || v.setting == Setting::TELNETPORT) {
    const std::int32_t n =
        v.setting == Setting::TELNETPORT ? node_port(v.values) : parse_number(value);
    if (std::to_string(n) != value) {
      return shown(value) + (n > 0                          ? " (port " + std::to_string(n) + ")"
                             : v.setting == Setting::MHPORT ? " (no port)"
                                                            : " (port 0)");
    }
  }
  return shown(value);
}
