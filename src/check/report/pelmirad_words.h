#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"

// pelmirad's own console lines, printed by its Console into memory for the report to quote, so
// that the check never types pelmirad's words again: `say` calls a Console member. Line ends are
// cut.
template <typename Say>
std::string console_line(Say say) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  if (memory == nullptr) return "";
  Console console{memory, memory};
  say(console);
  std::fclose(memory);
  std::string line(text, size);
  std::free(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}
