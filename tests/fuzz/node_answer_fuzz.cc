// Fuzz target: pelmirad-check's reading of what a node sends, on arbitrary bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check/node_answers.h"
#include "check/node_rules.h"
#include "check/report.h"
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
  const std::size_t prompt = prompt_length(bytes);
  if (prompt > size) std::abort();
  inside(console_answer(bytes), bytes);
  // A prompt ends in "} " right after the node's call, which is letters, digits and hyphens.
  if (prompt > 0) {
    const std::string_view call = prompt_call(bytes);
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
  return 0;
}
