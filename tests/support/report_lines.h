#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test {

// The findings of a check's report, each its first line from the settings file's name on (the
// folder it stands in differs from run to run) and, where one follows, its indented reason.
inline std::vector<std::string> findings(const std::string& out) {
  std::vector<std::string> found;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    const std::size_t file = line.find("pelmirad.ini");
    if (line.empty() || line[0] == ' ' || file == std::string::npos ||
        (line.find(": error: ", file) == std::string::npos &&
         line.find(": warning: ", file) == std::string::npos)) {
      continue;
    }
    std::string finding = line.substr(file);
    if (out.compare(at, 4, "    ") == 0) {
      const std::size_t reason_end = std::min(out.find('\n', at), out.size());
      finding += "\n" + out.substr(at, reason_end - at);
      at = reason_end + 1;
    }
    found.push_back(finding);
  }
  return found;
}

}  // namespace test
