/*
 * Cuts the bytes received in a session into the answer to each line, and times them. An answer
 * runs from its line's `answer_from` to the next line's, or to the end of the bytes. A negative
 * index means what came before the first answer, timed from the connect.
 */
#include "check/recording.h"

#include "check/node_answers.h"
#include "text/ascii.h"

namespace {

// Where the answer to line `i` starts and ends in the received bytes.
std::pair<std::size_t, std::size_t> bounds(const Recording& r, int i) {
  const std::size_t from = i < 0 ? 0 : r.lines[static_cast<std::size_t>(i)].answer_from;
  const std::size_t next = static_cast<std::size_t>(i + 1);
  const std::size_t to = next < r.lines.size() ? r.lines[next].answer_from : r.received.size();
  return {from, to};
}

long long sent_ms(const Recording& r, int i) {
  return i < 0 ? r.connected_ms : r.lines[static_cast<std::size_t>(i)].at_ms;
}

}  // namespace

std::string_view Recording::answer(int i) const {
  const auto [from, to] = bounds(*this, i);
  return part(received, from, to - from);
}

std::string_view Recording::command_answer(int i) const {
  const std::string_view all = answer(i);
  const std::size_t prompt = first_prompt_line(all);
  return prompt == std::string_view::npos ? all : all.substr(prompt);
}

long long Recording::arrived_ms(std::size_t at) const {
  // The first read that ends beyond `at` brought that byte: with reads ending at 10 and 25, byte
  // 10 came with the second.
  for (const auto& [end, ms] : arrivals) {
    if (at < end) return ms;
  }
  return -1;
}

long long Recording::first_ms(int i) const {
  const auto [from, to] = bounds(*this, i);
  // An empty answer has no byte to time, hence -1.
  return from < to ? arrived_ms(from) - sent_ms(*this, i) : -1;
}

long long Recording::last_ms(int i) const {
  const auto [from, to] = bounds(*this, i);
  return from < to ? arrived_ms(to - 1) - sent_ms(*this, i) : -1;
}

int Recording::line_of(LineKind kind) const {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == kind && lines[i].by_pelmirad) return static_cast<int>(i);
  }
  return kNoLine;
}
