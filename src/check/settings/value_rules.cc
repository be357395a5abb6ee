#include "check/settings/value_rules.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "check/linbpq/node_rules.h"
#include "text/ascii.h"

namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

bool is_letters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_alnum(c) && !is_digit(c); });
}

bool is_hex_digit(char c) {
  return is_digit(c) || (to_upper(c) >= 'A' && to_upper(c) <= 'F');
}

int hex_value(char c) {
  return is_digit(c) ? c - '0' : to_upper(c) - 'A' + 10;
}

// The names /etc/hosts gives, each between blanks, read once.
const std::string& hosts_names() {
  static const std::string names = [] {
    std::string text = " ";
    if (std::FILE* hosts = std::fopen("/etc/hosts", "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, hosts) != nullptr) {
        std::string_view rest(line);
        rest = rest.substr(0, rest.find('#'));
        // The address first, then its names.
        bool address = true;
        while (!rest.empty()) {
          const std::size_t start = rest.find_first_not_of(" \t\r\n");
          if (start == std::string_view::npos) break;
          rest.remove_prefix(start);
          const std::size_t end = std::min(rest.find_first_of(" \t\r\n"), rest.size());
          if (!address) text += std::string(rest.substr(0, end)) + " ";
          address = false;
          rest.remove_prefix(end);
        }
      }
      std::fclose(hosts);
    }
    return text;
  }();
  return names;
}

struct Unit {
  std::string_view name;
  double seconds;
};

constexpr Unit kUnits[] = {
    {"ms", 0.001},
    {"s", 1},
    {"sec", 1},
    {"secs", 1},
    {"second", 1},
    {"seconds", 1},
    {"m", 60},
    {"min", 60},
    {"mins", 60},
    {"minute", 60},
    {"minutes", 60},
    {"h", 3600},
    {"hr", 3600},
    {"hrs", 3600},
    {"hour", 3600},
    {"hours", 3600},
    {"d", 86400},
    {"day", 86400},
    {"days", 86400},
    // The marks of a minute and a second, as a time of the clock is written: 10' 30".
    {"'", 60},
    {"\"", 1},
    {"''", 1},
    {"", 0},
};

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

}  // namespace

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

namespace {

// A number as it looks: a sign, digits, a decimal part after a point or a comma, and a unit of up
// to three letters right after them, or hexadecimal digits after 0x.
bool looks_like_number(std::string_view text) {
  std::size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  if (text.size() > at + 2 && text[at] == '0' && to_upper(text[at + 1]) == 'X') {
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 2, text.end(),
                       is_hex_digit);
  }
  const std::size_t digits = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  if (at == digits) return false;
  // Hours, minutes and seconds.
  if (text.size() == at + 6 && text[at] == ':' && text[at + 3] == ':') {
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
                       [](char c) { return is_digit(c) || c == ':'; });
  }
  if (at + 1 < text.size() && (text[at] == '.' || text[at] == ',') && is_digit(text[at + 1])) {
    ++at;
    while (at < text.size() && is_digit(text[at])) ++at;
  }
  const std::string_view unit = part(text, at);
  return unit.size() <= 3 && is_letters(unit);
}

}  // namespace

