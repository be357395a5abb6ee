#include "beacon/heard_list.h"

#include <algorithm>
#include <cstring>

#include "beacon/beacon.h"
#include "beacon/reply_header.h"
#include "console/console.h"
#include "settings/settings.h"
#include "text/ascii.h"

namespace {

// Columns of a station line: the callsign in 0 to 9 (call_field), days in 11 and 12, hours in 14
// and 15.
constexpr std::string_view days_field(std::string_view line) {
  return part(line, 11, 2);
}
constexpr std::string_view hours_field(std::string_view line) {
  return part(line, 14, 2);
}
constexpr std::size_t kStationLineMin = 16;  // up to the end of the hours field

constexpr bool is_line_end(char c) {
  return c == '\r' || c == '\n';
}

void append(StationList& list, std::size_t& size, std::string_view text) {
  const std::size_t n = std::min(text.size(), list.size() - 1 - size);
  std::copy_n(text.data(), n, list.data() + size);
  size += n;
  list[size] = '\0';
}

bool has_digit(std::string_view field) {
  return std::any_of(field.begin(), field.end(), is_digit);
}

// A line the node wrote for one station: it reaches the hours columns, both number fields hold a
// digit and the callsign field is not blank. The one read can end inside a line, and a cut line
// would otherwise read as heard 0 hours ago, or put a callsign on air that no station has. Prompts,
// headers and further separators fail the same test.
bool is_station_line(std::string_view line) {
  const std::string_view call = call_field(line);
  return line.size() >= kStationLineMin && has_digit(days_field(line)) &&
         has_digit(hours_field(line)) && !std::all_of(call.begin(), call.end(), is_space);
}

Verdict verdict_of(std::string_view line, const station_settings& s) {
  if (!is_station_line(line)) return Verdict::not_a_station;
  // The own-call test sees the field as the node wrote it, leading blanks and all.
  if (is_own_call(call_field(line), s)) return Verdict::own_call;
  if (parse_number(days_field(line)) != 0) return Verdict::days_ago;
  if (parse_number(hours_field(line)) >= s.MHHOURS) return Verdict::too_old;
  return Verdict::picked;
}

// pelmirad's listener: a list with stations goes on air, one without is reported.
class Beaconing : public HeardListener {
 public:
  Beaconing(const station_settings& s, Socket& link, Console& console)
      : s_(s), link_(link), console_(console) {}
  void line(std::string_view, Verdict) override {}
  void too_short() override { console_.no_mh_calls(); }
  void picked(const char* list, int count) override {
    if (count == 0) {
      console_.no_calls_older(s_.MHHOURS);
    } else {
      send_beacon(list, s_, link_, console_);
    }
  }

 private:
  const station_settings& s_;
  Socket& link_;
  Console& console_;
};

}  // namespace

bool is_own_call(std::string_view call, const station_settings& s) {
  return starts_with(call, text_of(s.MYCALL));
}

char* trim_space(char* text) {
  while (is_space(*text)) ++text;
  std::size_t end = std::strlen(text);
  while (end > 0 && is_space(text[end - 1])) --end;
  text[end] = '\0';
  return text;
}

int select_stations(std::string_view list_text, const station_settings& s, StationList& list,
                    HeardListener* listener) {
  list[0] = '\0';
  std::size_t size = 0;
  int count = 0;
  std::size_t next = 0;
  // Without a listener the reading stops at the fifth pick; a listener hears every line.
  while (count < kMaxStations || listener != nullptr) {
    // A run of CR and LF is one break, so no line is empty.
    while (next < list_text.size() && is_line_end(list_text[next])) ++next;
    if (next == list_text.size()) break;
    std::size_t end = next;
    while (end < list_text.size() && !is_line_end(list_text[end])) ++end;
    const std::string_view line = part(list_text, next, end - next);
    next = end;
    Verdict verdict = verdict_of(line, s);
    if (verdict == Verdict::picked && count == kMaxStations) verdict = Verdict::after_five;
    if (listener) listener->line(line, verdict);
    if (verdict != Verdict::picked) continue;

    ++count;
    std::array<char, 11> call{};
    const std::string_view field = call_field(line);
    std::copy(field.begin(), field.end(), call.begin());
    append(list, size, trim_space(call.data()));
    if (count < kMaxStations) append(list, size, " ");
  }
  return count;
}

std::size_t next_list(std::string_view reply, std::size_t from) {
  std::size_t line_start = from;
  for (std::size_t i = from; i < reply.size(); ++i) {
    if (reply[i] != '\n') continue;
    // The line ends before its LF; a CR before the LF is part of it.
    if (starts_with(part(reply, line_start, i - line_start), kSeparator)) return i + 1;
    line_start = i + 1;
  }
  return std::string_view::npos;
}

std::size_t list_start(std::string_view reply) {
  // The list is the node's answer to "mhv", which starts with its reply header; the connect text
  // before it is the sysop's free text, which may hold a line ruled like the separator. A reply
  // without any header is read from its start.
  const std::size_t answer = find_reply_header(reply);
  return next_list(reply, answer == std::string_view::npos ? 0 : answer);
}

int scan_heard(std::string_view reply, const station_settings& s, HeardListener& listener) {
  const std::size_t at = list_start(reply);
  if (at == std::string_view::npos) return 0;
  const std::string_view list_text = part(reply, at);
  if (list_text.size() < kShortestList) {
    listener.too_short();
    return 1;
  }
  // One beacon a cycle: a second separator further on is a line of this list, and no station.
  StationList list;
  const int count = select_stations(list_text, s, list, &listener);
  listener.picked(list.data(), count);
  return 0;
}

int read_heard(std::string_view reply, const station_settings& s, Socket& link, Console& console) {
  Beaconing beaconing(s, link, console);
  return scan_heard(reply, s, beaconing);
}
