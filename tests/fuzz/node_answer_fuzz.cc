// Fuzz target: pelmirad-check's reading of what a node sends, on arbitrary bytes: the reply header,
// the answers' words, the path, and the console's framing of a whole session's bytes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "beacon/reply_header.h"
#include "check/linbpq/node_answers.h"
#include "check/linbpq/node_rules.h"
#include "check/report/report.h"
#include "check/session/answer_framing.h"
#include "check/session/recording.h"
#include "node/exchange.h"
#include "text/ascii.h"

namespace {

// Every view handed back lies inside the input.
void inside(std::string_view part, std::string_view whole) {
  if (part.empty()) return;
  if (part.data() < whole.data() || part.data() + part.size() > whole.data() + whole.size()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t prompt = reply_header_length(bytes);
  if (prompt > size) std::abort();
  inside(console_answer(bytes), bytes);
  // A prompt ends in "} " right after the node's call, which is letters, digits and hyphens.
  if (prompt > 0) {
    const std::string_view call = reply_header_call(bytes);
    if (bytes.substr(prompt - 2, 2) != "} " || call.empty()) std::abort();
    if (call.data() + call.size() != bytes.data() + prompt - 2) std::abort();
    for (const char c : call) {
      if (!is_alnum(c) && c != '-') std::abort();
    }
  }
  // An answer with a prompt is the console's, whatever follows it.
  if ((prompt != 0) == (classify_heard_answer(bytes) == HeardAnswer::not_console)) std::abort();
  // The node's own path reading: every digipeater it keeps is a call it takes.
  const UnprotoPath path = read_unproto_path(bytes);
  for (const std::string& digi : path.digis) {
    if (!node_takes_call(digi)) std::abort();
  }
  if (path.taken && (path.destination.empty() || !node_takes_call(path.destination))) std::abort();
  const std::string_view read = reply_text(bytes);
  for (const std::string_view line : lines_beyond(bytes, read.size())) {
    inside(line, bytes);
    if (line.data() < bytes.data() + read.size()) std::abort();
  }
  if (shown(bytes).size() < size) std::abort();
  // A header found starts the text or a line.
  const std::size_t header = find_reply_header(bytes);
  if (header != std::string_view::npos &&
      (reply_header_length(bytes.substr(header)) == 0 ||
       (header > 0 && bytes[header - 1] != '\r' && bytes[header - 1] != '\n'))) {
    std::abort();
  }
  // The same bytes as a session's: every answer follows the one before it, within what came.
  Recording r;
  r.connect_error = 0;
  r.connected_ms = 0;
  r.received = std::string(bytes);
  r.arrivals.emplace_back(r.received.size(), 1);
  const LineKind kinds[] = {LineKind::user, LineKind::password, LineKind::heard_request,
                            LineKind::unproto, LineKind::leave_unproto};
  for (std::size_t i = 0; i < 5; ++i) {
    r.lines.push_back({kinds[i], "", "", true, 0, std::min(size, i * size / 5)});
  }
  const AnswerFraming f = frame_answers(r);
  std::size_t at = f.greeting.to;
  if (f.greeting.from != 0 || at > size || f.answers.size() != 5) std::abort();
  for (const Framed& answer : f.answers) {
    if (answer.from != at || answer.to < answer.from || answer.to > size) std::abort();
    at = answer.to;
  }
  if (f.connect_text.to > size || f.connect_text.from > f.connect_text.to) std::abort();
  return 0;
}