WrittenNumber read_written_number(Setting setting, std::string_view word) {
  WrittenNumber n;
  n.looks_like_number = looks_like_number(word);
  // As a person reads it: thousands in groups of three after a comma, then a decimal part.
  std::size_t at = word.empty() || (word[0] != '+' && word[0] != '-') ? 0 : 1;
  const bool negative = at == 1 && word[0] == '-';
  double value = 0;
  if (part(word, at, 1) == "0" && at + 1 < word.size() && to_upper(word[at + 1]) == 'X') {
    for (at += 2; at < word.size() && is_hex_digit(word[at]); ++at) {
      value = value * 16 + hex_value(word[at]);
    }
  } else {
    const std::size_t start = at;
    while (at < word.size() && is_digit(word[at])) value = value * 10 + (word[at++] - '0');
    if (at == start) return n;
    const auto digits = [&](std::size_t from, std::size_t count) {
      for (std::size_t i = from; i < from + count; ++i) {
        if (i >= word.size() || !is_digit(word[i])) return false;
      }
      return from + count == word.size() || !is_digit(word[from + count]);
    };
    // A time of day's form, hours, minutes and seconds: "0:30:00".
    if (at + 6 == word.size() && word[at] == ':' && digits(at + 1, 2) && word[at + 3] == ':' &&
        digits(at + 4, 2) && parse_number(part(word, at + 1, 2)) < 60 &&
        parse_number(part(word, at + 4, 2)) < 60) {
      const double seconds = value * 3600 + parse_number(part(word, at + 1, 2)) * 60 +
                             parse_number(part(word, at + 4, 2));
      n.read = true;
      n.meant = (negative ? -seconds : seconds) / (setting == Setting::SLEEPPERIOD ? 1 : 3600);
      return n;
    }
    while (at < word.size() && word[at] == ',' && digits(at + 1, 3)) {
      for (std::size_t i = at + 1; i < at + 4; ++i) value = value * 10 + (word[i] - '0');
      at += 4;
    }
    if (at + 1 < word.size() && (word[at] == '.' || word[at] == ',') && is_digit(word[at + 1])) {
      double scale = 1;
      for (++at; at < word.size() && is_digit(word[at]); ++at) {
        value += (word[at] - '0') * (scale /= 10);
      }
    }
  }
  std::string_view unit = part(word, at);
  // A separator left after the number, and blanks pelmirad does not know as blanks, a no-break
  // space or a zero-width one, say: every byte above 127.
  while (!unit.empty() && (std::string_view(".,;/-").find(unit.back()) != std::string_view::npos ||
                           static_cast<unsigned char>(unit.back()) >= 0x80)) {
    unit.remove_suffix(1);
  }
  n.read = true;
  n.meant = negative ? -value : value;
  for (const Unit& u : kUnits) {
    if (!same_but_case(u.name, unit)) continue;
    const double own = setting == Setting::SLEEPPERIOD ? 1 : 3600;
    if (u.seconds != 0) n.meant = n.meant * u.seconds / own;
    return n;
  }
  n.stray = std::string(unit);
  return n;
}

namespace {

// Typographic dashes, which a word processor or a web page writes for a hyphen.
constexpr std::string_view kDashes[] = {"\xe2\x80\x90", "\xe2\x80\x91", "\xe2\x80\x92",
                                        "\xe2\x80\x93", "\xe2\x80\x94", "\xe2\x88\x92"};

// The marks a word is wrapped in: the same mark at both ends, or a pair.
struct Wrap {
  std::string_view open, close;
  const char* dress;
};
constexpr Wrap kWraps[] = {
    {"```", "```", "in Markdown's backticks"},
    {"`", "`", "in Markdown's backticks"},
    {"\"", "\"", "in double quotes"},
    {"'", "'", "in single quotes"},
    {"\xe2\x80\x9c", "\xe2\x80\x9d", "in typographic quotes"},
    {"\xe2\x80\x9e", "\xe2\x80\x9c", "in typographic quotes"},
    {"\xe2\x80\x98", "\xe2\x80\x99", "in typographic quotes"},
    {"\xc2\xab", "\xc2\xbb", "in guillemets"},
};

}  // namespace

Dressed undressed(std::string_view word) {
  Dressed d;
  for (std::size_t at = 0; at < word.size();) {
    const std::string_view rest = part(word, at);
    const auto invisible =
        std::find_if(std::begin(kInvisible), std::end(kInvisible),
                     [&](const Invisible& i) { return starts_with(rest, i.bytes); });
    if (invisible != std::end(kInvisible)) {
      d.invisible = true;
      at += invisible->bytes.size();
      continue;
    }
    const auto dash = std::find_if(std::begin(kDashes), std::end(kDashes),
                                   [&](std::string_view b) { return starts_with(rest, b); });
    if (dash != std::end(kDashes)) {
      d.dash = true;
      d.plain += '-';
      at += dash->size();
      continue;
    }
    d.plain += word[at++];
  }
  for (const Wrap& w : kWraps) {
    const std::string_view text = d.plain;
    if (text.size() > w.open.size() + w.close.size() && starts_with(text, w.open) &&
        text.substr(text.size() - w.close.size()) == w.close) {
      d.wrap = w.dress;
      d.plain =
          std::string(text.substr(w.open.size(), text.size() - w.open.size() - w.close.size()));
      break;
    }
  }
  return d;
}

