#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"

// pelmirad's own console lines, printed by its Console into memory for the report to quote, so
// that the check never types pelmirad's words again: `say` calls a Console member. Line ends are
// cut. `printed` is false where no memory could be had for them; `say` is not called then.
template <typename Say>
std::string console_line(Say say, bool& printed) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  printed = memory != nullptr;
  if (memory == nullptr) return "";
  Console console{memory, memory};
  say(console);
  std::fclose(memory);
  std::string line(text, size);
  std::free(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

template <typename Say>
std::string console_line(Say say) {
  bool printed = true;
  return console_line(say, printed);
}
