// Fuzz target: the settings reader on arbitrary file contents.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "settings/settings.h"

namespace {

template <std::size_t N>
void check_terminated(const std::array<char, N>& field) {
  // The search covers all N bytes and no more, so a field filled to its last byte without a zero
  // aborts here instead of being read past its end.
  if (std::memchr(field.data(), '\0', N) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Opened on the first input and kept for the whole process, so that thousands of runs do not
  // each use up a file handle.
  static std::FILE* sink = std::fopen("/dev/null", "w");
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (file == nullptr) return 0;
  Console console{sink, sink};
  station_settings s;
  const int result = readcfg(file, s, console);
  std::fclose(file);
  if (result != 0 && result != 1) std::abort();
  // The terminators must be there whichever of the two results came back.
  check_terminated(s.MYCALL);
  check_terminated(s.USERNAME);
  check_terminated(s.PASSWD);
  check_terminated(s.TELNETIP);
  check_terminated(s.TELNETPORT);
  check_terminated(s.MHPORT);
  check_terminated(s.UI);
  check_terminated(s.DIGI);
  return 0;
}
