// Fuzz target: pelmirad-check's reading of what a node sends, on arbitrary bytes.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "check/node_answers.h"
#include "check/report.h"
#include "node/exchange.h"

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
  if (prompt_length(bytes) > size) std::abort();
  inside(console_answer(bytes), bytes);
  const HeardAnswer answer = classify_heard_answer(bytes);
  if (lists_no_station(bytes) && answer == HeardAnswer::not_console && prompt_length(bytes) != 0) {
    std::abort();
  }
  const std::string_view read = reply_text(bytes);
  for (const std::string_view line : lines_beyond(bytes, read.size())) {
    inside(line, bytes);
    if (line.data() < bytes.data() + read.size()) std::abort();
  }
  if (shown(bytes).size() < size) std::abort();
  return 0;
}
