#include "system/memory_stream.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>

namespace {

struct Reading {
  std::string_view text;
  std::size_t at = 0;
};

ssize_t read_text(void* cookie, char* buffer, std::size_t size) {
  auto* r = static_cast<Reading*>(cookie);
  const std::size_t n = std::min(size, r->text.size() - r->at);
  std::memcpy(buffer, r->text.data() + r->at, n);
  r->at += n;
  return static_cast<ssize_t>(n);
}

int seek_text(void* cookie, off64_t* offset, int whence) {
  auto* r = static_cast<Reading*>(cookie);
  const long long base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<long long>(r->at)
                                              : static_cast<long long>(r->text.size());
  const long long to = base + *offset;
  if (to < 0 || to > static_cast<long long>(r->text.size())) return -1;
  r->at = static_cast<std::size_t>(to);
  *offset = to;
  return 0;
}

int close_text(void* cookie) {
  delete static_cast<Reading*>(cookie);
  return 0;
}

ssize_t keep_nothing(void*, const char*, std::size_t size) {
  return static_cast<ssize_t>(size);
}

}  // namespace

std::FILE* reading_stream(std::string_view text) {
  auto* reading = new Reading{text};
  std::FILE* file = fopencookie(reading, "r", {read_text, nullptr, seek_text, close_text});
  if (file == nullptr) delete reading;
  return file;
}

std::FILE* discarding_stream() {
  return fopencookie(nullptr, "w", {nullptr, keep_nothing, nullptr, nullptr});
}
