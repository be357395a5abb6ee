/*
 * Makes one pass over the decoded text that files each value under the setting it names, holding
 * other lines until a named one claims them, then writes everything in index order whatever order
 * the file had.
 */
#include "check/settings/ini_rebuild.h"

#include <array>
#include <string_view>

#include "check/report/named_line.h"
#include "check/settings/plain_text.h"
#include "check/settings/value_rules.h"
#include "text/ascii.h"

std::optional<std::string> values_alone(const SettingsRecord& r) {
  const std::optional<std::string> text = as_plain_text(r.bytes);
  if (!text) return std::nullopt;
  // What stands above each setting's line, and its value.
  std::array<std::string, kSettingsValues> above, values;
  std::array<bool, kSettingsValues> named{};
  std::string head, pending;
  bool any = false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = part(rest, 0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const NamedLine n = named_line(line);
    if (!n.named) {
      if (!is_blank(line)) pending += as_comment_line(line) + "\n";
      continue;
    }
    const int s = index_of(n.setting);
    if (named[static_cast<std::size_t>(s)]) return std::nullopt;
    named[static_cast<std::size_t>(s)] = true;
    std::string value(n.value);
    if (value.empty() && n.setting == Setting::DIGI) value = "NULL";
    // Only DIGI may stand empty; another setting without a value gives up the whole rebuild.
    if (value.empty()) return std::nullopt;
    values[static_cast<std::size_t>(s)] = value;
    (any ? above[static_cast<std::size_t>(s)] : head) += pending;
    pending.clear();
    // Lines held before the first named one went to head, so they stay at the top even if that
    // setting is written further down.
    any = true;
  }
  std::string out = head;
  for (int s = 0; s < kSettingsValues; ++s) {
    if (!named[static_cast<std::size_t>(s)]) return std::nullopt;
    out += above[static_cast<std::size_t>(s)];
    out += "# " + std::string(kSettingFields[s].name) + "\n";
    out += values[static_cast<std::size_t>(s)] + "\n";
  }
  // Lines still held came after the last named one and close the text.
  return out + pending;
}
