#pragma once

// Text in and out of C streams, for the readers and writers that take a FILE*.

#include <cstdio>
#include <string>
#include <string_view>

namespace test {

// Everything written to `file` so far, read from its start.
inline std::string file_text(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

// A temporary file that holds `text`, ready to be read from its start.
inline std::FILE* file_holding(std::string_view text) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  return file;
}

}  // namespace test
