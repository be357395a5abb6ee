#include "check/linbpq/node_answers.h"

#include "beacon/heard_list.h"
#include "beacon/reply_header.h"
#include "text/ascii.h"

bool is_stale_notice(std::string_view line) {
  return starts_with(line, kStaleStream) || starts_with(line, kStaleNode);
}

std::string without_stale_notices(std::string_view text) {
  std::string rest;
  for (std::size_t at = 0; at < text.size();) {
    if (is_stale_notice(text.substr(at))) {
      const std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) break;
      at = end + 1;
    } else {
      rest += text[at++];
    }
  }
  return rest;
}

std::string_view console_answer(std::string_view text) {
  const std::size_t prompt = reply_header_length(text);
  if (prompt == 0) return {};
  const std::string_view rest = text.substr(prompt);
  return rest.substr(0, rest.find_first_of("\r\n"));
}

namespace {

// What each first line of an answer says, one table for each command.
template <typename Answer>
struct Words {
  std::string_view first;
  Answer answer;
};

constexpr Words<HeardAnswer> kHeardWords[] = {
    {kInvalidPort, HeardAnswer::invalid_port},
    {kMheardOff, HeardAnswer::mheard_off},
    {kNoPortNumber, HeardAnswer::no_port_number},
};

constexpr Words<UnprotoAnswer> kUnprotoWords[] = {
    {kUnprotoMode, UnprotoAnswer::unproto_mode},
    {kInvalidCall, UnprotoAnswer::invalid_call},
    {kNoDestination, UnprotoAnswer::no_destination},
    {kInvalidPort, UnprotoAnswer::invalid_port},
    {kNotAx25, UnprotoAnswer::no_frames},
    {kInternodeOnly, UnprotoAnswer::no_frames},
};

template <typename Answer, std::size_t N>
bool look_up(const Words<Answer> (&table)[N], std::string_view first, Answer& answer) {
  for (const Words<Answer>& row : table) {
    if (row.first == first) {
      answer = row.answer;
      return true;
    }
  }
  return false;
}

}  // namespace

bool answers_heard_request(std::string_view first) {
  HeardAnswer said = HeardAnswer::list;
  return contains(first, kHeardHeader) || look_up(kHeardWords, first, said);
}

HeardAnswer classify_heard_answer(std::string_view answer) {
  if (reply_header_length(answer) == 0) return HeardAnswer::not_console;
  HeardAnswer said = HeardAnswer::list;
  if (look_up(kHeardWords, console_answer(answer), said)) return said;
  if (next_list(answer) == std::string_view::npos) return HeardAnswer::no_separator;
  return HeardAnswer::list;
}

UnprotoAnswer classify_unproto_answer(std::string_view answer) {
  UnprotoAnswer said = UnprotoAnswer::other;
  look_up(kUnprotoWords, console_answer(answer), said);
  return said;
}

bool lists_no_station(std::string_view answer) {
  return next_list(answer) == answer.size();
}

std::vector<std::string_view> session_calls(std::string_view answer) {
  std::vector<std::string_view> calls;
  for (std::size_t at = answer.find(kUplink); at != std::string_view::npos;
       at = answer.find(kUplink, at + 1)) {
    const std::size_t open = answer.find('(', at);
    const std::size_t close = answer.find(')', open);
    const std::size_t line_end = answer.find_first_of("\r\n", at);
    if (open == std::string_view::npos || close == std::string_view::npos || close > line_end) {
      continue;
    }
    calls.push_back(answer.substr(open + 1, close - open - 1));
  }
  return calls;
}

std::vector<ListedLink> listed_links(std::string_view answer) {
  std::vector<ListedLink> links;
  // The header line first; then a line a link, and the node's debug lines, which are no link's.
  std::size_t at = answer.find('\r');
  while (at != std::string_view::npos && at < answer.size()) {
    const std::size_t from = answer.find_first_not_of("\r\n", at);
    if (from == std::string_view::npos) break;
    at = answer.find_first_of("\r\n", from);
    std::string_view line = answer.substr(from, at == std::string_view::npos ? at : at - from);
    std::string_view words[4];
    for (std::string_view& word : words) {
      const std::size_t start = line.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      word = line.substr(0, line.find(' '));
      line.remove_prefix(word.size());
    }
    if (!starts_with(words[2], "S=") || !starts_with(words[3], "P=")) continue;
    ListedLink link{words[0], words[1]};
    link.state = parse_number(words[2].substr(2));
    link.port = parse_number(words[3].substr(2));
    links.push_back(link);
  }
  return links;
}

std::vector<std::string_view> lines_beyond(std::string_view all, std::size_t read_size) {
  std::vector<std::string_view> lines;
  if (read_size >= all.size()) return lines;
  // The first line that begins after the read: right there when the read ends at a line end.
  std::size_t start = read_size;
  if (read_size > 0 && all[read_size - 1] != '\n') {
    start = all.find('\n', read_size);
    if (start != std::string_view::npos) ++start;
  }
  while (start != std::string_view::npos && start < all.size()) {
    const std::size_t end = all.find('\n', start);
    std::string_view line =
        all.substr(start, (end == std::string_view::npos ? all.size() : end) - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    start = end == std::string_view::npos ? end : end + 1;
  }
  return lines;
}