std::size_t glued_comment(Setting setting, std::string_view word) {
  for (std::size_t at = 1; at < word.size(); ++at) {
    if (word[at] != '#' && !(word[at] == '/' && part(word, at, 2) == "//")) continue;
    return passes_rule(setting, part(word, 0, at)) ? at : std::string_view::npos;
  }
  return std::string_view::npos;
}

std::string_view second_word(std::string_view text) {
  const ValueSpan first = value_span(SettingKind::word, text);
  const std::string_view rest = part(text, first.start + first.size);
  const ValueSpan second = value_span(SettingKind::word, rest);
  return part(rest, second.start, second.size);
}

std::string as_comment_line(std::string_view text) {
  text = trimmed(text);
  if (starts_with(text, "#")) return std::string(text);
  if (starts_with(text, ";")) return "# " + std::string(trimmed(text.substr(1)));
  if (starts_with(text, "//")) return "# " + std::string(trimmed(text.substr(2)));
  return "# " + std::string(text);
}

const char* kind_of_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == '"') return "a double quote";
  if (c == '\'' || c == '`') return "a single quote";
  if (c == '\\') return "a backslash";
  if (is_digit(c)) return "a digit";
  if (is_alnum(c)) return "a letter";
  if (c == ' ' || c == '\t') return "a blank";
  if (byte >= 0x80) return "a byte that is not ASCII";
  if (byte < 0x20 || byte == 0x7f) return "a control character";
  return "a punctuation mark";
}

bool is_local_host_name(std::string_view word) {
  if (word.empty() || word.find(' ') != std::string_view::npos) return false;
  return word == "localhost" ||
         hosts_names().find(" " + std::string(word) + " ") != std::string::npos;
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
      return is_dotted(word) || read_address(word).valid || is_local_host_name(word);
    case Setting::TELNETPORT:
    case Setting::MHPORT:
    case Setting::SLEEPPERIOD:
    case Setting::MHHOURS:
      return read_written_number(setting, word).looks_like_number;
    case Setting::DIGI:
      return word == "NULL" || path_rule(word, true);
  }
  return false;
}

namespace {

bool has_letter_and_digit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), is_digit) &&
         std::any_of(text.begin(), text.end(), [](char c) { return is_alnum(c) && !is_digit(c); });
}

// Plain digits whose number lies in [low, high].
bool digits_within(std::string_view word, std::int32_t low, std::int32_t high) {
  return is_digits(word) && word.size() <= 6 && parse_number(word) >= low &&
         parse_number(word) <= high;
}

bool four_parts(std::string_view text) {
  int parts = 0;
  for (std::size_t at = 0; at <= text.size(); ++parts) {
    const std::size_t dot = std::min(text.find('.', at), text.size());
    if (!digits_within(part(text, at, dot - at), 0, 255)) return false;
    at = dot + 1;
  }
  return parts == 4;
}

}  // namespace

int looks_like(Setting setting, std::string_view word) {
  if (is_login(setting)) return word.empty() ? 0 : 1;
  if (!passes_rule(setting, word)) {
    // A value dressed as text is, a slip of its own.
    const Dressed d = undressed(word);
    return d.any() && passes_rule(setting, d.plain) ? 1 : 0;
  }
  const WrittenNumber n = read_written_number(setting, word);
  switch (setting) {
    case Setting::MYCALL:
      return has_letter_and_digit(base_call(word)) ? 2 : 1;
    case Setting::TELNETIP:
      return four_parts(word) || is_local_host_name(word) ? 2 : 1;
    case Setting::TELNETPORT:
      return digits_within(word, 20, 65535) ? 2 : 1;
    case Setting::MHPORT:
      return digits_within(word, 1, 64) ? 2 : 1;
    case Setting::SLEEPPERIOD:
      return n.read && n.meant >= 30 ? 2 : 1;
    case Setting::MHHOURS:
      return digits_within(word, 1, 24) ? 2 : 1;
    case Setting::UI:
      return word.size() >= 2 && std::all_of(word.begin(), word.end(), is_alnum) && !is_digits(word)
                 ? 2
                 : 1;
    case Setting::DIGI:
      return word == "NULL" || has_letter_and_digit(base_call(word)) ? 2 : 1;
    case Setting::USERNAME:
    case Setting::PASSWD:
      break;
  }
  return 1;
}
