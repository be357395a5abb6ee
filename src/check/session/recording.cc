/*
 * Answers questions of time and order from the recording alone, without changing it.
 */
#include "check/session/recording.h"

long long Recording::arrived_ms(std::size_t at) const {
  // Each end is one past the read's last byte: with ends 10 and 25, byte 9 came with the first
  // read and byte 10 with the second. A byte beyond the last end gives -1.
  for (const auto& [end, ms] : arrivals) {
    if (at < end) return ms;
  }
  return -1;
}

long long Recording::came_ms(std::size_t at, int i) const {
  const long long sent = i < 0 ? connected_ms : lines[static_cast<std::size_t>(i)].at_ms;
  return arrived_ms(at) - sent;
}

int Recording::line_of(LineKind kind) const {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == kind && lines[i].by_pelmirad) return static_cast<int>(i);
  }
  return kNoLine;
}

std::string quiet_told(const Recording& r, int i) {
  for (const auto& [line, ms] : r.quiet) {
    if (line == i) {
      return ", over after " + std::to_string(ms) + " ms of quiet, since its bytes tell no end";
    }
  }
  return "";
}
