// Fuzz target: pelmirad-check's reading of a settings file, on arbitrary file contents. Besides
// surviving them, it never prints the password.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check/report.h"
#include "check/settings_check.h"
#include "file_text.h"

namespace {

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

// What the check prints for a settings file, and the settings it read.
std::string report_of(std::string_view input, bool readable_by_all, CheckedSettings& checked) {
  std::FILE* file = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  std::FILE* out = std::tmpfile();
  if (file == nullptr || out == nullptr) std::abort();
  Report report(out);
  checked = check_settings(file, readable_by_all, report);
  std::fclose(file);
  const std::string printed = test::file_text(out);
  std::fclose(out);
  return printed;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool readable_by_all = (data[0] & 1) != 0;
  CheckedSettings checked;
  const std::string printed = report_of(input, readable_by_all, checked);

  // The password shows only as its length: with it swapped for another of the same length, the
  // report holds it no fewer times. (It may be a word the report uses anyway.)
  const std::string password(text_of(checked.values.PASSWD));
  const std::size_t at = input.find(password);
  const std::size_t free_letter = std::string("QZXJ").find_first_not_of(password);
  if (password.size() >= 2 && password != kPlaceholder && occurrences(input, password) == 1 &&
      free_letter != std::string::npos) {
    std::string swapped = input;
    swapped.replace(at, password.size(), password.size(), "QZXJ"[free_letter]);
    CheckedSettings other;
    if (occurrences(printed, password) >
        occurrences(report_of(swapped, readable_by_all, other), password)) {
      std::abort();
    }
  }
  return 0;
}
